#!/usr/bin/env bash
# Installs the dependencies, builds everything, runs each fuzz target briefly (FUZZ_SECONDS each,
# default 20; 0 skips fuzzing) and then every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
(cd build && ctest --output-on-failure -j "$(nproc)")
