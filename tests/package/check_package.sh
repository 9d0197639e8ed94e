#!/usr/bin/env bash
# Checks the Debian package that scripts/package made: its fields, the files it installs, the
# installed program converting with the system's libraries, the manual page, and Debian's own
# checks (lintian, appstreamcli, desktop-file-validate).
#   tests/package/check_package.sh [PACKAGE.deb]   (default: the one .deb in build/package/)
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ $# -gt 0 ]; then
    deb=$1
else
    debs=(build/package/*.deb)
    [ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: expected one .deb in build/package/" >&2; exit 1; }
    deb=${debs[0]}
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
program=$root/usr/bin/ovrix-logo-converter
passes=0
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; passes=$((passes + 1)); }
# Compares two files; on a difference shows where the bytes part.
same_bytes() {
    if cmp -s "$1" "$2"; then pass "$3"; else fail "$3: $(cmp "$1" "$2" 2>&1 | head -n 1)"; fi
}

dpkg-deb -x "$deb" "$root"

# Fields of the package.
field() { dpkg-deb -f "$deb" "$1"; }
version=$(field Version)
for expected in "Package=ovrix-logo-converter" "Section=graphics" "Priority=optional" \
    "Architecture=$(dpkg --print-architecture)"; do
    name=${expected%%=*}
    [ "$(field "$name")" = "${expected#*=}" ] && pass "$name is ${expected#*=}" \
        || fail "$name is '$(field "$name")', not '${expected#*=}'"
done
for name in Maintainer Homepage Description; do
    [ -n "$(field "$name")" ] && pass "$name is set" || fail "$name is missing"
done
# dpkg-shlibdeps named the libraries the program links; the fonts libwmf reads are added by hand.
depends=$(field Depends)
for library in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libjpeg62-turbo libpng16-16 libgif7 libwebp7 \
    libwebpdemux2 libtiff6 libwmf-0.2-7 libemf2svg1 libc6 fonts-urw-base35; do
    grep -Eq "(^|, )$library( |,|$)" <<<"$depends" && pass "depends on $library" \
        || fail "Depends lacks $library: $depends"
done
[ "$(field Recommends)" = "fonts-liberation2" ] && pass "recommends the window's font" \
    || fail "Recommends is '$(field Recommends)', not fonts-liberation2"

# Exactly these files, and no empty folder.
cat >"$work/expected-files" <<'LIST'
./usr/bin/ovrix-logo-converter
./usr/lib/ovrix-logo-converter/ovrix-logo-converter-window
./usr/lib/ovrix-logo-converter/ovrix-logo-player
./usr/share/applications/ovrix-logo-converter.desktop
./usr/share/doc/ovrix-logo-converter/changelog.gz
./usr/share/doc/ovrix-logo-converter/copyright
./usr/share/icons/hicolor/256x256/apps/ovrix-logo-converter.png
./usr/share/icons/hicolor/48x48/apps/ovrix-logo-converter.png
./usr/share/icons/hicolor/scalable/apps/ovrix-logo-converter.svg
./usr/share/man/man1/ovrix-logo-converter.1.gz
./usr/share/metainfo/example.ovrix.logo_converter.metainfo.xml
./usr/share/ovrix-logo-converter/devices/st7735-80x160.toml
./usr/share/ovrix-logo-converter/web/index.html
./usr/share/ovrix-logo-converter/web/page.css
./usr/share/ovrix-logo-converter/web/page.js
./usr/share/ovrix-logo-converter/web/worker-source.js
LIST
(cd "$root" && find . ! -type d | LC_ALL=C sort) >"$work/installed-files"
if diff -u "$work/expected-files" "$work/installed-files" >"$work/files.diff"; then
    pass "installs exactly the expected files"
else
    fail "installed files differ from the expected list:"
    cat "$work/files.diff"
fi
empty=$(cd "$root" && find . -type d -empty)
[ -z "$empty" ] && pass "no empty folder" || fail "empty folders: $empty"
for size in 48 256; do
    icon=$root/usr/share/icons/hicolor/${size}x$size/apps/ovrix-logo-converter.png
    [ -f "$icon" ] && [ "$(identify -format '%m %wx%h' "$icon")" = "PNG ${size}x$size" ] \
        && pass "the ${size} x ${size} icon is a PNG of that size" || fail "the ${size} x ${size} icon is wrong or missing"
done

# The web page: every file its page names is installed beside it, and, checked from a checkout that
# has built the page, they are the page scripts/web built.
web=$root/usr/share/ovrix-logo-converter/web
if [ -f "$web/index.html" ]; then
    named=$(grep -oE '(src|href)="[^":]+"' "$web/index.html" | sed -E 's/^[a-z]+="(.*)"$/\1/' | sort -u)
    [ -n "$named" ] && pass "the page names its files: $(echo $named)" || fail "the page names no file"
    for file in $named; do
        [ -s "$web/$file" ] && pass "the page's $file is installed" || fail "the page names $file, which is not installed"
    done
    if [ -d build/web ]; then
        for file in "$web"/*; do
            same_bytes "build/web/${file##*/}" "$file" "the installed ${file##*/} is build/web's"
        done
    fi
else
    fail "no web page at /usr/share/ovrix-logo-converter/web/index.html"
fi

# The installed program, with the system's libraries only and no display.
if [ -x "$program" ]; then
    unresolved=$(env -u LD_LIBRARY_PATH ldd "$program" | grep -F "not found" || true)
    [ -z "$unresolved" ] && pass "every library resolves on the system" || fail "unresolved libraries: $unresolved"
    if readelf -d "$program" | grep -Eq "RPATH|RUNPATH"; then fail "the program has a library path built in"; else pass "no RPATH"; fi
    file -b "$program" | grep -q ", stripped" && pass "the program is stripped" || fail "the program is not stripped"
    run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LD_LIBRARY_PATH "$program" "$@"; }
    [ "$(run --version)" = "ovrix-logo-converter $version" ] && pass "--version prints the package's version $version" \
        || fail "--version prints '$(run --version 2>&1)', the package is $version"

    # Fixtures whose logos are known byte for byte. The box shows a picture from its top-left corner
    # on the button face colour (0xDB); what it does not cover stays that colour.
    # logo ROWS WIDTH BYTE ...: each group is ROWS rows of WIDTH pixels of BYTE then the background.
    logo() {
        perl -e 'while (my ($rows, $width, $byte) = splice(@ARGV, 0, 3)) {
                     print((chr(hex $byte) x $width . "\xDB" x (176 - $width)) x $rows);
                 }
                 print "\0" x 320;' "$@"
    }
    # A bitmap, red over blue, 100 x 60: the rows must come out top to bottom.
    convert -size 100x30 xc:'rgb(255,0,0)' -size 100x30 xc:'rgb(0,0,255)' -append -type TrueColor \
        "BMP3:$work/red_over_blue.bmp"
    logo 30 100 E0 30 100 03 72 0 0 >"$work/red_over_blue.expected"
    # A flat JPEG, decoded by the system's libjpeg; each channel sits mid-way in its 3-3-2 step,
    # far from any rounding of the decoder.
    convert -size 100x60 xc:'rgb(80,144,208)' -quality 90 "$work/flat.jpg"
    logo 60 100 53 72 0 0 >"$work/flat.expected"
    # The same as a GIF, through the system's giflib.
    convert -size 100x30 xc:'rgb(255,0,0)' -size 100x30 xc:'rgb(0,0,255)' -append "$work/gif_red_over_blue.gif"
    cp "$work/red_over_blue.expected" "$work/gif_red_over_blue.expected"
    # And as a PNG, through the system's libpng.
    convert -size 100x30 xc:'rgb(255,0,0)' -size 100x30 xc:'rgb(0,0,255)' -append "$work/png_red_over_blue.png"
    cp "$work/red_over_blue.expected" "$work/png_red_over_blue.expected"
    # And as a TIFF, through the libtiff the program loads when it first reads one.
    convert -size 100x30 xc:'rgb(255,0,0)' -size 100x30 xc:'rgb(0,0,255)' -append "$work/tif_red_over_blue.tif"
    cp "$work/red_over_blue.expected" "$work/tif_red_over_blue.expected"
    if (cd "$work" && run convert red_over_blue.bmp flat.jpg gif_red_over_blue.gif png_red_over_blue.png \
        tif_red_over_blue.tif) >"$work/convert.out" 2>&1; then
        pass "convert ran"
    else
        fail "convert failed: $(cat "$work/convert.out")"
    fi
    for name in red_over_blue flat gif_red_over_blue png_red_over_blue tif_red_over_blue; do
        if [ -f "$work/$name.dat" ]; then
            same_bytes "$work/$name.expected" "$work/$name.dat" "the installed convert gives the logo of $name"
        else
            fail "convert wrote no $name.dat"
        fi
    done
    # The installed profile: the program looks for it where the package puts it, and it converts.
    devices=/usr/share/ovrix-logo-converter/devices
    grep -qF "$devices" "$program" && pass "the program looks for profiles in $devices" \
        || fail "the program does not name $devices"
    if (cd "$work" && run convert --device "$root$devices/st7735-80x160.toml" -o tft.dat red_over_blue.bmp) \
        && [ "$(stat -c %s "$work/tft.dat")" = 25600 ]; then
        pass "the installed st7735-80x160 profile converts to 80 x 160 x 2 bytes"
    else
        fail "convert --device with the installed profile"
    fi
