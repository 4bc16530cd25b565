#!/usr/bin/env bash
# Builds the tests once more with AddressSanitizer and UndefinedBehaviorSanitizer (LeakSanitizer
# included) into build-asan/ and runs them all, then the mixer's threaded tests with
# ThreadSanitizer from build-tsan/. No benchmarks in either; the ThreadSanitizer build makes only
# the platform tests. Any report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
supp=$PWD/scripts/sanitizers

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNHOLT_BENCH=OFF \
  -DTARNHOLT_SANITIZE=address,undefined >/dev/null
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
(cd build-asan && ctest --output-on-failure -j "$jobs")

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNHOLT_BENCH=OFF \
  -DTARNHOLT_SANITIZE=thread >/dev/null
cmake --build build-tsan -j "$jobs" --target platform_tests
# The mixer's threaded tests, and the tests that run the real device thread.
TSAN_OPTIONS="suppressions=$supp/tsan.supp halt_on_error=1 second_deadlock_stack=1" \
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  build-tsan/Platform/platform_tests --gtest_filter='*Mixer*Thread*:*Audio*Thread*:AudioDevice.*'
