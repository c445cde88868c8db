#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# File > Open and File > Save As through the real file dialogs in a real X server, checked by
# the bytes of the files, and the path the settings file keeps at the close; files the editor
# refuses.
# Usage: files.sh <case> <path of fude>
source "$(dirname "$0")/lib.sh"

case_save_as() {
    start_x
    write_ini "40 50 500 400"
    start_fude
    wait_main_window
    type_text "first line"
    keys Return Return
    type_text "last"
    step "Save As writes the mark, UTF-8 and LF line breaks, none after the last line"
    menu_save_as "$T/saved.txt"
    wait_bytes "$T/saved.txt" "$BOM"'first line\n\nlast'
    step "a second Save As, offered the first name, to a new name"
    keys BackSpace
    menu_save_as "$T/second.txt"
    wait_bytes "$T/second.txt" "$BOM"'first line\n\nlas'
    expect_bytes "$T/saved.txt" "$BOM"'first line\n\nlast'
    exit_yes
    expect_ini "40 50 500 400" "$T/second.txt"
}

case_open_utf16() {
    start_x
    write_ini "40 50 500 400"
    { printf '\xff\xfe' && printf 'line1\r\n日本語\r\nend\r\n' | iconv -f UTF-8 -t UTF-16LE; } \
        >"$T/utf16.txt" || fail "cannot write the UTF-16 file"
    start_fude
    wait_main_window
    type_text "replaced by the file"
    step "Open of a UTF-16 LE file with CR LF, then Save As gives UTF-8 with LF"
    menu_open "$T/utf16.txt"
    menu_save_as "$T/utf8.txt"
    wait_bytes "$T/utf8.txt" "$BOM"'line1\n日本語\nend\n'
    step "the caret stands at the start of the opened text"
    type_text ">"
    menu_save_as "$T/typed.txt"
    wait_bytes "$T/typed.txt" "$BOM"'>line1\n日本語\nend\n'
    exit_yes
    expect_ini "40 50 500 400" "$T/typed.txt"
}

# True while a box of the editor other than the main window, titled like it, has the focus.
failure_box_active() {
    local w
    w=$(active_window) && [ -n "$w" ] && [ "$w" != "$MAIN_WIN" ] &&
        [ "$(xdotool getwindowname "$w")" = "$MAIN_TITLE" ]
}

# Three windows of the editor shown: the main window, the file dialog and its question.
dialog_question_shown() { [ "$(shown_windows)" -ge 3 ]; }

# Chooses path $2 in the dialog of File menu item $1, answering Yes when the save dialog asks
# whether to replace what is there ($3 = replace); the failure box must follow, and OK closes it.
menu_command_fails() {
    menu_item f "$1"
    wait_dialog >/dev/null || exit 1
    keys ctrl+a
    type_text "$2"
    keys Return
    if [ "${3:-}" = replace ]; then
        wait_for "the dialog's question" dialog_question_shown
        keys alt+y
    fi
    wait_for "the failure box" failure_box_active
    keys Return
    wait_dialog_closed
}

# Files that never end or never answer, and a file too large for the text area: refused at
# once with a failure box, the text kept.
case_special_files() {
    start_x
    write_ini "40 50 500 400"
    mkfifo "$T/idle.fifo" "$T/unread.fifo" || fail "cannot make the FIFOs"
    # A writer that stays idle: opened for reading and writing, the FIFO's open does not wait.
    exec 7<>"$T/idle.fifo"
    truncate -s 2147483647 "$T/huge.txt" || fail "cannot make the sparse file"
    start_fude
    wait_main_window
    type_text "kept text"
    step "Open of /dev/zero, of a FIFO with an idle writer and of a 2 GiB file each fail at once"
    menu_command_fails 1 /dev/zero
    menu_command_fails 1 "$T/idle.fifo"
    menu_command_fails 1 "$T/huge.txt"
    step "Save As to a FIFO without a reader fails at once"
    menu_command_fails 2 "$T/unread.fifo" replace
    [ -p "$T/unread.fifo" ] || fail "the FIFO is gone"
    step "the text is kept"
    menu_save_as "$T/kept.txt"
    wait_bytes "$T/kept.txt" "$BOM"'kept text'
    exit_yes
    exec 7<&-
    expect_ini "40 50 500 400" "$T/kept.txt"
}

# A Shift_JIS file without a mark and a UTF-16 file holding a NUL would show empty or cut: each
# is refused with the failure box, the text and caret stay, and the next Save As, offered the
# previous file, leaves the refused files as they were.
case_open_not_text() {
    start_x
    write_ini "40 50 500 400" "$T/previous.txt"
    # 日本語 CR LF テキスト in Shift_JIS.
    local sjis='\x93\xfa\x96\x7b\x8c\xea\r\n\x83\x65\x83\x4c\x83\x58\x83\x67'
    local nul='\xff\xfea\x00\x00\x00b\x00'
    write_bytes "$T/sjis.txt" "$sjis"
    write_bytes "$T/nul.txt" "$nul"
    start_fude
    wait_main_window
    type_text "kept text"
    step "Open of the Shift_JIS file and of the file with a NUL each show the failure box"
    menu_command_fails 1 "$T/sjis.txt"
    menu_command_fails 1 "$T/nul.txt"
    step "the caret stays at the end of the kept text"
    type_text "!"
    step "Save As offers the previous file, not a refused one"
    menu_item f 2
    wait_dialog >/dev/null || exit 1
    keys Return
    wait_dialog_closed
    wait_bytes "$T/previous.txt" "$BOM"'kept text!'
    expect_bytes "$T/sjis.txt" "$sjis"
    expect_bytes "$T/nul.txt" "$nul"
    exit_yes
    expect_ini "40 50 500 400" "$T/previous.txt"
}

setup "$2"
run_case "$1"
