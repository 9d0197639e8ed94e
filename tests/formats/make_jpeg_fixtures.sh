#!/usr/bin/env bash
# Makes the JPEG reader's test pictures in the folder given, each with the reference decode that
# djpeg gives with the reader's settings (floating-point IDCT; its defaults for upsampling and
# block smoothing). Run by CTest before the JPEG tests; also seeds the fuzzer's corpus.
set -euo pipefail
out=${1:?usage: make_jpeg_fixtures.sh OUTPUT_DIR}
mkdir -p "$out"
cd "$out"

magick=/usr/bin/convert

# Sources: plasma with noise, fixed seeds so every run makes the same pictures.
source_picture() { # name size seed
    "$magick" -seed "$3" -size "$2" plasma:fractal -attenuate 0.4 +noise Gaussian -depth 8 "$1.ppm"
}
source_picture big 500x400 7
source_picture odd 201x133 11
source_picture small 100x50 3
"$magick" big.ppm -colorspace Gray -depth 8 big.pgm

# A decode that only warns (a cut-short file) still writes its picture; djpeg then exits with 2.
reference() { # jpeg pnm djpeg-options...
    local jpeg=$1 pnm=$2
    shift 2
    djpeg -dct float "$@" -pnm -outfile "$pnm" "$jpeg" || [ $? -eq 2 ]
}

cjpeg -quality 85 -sample 2x2 -outfile c420.jpg big.ppm
cjpeg -quality 85 -sample 1x1 -outfile c444.jpg big.ppm
cjpeg -quality 85 -sample 2x1 -outfile c422.jpg big.ppm
cjpeg -quality 85 -sample 2x2 -progressive -outfile progressive.jpg big.ppm
cjpeg -quality 85 -sample 2x2 -outfile odd.jpg odd.ppm
cjpeg -quality 85 -sample 4x1 -restart 2 -outfile c411_restart.jpg big.ppm
cjpeg -quality 85 -sample 2x2 -arithmetic -progressive -outfile arithmetic.jpg odd.ppm
cjpeg -quality 85 -sample 2x2 -outfile small.jpg small.ppm
# Large enough for an eighth-size decode to fit the box: fitting is checked against its full decode.
"$magick" big.ppm -resize '3000x2000!' -attenuate 0.2 +noise Gaussian -depth 8 large.ppm
cjpeg -quality 85 -sample 2x2 -outfile large.jpg large.ppm
cjpeg -quality 85 -sample 2x2 -progressive -outfile small_progressive.jpg small.ppm
cjpeg -quality 85 -outfile grey.jpg big.pgm
cjpeg -quality 85 -progressive -outfile grey_progressive.jpg big.pgm
# ImageMagick writes CMYK as Adobe does, inverted.
"$magick" big.ppm -colorspace CMYK -quality 90 cmyk.jpg
# Cut short: the rest decodes as the library's fill; a cut progressive file is block-smoothed.
head -c 9000 c420.jpg >c420_cut.jpg
head -c 12000 progressive.jpg >progressive_cut.jpg

for name in c420 c444 c422 c411_restart progressive arithmetic odd small cmyk c420_cut progressive_cut large; do
    reference "$name.jpg" "$name.pnm"
done
for name in grey grey_progressive; do
    reference "$name.jpg" "$name.pnm" -onepass -colors 236 -dither fs
done
# The low-colour screen's decode: two passes are djpeg's default when it quantises.
reference c420.jpg c420_quantised.pnm -colors 236 -dither fs

# Not JPEGs: a bitmap and an empty file named as JPEGs.
"$magick" small.ppm bmp3:not_jpeg.jpg
: >empty.jpg

rm -f ./*.ppm ./*.pgm
