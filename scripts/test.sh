#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test; then runs each fuzz target
# briefly (FUZZ_SECONDS each, default 20; 0 skips fuzzing).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
(cd build && ctest --output-on-failure -j "$(nproc)")
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
