#!/usr/bin/env bash
# The viewer in a real X server: its screenshot must show the colours the device shows, each pixel a
# 4 x 4 square at the start, 3 x 3 and centred after "-", and Escape must close it.
# Run under xvfb-run; argument: the program.
set -euo pipefail
program=$1
im=/usr/bin/convert
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"

# A logo with many colours: a plasma picture converted by the program itself.
$im -size 176x132 -seed 3 plasma:fractal picture.bmp
"$program" convert picture.bmp
"$program" view picture.dat -o expected4.png --scale 4
"$program" view picture.dat -o expected3.png --scale 3

"$program" view picture.dat 2>stderr &
pid=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name '^picture\.dat - Logo viewer$' | head -n 1)

# Takes screenshots until the part `geometry` of one equals `expected`; a slow server gets 10 s.
shows() { # shot geometry expected
    for _ in $(seq 50); do
        import -window "$window" "$1"
        $im "$1" -crop "$2" +repage shown.png
        [ "$(compare -metric AE shown.png "$3" null: 2>&1)" = 0 ] && return 0
        sleep 0.2
    done
    return 1
}
if ! shows shot4.png 704x528+0+0 expected4.png; then
    echo "FAIL: the window does not show the logo at 4 x"
    exit 1
fi
xdotool windowfocus --sync "$window"
xdotool key minus
if ! shows shot3.png 528x396+88+66 expected3.png; then
    echo "FAIL: after -, the window does not show the logo at 3 x in its middle"
    exit 1
fi
[ -n "${SCREENSHOT_DIR:-}" ] && cp shot4.png shot3.png "$SCREENSHOT_DIR"/

xdotool key Escape
for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "FAIL: Escape did not close the viewer"
    exit 1
fi
wait "$pid" && status=0 || status=$?
pid=
if [ "$status" -ne 0 ]; then
    echo "FAIL: the viewer ended with status $status"
    cat stderr
    exit 1
fi
echo "viewer: the screenshot shows the logo's colours at 4 x and 3 x"
