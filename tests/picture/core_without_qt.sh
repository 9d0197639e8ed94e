#!/bin/sh
# The picture core includes no Qt header and links no Qt; the command that converts maps no Qt,
# metafile or X library while it converts a picture of each raster kind or writes a PNG, and needs
# nothing beside it to do so.
#   core_without_qt.sh PROGRAM CORE_DIR...
set -eu
program=$1
shift
status=0

for core in "$@"; do
    if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$core"; then
        echo "FAIL: the core includes Qt headers (above)"
        status=1
    fi
    if grep -nE 'Qt6?::|Qt6' "$core/CMakeLists.txt"; then
        echo "FAIL: the core links Qt (above)"
        status=1
    fi
done

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
convert -size 40x30 gradient:red-blue "$dir/p.bmp"
convert -size 300x200 plasma:fractal -seed 3 "$dir/p.jpg"
convert -size 48x48 xc:none -fill 'rgba(0,80,255,0.6)' -draw 'circle 24,24 24,4' "$dir/p.ico"
convert -size 300x200 plasma:fractal -seed 4 "$dir/p.gif"
convert -size 300x200 plasma:fractal -seed 5 "$dir/p.png"
convert -size 256x256 xc:none -fill 'rgba(0,80,255,0.6)' -draw 'circle 128,128 128,20' -define icon:auto-resize=256 \
    "$dir/png-coded.ico"
# A copy of the command alone, with nothing beside it.
mkdir "$dir/alone"
cp "$program" "$dir/alone/"
program="$dir/alone/$(basename "$program")"
for picture in p.bmp p.jpg p.ico p.gif p.png png-coded.ico p.bmp:out.png; do
    output=out.dat
    case $picture in *:*) output=${picture#*:} picture=${picture%%:*} ;; esac
    rm -f "$dir/$output"
    if ! LD_DEBUG=libs "$program" convert -q -o "$dir/$output" "$dir/$picture" 2>"$dir/libs.txt" >/dev/null ||
        [ ! -s "$dir/$output" ] || { [ "$output" = out.dat ] && [ "$(stat -c %s "$dir/$output")" != 23552 ]; }; then
        echo "FAIL: $picture did not convert to $output: $(grep -v '^ *[0-9]*:' "$dir/libs.txt")"
        status=1
    fi
    mapped=$(grep -oE 'calling init: [^ ]+' "$dir/libs.txt" | sed 's/calling init: //' | sort -u)
    if [ -z "$mapped" ]; then
        echo "FAIL: no library list for $picture"
        status=1
    fi
    forbidden=$(echo "$mapped" | grep -E 'libQt|libwmf|libemf2svg|libX11|libxcb|libGL|libEGL|librsvg' || true)
    if [ -n "$forbidden" ]; then
        echo "FAIL: converting $picture to $output maps: $forbidden"
        status=1
    fi
    echo "$picture to $output maps: $(echo "$mapped" | xargs -n1 basename | tr '\n' ' ')"
done

exit $status
