#!/bin/sh
# The window program's --device: listed by --help; a device that is not found, or a refused profile,
# is said on stderr with exit status 2 before any window opens.
set -u
window=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

"$window" --help | grep -q '^  --device NAME|FILE  ' || fail "--help does not list --device"

status=0
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$window" --device nosuch 2>&1 >/dev/null) || status=$?
[ "$status" -eq 2 ] || fail "unknown device: exit status $status"
case $err in
"ovrix-logo-converter: no device \"nosuch\": the built-in devices are ovrix, "*) ;;
*) fail "unknown device: $err" ;;
esac

printf 'name = "x"\nwidth = 5000\nheight = 10\npixel = "mono"\n' >"$work/big.toml"
status=0
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$window" --device "$work/big.toml" 2>&1 >/dev/null) ||
    status=$?
[ "$status" -eq 2 ] || fail "refused profile: exit status $status"
[ "$err" = "ovrix-logo-converter: $work/big.toml:2: \"width\" must be an integer from 1 to 4096" ] ||
    fail "refused profile: $err"

# A good device passes the option's check: with no display the program then says so, exit status 1.
status=0
err=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$window" --device ssd1306-128x64 2>&1 >/dev/null) ||
    status=$?
[ "$status" -eq 1 ] || fail "good device: exit status $status"
case $err in
"ovrix-logo-converter: no display;"*) ;;
*) fail "good device: $err" ;;
esac
exit $failed
