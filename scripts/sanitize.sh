#!/usr/bin/env bash
# Runs every test in the clang tree build-clang/ (AddressSanitizer, UndefinedBehaviorSanitizer with
# float-to-integer conversions, LeakSanitizer; the tree the fuzz targets come from), then the mixer's
# threaded tests with ThreadSanitizer from build-tsan/, which builds only the platform tests. Both
# trees are set up in scripts/trees.sh; a tree already built is only brought up to date. Any report
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/trees.sh

build_tree clang
(
  sanitizer_environment
  root=$PWD
  cd "$clang_tree"
  # Under the sanitizers the loopback instances are slow and busy: a few at a time, or their peers
  # give up on them (one at a time on two cores).
  export TREE_WAITS_SLOTS=${TREE_WAITS_SLOTS:-$(( tree_jobs > 3 ? tree_jobs / 2 : 1 ))}
  report=$PWD/Testing/sanitizer-tests.xml
  rm -f "$report"
  if run_tests . --output-on-failure --output-junit "$report" --test-output-size-failed 4000000; then
    exit 0
  fi
  # LeakSanitizer's tracer (which stops every thread at exit to look for leaks) has crashed at exit of
  # a passing test under full load. That one fault of the tool, and nothing else, earns its test a
  # second run; a real failure, crash or sanitizer report fails here as it is.
  [ -f "$report" ] || exit 1
  mapfile -t verdicts < <(python3 "$root/scripts/sanitizers/tool_faults.py" "$report")
  retry=()
  real=0
  for v in "${verdicts[@]}"; do
    case "$v" in
      real\ *) echo "sanitizers: ${v#real } failed"; real=1 ;;
      tool\ *) retry+=("${v#tool }") ;;
    esac
  done
  [ "$real" = 0 ] && [ ${#retry[@]} -gt 0 ] || exit 1
  for t in "${retry[@]}"; do
    echo "sanitizers: $t passed, then LeakSanitizer's own tracer crashed at exit (a fault of the tool, not a finding): running it once more"
  done
  pattern=$(printf '%s|' "${retry[@]}")
  ctest --output-on-failure -R "^(${pattern%|})\$"
)

build_tree tsan platform_tests
# The mixer's threaded tests, the tests that run the real device thread, and the network session's
# tests (its keep-alive thread).
TSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/tsan.supp halt_on_error=1 second_deadlock_stack=1" \
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 \
  "$tsan_tree/Platform/platform_tests" --gtest_filter='*Mixer*Thread*:*Audio*Thread*:AudioDevice.*:UdpSession.*'
