#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Real key presses in a real X server: typing, the Edit shortcuts, Tab, the system clipboard
# shared with another program (xclip), and the keys that answer the question. The text is read
# back through File > Save As.
# Usage: keys.sh <case> <path of fude>
source "$(dirname "$0")/lib.sh"

SAVES=0
# Saves the text through File > Save As into a fresh file and checks its bytes: the byte-order
# mark, then the text given as a printf format.
expect_text() {
    SAVES=$((SAVES + 1))
    menu_save_as "$T/text$SAVES.txt"
    wait_bytes "$T/text$SAVES.txt" "$BOM$1"
}

case_typing_and_undo() {
    start_x
    start_fude
    wait_main_window
    # NOTE: xdotool types characters outside the keymap by remapping a key on the fly, which
    # drops or repeats some of them; Japanese text comes in through the clipboard instead.
    step "typed text; Tab inserts nothing"
    type_text "hello world"
    keys Tab
    step "Ctrl+Delete removes the selection only, never the character after the caret"
    keys shift+Left shift+Left shift+Left shift+Left shift+Left ctrl+Delete
    keys Left ctrl+Delete
    expect_text 'hello '
    step "Ctrl+Z undoes one step, selecting what it put back; Ctrl+Shift+Z and Ctrl+Y do nothing"
    keys ctrl+z ctrl+shift+z ctrl+y
    expect_text 'hello world'
    type_text "X"
    expect_text 'hello X'
    keys ctrl+z
    expect_text 'hello world'
}

case_clipboard() {
    start_x
    start_fude
    wait_main_window
    type_text "alpha beta"
    step "Ctrl+C puts the selection on the system clipboard"
    keys shift+Left shift+Left shift+Left shift+Left ctrl+c
    wait_clipboard "beta"
    step "Ctrl+V inserts another program's text once, CR LF as one line break"
    offer_clipboard $'日本語\r\nテキスト'
    keys End ctrl+v
    type_text "!"
    step "Ctrl+X moves the selection to the clipboard"
    keys ctrl+Home shift+Right shift+Right shift+Right shift+Right shift+Right ctrl+x
    wait_clipboard "alpha"
    keys ctrl+End ctrl+v
    expect_text ' beta日本語\nテキスト!alpha'
}

case_question_keys() {
    start_x
    start_fude
    wait_main_window
    type_text "abc"
    step "File > New, Tab, Space: the focused No keeps the text"
    menu_item f 0
    wait_confirmation
    keys Tab space
    wait_dialog_closed
    expect_text 'abc'
    step "File > New, Escape: No keeps the text"
    menu_item f 0
    wait_confirmation
    keys Escape
    wait_dialog_closed
    expect_text 'abc'
    step "File > Exit, Escape: No keeps the editor running"
    menu_exit
    keys Escape
    wait_dialog_closed
    sync_editor
    fude_running || fail "the editor ended after Escape answered the question"
    step "File > New, Tab, Return: Return answers the default Yes and empties the text"
    menu_item f 0
    wait_confirmation
    keys Tab Return
    wait_dialog_closed
    expect_text ''
    step "File > Exit, Tab, Return: Yes ends the editor"
    menu_exit
    keys Tab Return
    wait_fude_exit
    [ "$FUDE_STATUS" -eq 0 ] || fail "exit status $FUDE_STATUS, expected 0"
}

setup "$2"
run_case "$1"
