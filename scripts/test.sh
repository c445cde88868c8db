#!/usr/bin/env bash
# Installs what the tests need, builds into build/ (or $BUILD_DIR), and runs every test (unit,
# GUI, end to end). Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
scripts/build.sh -DFUDE_BUILD_TESTS=ON -DFUDE_BUILD_BENCH=ON
root=$PWD
cd "${BUILD_DIR:-build}"
"$root/scripts/ctest.sh" "$@"
