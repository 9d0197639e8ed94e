#!/usr/bin/env bash
# The page's libjpeg decodes every JPEG to the desktop's bytes: pictures at every sampling,
# progressive and greyscale, and files with coefficients and tables no camera writes, each at every
# DCT scaling from 1/8 to 8/8 and through the one-pass dithering, decoded by the desktop's libjpeg
# and by the WebAssembly build in node, compared byte for byte. The desktop's own plain C (its SIMD
# switched off) must differ somewhere at 8/8, 4/8, 2/8 and 1/8: else these pictures would not tell
# the two roundings apart.
#   jpeg_same_decode.sh NATIVE_DECODE WASM_DECODE_JS MAKE_EXTREME_JPEG WORKDIR
set -euo pipefail
native=$(realpath "${1:?usage: jpeg_same_decode.sh NATIVE_DECODE WASM_DECODE_JS MAKE_EXTREME_JPEG WORKDIR}")
wasm=$(realpath "${2:?}")
extreme=$(realpath "${3:?}")
work=${4:?}
rm -rf "$work"
mkdir -p "$work/fixtures" "$work/desktop" "$work/page" "$work/plain"
work=$(realpath "$work")
cd "$work/fixtures"

# A photo-like picture at an odd size (edge blocks, padding), fixed seed.
convert -seed 7 -size 333x251 plasma:fractal -attenuate 0.3 +noise Gaussian -depth 8 photo.ppm
for s in 1x1 2x1 2x2 1x2; do
    cjpeg -quality 95 -sample $s -outfile "s$s.jpg" photo.ppm
done
cjpeg -quality 75 -sample 2x2 -outfile q75.jpg photo.ppm
cjpeg -quality 90 -progressive -outfile progressive.jpg photo.ppm
cjpeg -quality 90 -progressive -sample 1x1 -outfile progressive444.jpg photo.ppm
cjpeg -quality 92 -grayscale -outfile grey.jpg photo.ppm
cjpeg -quality 92 -grayscale -progressive -outfile greyprogressive.jpg photo.ppm
for s in 1x1 2x1 2x2 1x2 grey; do
    "$extreme" "extreme$s.jpg" 9 $s
done
rm photo.ppm
files=(*.jpg)

cd "$work"
"$native" desktop "${files[@]/#/fixtures/}"
JSIMD_FORCENONE=1 "$native" plain "${files[@]/#/fixtures/}"
node --no-experimental-fetch "$wasm" page "${files[@]/#/fixtures/}"

decodes=0
differ=0
declare -A plainDiffers=()
for d in desktop/*; do
    name=${d#desktop/}
    decodes=$((decodes + 1))
    if ! cmp -s "$d" "page/$name"; then
        echo "differs from the desktop: $name ($(cmp -l "$d" "page/$name" 2>/dev/null | wc -l) bytes)"
        differ=$((differ + 1))
    fi
    if ! cmp -s "$d" "plain/$name"; then
        scale=${name#*.jpg.}
        plainDiffers[${scale%.q}]=1
    fi
done
echo "$decodes decodes compared; the desktop's plain C differs at scales: ${!plainDiffers[*]}"
[ "$decodes" -eq $((${#files[@]} * 16)) ] || { echo "expected ${#files[@]} x 16 decodes"; exit 1; }
for scale in 8 4 2 1; do
    [ -n "${plainDiffers[$scale]:-}" ] || { echo "the fixtures do not tell the roundings apart at $scale/8"; exit 1; }
done
[ "$differ" -eq 0 ]
