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
  cd "$clang_tree" && ctest --output-on-failure -j "$tree_jobs"
)

build_tree tsan platform_tests
# The mixer's threaded tests, and the tests that run the real device thread.
TSAN_OPTIONS="suppressions=$PWD/scripts/sanitizers/tsan.supp halt_on_error=1 second_deadlock_stack=1" \
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 \
  "$tsan_tree/Platform/platform_tests" --gtest_filter='*Mixer*Thread*:*Audio*Thread*:AudioDevice.*'
