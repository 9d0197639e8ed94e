#!/usr/bin/env bash
# The command-line examples of the README, run as written, one by one, on pictures made here: each
# must end with status 0 and say nothing on stderr. The window of "view" is closed with Escape.
# Run under xvfb-run; arguments: the program, the README.
set -euo pipefail
program=$1
readme=$2
im=/usr/bin/convert # ImageMagick itself
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work"
mkdir bin pictures runtime
chmod 700 runtime
ln -s "$program" bin/ovrix-logo-converter
export PATH="$work/bin:$PATH"
# As a desktop session has it; without it the toolkit complains on stderr.
export XDG_RUNTIME_DIR="$work/runtime"

"$im" -size 320x240 -seed 5 plasma:fractal photo.jpg
"$im" -size 120x90 -seed 6 plasma:fractal BMP3:pictures/p1.bmp
"$im" -size 200x60 gradient:navy-gold BMP3:pictures/p2.bmp

# The lines of the code block under "## Command line" that run the program, comments dropped.
examples=$(awk '/^## Command line/ { section = 1; next } /^## / { section = 0 }
                section && /^```/ { block = !block; next }
                section && block && /^ovrix-logo-converter / { sub(/ +#.*$/, ""); print }' "$readme")
[ "$(printf '%s\n' "$examples" | wc -l)" -ge 4 ] || { echo "FAIL: the README's examples were not found"; exit 1; }

while IFS= read -r example; do
    echo "README: $example"
    if [[ $example =~ ^ovrix-logo-converter\ view\  && ! $example =~ \ -o\  ]]; then
        # A window: it must open on the logo, then close on Escape with status 0.
        bash -c "$example" 2>stderr &
        pid=$!
        logo=$(printf '%s\n' "$example" | awk '{ print $3 }')
        window=$(timeout 20 xdotool search --sync --onlyvisible --name "^${logo//./\\.} - Logo viewer\$" | head -n 1)
        xdotool windowfocus --sync "$window" key Escape
        wait "$pid" && status=0 || status=$?
        pid=
    else
        bash -c "$example" 2>stderr && status=0 || status=$?
    fi
    if [ "$status" -ne 0 ] || [ -s stderr ]; then
        echo "FAIL: status $status"
        cat stderr
        exit 1
    fi
done <<<"$examples"

# What they promise is there.
for file in photo.dat logos/p1.c logos/p2.c photo.png; do
    [ -s "$file" ] || { echo "FAIL: $file was not written"; exit 1; }
done
[ "$(stat -c %s photo.dat)" = 23552 ] || { echo "FAIL: photo.dat is not a logo"; exit 1; }
file photo.png | grep -q 'PNG image data, 704 x 528' || { echo "FAIL: photo.png is not the logo at 4 x"; exit 1; }
echo "README: every example ran as written"
