#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The start-up of the real executable without a display (offscreen platform): the settings file
# the first start creates, and the report and exit status of a start that cannot read or write
# its settings file; and a start with no display at all.
# Usage: startup.sh <case> <path of fude>
source "$(dirname "$0")/lib.sh"

# Fails unless the editor ended with status 1, wrote nothing to standard output, and wrote to
# standard error exactly one report of failure class $1 whose message is one of $2, $3, ...
expect_startup_failure() {
    local class=$1 digits message
    shift
    wait_fude_exit
    [ "$FUDE_STATUS" -eq 1 ] || fail "exit status $FUDE_STATUS, expected 1"
    expect_empty "$T/stdout"
    # The raise address differs from build to build: stand a fixed word in for its digits.
    digits=$(($(getconf LONG_BIT) / 4))
    LC_ALL=C sed -E "1s/^($class がモジュール fude の )[0-9A-F]{$digits}( で発生しました。\r)\$/\1ADDRESS\2/" \
        "$T/stderr" >"$T/report"
    for message in "$@"; do
        printf '%s がモジュール fude の ADDRESS で発生しました。\r\n%s.\r\n' "$class" "$message" \
            >"$T/expected"
        cmp -s "$T/report" "$T/expected" && return 0
    done
    fail "standard error holds [$(cat -A "$T/stderr")], expected the report of $class with one of: $*"
}

case_first_start() {
    export QT_QPA_PLATFORM=offscreen
    step "no settings file: the start creates one holding only the byte-order mark"
    start_fude
    wait_bytes "$T/fude.ini" "$BOM"
    fude_running || fail "the editor ended after creating its settings file"
    expect_empty "$T/stderr"
    expect_empty "$T/stdout"
}

# True once the locking child has taken its lock; fails the test when the child has died.
lock_held() {
    running "$LOCKER_PID" || fail "the locking child ended"
    test -e "$T/locked"
}

# A write lock that another process holds on the settings file refuses the editor's read lock.
case_settings_locked() {
    export QT_QPA_PLATFORM=offscreen
    write_ini "40 50 500 400"
    # struct flock on 64-bit Linux: short type, short whence, 4 pad bytes, off_t start, off_t len,
    # pid_t pid, 4 pad bytes. The child holds the lock until it is killed.
    perl -MFcntl -e '
        open(my $fh, "+<", $ARGV[0]) or die "open: $!";
        my $lock = pack("s s x4 q q i x4", F_WRLCK, 0, 0, 0, 0);
        fcntl($fh, F_SETLK, $lock) or die "lock: $!";
        open(my $ready, ">", $ARGV[1]) or die "ready: $!";
        close($ready);
        sleep 120;' "$T/fude.ini" "$T/locked" &
    track $!
    LOCKER_PID=$!
    wait_for "the lock to be held" lock_held
    step "started as ./fude: the report names the settings file's full path"
    start_fude_as ./fude
    expect_startup_failure EFOpenError \
        "ファイル $T/fude.ini は開けません。 Resource temporarily unavailable " \
        "ファイル $T/fude.ini は開けません。 Permission denied "
}

case_settings_path_is_folder() {
    export QT_QPA_PLATFORM=offscreen
    mkdir "$T/fude.ini"
    start_fude
    expect_startup_failure EFCreateError "ファイル \"$T/fude.ini\" を作成できません。Is a directory"
    [ -d "$T/fude.ini" ] || fail "the folder at the settings path is gone"
}

case_settings_path_through_file() {
    export QT_QPA_PLATFORM=offscreen
    write_bytes "$T/plain" 'not a folder\n'
    step "argument 0 runs through a regular file"
    start_fude_as "$T/plain/fude"
    expect_startup_failure EFCreateError \
        "ファイル \"$T/plain/fude.ini\" を作成できません。Not a directory"
    expect_bytes "$T/plain" 'not a folder\n'
}

# A settings file that would never end or never answer is refused at once.
case_settings_file_not_regular() {
    export QT_QPA_PLATFORM=offscreen
    local target
    for target in /dev/zero fifo; do
        rm -f "$T/fude.ini" "$T/fifo"
        mkfifo "$T/fifo" || fail "cannot make the FIFO"
        ln -s "$target" "$T/fude.ini" || fail "cannot link the settings file"
        step "the settings file is a link to $target"
        start_fude
        expect_startup_failure EFOpenError \
            "ファイル $T/fude.ini は開けません。 Operation not supported "
    done
}

# Started through a link named ed, the report still names the executable's own file, fude.
case_started_through_link() {
    export QT_QPA_PLATFORM=offscreen
    ln -s fude "$T/ed" || fail "ln"
    mkdir "$T/ed.ini"
    start_program_as "$T/ed" "$T/ed"
    expect_startup_failure EFCreateError "ファイル \"$T/ed.ini\" を作成できません。Is a directory"
}

# Without a display to show the window on, the toolkit cannot start: its message, with the
# reason it gave before, is written to standard error and the start fails with status 1 before
# the settings file is read.
case_no_display() {
    local display
    # No X server listens on a display this high: the e2e cases take the lowest free ones.
    for display in '' :59999; do
        if [ -n "$display" ]; then
            step "DISPLAY=$display names a display that does not exist"
            export DISPLAY=$display
        else
            step "no DISPLAY and no WAYLAND_DISPLAY"
            unset DISPLAY
        fi
        start_fude
        wait_fude_exit
        [ "$FUDE_STATUS" -eq 1 ] ||
            fail "exit status $FUDE_STATUS, expected 1 (stderr: $(cat "$T/stderr"))"
        expect_empty "$T/stdout"
        grep -qx "qt\.qpa\.xcb: could not connect to display $display *" "$T/stderr" ||
            fail "standard error does not name the display: [$(cat "$T/stderr")]"
        grep -q '^This application failed to start because no Qt platform plugin could be' \
            "$T/stderr" || fail "standard error lacks the toolkit's message: [$(cat "$T/stderr")]"
        [ ! -e "$T/fude.ini" ] || fail "the failed start wrote a settings file"
    done
}

# printf format of ASCII text $1 (escapes such as \n count as one character) as UTF-16LE.
utf16le() { printf '%s' "$1" | sed 's/\(\\[nr]\|.\)/\1\\x00/g'; }

# The settings file keeps text: an unpaired surrogate of a UTF-16 file (here D800 between "a"
# and "b") is written back as the same code unit when the start normalises the file.
case_settings_lone_surrogate() {
    export QT_QPA_PLATFORM=offscreen
    write_bytes "$T/fude.ini" '\xff\xfe'"$(utf16le '; note\r\n[File]\r\nName = a')"'\x00\xd8'"$(utf16le 'b\r\n')"
    start_fude
    wait_bytes "$T/fude.ini" '\xff\xfe'"$(utf16le '[File]\nName=a')"'\x00\xd8'"$(utf16le 'b\n\n')"
    fude_running || fail "the editor ended after rewriting its settings file"
    expect_empty "$T/stderr"
}

setup "$2"
run_case "$1"
