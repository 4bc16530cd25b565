# The build trees of the test command, configured in this one place so that every script that needs a
# tree reuses the same one and nothing is built twice. Sourced from the repository's root by build.sh,
# fuzz.sh, sanitize.sh and check-determinism.sh.
#
#   build/        GCC, Release: the game, its tools and content, every test, the benchmarks.
#   build-clang/  clang -O2 with AddressSanitizer, UndefinedBehaviorSanitizer (float-to-integer
#                 conversions included) and the fuzzers' coverage: the fuzz targets, every test and the
#                 tools once more. Line tables only for debug information: enough for the sanitizers'
#                 reports, and a much lighter build.
#   build-tsan/   GCC with ThreadSanitizer: only the platform tests, whose threaded cases it runs. Line
#                 tables only (-g1) for debug information, as in the clang tree.

gcc_tree=build
clang_tree=build-clang
tsan_tree=build-tsan
tree_jobs=${JOBS:-$(nproc)}

# ccache keys on paths relative to the repository, so a developer's warm cache serves every worktree
# and CI's checkout on the same machine; the precompiled headers need the sloppiness below to be cached.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}

configure_gcc_tree() {
  cmake -S . -B "$gcc_tree" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
}

configure_clang_tree() {
  CC=clang CXX=clang++ cmake -S . -B "$clang_tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -gline-tables-only -DNDEBUG" \
    -DTARNHOLT_SANITIZE=address,undefined -DTARNHOLT_FUZZ=ON -DTARNHOLT_BENCH=OFF >/dev/null
}

configure_tsan_tree() {
  cmake -S . -B "$tsan_tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNHOLT_BENCH=OFF \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    -DTARNHOLT_SANITIZE=thread >/dev/null
}

# build_tree gcc|clang|tsan [TARGET...]: configures the tree and builds the targets (all by default).
build_tree() {
  local which=$1
  shift
  local dir
  case "$which" in
    gcc) dir=$gcc_tree ;;
    clang) dir=$clang_tree ;;
    tsan) dir=$tsan_tree ;;
    *) echo "build_tree: unknown tree $which" >&2; return 2 ;;
  esac
  "configure_${which}_tree"
  local log=$dir/build.log code=0
  if [ $# -gt 0 ]; then
    cmake --build "$dir" -j "$tree_jobs" --target "$@" > >(tee "$log") 2>&1 || code=$?
  else
    cmake --build "$dir" -j "$tree_jobs" > >(tee "$log") 2>&1 || code=$?
  fi
  [ "$code" = 0 ] || unity_clash_hint "$log"
  return "$code"
}

# run_tests TREE [CTEST ARGS...]: every test of the tree (or those the arguments pick), one busy test
# per core (tree_jobs) and the tests labelled `waits` beside them: ctest gets a resource file with a
# slot per core, which each busy test takes one of (cmake/tarnholt.cmake, tarnholt_test_cores), and
# room for twice as many tests at a time. The waiting tests share TREE_WAITS_SLOTS slots (default: as
# many as the tests at a time); the sanitizer run lowers it, since its instances are busy, not waiting.
run_tests() {
  local dir=$1
  shift
  mkdir -p "$dir/Testing"
  local spec
  spec=$(cd "$dir" && pwd)/Testing/cores.json
  printf '{"version": {"major": 1, "minor": 0}, "local": [{"cores": [{"id": "0", "slots": %d}], "waits": [{"id": "0", "slots": %d}]}]}\n' \
    "$tree_jobs" "${TREE_WAITS_SLOTS:-$((tree_jobs * 2))}" >"$spec"
  ctest --test-dir "$dir" --resource-spec-file "$spec" -j "$((tree_jobs * 2))" "$@"
}

# A failed build whose errors are two files' own helpers (anonymous namespace or static) meeting in
# one unity batch gets a note on how to resolve it, naming both files.
unity_clash_hint() {
  grep -q "/Unity/unity_" "$1" 2>/dev/null || return 0
  grep -qE "error: (redefinition of|conflicting declaration|ambiguating new declaration|.*is ambiguous)" "$1" || return 0
  echo
  echo "unity build: two files of one batch (build/*/Unity/unity_*.cxx) define a helper of the same name"
  echo "in their anonymous namespaces (or as static). Each compiles alone, not together. Rename one"
  echo "helper (say, after its file); a test file (NAME_test.cpp) instead keeps its helpers and tests in"
  echo "a namespace of its own, after its includes: namespace NAME_tests { ... } // namespace NAME_tests;"
  echo "a benchmark file (bench/NAME_bench.cpp) likewise in namespace NAME_bench { ... }."
  echo "Only where that cannot be, exclude the file from batching:"
  echo "  set_source_files_properties(FILE.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)"
  echo "The clashing definitions:"
  grep -E "error: (redefinition of|conflicting declaration|ambiguating new declaration|.*is ambiguous)|note: .*previous(ly)? (defined|declared|declaration)" "$1" | sort -u | head -n 20
}

# The sanitizers' settings for anything run from the clang tree: every report fails the run.
sanitizer_environment() {
  local supp=$PWD/scripts/sanitizers
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0
}
