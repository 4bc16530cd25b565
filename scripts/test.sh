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
# cpu_ticks: the busy and the total time (/proc/stat) of the cores this run may use, whatever runs
# on them.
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
# Each stage's line also tells how busy the cores were meanwhile: only a stage well under 100% would
# leave room for work of another stage beside it.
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
stage tests run_tests "$gcc_tree" --output-on-failure
# The stages run one after another. Overlapping them (the clang tree's build beside the GCC tests at
# the lowest priority) was measured on two loaded cores: the GCC tests keep both busy (87-93% alone)
# and took 699 s instead of 557 s with the build beside them; the build's rest then took 649 s. Its
# net effect wants a cold clang build timed alone on the same cores first.
stage clang-build build_tree clang
stage fuzz bash scripts/fuzz.sh "${FUZZ_BUDGET:-180}"
[ "${SANITIZE:-1}" = 0 ] || stage sanitizers bash scripts/sanitize.sh
stage determinism bash scripts/check-determinism.sh
times+=("total: $((SECONDS - run_start)) s")
printf '%s\n' "${times[@]}" | tee "$gcc_tree/ci-times.txt"
