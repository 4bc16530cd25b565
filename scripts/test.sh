#!/usr/bin/env bash
# The test command, which CI runs: installs the dependencies, checks the platform rule and the layer rule, builds the
# GCC tree and runs every test in it, builds the clang tree (sanitizers and fuzz targets), runs each
# fuzz target briefly (FUZZ_BUDGET seconds for all of them together, default 180; 0 skips fuzzing:
# scripts/fuzz.sh), runs the tests again under
# the sanitizers (SANITIZE=0 leaves that and the ThreadSanitizer tree out) and compares the worlds
# the two trees compute (scripts/check-determinism.sh). The trees are described in scripts/trees.sh.
# Each stage's time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
# The Python checks import their shared modules from the source tree: no byte-code is written there.
export PYTHONDONTWRITEBYTECODE=1
source scripts/trees.sh
# Each stage prints its time as it ends and once more in the summary at the end; the summary also goes
# to ci-times.txt in the GCC tree, which scripts/ci-times.sh reads (and compares with an earlier run).
times=()
run_start=$SECONDS
# cpu_ticks: the busy and the total time (/proc/stat) of the cores this run may use, all of its
# processes together, background work included.
cpu_ticks() {
  local cores
  cores=$(sed -n 's/^Cpus_allowed_list:[[:space:]]*//p' /proc/self/status 2>/dev/null) || cores=
  awk -v cores="$cores" 'BEGIN {
      n = split(cores, parts, ",")
      for (i = 1; i <= n; i++) {
        if (split(parts[i], r, "-") == 2) { for (c = r[1]; c <= r[2]; c++) want["cpu" c] = 1 } else want["cpu" parts[i]] = 1
      }
    }
    ($1 in want) { busy += $2 + $3 + $4 + $7 + $8; total += $2 + $3 + $4 + $5 + $6 + $7 + $8 }
    END { print busy + 0, total + 0 }' /proc/stat 2>/dev/null || echo "0 0"
}
# Each stage's line also tells how busy the cores were meanwhile: a stage well under 100% leaves
# room for work beside it.
stage() {
  local name=$1 start=$SECONDS busy0 total0 busy1 total1 share=
  shift
  read -r busy0 total0 < <(cpu_ticks)
  "$@"
  read -r busy1 total1 < <(cpu_ticks)
  [ "$total1" -le "$total0" ] || share=" (cores $(((busy1 - busy0) * 100 / (total1 - total0)))% busy)"
  times+=("$name: $((SECONDS - start)) s")
  echo "== stage $name: $((SECONDS - start)) s$share"
}
# The dependencies first: the rule checks need python3, which a bare machine lacks.
stage install bash scripts/install-deps.sh
stage platform-rule bash scripts/check-platform-rule.sh
stage layers bash scripts/check-layers.sh
stage build bash scripts/build.sh
# The libraries and the tests build in unity batches; the files changed since main must still compile alone.
stage unity-alone bash scripts/check-unity.sh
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

# Overlaps. Much of the GCC tests' time goes to waiting (instances over loopback, timers, the virtual
# X server), and the sanitizer run's instances leave a core idle too. Work of a later stage fills that
# idle time in the background at the lowest priority (nice 19), so that the stage in front keeps its
# share of the cores: the clang tree builds beside the GCC tests, and the determinism check makes its
# single-machine runs beside the sanitizer run. Each stage's time is what it adds to the run: "tests"
# and "sanitizers" as before; "clang-build" the build's time after the tests ended (it is then brought
# up to date in the foreground, which also shows any error of the background build with its usual
# messages); "determinism" the rest of its runs (those that failed in the background are made again
# in the foreground, so a starved run proves nothing and a real failure fails as before), the
# comparisons and the outcome checks. A stage that fails still fails the run; background work still
# running then is ended.
background_pid=
background_log=
# in_background NAME COMMAND...: starts COMMAND at the lowest priority in a process group of its own
# (job control for that one command), its output to NAME.background.log in the GCC tree. It stays in
# this session: the kernel shares the cores out between sessions first (autogroups), so a session of
# its own would take half of them whatever its priority.
in_background() {
  background_log=$gcc_tree/$1.background.log
  shift
  set -m
  nice -n 19 "$@" >"$background_log" 2>&1 &
  background_pid=$!
  set +m
}
# finish_background TITLE: waits for the background work and shows its output; returns its status.
finish_background() {
  local code=0
  [ -n "$background_pid" ] || return 0
  wait "$background_pid" || code=$?
  background_pid=
  echo "== $1 (in the background, exit status $code):"
  cat "$background_log"
  return "$code"
}
# end_background: ends background work still running, its whole process group.
end_background() {
  [ -z "$background_pid" ] || kill -- "-$background_pid" 2>/dev/null || true
}
trap end_background EXIT
in_background clang-build bash -c 'source scripts/trees.sh && build_tree clang'
stage tests run_tests "$gcc_tree" --output-on-failure
# A failed background build is built again in the foreground, whose errors fail the stage.
clang_build() {
  finish_background "the clang tree's build beside the tests" || true
  build_tree clang
}
stage clang-build clang_build
stage fuzz bash scripts/fuzz.sh "${FUZZ_BUDGET:-180}"
# The determinism check's runs of one machine each, in both trees, beside the sanitizer run
# (scripts/check-determinism.sh --prepare); its network games, the comparisons and the outcome
# checks follow in the determinism stage.
export TARNHOLT_DETERMINISM_PREPARED=$gcc_tree/determinism-prepared.$$
rm -f "$TARNHOLT_DETERMINISM_PREPARED"
if [ "${SANITIZE:-1}" != 0 ]; then
  in_background determinism-prepare bash scripts/check-determinism.sh --prepare "$gcc_tree" "$clang_tree"
  stage sanitizers bash scripts/sanitize.sh
fi
determinism() {
  finish_background "the determinism runs beside the sanitizer run" || true
  bash scripts/check-determinism.sh
}
stage determinism determinism
times+=("total: $((SECONDS - run_start)) s")
printf '%s\n' "${times[@]}" | tee "$gcc_tree/ci-times.txt"
