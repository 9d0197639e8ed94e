#!/bin/sh
# The picture core includes no Qt header and links no Qt; the command that converts maps no Qt,
# metafile or X library while it converts a bitmap, a JPEG and an icon, nor the modules of PNG, GIF,
# WebP and TIFF readers and their libraries, which it loads only for such a picture (libpng's also
# for an icon's PNG-coded image or a PNG it writes), one module for one kind; a command without them
# says so.
#   core_without_qt.sh PICTURE_DIR PROGRAM
set -eu
core=$1
program=$2
status=0

if grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$core"; then
    echo "FAIL: the core includes Qt headers (above)"
    status=1
fi
if grep -nE 'Qt6?::|Qt6' "$core/CMakeLists.txt"; then
    echo "FAIL: the core links Qt (above)"
    status=1
fi

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
convert -size 40x30 gradient:red-blue "$dir/p.bmp"
convert -size 300x200 plasma:fractal -seed 3 "$dir/p.jpg"
convert -size 48x48 xc:none -fill 'rgba(0,80,255,0.6)' -draw 'circle 24,24 24,4' "$dir/p.ico"
convert -size 300x200 plasma:fractal -seed 4 "$dir/p.gif"
convert -size 300x200 plasma:fractal -seed 5 "$dir/p.png"
convert -size 256x256 xc:none -fill 'rgba(0,80,255,0.6)' -draw 'circle 128,128 128,20' -define icon:auto-resize=256 \
    "$dir/png-coded.ico"
for picture in p.bmp p.jpg p.ico p.gif p.png png-coded.ico; do
    LD_DEBUG=libs "$program" convert -q -o "$dir/out.dat" "$dir/$picture" 2>"$dir/libs.txt" >/dev/null
    if [ "$(stat -c %s "$dir/out.dat")" != 23552 ]; then
        echo "FAIL: $picture did not convert"
        status=1
    fi
    mapped=$(grep -oE 'calling init: [^ ]+' "$dir/libs.txt" | sed 's/calling init: //' | sort -u)
    if [ -z "$mapped" ]; then
        echo "FAIL: no library list for $picture"
        status=1
    fi
    forbidden='libQt|libwmf|libemf2svg|libX11|libxcb|libGL|libEGL|librsvg'
    png='libpng|libz\.|/ovrix-png\.so' others='libgif|libwebp|libtiff|/ovrix-raster-formats\.so'
    case $picture in
    p.bmp | p.jpg | p.ico) forbidden="$forbidden|$png|$others" needed= ;;
    p.gif) forbidden="$forbidden|libpng|/ovrix-png\.so" needed=ovrix-raster-formats.so ;; # libtiff maps zlib
    *) forbidden="$forbidden|$others" needed=ovrix-png.so ;;
    esac
    if [ -n "$needed" ] && ! echo "$mapped" | grep -q "/$needed\$"; then
        echo "FAIL: converting $picture did not load $needed"
        status=1
    fi
    forbidden=$(echo "$mapped" | grep -E "$forbidden" || true)
    if [ -n "$forbidden" ]; then
        echo "FAIL: converting $picture maps: $forbidden"
        status=1
    fi
    echo "$picture maps: $(echo "$mapped" | xargs -n1 basename | tr '\n' ' ')"
done
# Writing a PNG preview loads it too.
LD_DEBUG=libs "$program" convert -q -o "$dir/out.png" "$dir/p.bmp" 2>"$dir/libs.txt"
if ! grep -q 'calling init: .*/ovrix-png.so' "$dir/libs.txt" || [ ! -s "$dir/out.png" ]; then
    echo "FAIL: writing a PNG did not load libpng's module"
    status=1
fi

# The command alone, with no module beside it: a GIF, a PNG, an icon's PNG-coded image and a PNG to
# write are refused in words; the rest converts.
mkdir "$dir/alone"
cp "$program" "$dir/alone/"
alone="$dir/alone/$(basename "$program")"
for picture in p.gif p.png png-coded.ico p.bmp:out.png; do
    output=out.dat
    case $picture in *:*) output=${picture#*:} picture=${picture%%:*} ;; esac
    rm -f "$dir/$output"
    if "$alone" convert -o "$dir/$output" "$dir/$picture" 2>"$dir/err.txt"; then
        echo "FAIL: $picture to $output worked with no module"
        status=1
    fi
    named=$picture
    [ "$output" = out.dat ] || named=$output
    case $picture in
    p.gif) said="The readers of GIF, WebP and TIFF pictures cannot be loaded: .*/ovrix-raster-formats.so" ;;
    *) said="The PNG reader and writer cannot be loaded: .*/ovrix-png.so" ;;
    esac
    if ! grep -q "^.*$named: $said" "$dir/err.txt" || [ -e "$dir/$output" ]; then
        echo "FAIL: no module, $picture to $output: $(cat "$dir/err.txt")"
        status=1
    fi
done
"$alone" convert -q -o "$dir/out.dat" "$dir/p.bmp" || { echo "FAIL: no module: a BMP did not convert"; status=1; }
exit $status
