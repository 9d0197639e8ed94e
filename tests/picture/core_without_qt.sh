#!/bin/sh
# The picture core includes no Qt header and links no Qt; the command that converts maps no Qt,
# metafile or X library while it converts a bitmap, a JPEG and an icon, nor the GIF, WebP and TIFF
# readers, which it loads only for such a picture, and a command without them says so.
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
for picture in p.bmp p.jpg p.ico p.gif; do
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
    [ "$picture" = p.gif ] || forbidden="$forbidden|libgif|libwebp|libtiff|ovrix-raster-formats"
    forbidden=$(echo "$mapped" | grep -E "$forbidden" || true)
    if [ -n "$forbidden" ]; then
        echo "FAIL: converting $picture maps: $forbidden"
        status=1
    fi
    echo "$picture maps: $(echo "$mapped" | xargs -n1 basename | tr '\n' ' ')"
done
if ! grep -q 'calling init: .*/ovrix-raster-formats.so' "$dir/libs.txt"; then
    echo "FAIL: converting p.gif did not load the module of GIF, WebP and TIFF readers"
    status=1
fi

# The command alone, with no module beside it: a GIF is refused in words, the rest converts.
mkdir "$dir/alone"
cp "$program" "$dir/alone/"
alone="$dir/alone/$(basename "$program")"
rm -f "$dir/out.dat"
if "$alone" convert -o "$dir/out.dat" "$dir/p.gif" 2>"$dir/err.txt"; then
    echo "FAIL: a GIF converted with no module to read it"
    status=1
fi
if ! grep -q "^.*p.gif: The readers of GIF, WebP and TIFF pictures cannot be loaded: .*ovrix-raster-formats.so" "$dir/err.txt" \
    || [ -e "$dir/out.dat" ]; then
    echo "FAIL: no module: $(cat "$dir/err.txt")"
    status=1
fi
"$alone" convert -q -o "$dir/out.dat" "$dir/p.bmp" || { echo "FAIL: no module: a BMP did not convert"; status=1; }
exit $status
