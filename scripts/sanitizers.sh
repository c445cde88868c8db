#!/usr/bin/env bash
# Builds the editor and its tests with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ (or $BUILD_DIR) and runs the whole test suite there. Any sanitizer report fails
# the test it happens in. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh sanitizers
root=$PWD
build_dir=${BUILD_DIR:-build-asan}
BUILD_DIR=$build_dir BUILD_TYPE=Debug scripts/build.sh -DFUDE_SANITIZE=ON -DFUDE_BUILD_TESTS=ON \
    -DFUDE_BUILD_BENCH=OFF

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

cd "$build_dir"
"$root/scripts/ctest.sh" "$@"
