#!/usr/bin/env bash
# Installs what building, running and testing the editor need on Debian. Safe to run again.
set -euo pipefail
pkgs=(cmake g++ make qt6-base-dev qt6-base-dev-tools libqscintilla2-qt6-dev libgl-dev
      qt6-base-private-dev  # the accessibility test switches the platform's flag
      xvfb xdotool xclip openbox x11-utils fonts-noto-cjk xauth
      clang libclang-rt-14-dev llvm)  # libFuzzer and its sanitizers; llvm-symbolizer for traces
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
