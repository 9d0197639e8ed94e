#!/bin/sh
# convert - reads a picture from standard input, its kind told by its first bytes: the same logo as
# the file gives; "-" without -o is a usage error; bytes of no kind are refused and nothing written.
#   stdin_test.sh PROGRAM
set -eu
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
convert -size 200x150 gradient:'#f02040-#2040f0' -fill white -draw 'circle 60,60 60,20' "$dir/p.png"
convert "$dir/p.png" -type TrueColor "BMP3:$dir/p.bmp"
convert "$dir/p.png" -quality 90 "$dir/p.jpg"
for picture in p.png p.bmp p.jpg; do
    "$program" convert -q -o "$dir/file.dat" "$dir/$picture"
    "$program" convert -q --fit -o "$dir/fit.dat" "$dir/$picture"
    "$program" convert -q -o "$dir/stdin.dat" - <"$dir/$picture"
    "$program" convert -q --fit -o "$dir/stdinfit.dat" - <"$dir/$picture"
    cmp "$dir/file.dat" "$dir/stdin.dat" || { echo "FAIL: $picture from standard input differs"; exit 1; }
    cmp "$dir/fit.dat" "$dir/stdinfit.dat" || { echo "FAIL: $picture fitted from standard input differs"; exit 1; }
done
status=0
"$program" convert - <"$dir/p.png" 2>"$dir/err" || status=$?
[ $status -eq 2 ] || { echo "FAIL: - without -o exited $status"; exit 1; }
grep -q 'needs -o' "$dir/err" || { echo "FAIL: no word on -o: $(cat "$dir/err")"; exit 1; }
status=0
echo "not a picture" | "$program" convert -o "$dir/none.dat" - 2>"$dir/err" || status=$?
[ $status -eq 1 ] || { echo "FAIL: bytes of no kind exited $status"; exit 1; }
[ ! -e "$dir/none.dat" ] || { echo "FAIL: a logo was written for bytes of no kind"; exit 1; }
echo "ok"
