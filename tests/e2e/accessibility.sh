#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The text area as a screen reader sees it over AT-SPI: a client of the test's own accessibility
# bus keeps a copy of the text from the changes it hears, which must stay true through typing,
# New and Open, and asks the text area about the end of its text and the characters at points.
# Usage: accessibility.sh <case> <path of fude>
source "$(dirname "$0")/lib.sh"

CLIENT="$(dirname "$0")/atspi_client.py"
LAUNCHER=/usr/libexec/at-spi-bus-launcher
PYTHON=/usr/bin/python3  # the system's, which has the AT-SPI bindings

# The launcher's bus, once it has started one.
launched_bus() {
    A11Y_BUS_PID=$(pgrep -P "$1" -f accessibility.conf | head -n 1)
    [ -n "$A11Y_BUS_PID" ]
}

# A session bus and an accessibility bus of the test's own, with the client listening on it.
# The editor is told to serve assistive technology, as a desktop with a screen reader on does.
start_accessibility() {
    local launcher
    if [ ! -x "$LAUNCHER" ] || ! "$PYTHON" -c 'import gi; gi.require_version("Atspi", "2.0")'; then
        fail "AT-SPI is missing (scripts/install-deps.sh test installs it)"
    fi
    start_session_bus --session
    "$LAUNCHER" --launch-immediately >"$T/launcher.log" 2>&1 &
    launcher=$!
    track "$launcher"
    # The bus outlives its launcher: it is ended by its own id.
    wait_for "the accessibility bus" launched_bus "$launcher"
    track "$A11Y_BUS_PID"
    "$PYTHON" "$CLIENT" listen "$T" 2>"$T/client.log" &
    track $!
    wait_for "the client to listen" test -e "$T/listening"
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}

# Chooses item $2 (counted from 0) of the menu opened by alt+$1.
# NOTE: while an AT-SPI client listens, Qt sends each key to the accessibility registry and
# replays it once answered; the first Alt combination after the start can be lost on the way,
# so the menu is asked for again until it shows.
menu_item_asked_again() {
    local tries i deadline
    for ((tries = 0; tries < 5; tries++)); do
        keys "alt+$1"
        deadline=$(($(now_us) + 2000000))
        until popup_shown; do
            [ "$(now_us)" -lt "$deadline" ] || break
            sleep 0.05
        done
        if popup_shown; then
            for ((i = 0; i < $2; i++)); do keys Down; done
            keys Return
            return
        fi
        keys Escape
        sleep 0.2
    done
    fail "the menu did not open"
}

# The copy is given as a printf format, as the byte helpers take theirs.
# shellcheck disable=SC2059
copy_is() {
    printf -- "$1" >"$T/expected-copy"
    cmp -s "$T/copy" "$T/expected-copy"
}

# Waits until the client's copy of the text holds printf's output for format $1.
wait_copy() {
    local deadline=$(($(now_us) + WAIT_SECONDS * 1000000))
    until copy_is "$1"; do
        [ ! -e "$T/mismatch" ] || fail "$(cat "$T/mismatch")"
        [ "$(now_us)" -lt "$deadline" ] ||
            fail "the client's copy is [$(cat "$T/copy")], expected [$(cat "$T/expected-copy")]"
        sleep 0.05
    done
    [ ! -e "$T/mismatch" ] || fail "$(cat "$T/mismatch")"
}

new_yes() {
    menu_item_asked_again f 0
    wait_confirmation
    answer_yes
    wait_dialog_closed
}

open_file() {
    menu_item_asked_again f 1
    file_dialog_path "$1"
}

case_new_and_open() {
    start_x
    start_accessibility
    write_bytes "$T/one.txt" 'one\ntwo'
    write_bytes "$T/two.txt" '日本語の\n文'
    start_fude
    wait_main_window
    step "typed text"
    type_text "abc"
    keys Return
    type_text "xyz"
    wait_copy 'abc\nxyz'
    step "New tells of the text removed"
    new_yes
    wait_copy ''
    step "Open into the empty text"
    open_file "$T/one.txt"
    wait_copy 'one\ntwo'
    step "Open over a text tells of it removed and the new one inserted"
    open_file "$T/two.txt"
    wait_copy '日本語の\n文'
    step "New again"
    new_yes
    wait_copy ''
}

case_text_queries() {
    start_x
    start_accessibility
    write_bytes "$T/text.txt" 'ab\n日本語\n'
    start_fude
    wait_main_window
    open_file "$T/text.txt"
    wait_copy 'ab\n日本語\n'
    step "the end of the text is an empty piece, on the empty last line"
    "$PYTHON" "$CLIENT" ask >"$T/answers" 2>"$T/ask.log" || fail "ask: $(cat "$T/answers")"
    printf '%s\n' "count 7" "at end, char: 7 7 ''" "at end, line: 7 7 ''" \
        "before end, char: 6 7 '\\n'" "before end, line: 3 7 '日本語\\n'" \
        "points checked" >"$T/expected-answers"
    diff "$T/expected-answers" "$T/answers" >"$T/answers.diff" ||
        fail "the text area answers otherwise: $(cat "$T/answers.diff")"
}

setup "$2"
run_case "$1"
