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

# Kills what the test started, newest first, and removes the test's folder.
cleanup() {
    local status=$? i
    for ((i = ${#STARTED_PIDS[@]} - 1; i >= 0; i--)); do
        kill -KILL "${STARTED_PIDS[i]}" 2>/dev/null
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
