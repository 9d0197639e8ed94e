#!/usr/bin/env bash
# The real program in a real X server: click "Convert and Save", type a full path into the save
# dialog, press Enter, check the file's bytes, close the window and check the program ended.
# Run under xvfb-run; arguments: the program, the close_window helper.
set -euo pipefail
program=$1
close_window=$2
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT

cd "$work"
"$program" >"$work/stdout" 2>"$work/stderr" &
pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Ovrix-logo-Converter$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$window")"
# Button2 "Convert and Save" sits at (96, 296), 91 x 25, in the client area.
xdotool mousemove --sync $((X + 96 + 45)) $((Y + 296 + 12)) click 1

dialog=$(timeout 20 xdotool search --sync --onlyvisible --name '^Save As$' | head -n 1)
# With no window manager the focus does not follow the new dialog by itself.
xdotool windowfocus --sync "$dialog"
xdotool type --delay 5 "$work/logo.dat"
xdotool key Return

for _ in $(seq 100); do
    [ -f "$work/logo.dat" ] && [ "$(stat -c %s "$work/logo.dat")" -eq 23552 ] && break
    sleep 0.1
done
{ head -c 23232 /dev/zero | tr '\0' '\333'; head -c 320 /dev/zero; } >"$work/expected"
if ! cmp "$work/expected" "$work/logo.dat"; then
    echo "FAIL: the saved logo is not the empty box's background (0xDB) and a zero tail"
    exit 1
fi

"$close_window" "$window"
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: the program did not end when its window was closed"
    exit 1
fi
wait "$pid" && status=0 || status=$?
if [ "$status" -ne 0 ]; then
    echo "FAIL: the program ended with status $status"
    cat "$work/stderr"
    exit 1
fi
echo "end-to-end: the window converted, saved 23552 bytes and closed"
