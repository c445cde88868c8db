#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Composing Japanese through ibus and Anthy in a real X server, then clicking or pressing Ctrl+Z
# before the reading is confirmed: the composition is settled first, so that the text area and
# the input method agree on what was typed. The text is read back through the clipboard (Ctrl+A,
# Ctrl+C); it goes in through the clipboard too, as Latin letters would go through Anthy.
# Usage: compose.sh <case> <path of fude>
source "$(dirname "$0")/lib.sh"

MARKER='(not copied yet)'

clipboard_text() { timeout 5 xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null; echo .; }
clipboard_is() { [ "$(clipboard_text)" = "$1." ]; }

# Another program takes the clipboard and offers text $1 on it until someone else takes it.
offer_clipboard() {
    printf '%s' "$1" >"$T/offered"
    xclip -quiet -i -selection clipboard "$T/offered" >/dev/null 2>&1 &
    track $!
    wait_for "the clipboard to hold '$1'" clipboard_is "$1"
}

copied() { ! clipboard_is "$MARKER"; }

# Checks that the text area holds exactly $1, as another program reads it after Ctrl+A, Ctrl+C.
expect_text() {
    local text
    offer_clipboard "$MARKER"
    keys ctrl+a ctrl+c
    wait_for "the copy to reach the clipboard" copied
    text=$(clipboard_text)
    text=${text%.}
    [ "$text" = "$1" ] || fail "the text area holds '$text', expected '$1'"
}

# Records what passes on ibus's own bus between the editor and ibus.
watch_ibus() {
    dbus-monitor --address "$(timeout 5 ibus address)" "type='signal',member='NameOwnerChanged'" \
        "type='signal',member='UpdatePreeditText'" "type='method_call',member='SetCursorLocation'" \
        >"$T/ibus-bus.log" 2>&1 &
    track $!
    wait_for "the watch on ibus's bus" ibus_watched
}

# True once the watch has seen a client come to ibus's bus (ibus's own command, asked here).
ibus_watched() {
    timeout 5 ibus engine >/dev/null 2>&1
    grep -q NameOwnerChanged "$T/ibus-bus.log"
}

# True once the editor shows composition $1: ibus has sent it that text and the editor has
# answered with where its caret now stands, which it does after it has drawn the composition.
composition_shown() {
    awk -v text="$1" '
        /member=UpdatePreeditText/ && !/destination=\(null/ {
            match($0, /destination=[^ ]+/)
            to = substr($0, RSTART + 12, RLENGTH - 12)
            reading = 1
            next
        }
        reading && /^ *string "/ && !/"IBusText"/ {
            reading = 0
            if (index($0, "string \"" text "\"")) { editor = to; found = 0 }
            next
        }
        editor != "" && /member=SetCursorLocation/ && index($0, "sender=" editor " ") { found = 1 }
        END { exit !found }' "$T/ibus-bus.log"
}

# Types the reading of $1 and waits until the editor shows the composition $2.
compose() {
    type_text "$1"
    wait_for "the composition '$2'" composition_shown "$2"
}

start() {
    start_x
    start_ibus
    watch_ibus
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
    expect_text 'にほんごabcdefを'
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
    expect_text $'abc\ndef'
}

setup "$2"
run_case "$1"
