#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test (unit, GUI, end to end).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
root=$PWD
cd build
"$root/scripts/ctest.sh" "$@"
