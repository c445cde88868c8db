#!/usr/bin/env bash
# Runs the tests of the build folder it is started in. The end-to-end tests drive a real X
# server with synthetic key presses, whose timing a loaded machine can upset: each of those gets
# one more try; every other test must pass at once. Extra arguments go to both ctest runs.
set -euo pipefail
ctest --output-on-failure -j"$(nproc)" -LE e2e "$@"
ctest --output-on-failure -j"$(nproc)" -L e2e --repeat until-pass:2 "$@"
