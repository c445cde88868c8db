#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or $BUILD_DIR) and runs each for
# FUZZ_SECONDS (default 60), side by side. New inputs go to build-fuzz/corpus/<target>, the
# seeds in fuzz/corpus/<target> are only read. Exits non-zero when a target crashes, hangs,
# trips a sanitizer or finds a property broken; the input is kept in build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh fuzz
root=$PWD
build_dir=${BUILD_DIR:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
targets=(fuzz_textcodec fuzz_inifile fuzz_strtoint)

cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DFUDE_FUZZ=ON -DFUDE_BUILD_TESTS=OFF -DFUDE_BUILD_BENCH=OFF
cmake --build "$build_dir" --target "${targets[@]}" -j"$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

mkdir -p "$build_dir/artifacts" "$build_dir/logs"
pids=()
for t in "${targets[@]}"; do
    mkdir -p "$build_dir/corpus/$t"
    "$build_dir/fuzz/$t" "$build_dir/corpus/$t" "fuzz/corpus/$t" \
        -dict="fuzz/${t#fuzz_}.dict" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/$t-" \
        >"$build_dir/logs/$t.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    log=$build_dir/logs/$t.log
    if wait "${pids[$i]}"; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        corpus=$(find "$build_dir/corpus/$t" -type f | wc -l)
        echo "$t: ${runs:-?} executions in ${seconds} s, ok (corpus: $corpus new inputs kept)"
    else
        status=1
        echo "$t: FAILED, log $log"
        grep -E -A3 'property failed|ERROR:|SUMMARY:|runtime error' "$log" | head -40 || true
        ls "$build_dir/artifacts/$t-"* 2>/dev/null || true
    fi
done
exit $status
