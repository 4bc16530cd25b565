#!/usr/bin/env bash
# Builds the libFuzzer targets in the clang tree build-clang/ (scripts/trees.sh) and runs each for the
# given seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/trees.sh
seconds=${1:-20}
[ "$seconds" -gt 0 ] || exit 0
ls fuzz/*_fuzz.cpp >/dev/null 2>&1 || exit 0
build_tree clang fuzz_targets
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  corpus=$clang_tree/corpus/$name
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "== fuzzing $name for ${seconds}s"
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    "$clang_tree/fuzz/$name" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=0 \
    "$corpus" "${seeds[@]}" 2>&1 | tail -n 3
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "fuzz target $name failed"; exit 1; }
done
