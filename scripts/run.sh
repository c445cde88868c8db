#!/usr/bin/env bash
# Installs what building and running need, builds the editor alone (no tests, no benchmarks)
# into build/ (or $BUILD_DIR), and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
scripts/build.sh -DFUDE_BUILD_TESTS=OFF -DFUDE_BUILD_BENCH=OFF
build_dir=${BUILD_DIR:-build}
[[ $build_dir == /* ]] || build_dir=$PWD/$build_dir
exec "$build_dir/app/fude"
