#!/usr/bin/env bash
# Checks the platform rule and the layer rule, installs the dependencies, builds everything, runs each fuzz target
# briefly (FUZZ_SECONDS each, default 20; 0 skips fuzzing), then every test, then the tests again
# under the sanitizers (SANITIZE=0 leaves that out). Each stage's time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
times=()
stage() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  times+=("$name: $((SECONDS - start)) s")
}
stage platform-rule bash scripts/check-platform-rule.sh
stage layers bash scripts/check-layers.sh
stage install bash scripts/install-deps.sh
stage build bash scripts/build.sh
stage fuzz bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
stage tests bash -c 'cd build && ctest --output-on-failure -j "$(nproc)"'
[ "${SANITIZE:-1}" = 0 ] || stage sanitizers bash scripts/sanitize.sh
printf '%s\n' "${times[@]}"
