#!/bin/sh
# Paste in a real X server: a PNG put on the clipboard by xclip and a file copied as a URI list, each
# pasted with Ctrl+V into the window, whose box then shows the picture's own pixels.
#   paste_xvfb.sh PROGRAM FIXTURE_DIR   (run under xvfb-run)
set -eu
program=$1 fixtures=$2
work=$(mktemp -d)
trap 'kill $app 2>/dev/null || true; kill $clip 2>/dev/null || true; rm -rf "$work"' EXIT
# Opaque pictures larger than the box: what the box shows is their top-left corner, exactly (the
# PNG's through the independent decode beside it, which leaves its gamma chunk alone).
convert "$fixtures/rgb8.png.pam" -crop 176x132+0+0 +repage -depth 8 "$work/want1.ppm"
convert "$fixtures/plain.gif[0]" -crop 176x132+0+0 +repage -depth 8 "$work/want2.ppm"

"$program" & app=$!
window=$(timeout 20 xdotool search --sync --onlyvisible --name "^Ovrix-logo-Converter$" | head -n 1)
box() { # the box's pixels as the screen shows them
    import -window "$window" -crop 176x132+8+0 +repage -depth 8 "$work/box.ppm"
}
paste() {
    xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
    xdotool key --window "$window" ctrl+v
    sleep 1
}
xclip -selection clipboard -t image/png -i "$fixtures/rgb8.png" & clip=$!
sleep 0.5
paste
box
cmp "$work/box.ppm" "$work/want1.ppm" || { echo "pasted PNG bytes: the box differs" >&2; exit 1; }

kill $clip 2>/dev/null || true
printf 'file://%s\n' "$fixtures/plain.gif" | xclip -selection clipboard -t text/uri-list & clip=$!
sleep 0.5
paste
box
cmp "$work/box.ppm" "$work/want2.ppm" || { echo "pasted copied file: the box differs" >&2; exit 1; }
echo "paste: both loaded"
