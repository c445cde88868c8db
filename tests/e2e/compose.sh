#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Composing Japanese through ibus and Anthy in a real X server, then clicking or pressing Ctrl+Z
# before the reading is confirmed: the composition is settled first, so that the text area and
# the input method agree on what was typed. The text is read back through the clipboard (Ctrl+A,
# Ctrl+C); it goes in through the clipboard too, as Latin letters would go through Anthy.
# Usage: compose.sh <case> <path of fude>
source "$(dirname "$0")/lib.sh"

# Types the reading of $1 and waits until the editor shows the composition $2.
compose() {
    type_text "$1"
    wait_for "the composition '$2'" composition_shown "$2"
}

start() {
    start_x
    start_ibus
    start_fude_with_ibus
}

# A click while composing settles the reading where it stands, then moves the caret.
case_click() {
    start
    offer_clipboard abcdef
    keys ctrl+v Home
    compose nihongo 'にほんご'
    step "a click right of the line's end, then 'wo' and Return"
    xdotool mousemove --window "$MAIN_WIN" 250 100 click 1 || fail "xdotool click"
    type_text wo
    keys Return
    expect_copied_text 'にほんごabcdefを'
}

# Ctrl+Z while composing takes the reading back; the input method holds nothing more, so the next
# Return is a line break.
case_undo() {
    start
    offer_clipboard abcdef
    keys ctrl+v Left Left Left
    compose nihongo 'にほんご'
    step "Ctrl+Z, then Return"
    keys ctrl+z Return
    expect_copied_text $'abc\ndef'
}

setup "$2"
run_case "$1"