else
    fail "the package has no program at /usr/bin/ovrix-logo-converter"
fi

# The manual page renders without a warning from groff, and covers the program and both commands.
page=$root/usr/share/man/man1/ovrix-logo-converter.1.gz
if [ -f "$page" ]; then
    if LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/man.txt" 2>"$work/man.err" \
        && [ ! -s "$work/man.err" ]; then
        pass "the manual page renders"
    else
        fail "man -l: $(cat "$work/man.err")"
    fi
    for word in ovrix-logo-converter convert view devices; do
        grep -qw -- "$word" "$work/man.txt" && pass "the manual page tells of $word" || fail "the manual page never says $word"
    done
else
    fail "no manual page at /usr/share/man/man1/ovrix-logo-converter.1.gz"
fi

# The launcher starts the installed program and names an installed icon.
launcher=$root/usr/share/applications/ovrix-logo-converter.desktop
exec_line=$(sed -n 's/^Exec=//p' "$launcher" | head -n 1)
icon_name=$(sed -n 's/^Icon=//p' "$launcher" | head -n 1)
[ "${exec_line%% *}" = ovrix-logo-converter ] && pass "the launcher runs ovrix-logo-converter" \
    || fail "the launcher runs '$exec_line'"
[ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] && pass "the launcher's icon is installed" \
    || fail "the launcher's icon '$icon_name' is not installed"

# Debian's own checks.
if desktop-file-validate "$root/usr/share/applications/ovrix-logo-converter.desktop"; then
    pass "desktop-file-validate"
else
    fail "desktop-file-validate"
fi
if appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml \
    && appstreamcli validate-tree --no-net "$root"; then
    pass "appstreamcli validate"
else
    fail "appstreamcli validate"
fi
echo "lintian $(lintian --version | awk '{print $2}') on $(basename "$deb"):"
# Root gets a note on stderr that says nothing about the package.
if lintian --display-info --fail-on error,warning "$deb" 2> >(grep -v "running with root privileges" >&2); then
    pass "lintian: no error, no warning"
else
    fail "lintian found errors or warnings"
fi

echo "package: $passes passed, $failures failed"
[ "$failures" -eq 0 ]
