#!/usr/bin/env bash
# Installs what building and running need, builds into build/ (or $BUILD_DIR), and starts the
# editor.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
scripts/build.sh
exec "$PWD/${BUILD_DIR:-build}/app/fude"
