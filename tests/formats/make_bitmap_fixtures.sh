#!/bin/sh
# Writes bitmap files of many kinds into the folder given, each with the pixels an independent
# decoder (ImageMagick) reads from its visible top-left 176 x 132 part, as a binary PPM beside it.
#   make_bitmap_fixtures.sh OUTDIR
set -eu
out=${1:?usage: make_bitmap_fixtures.sh OUTDIR}
im=/usr/bin/convert
mkdir -p "$out"
cd "$out"

# Two sources: a noisy picture larger than the box in both directions, and a small gradient.
# The newer headers come out as 124 bytes, or 108 when no rendering intent is set.
$im -size 300x200 -seed 4711 plasma:fractal -depth 8 big.ppm
$im -size 100x50 gradient:'#ff2000-#0030ff' -depth 8 small.ppm

make() { # name source options...
    name=$1 src=$2
    shift 2
    $im "$src" "$@" "$name.bmp"
}
make core24 big.ppm -define bmp:format=bmp2
make core8 big.ppm -colors 200 -type Palette -define bmp:format=bmp2
make core4 small.ppm -colors 16 -type Palette -define bmp:format=bmp2
make core1 big.ppm -type Bilevel -define bmp:format=bmp2
make info24 big.ppm -define bmp:format=bmp3
make info24_small small.ppm -define bmp:format=bmp3
make info32 big.ppm -alpha set -channel A -fx 'i/w' +channel -define bmp3:alpha=true -define bmp:format=bmp3
make info8 big.ppm -colors 200 -type Palette -compress None -define bmp:format=bmp3
make info4 big.ppm -colors 9 -type Palette -compress None -define bmp:format=bmp3
make info1 big.ppm -colors 2 -type Palette -define bmp:format=bmp3
make rle8 big.ppm -colors 60 -type Palette -compress RLE -define bmp:format=bmp3
make rle8_small small.ppm -colors 30 -type Palette -compress RLE -define bmp:format=bmp3
make v4_24 big.ppm -intent Undefined -define bmp:format=bmp4
make v4_1 small.ppm -type Bilevel -intent Undefined -define bmp:format=bmp4
make v4_565 big.ppm -intent Undefined -define bmp:subtype=RGB565 -define bmp:format=bmp4
make v5_24 big.ppm -define bmp:format=bmp4
make v5_8 big.ppm -colors 100 -type Palette -compress None -define bmp:format=bmp4
make v5_rle8 small.ppm -colors 20 -type Palette -compress RLE -define bmp:format=bmp4
make v5_555 big.ppm -define bmp:subtype=RGB555 -define bmp:format=bmp4
make v5_32 big.ppm -alpha set -channel A -fx 'j/h' +channel -define bmp:format=bmp4

for f in *.bmp; do
    $im "$f" -crop 176x132+0+0 +repage -depth 8 "ppm:${f%.bmp}.ppm.expected"
    $im "$f" -depth 8 "ppm:${f%.bmp}.ppm.whole" # for fitting and filling
done
rm -f big.ppm small.ppm
