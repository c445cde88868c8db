# SPDX-License-Identifier: GPL-3.0-or-later
# Shared helpers of the end-to-end tests, sourced by each test script: a private folder with a
# copy of the editor, an X server with a window manager, bounded waits, keys, and byte checks.
# Every process a test starts is recorded and killed by its id when the script ends, however
# it ends.

# The byte helpers take printf formats on purpose.
# shellcheck disable=SC2059

set -u -o pipefail

WAIT_SECONDS=${E2E_WAIT_SECONDS:-15}  # the longest any single wait may take
MAIN_TITLE='簡易テキストエディタ'
CONFIRM_TITLE='確認'
BOM='\xef\xbb\xbf'  # the UTF-8 byte-order mark, as a printf format

STARTED_PIDS=()
FUDE_PID=''
IBUS_PID=''
IBUS_CONTEXT_BEFORE=''
MAIN_WIN=''

fail() {
    echo "FAIL: $*" >&2
    # With E2E_KEEP set, the kept folder also gets a picture of the screen at the failure.
    if [ -n "${E2E_KEEP:-}" ] && [ -n "${DISPLAY:-}" ] && command -v import >/dev/null; then
        timeout 5 import -window root "$T/failure.png" 2>/dev/null
    fi
    exit 1
}

step() { echo "-- $*"; }

