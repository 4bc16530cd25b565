#!/usr/bin/env bash
# Builds the libFuzzer targets in the clang tree build-clang/ (scripts/trees.sh) and fuzzes them.
#
#   bash scripts/fuzz.sh [BUDGET]                   CI's run, BUDGET seconds for all targets together (default
#                                                   180): every target replays each file of its committed corpus
#                                                   fuzz/corpus/<target>/ and its seeds fuzz/seeds/<target>/,
#                                                   then the time left goes to new inputs, more of it to the
#                                                   readers of files players exchange; FUZZ_JOBS targets at a
#                                                   time (one per core by default). What it finds stays in
#                                                   build-clang/corpus/; a crash fails the run.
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
seconds=${1:-180}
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

# CI's run: one budget of BUDGET seconds (wall time) for all targets together. First every target
# replays each file of its committed corpus and its seeds once, as a regression check; then the
# time left is shared out among the targets, FUZZ_JOBS at a time (default: one per core), each
# starting from its committed inputs and what earlier runs found in build-clang/corpus/<target>/.
# Readers of files players exchange (saved games, scenarios, campaigns, maps, network records) get
# three shares, the other targets one. A crash, leak or sanitizer report fails the run and shows the
# target's log.
budget=$seconds
began=$SECONDS
mkdir -p "$clang_tree/corpus"
jobs_max=${FUZZ_JOBS:-$tree_jobs}
names=()
for src in fuzz/*_fuzz.cpp; do names+=("$(basename "$src" .cpp)"); done

exchanged='saved_game|scenario|campaign|map|command_records|comm_messages|udp_session|replay|record_game'
share() {
  if [[ "$1" =~ $exchanged ]]; then echo 3; else echo 1; fi
}

# replay_one TARGET: runs every committed input of the target once (each file whole, as it stands).
replay_one() {
  local name=$1 log=$clang_tree/corpus/$1.replay.log
  rm -f "$log.failed"
  mapfile -t dirs < <(inputs "$name")
  local count=0
  if [ ${#dirs[@]} -gt 0 ]; then
    count=$(find "${dirs[@]}" -type f | wc -l)
  fi
  if [ "$count" = 0 ]; then
    echo "== $name: no committed inputs to replay"
    return
  fi
  if find "${dirs[@]}" -type f -print0 | sort -z |
    xargs -0 "$clang_tree/fuzz/$name" -rss_limit_mb=4096 -timeout=60 >"$log" 2>&1; then
    echo "== $name replayed $count committed inputs"
  else
    touch "$log.failed"
    echo "== fuzz target $name failed on a committed input:"
    tail -n 60 "$log"
  fi
}

# fuzz_one TARGET SECONDS: new inputs for SECONDS.
fuzz_one() {
  local name=$1 secs=$2 corpus=$clang_tree/corpus/$1 log=$clang_tree/corpus/$1.log
  mkdir -p "$corpus"
  rm -f "$log.failed"
  mapfile -t dirs < <(inputs "$name")
  if "$clang_tree/fuzz/$name" -max_total_time="$secs" -rss_limit_mb=4096 -timeout=60 -print_final_stats=0 \
    "$corpus" "${dirs[@]}" >"$log" 2>&1; then
    echo "== $name for ${secs}s: $(grep -E '^#[0-9]+' "$log" | tail -n 1)"
  else
    touch "$log.failed"
    echo "== fuzz target $name failed:"
    tail -n 60 "$log"
  fi
}

run_all() { # run_all FUNCTION: FUNCTION NAME [ARGS of the name] for every target, jobs_max at a time
  local fn=$1 name
  shift
  for name in "${names[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
    "$fn" "$name" "${@}" &
  done
  wait
}

failed_targets() { # failed_targets SUFFIX: names whose log of that kind failed
  local name
  for name in "${names[@]}"; do
    [ ! -e "$clang_tree/corpus/$name$1.failed" ] || echo "$name"
  done
}

run_all replay_one
bad=$(failed_targets .replay.log)
[ -z "$bad" ] || { echo "fuzz: committed inputs fail in:" $bad; exit 1; }
replayed=$((SECONDS - began))
echo "== fuzz: committed inputs replayed in ${replayed}s of the ${budget}s budget"

# The time left, in target-seconds over jobs_max parallel runs, split by shares; at least a second
# each, and no more than the time left.
left=$((budget - replayed))
total_shares=0
for name in "${names[@]}"; do total_shares=$((total_shares + $(share "$name"))); done
if [ "$left" -lt $(((${#names[@]} + jobs_max - 1) / jobs_max)) ]; then
  echo "== fuzz: no time left for new inputs"
  exit 0
fi
# Longest first, so that the parallel runs end together.
mapfile -t order < <(for name in "${names[@]}"; do echo "$(share "$name") $name"; done | sort -k1,1nr -k2 | cut -d' ' -f2)
names=("${order[@]}")
slice() {
  local s=$((left * jobs_max * $(share "$1") / total_shares))
  [ "$s" -le "$left" ] || s=$left
  [ "$s" -ge 1 ] || s=1
  echo "$s"
}
fuzz_slice() { fuzz_one "$1" "$(slice "$1")"; }
run_all fuzz_slice
bad=$(failed_targets .log)
[ -z "$bad" ] || { echo "fuzz: new inputs fail in:" $bad; exit 1; }
echo "== fuzz: all targets in $((SECONDS - began))s (budget ${budget}s)"
