#!/usr/bin/env bash
# Builds the libFuzzer targets in the clang tree build-clang/ (scripts/trees.sh) and fuzzes them.
#
#   bash scripts/fuzz.sh [SECONDS]                  each target for SECONDS (default 20; FUZZ_JOBS at a time,
#                                                   one per core by default) from its committed
#                                                   corpus fuzz/corpus/<target>/ and its seeds fuzz/seeds/<target>/;
#                                                   what it finds stays in build-clang/corpus/; a crash fails the run
#   bash scripts/fuzz.sh --grow SECONDS [TARGET...] grows the committed corpus of each target (all by default):
#                                                   fuzzes for SECONDS past any crash, then merges old and new
#                                                   inputs into a minimised fuzz/corpus/<target>/ to commit.
#                                                   FUZZ_JOBS targets run at a time (default 1); logs, findings
#                                                   and the summary (runs, cov/ft before and after) go to
#                                                   build-clang/grow/.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/trees.sh
grow=0
if [ "${1:-}" = --grow ]; then
  grow=1
  shift
fi
seconds=${1:-20}
[ $# -gt 0 ] && shift
[ "$seconds" -gt 0 ] || exit 0
ls fuzz/*_fuzz.cpp >/dev/null 2>&1 || exit 0
build_tree clang fuzz_targets
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

# The read-only input folders of a target: its committed corpus and its seeds.
inputs() {
  local d
  for d in "fuzz/corpus/$1" "fuzz/seeds/$1"; do
    [ -d "$d" ] && echo "$d"
  done
  return 0
}

# "cov ft" of a target over the given folders, as libFuzzer counts them after reading them all; "crash"
# when one of the inputs crashes it.
coverage() {
  local bin=$1 found
  shift
  found=$("$bin" -runs=0 -rss_limit_mb=4096 -artifact_prefix="$clang_tree/grow/" "$@" 2>&1 | sed -n 's/.*INITED cov: \([0-9]*\) ft: \([0-9]*\).*/\1 \2/p' | tail -n 1) || true
  echo "${found:-crash}"
}

grow_one() {
  local name=$1 bin=$clang_tree/fuzz/$1 work=$clang_tree/grow/$1
  rm -rf "$work"
  mkdir -p "$work/new" "$work/merged" "$work/findings" "fuzz/corpus/$name"
  mapfile -t dirs < <(inputs "$name")
  local before after runs
  before=$(coverage "$bin" "${dirs[@]}")
  # Fork mode keeps a crash, hang or leak as a finding and goes on fuzzing past it.
  "$bin" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 -timeout=25 -rss_limit_mb=4096 \
    -max_total_time="$seconds" -artifact_prefix="$work/findings/" "$work/new" "${dirs[@]}" \
    >"$work/fuzz.log" 2>&1 || true
  runs=$(sed -n 's/^#\([0-9]*\):* .*cov: .*/\1/p' "$work/fuzz.log" | tail -n 1)
  # Merge into a fresh folder that already holds the seeds, so that only inputs adding coverage beyond
  # them are kept; the seeds themselves stay where they are.
  local seeds=()
  if [ -d "fuzz/seeds/$name" ]; then
    cp "fuzz/seeds/$name"/* "$work/merged/"
    mapfile -t seeds < <(ls "fuzz/seeds/$name")
  fi
  # A failed merge leaves the committed corpus as it was.
  if "$bin" -merge=1 -timeout=25 -rss_limit_mb=4096 "$work/merged" "fuzz/corpus/$name" "$work/new" \
    >"$work/merge.log" 2>&1; then
    local s
    for s in "${seeds[@]}"; do rm -f "$work/merged/$s"; done
    rm -rf "fuzz/corpus/$name"
    mv "$work/merged" "fuzz/corpus/$name"
  fi
  mapfile -t dirs < <(inputs "$name")
  after=$(coverage "$bin" "${dirs[@]}")
  printf '%s runs %s cov/ft before %s after %s corpus %s files %s bytes findings %s\n' "$name" "${runs:-0}" \
    "${before// //}" "${after// //}" "$(ls "fuzz/corpus/$name" | wc -l)" \
    "$(cat "fuzz/corpus/$name"/* 2>/dev/null | wc -c)" "$(ls "$work/findings" | wc -l)" | tee -a "$clang_tree/grow/summary.txt"
}

if [ "$grow" = 1 ]; then
  targets=("$@")
  if [ ${#targets[@]} -eq 0 ]; then
    for src in fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
  fi
  mkdir -p "$clang_tree/grow"
  jobs_max=${FUZZ_JOBS:-1}
  for name in "${targets[@]}"; do
    [ -x "$clang_tree/fuzz/$name" ] || { echo "no fuzz target $name"; exit 1; }
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
    echo "== growing $name for ${seconds}s"
    grow_one "$name" &
  done
  wait
  exit 0
fi

# Targets run FUZZ_JOBS at a time (default: one per core); each one's output goes to its log in
# build-clang/corpus/, and a failed target's log is shown.
fuzz_one() {
  local name=$1 corpus=$clang_tree/corpus/$1 log=$clang_tree/corpus/$1.log
  mkdir -p "$corpus"
  rm -f "$log.failed"
  mapfile -t dirs < <(inputs "$name")
  if "$clang_tree/fuzz/$name" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=0 \
    "$corpus" "${dirs[@]}" >"$log" 2>&1; then
    echo "== $name for ${seconds}s: $(grep -E '^#[0-9]+' "$log" | tail -n 1)"
  else
    touch "$log.failed"
    echo "== fuzz target $name failed:"
    tail -n 60 "$log"
  fi
}

jobs_max=${FUZZ_JOBS:-$tree_jobs}
names=()
for src in fuzz/*_fuzz.cpp; do
  name=$(basename "$src" .cpp)
  names+=("$name")
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
  fuzz_one "$name" &
done
wait
for name in "${names[@]}"; do
  [ ! -e "$clang_tree/corpus/$name.log.failed" ] || { echo "fuzz target $name failed"; exit 1; }
done