# Prints the ids of the processes below process $1, each before those it started.
descendants() {
    local stat fields children=() child
    for stat in /proc/[0-9]*/stat; do
        fields=$(cat "$stat" 2>/dev/null) || continue
        fields=${fields##*) }
        fields=${fields#* }
        [ "${fields%% *}" = "$1" ] || continue
        stat=${stat#/proc/}
        children+=("${stat%/stat}")
    done
    for child in "${children[@]}"; do
        echo "$child"
        descendants "$child"
    done
}

# Kills what the test started, newest first, each after the processes it started in turn (ibus
# starts its engine and helpers), and removes the test's folder.
cleanup() {
    local status=$? i pid
    for ((i = ${#STARTED_PIDS[@]} - 1; i >= 0; i--)); do
        for pid in $(descendants "${STARTED_PIDS[i]}" | tac) "${STARTED_PIDS[i]}"; do
            kill -KILL "$pid" 2>/dev/null
        done
        wait "${STARTED_PIDS[i]}" 2>/dev/null
    done
    if [ $status -ne 0 ] && [ -n "${E2E_KEEP:-}" ]; then
        echo "kept $T" >&2
    else
        rm -rf "$T"
    fi
    exit $status
}

# Sets up the test: a fresh folder $T holding a copy of the editor, a private home and a
# deterministic environment (C locale messages, no desktop theme, no inherited display).
setup() {
    local fude=$1
    [ -x "$fude" ] || fail "no executable at $fude"
    T=$(mktemp -d "${TMPDIR:-/tmp}/fude-e2e.XXXXXX") || fail "mktemp"
    trap cleanup EXIT
    trap 'exit 1' INT TERM HUP
    cp "$fude" "$T/fude" || fail "copy of the editor"
    mkdir -p "$T/home" "$T/config" "$T/runtime"
    chmod 700 "$T/runtime"
    export HOME="$T/home" XDG_CONFIG_HOME="$T/config" XDG_RUNTIME_DIR="$T/runtime"
    export LC_ALL=C.UTF-8 LANG=C.UTF-8
    unset LANGUAGE DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM QT_QPA_PLATFORMTHEME QT_STYLE_OVERRIDE \
        XDG_CURRENT_DESKTOP XDG_SESSION_TYPE DESKTOP_SESSION SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS
}

track() { STARTED_PIDS+=("$1"); }

now_us() { echo "${EPOCHREALTIME/./}"; }

# Runs the command until it succeeds; fails the test with the message after WAIT_SECONDS.
wait_for() {
    local what=$1
    shift
    local deadline=$(($(now_us) + WAIT_SECONDS * 1000000))
    until "$@"; do
        [ "$(now_us)" -lt "$deadline" ] || fail "timed out waiting for $what"
        sleep 0.05
    done
}

# Starts Xvfb on a free display, then openbox on it, and waits until both are ready.
start_x() {
    local tool
    for tool in Xvfb openbox xdotool xclip xwininfo xprop; do
        command -v "$tool" >/dev/null ||
            fail "$tool is missing (scripts/install-deps.sh test installs it)"
    done
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$T/display" >"$T/xvfb.log" 2>&1 &
    track $!
    wait_for "Xvfb to report its display" grep -q '^[0-9][0-9]*$' "$T/display"
    DISPLAY=":$(head -n 1 "$T/display")"
    export DISPLAY
    openbox --sm-disable --startup "touch '$T/wm-ready'" >"$T/openbox.log" 2>&1 &
    track $!
    wait_for "openbox to start" test -e "$T/wm-ready"
}

# Starts a private D-Bus session and ibus-daemon on the test's display with the Anthy engine
# selected and typing hiragana from the start, waits until the engine is in place, and watches
# ibus's bus (watch_ibus_preedit). Start the editor after it with start_fude_with_ibus.
start_ibus() {
    local tool
    [ -n "${DISPLAY:-}" ] || fail "start_ibus needs the X server (start_x) first"
    for tool in dbus-daemon dbus-send ibus-daemon ibus; do
        command -v "$tool" >/dev/null ||
            fail "$tool is missing (scripts/install-deps.sh test installs it)"
    done
    [ -e /usr/share/ibus/component/anthy.xml ] ||
        fail "ibus-anthy is missing (scripts/install-deps.sh test installs it)"
    # ibus's tools and the Anthy engine are Python programs that need Debian's python3 (with
    # its gi module), not another python3 found first on PATH.
    export PATH="/usr/bin:$PATH"
    # Anthy starts in direct input unless its settings say hiragana. They live in a key file in
    # the test's configuration folder, written before anything reads it: no settings service.
    export GSETTINGS_BACKEND=keyfile
    mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
    printf '[org/freedesktop/ibus/engine/anthy/common]\ninput-mode=0\n' \
        >"$XDG_CONFIG_HOME/glib-2.0/settings/keyfile" || fail "cannot write Anthy's settings"
    # A session bus that starts no services on demand, so that every process on it is one the
    # test started (without one, the D-Bus library would launch a session of its own).
    printf '%s\n' '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"' \
        ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">' \
        '<busconfig>' '  <type>session</type>' \
        "  <listen>unix:path=$XDG_RUNTIME_DIR/bus</listen>" '  <auth>EXTERNAL</auth>' \
        '  <policy context="default">' '    <allow send_destination="*" eavesdrop="true"/>' \
        '    <allow eavesdrop="true"/>' '    <allow own="*"/>' '  </policy>' '</busconfig>' \
        >"$T/session.conf" || fail "cannot write the D-Bus configuration"
    start_session_bus --config-file="$T/session.conf"
    ibus-daemon --xim --panel=disable >"$T/ibus.log" 2>&1 &
    IBUS_PID=$!
    track "$IBUS_PID"
    wait_for "ibus-daemon to answer" ibus_answers
    wait_for "ibus to take the Anthy engine" ibus_engine_is anthy
    IBUS_CONTEXT_BEFORE=$(ibus_focused_context)
    watch_ibus_preedit
}

# Starts a D-Bus session bus of the test's own, dbus-daemon's configuration chosen by the
# arguments, and exports its address.
start_session_bus() {
    dbus-daemon "$@" --nofork --print-address=3 3>"$T/dbus-address" >"$T/dbus.log" 2>&1 &
    track $!
    wait_for "the D-Bus session to start" grep -q '^unix:' "$T/dbus-address"
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$T/dbus-address")
    export DBUS_SESSION_BUS_ADDRESS
}

# True once ibus-daemon has written its address (which the editor reads) and knows Anthy.
ibus_answers() {
    running "$IBUS_PID" || fail "ibus-daemon ended early: $(tail -n 5 "$T/ibus.log")"
    timeout 5 ibus address >/dev/null 2>&1 &&
        timeout 5 ibus list-engine 2>/dev/null | grep -q '^ *anthy '
}

# Selects engine $1 unless it is the current one already; true once it is.
ibus_engine_is() {
    [ "$(timeout 5 ibus engine 2>/dev/null)" = "$1" ] && return 0
    timeout 5 ibus engine "$1" >/dev/null 2>&1
    [ "$(timeout 5 ibus engine 2>/dev/null)" = "$1" ]
}

# The object path of the input context that has ibus's focus, if any.
ibus_focused_context() {
    local address
    address=$(timeout 5 ibus address 2>/dev/null) || return 1
    timeout 5 dbus-send --address="$address" --print-reply=literal --dest=org.freedesktop.IBus \
        /org/freedesktop/IBus org.freedesktop.DBus.Properties.Get \
        string:org.freedesktop.IBus string:CurrentInputContext 2>/dev/null |
        grep -o '/org/freedesktop/IBus/InputContext_[0-9]*'
}

# True once an input context other than those before the editor has ibus's focus: the editor's.
editor_has_ibus_focus() {
    local context
    context=$(ibus_focused_context) && [ "$context" != "$IBUS_CONTEXT_BEFORE" ]
}

# Records what passes on ibus's own bus about compositions into $T/ibus-bus.log: the text ibus
# shows (UpdatePreeditText, from the engine and to the client) and where the client's caret
# stands after (SetCursorLocation), for key_until_preedit and composition_shown.
watch_ibus_preedit() {
    command -v dbus-monitor >/dev/null ||
        fail "dbus-monitor is missing (scripts/install-deps.sh test installs it)"
    dbus-monitor --address "$(timeout 5 ibus address)" "type='signal',member='NameOwnerChanged'" \
        "type='signal',member='UpdatePreeditText'" "type='method_call',member='SetCursorLocation'" \
        >"$T/ibus-bus.log" 2>&1 &
    track $!
    wait_for "the watch on ibus's bus" ibus_watched
}

# True once the watch has seen a client come to ibus's bus (ibus's own command, asked here): then
# its filters are in place. ibus's bus has no monitoring interface, so dbus-monitor eavesdrops.
ibus_watched() {
    timeout 5 ibus engine >/dev/null 2>&1
    grep -q NameOwnerChanged "$T/ibus-bus.log"
}

# The number of times ibus has shown composition text $1 so far.
preedit_count() { grep -c -F "string \"$1\"" "$T/ibus-bus.log"; }
preedit_count_above() { [ "$(preedit_count "$1")" -gt "$2" ]; }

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

# Presses key $1 and waits until ibus has shown composition text $2 once more. Anthy works out
# the text that Return commits when it shows it, at a low priority after the key's own answer:
# a Return sent before then commits nothing.
key_until_preedit() {
    local before
    before=$(preedit_count "$2")
    keys "$1"
    wait_for "ibus to show '$2'" preedit_count_above "$2" "$before"
}

# Starts the editor with Qt's ibus input method and waits until its main window is active and
# its input context has ibus's focus, so that what is typed next goes through Anthy.
start_fude_with_ibus() {
    QT_IM_MODULE=ibus XMODIFIERS=@im=ibus start_fude
    wait_main_window
    wait_for "the editor's input context to get ibus's focus" editor_has_ibus_focus
}

# Starts program $1 from the test's folder with argument 0 $2 and the arguments after it.
start_program_as() {
    local program=$1 argv0=$2
    shift 2
    (cd "$T" && exec -a "$argv0" "$program" "$@") >"$T/stdout" 2>"$T/stderr" &
    FUDE_PID=$!
    track "$FUDE_PID"
}

# Starts the editor from the test's folder with argument 0 $1 and the arguments after it.
start_fude_as() { start_program_as "$T/fude" "$@"; }

# Starts the editor by its full path, as a launcher would.
start_fude() { start_fude_as "$T/fude"; }

# True while process $1 runs (a finished child that is not reaped yet counts as ended).
running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

fude_running() { running "$FUDE_PID"; }

fude_ended() { ! fude_running; }

# Waits until the editor has ended and sets FUDE_STATUS to its exit status.
wait_fude_exit() {
    wait_for "the editor to end" fude_ended
    wait "$FUDE_PID"
    FUDE_STATUS=$?
}

# Id of the editor's visible window titled exactly $1, if there is one.
find_window() {
    xdotool search --all --onlyvisible --pid "$FUDE_PID" --name "^$1\$" 2>/dev/null | head -n 1
}

main_window_shown() {
    fude_running || fail "the editor ended early (stderr: $(cat "$T/stderr"))"
    MAIN_WIN=$(find_window "$MAIN_TITLE")
    [ -n "$MAIN_WIN" ]
}

# Waits for the main window and for it to hold the keyboard focus; sets MAIN_WIN.
wait_main_window() {
    wait_for "the main window" main_window_shown
    wait_for "the main window to be active" main_window_active
}

active_window() { xdotool getactivewindow 2>/dev/null; }
main_window_active() { [ "$(active_window)" = "$MAIN_WIN" ]; }
other_window_active() {
    local w
    w=$(active_window) && [ -n "$w" ] && [ "$w" != "$MAIN_WIN" ]
}

# Waits for a dialog of the editor to take the focus and prints its title.
wait_dialog() {
    wait_for "a dialog" other_window_active
    xdotool getwindowname "$(active_window)"
}

# Waits until the confirmation is the active window.
wait_confirmation() {
    local title
    title=$(wait_dialog) || exit 1
    [ "$title" = "$CONFIRM_TITLE" ] || fail "expected the confirmation, got a window titled '$title'"
}

# Waits until the dialog has gone and the main window has the focus again.
wait_dialog_closed() { wait_for "the dialog to close" main_window_active; }

# Presses keys in the window that has the focus.
keys() { xdotool key --delay 20 "$@" || fail "xdotool key $*"; }

# Types text into the window that has the focus.
type_text() { xdotool type --delay 10 -- "$1" || fail "xdotool type"; }

# The system clipboard's text as another program reads it, with a "." after it so that a
# final line break survives the command substitution.
clipboard_text() { timeout 5 xclip -o -selection clipboard -t UTF8_STRING 2>/dev/null; echo .; }
clipboard_is() { [ "$(clipboard_text)" = "$1." ]; }
clipboard_is_not() { ! clipboard_is "$1"; }

# Waits until the clipboard holds text $1, as another program reads it.
wait_clipboard() { wait_for "the clipboard to hold '$1'" clipboard_is "$1"; }

# Another program takes the clipboard and offers text $1 on it until someone else takes it.
offer_clipboard() {
    printf '%s' "$1" >"$T/offered"
    xclip -quiet -i -selection clipboard "$T/offered" >/dev/null 2>&1 &
    track $!
    wait_clipboard "$1"
}

# Checks that the text area holds exactly $1, as another program reads it after Ctrl+A, Ctrl+C.
# A marker offered first tells when the copy has reached the clipboard.
expect_copied_text() {
    local marker='(not copied yet)' text
    offer_clipboard "$marker"
    keys ctrl+a ctrl+c
    wait_for "the copy to reach the clipboard" clipboard_is_not "$marker"
    text=$(clipboard_text)
    text=${text%.}
    [ "$text" = "$1" ] || fail "the text area holds '$text', expected '$1'"
}

# The number of the editor's visible windows: the main window, and a menu or dialog when open.
shown_windows() { xdotool search --onlyvisible --pid "$FUDE_PID" 2>/dev/null | wc -l; }
popup_shown() { [ "$(shown_windows)" -ge 2 ]; }
popup_gone() { [ "$(shown_windows)" -eq 1 ]; }

# Chooses item $2 (counted from 0) of the menu opened by alt+$1.
menu_item() {
    local i
    keys "alt+$1"
    wait_for "the menu to open" popup_shown
    for ((i = 0; i < $2; i++)); do keys Down; done
    keys Return
}

# Waits until the editor has handled every event sent so far: it opens and closes the Edit menu,
# which it can do only once the handlers before have returned.
sync_editor() {
    keys alt+e
    wait_for "the menu to open" popup_shown
    keys Escape Escape
    wait_for "the menu to close" popup_gone
}

# The File menu's commands, through the menu and the real dialogs.
file_dialog_path() {
    wait_dialog >/dev/null || exit 1
    keys ctrl+a
    type_text "$1"
    keys Return
    wait_dialog_closed
}
menu_open() { menu_item f 1; file_dialog_path "$1"; }
menu_save_as() { menu_item f 2; file_dialog_path "$1"; }
menu_exit() { menu_item f 3; wait_confirmation; }
answer_yes() { keys Return; }
answer_no() {
    keys Tab space
    wait_dialog_closed
}

# Closes through File > Exit answered Yes and checks the normal end: status 0, no output.
exit_yes() {
    step "File > Exit, Yes"
    menu_exit
    answer_yes
    expect_quiet_exit
}

# The window's close control (alt+F4 under openbox), answered Yes.
close_yes() {
    step "alt+F4, Yes"
    keys alt+F4
    wait_confirmation
    answer_yes
    expect_quiet_exit
}

# The editor ends with status 0 and has printed nothing.
expect_quiet_exit() {
    wait_fude_exit
    [ "$FUDE_STATUS" -eq 0 ] || fail "exit status $FUDE_STATUS, expected 0"
    expect_empty "$T/stderr"
    expect_empty "$T/stdout"
}

# Prints the outer frame of window $1 as "x y w h": its client area widened by the frame
# extents the window manager reports.
frame_of() {
    local info ext x y w h l r t b
    info=$(xwininfo -id "$1") || return 1
    x=$(sed -n 's/^ *Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/^ *Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/^ *Width: *//p' <<<"$info")
    h=$(sed -n 's/^ *Height: *//p' <<<"$info")
    ext=$(xprop -id "$1" _NET_FRAME_EXTENTS) || return 1
    ext=${ext#*= }
    [[ $ext =~ ^([0-9]+),\ ([0-9]+),\ ([0-9]+),\ ([0-9]+)$ ]] || return 1
    l=${BASH_REMATCH[1]} r=${BASH_REMATCH[2]} t=${BASH_REMATCH[3]} b=${BASH_REMATCH[4]}
    echo "$((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))"
}

frame_is() { [ "$(frame_of "$MAIN_WIN")" = "$1" ]; }

# Waits until the main window's outer frame is "x y w h".
wait_frame() {
    local deadline=$(($(now_us) + WAIT_SECONDS * 1000000))
    until frame_is "$1"; do
        [ "$(now_us)" -lt "$deadline" ] ||
            fail "frame is '$(frame_of "$MAIN_WIN")', expected '$1'"
        sleep 0.05
    done
}

hex() { od -An -tx1 -v "$1" | tr -s ' \n' ' '; }

# Writes printf's output for the format and arguments into file $1.
write_bytes() {
    local file=$1
    shift
    printf -- "$@" >"$file" || fail "cannot write $file"
}

# Fails unless file $1 holds exactly printf's output for the format and arguments.
expect_bytes() {
    local file=$1
    shift
    printf -- "$@" >"$T/expected"
    cmp -s "$file" "$T/expected" ||
        fail "$file holds [$(hex "$file" 2>&1)], expected [$(hex "$T/expected")]"
}

# Waits until file $1 holds exactly printf's output for the format and arguments.
wait_bytes() {
    local file=$1
    shift
    printf -- "$@" >"$T/expected"
    local deadline=$(($(now_us) + WAIT_SECONDS * 1000000))
    until cmp -s "$file" "$T/expected" 2>/dev/null; do
        [ "$(now_us)" -lt "$deadline" ] ||
            fail "$file holds [$(hex "$file" 2>&1)], expected [$(hex "$T/expected")]"
        sleep 0.05
    done
}

expect_empty() { [ ! -s "$1" ] || fail "$1 is not empty: $(cat "$1")"; }

# The settings file the editor writes at a close, for frame "x y w h" and file path $2.
INI_FORMAT="$BOM"'[Form]\nX=%s\nY=%s\nW=%s\nH=%s\n\n[File]\nName=%s\n\n'
expect_ini() {
    local frame
    read -r -a frame <<<"$1"
    expect_bytes "$T/fude.ini" "$INI_FORMAT" "${frame[@]}" "${2:-}"
}
write_ini() {
    local frame
    read -r -a frame <<<"$1"
    write_bytes "$T/fude.ini" "$INI_FORMAT" "${frame[@]}" "${2:-}"
}

# Runs the named case function of the calling script.
run_case() {
    local name=$1
    declare -F "case_$name" >/dev/null || fail "no case named $name"
    "case_$name"
    echo "PASS: $name"
}
