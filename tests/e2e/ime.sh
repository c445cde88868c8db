#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Real Japanese input through ibus and Anthy in a real X server: "nihongo", Space, Return gives
# 日本語 in the text area, at the start and after each of the File menu's dialogs has closed,
# cancelled or answered. The text is read back through the clipboard (Ctrl+A, Ctrl+C): a path
# typed into Save As would go through Anthy as well.
# Usage: ime.sh <case> <path of fude>
source "$(dirname "$0")/lib.sh"

# Whether the main window is active again before a closed dialog is gone is a race, so each
# case closes its dialog a few times.
ROUNDS=3
TEXT=''  # what the text area holds

# Types a reading at the end of the text, converts and commits it, and checks that 日本語 went
# in. The check of the text before (when there is one) also waits until the editor has taken in
# the focus change of a closed dialog: a key sent in the same breath may be handled before it,
# in the state Qt had while no window of the editor was active.
type_japanese() {
    [ -z "$TEXT" ] || expect_copied_text "$TEXT"
    keys ctrl+End
    type_text nihongo
    key_until_preedit space '日本語'
    keys Return
    TEXT+='日本語'
    expect_copied_text "$TEXT"
}

# Answers the file dialog with path $1, pasted: typed, it would go through Anthy.
answer_path() {
    offer_clipboard "$1"
    keys ctrl+a ctrl+v Return
    wait_dialog_closed
}

# Opens the File menu's item $1 (1 Open, 2 Save As) and cancels its dialog.
cancel_file_dialog() {
    menu_item f "$1"
    wait_dialog >/dev/null || exit 1
    keys Escape
    wait_dialog_closed
}

start() {
    start_x
    start_ibus
    start_fude_with_ibus
    step "typed at the start"
    type_japanese
}

case_after_new_question() {
    start
    step "after the New question answered No"
    menu_item f 0
    wait_confirmation
    answer_no
    type_japanese
}

case_after_open_cancelled() {
    start
    for ((i = 1; i <= ROUNDS; i++)); do
        step "File > Open cancelled ($i)"
        cancel_file_dialog 1
        type_japanese
    done
}

case_after_open_answered() {
    start
    write_bytes "$T/text.txt" "$BOM%s" 'テキスト'
    for ((i = 1; i <= ROUNDS; i++)); do
        step "File > Open answered ($i)"
        menu_item f 1
        wait_dialog >/dev/null || exit 1
        answer_path "$T/text.txt"
        TEXT='テキスト'
        type_japanese
    done
}

case_after_save_as_cancelled() {
    start
    for ((i = 1; i <= ROUNDS; i++)); do
        step "File > Save As cancelled ($i)"
        cancel_file_dialog 2
        type_japanese
    done
}

case_after_save_as_answered() {
    start
    for ((i = 1; i <= ROUNDS; i++)); do
        step "File > Save As answered ($i)"
        menu_item f 2
        wait_dialog >/dev/null || exit 1
        answer_path "$T/saved$i.txt"
        wait_bytes "$T/saved$i.txt" "$BOM%s" "$TEXT"
        type_japanese
    done
}

setup "$2"
run_case "$1"
