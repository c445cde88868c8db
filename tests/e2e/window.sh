#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The main window in a real X server with a window manager: its title and frame from the
# settings file, and closing it through Exit and through the window manager, answered Yes or No.
# Usage: window.sh <case> <path of fude>
source "$(dirname "$0")/lib.sh"

case_first_start() {
    start_x
    start_fude
    wait_main_window
    step "no settings file: the outer frame is 0, 0, 320 x 240"
    wait_frame "0 0 320 240"
    exit_yes
    expect_ini "0 0 320 240"
}

case_frame_from_settings() {
    start_x
    write_ini "40 50 500 400"
    start_fude
    wait_main_window
    wait_frame "40 50 500 400"
    exit_yes
    expect_ini "40 50 500 400"
    step "a second start without moving the window keeps the same frame"
    start_fude
    wait_main_window
    wait_frame "40 50 500 400"
    exit_yes
    expect_ini "40 50 500 400"
}

# Answering No, to Exit or to the window manager's close, keeps everything.
case_close_answered_no() {
    start_x
    write_ini "40 50 500 400"
    start_fude
    wait_main_window
    type_text "keep me"
    # A comment in the file shows whether anything rewrote it: the editor drops comments.
    write_bytes "$T/fude.ini" "$BOM"'; by hand\n[Form]\nX=40\nY=50\nW=500\nH=400\n'
    step "File > Exit, No"
    menu_exit
    answer_no
    sync_editor
    [ -n "$(find_window "$MAIN_TITLE")" ] || fail "the main window has gone"
    expect_bytes "$T/fude.ini" "$BOM"'; by hand\n[Form]\nX=40\nY=50\nW=500\nH=400\n'
    step "the window manager's close (alt+F4) asks the same, No"
    keys alt+F4
    wait_confirmation
    answer_no
    sync_editor
    [ -n "$(find_window "$MAIN_TITLE")" ] || fail "the main window has gone"
    expect_bytes "$T/fude.ini" "$BOM"'; by hand\n[Form]\nX=40\nY=50\nW=500\nH=400\n'
    step "the text is still there"
    menu_save_as "$T/text.txt"
    wait_bytes "$T/text.txt" "$BOM"'keep me'
    close_yes
    expect_ini "40 50 500 400" "$T/text.txt"
}

# Moving and resizing the window through the window system changes what the close writes.
case_moved_window() {
    start_x
    write_ini "40 50 500 400"
    start_fude
    wait_main_window
    wait_frame "40 50 500 400"
    xdotool windowmove "$MAIN_WIN" 300 200 windowsize "$MAIN_WIN" 600 450 ||
        fail "xdotool windowmove"
    wait_for "the window to move" eval '! frame_is "40 50 500 400"'
    local moved
    moved=$(frame_of "$MAIN_WIN")
    step "moved to $moved"
    exit_yes
    expect_ini "$moved"
}

# The desktop's own quit request (SIGTERM, as a log-out sends) goes through the same question:
# No keeps the editor and its text, Yes writes the settings and ends with status 0.
case_quit_request() {
    start_x
    write_ini "40 50 500 400"
    start_fude
    wait_main_window
    type_text "unsaved"
    step "SIGTERM, No"
    kill -TERM "$FUDE_PID"
    wait_confirmation
    answer_no
    sync_editor
    fude_running || fail "the editor ended on SIGTERM answered No"
    step "SIGTERM, Yes"
    kill -TERM "$FUDE_PID"
    wait_confirmation
    answer_yes
    wait_fude_exit
    [ "$FUDE_STATUS" -eq 0 ] || fail "exit status $FUDE_STATUS, expected 0"
    expect_empty "$T/stderr"
    expect_ini "40 50 500 400"
}

# True when frame "x y w h" fits the 1280 x 1024 screen: its size at most the screen's, its top
# edge on the screen, and at least 64 points of it (all of it when smaller) across and down the
# screen, so that its title bar can be reached.
frame_on_screen() {
    local x y w h rw rh
    read -r x y w h <<<"$1"
    [ -n "$h" ] || return 1
    rw=$((w < 64 ? w : 64)) rh=$((h < 64 ? h : 64))
    ((w > 0 && w <= 1280 && h > 0 && h <= 1024 && x + w >= rw && x <= 1280 - rw &&
        y >= 0 && y <= 1024 - rh))
}
main_frame_on_screen() { frame_on_screen "$(frame_of "$MAIN_WIN")"; }

# Frame values a desktop cannot show are bounded to it: the window is shown on the screen, it
# answers Exit and the window manager's close, and the close writes a frame that fits as well.
case_huge_frame() {
    start_x
    local values written close
    for values in "2147483647 2147483647 2147483647 2147483647" \
        "-2147483648 -2147483648 -2147483648 -2147483648" "40000 40000 40000 40000" \
        "40 50 2147483647 -2147483648"; do
        step "settings X Y W H: $values"
        write_ini "$values"
        start_fude
        wait_main_window
        wait_for "a frame on the screen" main_frame_on_screen
        step "shown at $(frame_of "$MAIN_WIN")"
        if [ "${close:-}" = menu ]; then
            close=alt+F4
            exit_yes
        else
            close=menu
            close_yes
        fi
        written=$(sed -n 's/^[XYWH]=//p' "$T/fude.ini" | tr '\n' ' ')
        frame_on_screen "$written" || fail "the close wrote the frame $written"
    done
}

# Absolute left edge of window $1's client area.
left_of() { xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left X: *//p'; }

# The editor reads no command-line options, so the toolkit's own options change nothing: the
# title stays, and the menu bar is not mirrored (the File menu opens at the window's left edge).
case_toolkit_options() {
    start_x
    write_ini "40 50 500 400"
    start_fude_as "$T/fude" -qwindowtitle OTHER -reverse
    wait_main_window
    wait_frame "40 50 500 400"
    [ -z "$(xdotool search --all --pid "$FUDE_PID" --name OTHER 2>/dev/null)" ] ||
        fail "a window of the editor is titled OTHER"
    keys alt+f
    wait_for "the menu to open" popup_shown
    local popup main_left menu_left
    popup=$(xdotool search --onlyvisible --pid "$FUDE_PID" 2>/dev/null | grep -vx "$MAIN_WIN" | head -n 1)
    [ -n "$popup" ] || fail "no File menu window"
    main_left=$(left_of "$MAIN_WIN") menu_left=$(left_of "$popup")
    step "File menu at x $menu_left, window client at x $main_left"
    [ $((menu_left - main_left)) -lt 60 ] || fail "the File menu opens away from the left edge"
    keys Escape Escape
    wait_for "the menu to close" popup_gone
    exit_yes
    expect_ini "40 50 500 400"
}

setup "$2"
run_case "$1"
