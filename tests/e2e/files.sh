#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# File > Open and File > Save As through the real file dialogs in a real X server, checked by
# the bytes of the files, and the path the settings file keeps at the close.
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
    wait_bytes "$T/saved.txt" '\xef\xbb\xbffirst line\n\nlast'
    step "a second Save As, offered the first name, to a new name"
    keys BackSpace
    menu_save_as "$T/second.txt"
    wait_bytes "$T/second.txt" '\xef\xbb\xbffirst line\n\nlas'
    expect_bytes "$T/saved.txt" '\xef\xbb\xbffirst line\n\nlast'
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
    wait_bytes "$T/utf8.txt" '\xef\xbb\xbfline1\n日本語\nend\n'
    step "the caret stands at the start of the opened text"
    type_text ">"
    menu_save_as "$T/typed.txt"
    wait_bytes "$T/typed.txt" '\xef\xbb\xbf>line1\n日本語\nend\n'
    exit_yes
    expect_ini "40 50 500 400" "$T/typed.txt"
}

setup "$2"
run_case "$1"
