#!/usr/bin/env bash
# Installs the Debian packages of the named sets that are missing; safe to run again.
# Usage: install-deps.sh SET...
#   run         build and start the editor (with Qt's own texts in the user's language)
#   test        run, and the X server, window manager and tools of the end-to-end tests
#   sanitizers  test, and llvm-symbolizer for the reports' stack traces
#   fuzz        run, and clang with its libFuzzer and sanitizer runtime
set -euo pipefail

pkgs=()
add_set() {
    case $1 in
    run)
        # qt6-base-private-dev: the accessibility test, configured with the rest, switches the
        # platform's own accessibility flag.
        pkgs+=(cmake g++ make qt6-base-dev qt6-base-dev-tools qt6-base-private-dev
               libqscintilla2-qt6-dev libgl-dev fonts-noto-cjk qt6-translations-l10n) ;;
    test)
        add_set run
        # ibus, ibus-anthy, dbus-x11: real Japanese input in the end-to-end tests.
        pkgs+=(xvfb xauth openbox xdotool xclip x11-utils ibus ibus-anthy dbus-x11) ;;
    sanitizers)
        add_set test
        pkgs+=(llvm) ;;
    fuzz)
        add_set run
        pkgs+=(clang llvm) ;;
    *)
        echo "install-deps.sh: unknown set '$1' (run, test, sanitizers, fuzz)" >&2
        exit 2 ;;
    esac
}

install_missing() {
    local p missing=() sudo_cmd=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

[ $# -gt 0 ] || { echo "usage: install-deps.sh run|test|sanitizers|fuzz..." >&2; exit 2; }
for set in "$@"; do add_set "$set"; done
install_missing "${pkgs[@]}"
# libFuzzer comes with the runtime of the clang just installed, named after its major version.
if [[ " $* " == *" fuzz "* ]]; then
    install_missing "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
fi
