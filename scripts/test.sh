#!/usr/bin/env bash
# The test command, which CI runs: checks the platform rule and the layer rule, installs the dependencies, builds the
# GCC tree and runs every test in it, builds the clang tree (sanitizers and fuzz targets), runs each
# fuzz target briefly (FUZZ_SECONDS each, default 20; 0 skips fuzzing), runs the tests again under
# the sanitizers (SANITIZE=0 leaves that and the ThreadSanitizer tree out) and compares the worlds
# the two trees compute (scripts/check-determinism.sh). The trees are described in scripts/trees.sh.
# Each stage's time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/trees.sh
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
# Every ctest entry has a time limit, so that a hang fails the run instead of using up CI's time.
tests_have_time_limits() {
  ctest --test-dir "$1" --show-only=json-v1 | python3 -c '
import json, sys
tests = json.load(sys.stdin)["tests"]
bare = [t["name"] for t in tests if not any(p["name"] == "TIMEOUT" for p in t.get("properties", []))]
for name in bare:
    print("test without a time limit (TIMEOUT):", name)
sys.exit(1 if bare else 0)'
}
tests_have_time_limits "$gcc_tree"
stage tests bash -c 'cd "$1" && ctest --output-on-failure -j "$2"' _ "$gcc_tree" "$tree_jobs"
stage clang-build build_tree clang
stage fuzz bash scripts/fuzz.sh "${FUZZ_SECONDS:-20}"
[ "${SANITIZE:-1}" = 0 ] || stage sanitizers bash scripts/sanitize.sh
stage determinism bash scripts/check-determinism.sh
printf '%s\n' "${times[@]}"
