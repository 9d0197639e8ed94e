#!/usr/bin/env bash
# The real program on a real X server, driven with xdotool as a person would: the completion list
# of either file dialog, the frame under a window manager, the keyboard, a picture given on the
# command line. Starts its own Xvfb (kept alive with -noreset) and, with --wm, openbox; --sans
# gives openbox alone (not the program) that sans-serif family, which its title bar is set in.
# Exits 77 when that family is not installed.
#
# --screenshot FILE keeps a picture of the screen with the metafile loaded and converted.
#
# usage: desktop_test.sh PROGRAM CLOSE_WINDOW [--wm [--sans FAMILY]] [--screen WxH] [--only REGEX]
#                        [--screenshot FILE]
set -uo pipefail
program=$(realpath "$1")
close_window=$(realpath "$2")
shift 2
wm=0
screen=1024x768
only=.
sans=
screenshot=
while [ $# -gt 0 ]; do
    case $1 in
        --wm) wm=1 ;;
        --screen) screen=$2; shift ;;
        --only) only=$2; shift ;;
        --sans) sans=$2; shift ;;
        --screenshot) screenshot=$(realpath -m "$2"); shift ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

root=$(mktemp -d)
server_pid=
wm_pid=
cleanup() {
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT

# -displayfd picks a free display and writes its number once the server listens.
Xvfb -displayfd 3 -screen 0 "${screen}x24" -noreset -nolisten tcp 3>"$root/display" 2>"$root/xvfb.log" &
server_pid=$!
for _ in $(seq 100); do [ -s "$root/display" ] && break; sleep 0.1; done
[ -s "$root/display" ] || { echo "FAIL: Xvfb did not start"; cat "$root/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n 1 "$root/display")"
export QT_QPA_PLATFORM=xcb
if [ $wm -eq 1 ]; then
    # The configuration in force, with the family put first for sans-serif (openbox asks for "sans").
    wm_fonts=()
    if [ -n "$sans" ]; then
        fc-list -q "$sans" || { echo "SKIP: no \"$sans\" font here (scripts/deps installs it)"; exit 77; }
        cat >"$root/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="no">${FONTCONFIG_FILE:-/etc/fonts/fonts.conf}</include>
  <match target="pattern">
    <test name="family"><string>sans-serif</string></test>
    <edit name="family" mode="prepend_first" binding="strong"><string>$sans</string></edit>
  </match>
</fontconfig>
EOF
        wm_fonts=(env FONTCONFIG_FILE="$root/fonts.conf")
    fi
    # The family openbox's bold title gets.
    wm_font=$("${wm_fonts[@]}" fc-match -f '%{family[0]}' sans:bold)
    [ -z "$sans" ] || [ "$wm_font" = "$sans" ] || { echo "FAIL: openbox would get $wm_font, not $sans"; exit 1; }
    "${wm_fonts[@]}" openbox --sm-disable >"$root/openbox.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep 'window id' >/dev/null && break
        sleep 0.1
    done
    xprop -root _NET_SUPPORTING_WM_CHECK | grep 'window id' >/dev/null || { echo "FAIL: openbox did not start"; exit 1; }
fi
screen_w=${screen%x*}
screen_h=${screen#*x}

# --- helpers (a failing step ends its case: every case runs under set -e in a subshell) ---

# Says why, keeps a picture of the screen as it was, and fails the case.
fail() {
    echo "  $*" >&2
    import -window root "$work/screen.png" 2>/dev/null || true
    exit 1
}

# Polls a command for up to $1 tenths of a second.
wait_until() {
    local tries=$1
    shift
    for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
    return 1
}

# Starts the program in the case's folder; sets pid and main (the main window). Under the window
# manager, waits until it has framed the window and the window has settled in its frame.
start_program() {
    (cd "$work" && exec "$program" "$@") >"$work/stdout" 2>"$work/stderr" &
    pid=$!
    main=$(window_named Ovrix-logo-Converter 20) || true
    [ -n "$main" ] || fail "the main window did not appear: $(cat "$work/stderr")"
    if [ $wm -eq 1 ]; then
        wait_until 50 framed "$main" || fail "openbox did not frame the window"
    fi
    sleep 0.3
}
stop_program() {
    if [ -n "${pid:-}" ]; then
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
}
framed() { xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep '=' >/dev/null; }

# The client area's top-left corner on the screen, and its size: sets cx cy cw ch.
client_geometry() {
    local info
    info=$(xwininfo -id "$1")
    cx=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    cy=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    cw=$(awk '/^  Width/ {print $2}' <<<"$info")
    ch=$(awk '/^  Height/ {print $2}' <<<"$info")
}
# The outer rectangle, frame and caption included: sets ox oy ow oh.
outer_geometry() {
    client_geometry "$1"
    local l=0 r=0 t=0 b=0
    if framed "$1"; then
        local extents
        extents=$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')
        read -r l r t b <<<"$extents"
    fi
    ox=$((cx - l)) oy=$((cy - t)) ow=$((cw + l + r)) oh=$((ch + t + b))
    fl=$l fr=$r ft=$t fb=$b
}
# The rectangle of the window's ancestor that is a child of the root (the frame a window manager
# drew around it), border included: sets tx ty tw th.
top_level_geometry() {
    local id=$1 info parent
    while :; do
        info=$(xwininfo -tree -id "$id")
        parent=$(awk '/Parent window id/ {print $4}' <<<"$info")
        [ "$parent" = "$(awk '/Root window id/ {print $4}' <<<"$info")" ] && break
        id=$parent
    done
    info=$(xwininfo -id "$id")
    local bw
    bw=$(awk '/Border width/ {print $3}' <<<"$info")
    tx=$(($(awk '/Absolute upper-left X/ {print $4}' <<<"$info") - bw))
    ty=$(($(awk '/Absolute upper-left Y/ {print $4}' <<<"$info") - bw))
    tw=$(($(awk '/^  Width/ {print $2}' <<<"$info") + 2 * bw))
    th=$(($(awk '/^  Height/ {print $2}' <<<"$info") + 2 * bw))
}

# Clicks a point given in the main window's client coordinates.
click_client() {
    client_geometry "$main"
    xdotool mousemove --sync $((cx + $1)) $((cy + $2)) click 1
}
click_load() { click_client $((8 + 36)) $((296 + 12)); }
click_convert() { click_client $((96 + 45)) $((296 + 12)); }

# The visible window of the program named exactly $1 (xdotool ignores case), waiting up to $2
# (10) seconds for it.
window_named() {
    for _ in $(seq $((${2:-10} * 10))); do
        window_now "$1" && return 0
        sleep 0.1
    done
    return 1
}
# The same, without waiting.
window_now() {
    for w in $(xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" 2>/dev/null); do
        [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && echo "$w" && return 0
    done
    return 1
}
# Waits for a dialog and gives it the keyboard (with no window manager nobody else does); then
# waits as a person reading it would (a file dialog lists its folder meanwhile).
focus_dialog() {
    dialog=$(window_named "$1") || fail "no \"$1\" window appeared"
    xdotool windowfocus --sync "$dialog"
    sleep 0.5
}
gone() { [ -n "$1" ] && ! xwininfo -id "$1" 2>/dev/null | grep IsViewable >/dev/null; }

# Every mapped window of the program, one id a line.
mapped_windows() { xdotool search --onlyvisible --pid "$pid" 2>/dev/null | sort -u; }
only_main_mapped() {
    local shown
    shown=$(mapped_windows)
    local others=""
    for w in $shown; do
        [ "$w" = "$main" ] || others+=" $w \"$(xdotool getwindowname "$w")\" $(xwininfo -id "$w" | awk '/-geometry/ {print $2}')"
    done
    [ -z "$others" ] || fail "mapped besides the main window:$others"
}

# A 176 x 132 picture of four colours, and the logo it converts to.
make_quadrants() {
    convert -size 88x66 xc:'#FF0000' xc:'#0000FF' +append \( -size 88x66 xc:'#00FF00' xc:'#FFFFFF' +append \) \
        -append -type TrueColor "BMP3:$1"
}
quadrants_logo() {
    LC_ALL=C awk 'BEGIN {
        for (r = 0; r < 132; r++)
            for (c = 0; c < 176; c++) printf "%c", r < 66 ? (c < 88 ? 224 : 3) : (c < 88 ? 28 : 255)
    }'
    head -c 320 /dev/zero
}
empty_box_logo() { head -c 23232 /dev/zero | tr '\0' '\333'; head -c 320 /dev/zero; }
same_file() { [ -f "$2" ] && cmp -s "$1" "$2"; }

# Little-endian 16- and 32-bit words, as raw bytes.
le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 0xFFFF)); le16 $((($1 >> 16) & 0xFFFF)); }
# A WMF record: its size in words (its own three included), its function, its words.
wmf_record() {
    local function=$1
    shift
    le32 $((3 + $#))
    le16 "$function"
    for word in "$@"; do le16 "$word"; done
}
# A placeable WMF of 300 x 100 units at 96 an inch: a blue rectangle without outline and, over it,
# "Logo" in the default font (TEXTOUT: length, the text padded to words, then y and x).
make_text_wmf() {
    local records="$work/records" checksum=0 word
    {
        wmf_record 0x02FC 0 0 0x00FF 0 # solid brush, blue, into slot 0
        wmf_record 0x012D 0
        wmf_record 0x02FA 5 0 0 0 0 # null pen into slot 1
        wmf_record 0x012D 1
        wmf_record 0x041B 90 150 10 10 # rectangle: bottom, right, top, left
        le32 8; le16 0x0521; le16 4; printf Logo; le16 40; le16 20
        wmf_record 0 # end of file
    } >"$records"
    local words=$(($(stat -c %s "$records") / 2))
    {
        # The placeable header, closed by the XOR of its ten words.
        for word in 0xCDD7 0x9AC6 0 0 0 300 100 96 0 0; do
            le16 "$word"
            checksum=$((checksum ^ word))
        done
        le16 "$checksum"
        le16 1; le16 9; le16 0x0300; le32 $((9 + words)); le16 2; le32 8; le16 0 # two object slots; the largest record is the pen's
        cat "$records"
    } >"$1"
}

# --- cases ---

# Types a name that the completion list matches into the open dialog and confirms with $1 (a
# key sequence); then one click on "Convert and Save" must open the save dialog, where the same
# happens; the logo is the picture's own.
completion_list_closes_with_the_dialog() {
    local keys=$1
    make_quadrants "$work/quad.bmp"
    : >"$work/logo.dat" # so that the completion list shows for logo.dat too (and no prompt before
    #                     it is replaced)
    start_program
    click_load
    focus_dialog Open
    if [ "$keys" = "Down Return" ]; then
        xdotool type --delay 20 "$work/qu"
    else
        xdotool type --delay 20 "$work/quad.bmp"
    fi
    sleep 0.5
    xdotool key --delay 200 $keys
    wait_until 50 gone "$dialog" || fail "the open dialog did not close"
    sleep 0.5
    only_main_mapped
    click_convert
    focus_dialog "Save As" || fail "one click on \"Convert and Save\" did not open the save dialog"
    if [ "$keys" = "Down Return" ]; then
        xdotool type --delay 20 "$work/lo"
    else
        xdotool type --delay 20 "$work/logo.dat"
    fi
    sleep 0.5
    xdotool key --delay 200 $keys
    wait_until 50 gone "$dialog" || fail "the save dialog did not close"
    quadrants_logo >"$work/expected"
    wait_until 50 same_file "$work/expected" "$work/logo.dat" || fail "logo.dat is not the picture's logo"
    sleep 0.5
    only_main_mapped
    click_load
    window_named Open >/dev/null || fail "one click on \"Load Image\" did not open the open dialog"
}
case_open_and_save_dialogs_closed_by_Return() { completion_list_closes_with_the_dialog Return; }
case_open_and_save_dialogs_closed_by_keypad_Enter() { completion_list_closes_with_the_dialog KP_Enter; }
case_open_and_save_dialogs_closed_by_Down_then_Return() { completion_list_closes_with_the_dialog "Down Return"; }

# Chooses the picture $1 in the open dialog (its full path typed, then Enter), then "Convert and
# Save" to logo.dat, which must hold the bytes of $2.
open_convert_save() {
    rm -f "$work/logo.dat"
    click_load
    focus_dialog Open
    xdotool type --delay 20 "$1"
    sleep 0.5
    xdotool key Return
    wait_until 50 gone "$dialog" || fail "the open dialog did not close"
    # The window reads the picture before it takes the click; a refusal shows its box instead.
    click_convert
    local save="" box=""
    for _ in $(seq 300); do
        box=$(window_now ovrix-logo-converter) && break
        save=$(window_now "Save As") && break
        sleep 0.1
    done
    [ -z "$box" ] || fail "$(basename "$1") was refused: an error box came up"
    [ -n "$save" ] || fail "no \"Save As\" window appeared"
    focus_dialog "Save As"
    xdotool type --delay 20 "$work/logo.dat"
    xdotool key Return
    wait_until 50 gone "$dialog" || fail "the save dialog did not close"
    wait_until 50 same_file "$2" "$work/logo.dat" || fail "the logo of $(basename "$1") is not what the command writes"
}

# A metafile chosen in the open dialog (its full path typed, then Enter) is played by the player
# program while the dialog's threads live on in the window; it loads with no error box, and
# "Convert and Save" writes what the command writes for it. $1 CPU-bound processes run beside it
# meanwhile, so that the player gets its CPU time only in turns.
metafile_through_the_open_dialog() {
    local busy=$1
    burners="" # read by the trap, after this function has returned
    trap 'stop_program; [ -z "$burners" ] || kill $burners 2>/dev/null || true' EXIT
    for _ in $(seq "$busy"); do
        sh -c 'while :; do :; done' &
        burners+=" $!"
    done
    make_text_wmf "$work/text.wmf"
    "$program" convert -o "$work/expected" "$work/text.wmf" || fail "the command refused text.wmf"
    # The reference must show the picture: blue (3) and the dark text (0) among its pixels.
    local blue dark
    blue=$(head -c 23232 "$work/expected" | tr -cd '\003' | wc -c)
    dark=$(head -c 23232 "$work/expected" | tr -cd '\000' | wc -c)
    [ "$blue" -gt 1000 ] && [ "$dark" -gt 10 ] || fail "the command's logo lacks the picture: $blue blue, $dark dark"
    start_program
    open_convert_save "$work/text.wmf" "$work/expected"
    sleep 0.5
    only_main_mapped
    if [ -n "$screenshot" ] && [ "$busy" -eq 0 ]; then
        import -window root "$screenshot" || fail "no screenshot"
    fi
}
case_metafile_through_the_open_dialog() { metafile_through_the_open_dialog 0; }
case_metafile_through_the_open_dialog_beside_two_busy_processes() { metafile_through_the_open_dialog 2; }

# The raster kinds beyond the bitmap and JPEG load through the same dialog: a PNG by libpng, a GIF
# by the module of readers the window loads only then; each with transparency over the button face.
case_png_and_gif_through_the_open_dialog() {
    convert -size 120x90 gradient:red-blue \( -size 120x90 gradient:white-black \) -alpha off \
        -compose copy_opacity -composite "$work/alpha.png"
    convert -size 200x150 plasma:fractal -seed 5 -fill black -draw 'rectangle 20,20 80,60' \
        -transparent black "$work/clear.gif"
    start_program
    local picture
    for picture in alpha.png clear.gif; do
        "$program" convert -o "$work/$picture.expected" "$work/$picture" || fail "the command refused $picture"
        [ "$(od -An -v -tu1 -w1 "$work/$picture.expected" | sort -u | wc -l)" -gt 8 ] \
            || fail "the command's logo of $picture lacks the picture"
        open_convert_save "$work/$picture" "$work/$picture.expected"
    done
    only_main_mapped
}

# Frame and caption together measure 202 x 361 at (595, 273): the client area is what the frame
# leaves, however tall the title bar's font makes it. With no window manager the client area is
# all of it.
case_window_measures_202_by_361_at_595_273() {
    start_program
    outer_geometry "$main"
    local client="$((202 - fl - fr))x$((361 - ft - fb))"
    [ "$cw"x"$ch" = "$client" ] || fail "client size ${cw}x$ch, not $client inside a $fl, $fr, $ft, $fb frame"
    [ "$ox,$oy" = 595,273 ] || fail "outer position $ox,$oy"
    [ $wm -eq 1 ] || return 0
    [ "$ft" -gt "$fb" ] || fail "no title bar in openbox's $fl, $fr, $ft, $fb frame"
    # The extents are openbox's word: the frame it drew must be that rectangle, the client inside it.
    top_level_geometry "$main"
    [ "${tw}x$th" = 202x361 ] || fail "openbox's frame window is ${tw}x$th"
    [ "$tx,$ty" = 595,273 ] || fail "openbox's frame window is at $tx,$ty"
    [ "$((cx - tx)),$((cy - ty))" = "$fl,$ft" ] || fail "client at $((cx - tx)),$((cy - ty)) in its frame, not $fl,$ft"
    echo "     title in $wm_font: frame $fl, $fr, $ft, $fb, client ${cw}x$ch"
}

# The save dialog's frame is centred across the screen, a third of the free height above it.
case_dialog_frame_sits_a_third_down() {
    start_program
    click_convert
    focus_dialog "Save As"
    sleep 0.5
    outer_geometry "$dialog"
    local x=$(((screen_w - ow) / 2)) y=$(((screen_h - oh) / 3))
    [ "$ox,$oy" = "$x,$y" ] || fail "dialog frame ${ow}x$oh at $ox,$oy, not at $x,$y"
}

# Presses keys on the main window and checks which dialog they open.
keys_open() {
    local expected=$1
    shift
    start_program
    xdotool windowfocus --sync "$main"
    sleep 0.2
    xdotool key --delay 100 "$@"
    window_named "$expected" >/dev/null || fail "keys $* did not open \"$expected\""
}
case_tab_cycle_is_the_two_buttons() {
    keys_open Open space
    stop_program
    keys_open "Save As" Tab space
    stop_program
    keys_open Open Tab Tab space
    stop_program
    keys_open "Save As" Tab Tab Tab space
}
# Keys typed after a dialog closes reach the window, with or without a window manager.
case_keyboard_comes_back_after_a_dialog() {
    keys_open "Save As" Tab space
    local save
    save=$(window_named "Save As")
    xdotool windowfocus --sync "$save"
    xdotool key Escape
    wait_until 50 gone "$save" || fail "Escape did not close the save dialog"
    sleep 0.3
    xdotool key --delay 100 Tab space
    window_named Open >/dev/null || fail "the keyboard did not come back to the window after the dialog"
}
case_enter_presses_the_focused_button() {
    keys_open Open Return
    stop_program
    keys_open "Save As" Tab KP_Enter
}

# A picture named on the command line (relative to the working folder) loads at start.
case_argument_picture_converts_to_its_own_bytes() {
    make_quadrants "$work/quad.bmp"
    start_program quad.bmp
    click_convert
    focus_dialog "Save As"
    xdotool type --delay 20 "$work/logo.dat"
    xdotool key Return
    quadrants_logo >"$work/expected"
    wait_until 50 same_file "$work/expected" "$work/logo.dat" || fail "logo.dat is not the picture's logo"
}

# A picture dragged in the box with the mouse saves what convert --offset writes for the distance
# dragged.
case_dragged_picture_converts_as_its_offset() {
    convert -size 300x200 gradient:'#2050e0-#f0c030' -fill black -draw 'circle 60,60 60,20' \
        -type TrueColor "BMP3:$work/drag.bmp"
    start_program drag.bmp
    client_geometry "$main"
    local x=$((cx + 8 + 60)) y=$((cy + 50))
    xdotool mousemove --sync $x $y mousedown 1
    for step in 1 2 3 4 5; do
        xdotool mousemove --sync $((x + 7 * step)) $((y + 4 * step))
        sleep 0.05
    done
    xdotool mouseup 1
    sleep 0.5
    (cd "$work" && "$program" convert -q --offset 35,20 -o expected.dat drag.bmp) || fail "convert --offset failed"
    click_convert
    focus_dialog "Save As"
    xdotool type --delay 20 "$work/logo.dat"
    xdotool key Return
    wait_until 50 same_file "$work/expected.dat" "$work/logo.dat" \
        || fail "the dragged logo is not convert --offset 35,20's"
}

# A refused picture shows its error box over the window, and the program goes on.
case_refused_argument_shows_its_box_and_goes_on() {
    start_program "$work/missing.bmp"
    focus_dialog ovrix-logo-converter || fail "no error box"
    xdotool key Return
    wait_until 50 gone "$dialog" || fail "the error box did not close"
    click_convert
    focus_dialog "Save As"
    xdotool type --delay 20 "$work/logo.dat"
    xdotool key Return
    empty_box_logo >"$work/expected"
    wait_until 50 same_file "$work/expected" "$work/logo.dat" || fail "logo.dat is not the empty box's logo"
    "$close_window" "$main"
    wait_until 50 bash -c "! kill -0 $pid 2>/dev/null" || fail "the program did not end with its window"
}

# The window's own command line: help, version, and one usage line for anything else.
case_command_line_options() {
    local out status
    out=$("$program" --help) || fail "--help failed"
    grep -q '^Usage: ovrix-logo-converter \[PICTURE\]' <<<"$out" || fail "--help: $out"
    out=$("$program" --version) || fail "--version failed"
    [[ $out =~ ^ovrix-logo-converter\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version: $out"
    # A usage error first says what was wrong, then gives the usage lines.
    local -A wrong=(["--frobnicate"]="unknown option '--frobnicate'"
                    ["a.bmp b.bmp"]="the window loads one picture; convert takes several")
    for args in "${!wrong[@]}"; do
        status=0
        out=$("$program" $args 2>&1 >/dev/null) || status=$?
        [ "$status" -eq 2 ] || fail "$args: exit status $status"
        [ "$(head -n1 <<<"$out")" = "ovrix-logo-converter: ${wrong[$args]}" ] || fail "$args: $out"
        grep -q '^Usage: ovrix-logo-converter \[PICTURE\]$' <<<"$out" || fail "$args: no usage: $out"
    done
}

passed=0
failed=0
for case in $(declare -F | awk '{print $3}' | grep '^case_' | grep -E -- "$only"); do
    work=$(mktemp -d "$root/case.XXXX")
    (
        set -e
        trap stop_program EXIT
        "$case"
    )
    if [ $? -eq 0 ]; then
        echo "ok   ${case#case_}"
        passed=$((passed + 1))
    else
        echo "FAIL ${case#case_}"
        failed=$((failed + 1))
        if [ -f "$work/screen.png" ]; then
            cp "$work/screen.png" "${TMPDIR:-/tmp}/${case#case_}.png"
            echo "     the screen then: ${TMPDIR:-/tmp}/${case#case_}.png"
        fi
    fi
done
echo "desktop ($([ $wm -eq 1 ] && echo "openbox, title in $wm_font" || echo no window manager), $screen): $passed passed, $failed failed"
[ $failed -eq 0 ]
