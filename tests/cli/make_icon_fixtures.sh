#!/bin/sh
# Icons for the command line's tests, made by ImageMagick: 32-bit ones with partial transparency
# (a bitmap-coded one and a PNG-coded 256 x 256 one) and an opaque 24-bit one.
#   make_icon_fixtures.sh OUTDIR
set -eu
out=${1:?usage: make_icon_fixtures.sh OUTDIR}
im=/usr/bin/convert
mkdir -p "$out"
cd "$out"
$im -size 48x48 xc:none -fill 'rgba(255,40,0,0.5)' -draw 'circle 24,24 24,3' \
    -fill 'rgba(0,60,255,0.9)' -draw 'rectangle 2,2 20,14' alpha.ico
$im -size 256x256 -seed 5 plasma:fractal -alpha set -channel A -fx 'i/w' +channel \
    -define icon:auto-resize=256 alpha256.ico
$im -size 40x30 gradient:'#10e020-#f0a000' -alpha off -type TrueColor opaque.ico
