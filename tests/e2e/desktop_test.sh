#!/usr/bin/env bash
# The real program on a real X server, driven with xdotool as a person would: the completion list
# of either file dialog, the frame under a window manager, the keyboard, a picture given on the
# command line. Starts its own Xvfb (kept alive with -noreset) and, with --wm, openbox.
#
# usage: desktop_test.sh PROGRAM CLOSE_WINDOW [--wm] [--screen WxH] [--only REGEX]
set -uo pipefail
program=$(realpath "$1")
close_window=$(realpath "$2")
shift 2
wm=0
screen=1024x768
only=.
while [ $# -gt 0 ]; do
    case $1 in
        --wm) wm=1 ;;
        --screen) screen=$2; shift ;;
        --only) only=$2; shift ;;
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
    openbox --sm-disable >"$root/openbox.log" 2>&1 &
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
        for w in $(xdotool search --all --onlyvisible --pid "$pid" --name "^$1\$" 2>/dev/null); do
            [ "$(xdotool getwindowname "$w" 2>/dev/null)" = "$1" ] && echo "$w" && return 0
        done
        sleep 0.1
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

# Frame and caption together measure 202 x 361 at (595, 273); with no window manager the client
# area does.
case_window_measures_202_by_361_at_595_273() {
    start_program
    outer_geometry "$main"
    [ "$ow"x"$oh" = 202x361 ] || fail "outer size ${ow}x$oh"
    [ "$ox,$oy" = 595,273 ] || fail "outer position $ox,$oy"
    if [ $wm -eq 0 ]; then
        [ "$cw"x"$ch" = 202x361 ] || fail "client size ${cw}x$ch"
    else
        [ "$cw"x"$ch" = 200x336 ] || fail "client size ${cw}x$ch inside openbox's 1, 1, 20, 5 frame"
    fi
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
    for args in "--frobnicate" "a.bmp b.bmp"; do
        status=0
        out=$("$program" $args 2>&1 >/dev/null) || status=$?
        [ "$status" -eq 2 ] || fail "$args: exit status $status"
        [ "$(wc -l <<<"$out")" -eq 1 ] && [[ $out == usage:* ]] || fail "$args: $out"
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
echo "desktop ($([ $wm -eq 1 ] && echo openbox || echo no window manager), $screen): $passed passed, $failed failed"
[ $failed -eq 0 ]
