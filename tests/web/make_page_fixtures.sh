#!/usr/bin/env bash
# The page's test pictures: the readers' own fixtures (every bitmap kind, every JPEG the reader tests
# decode, the command line's icons, every PNG, GIF, WebP and TIFF kind, made by their scripts), and
# what only the page's tests need.
#   make_page_fixtures.sh OUTDIR
set -euo pipefail
out=${1:?usage: make_page_fixtures.sh OUTDIR}
tests=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$out"
mkdir -p "$out"
sh "$tests/formats/make_bitmap_fixtures.sh" "$out/bitmaps" >/dev/null
"$tests/formats/make_jpeg_fixtures.sh" "$out/jpegs" >/dev/null
sh "$tests/cli/make_icon_fixtures.sh" "$out/icons" >/dev/null
sh "$tests/formats/make_format_fixtures.sh" "$out/formats" >/dev/null
rm -f "$out"/*/*.expected "$out"/*/*.whole "$out"/*/*.pnm "$out"/*/*.pam

cd "$out"
mkdir -p extra
convert -seed 21 -size 300x200 plasma:fractal -depth 8 extra/source.ppm
# The one sampling the readers' fixtures lack.
cjpeg -quality 90 -sample 1x2 -outfile extra/c440.jpg extra/source.ppm
# Turned a quarter, it fills the box exactly.
convert extra/source.ppm -crop 132x176+0+0 +repage bmp3:extra/tall.bmp
# A photo whose EXIF block (APP1, written here) says it lies on its side: turn it a quarter clockwise.
python3 -c "
import struct
jpeg = open('extra/c440.jpg', 'rb').read()
tiff = b'II*\\0' + struct.pack('<IH', 8, 1) + struct.pack('<HHIHH', 0x0112, 3, 1, 6, 0) + struct.pack('<I', 0)
block = b'Exif\\0\\0' + tiff
open('extra/sideways.jpg', 'wb').write(jpeg[:2] + b'\\xff\\xe1' + struct.pack('>H', len(block) + 2) + block + jpeg[2:])"
# Not for the page: a metafile and an SVG (the desktop's player program draws them).
printf '\327\315\306\232' >extra/drawing.wmf
printf '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"/>' >extra/drawing.svg
# Far more work than any picture the box shows: 24 MB of noise, progressive, full colour resolution.
python3 -c "
import os, sys
w, h = 4000, 3000
sys.stdout.buffer.write(b'P6 %d %d 255\n' % (w, h) + os.urandom(w * h * 3))" >extra/noise.ppm
cjpeg -quality 95 -sample 1x1 -progressive -outfile extra/slow.jpg extra/noise.ppm
rm extra/*.ppm
