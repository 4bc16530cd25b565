#!/usr/bin/env bash
# The platform rule: only Platform/ talks to the operating system, SDL, FreeType, mpg123 and sockets.
# Fails when a file of Engine/, Game/, tools/ or apps/ includes a header outside the C and C++
# standard libraries and our own tree, or reaches files around the platform layer (C streams,
# std::filesystem, file streams, renames and removals, /proc). Test files (names holding "test") may
# also include the test frameworks and zlib, the tests' outside oracle, and use the standard
# library's file access to set up what they check. The same pass keeps the C library's
# transcendental functions out of the simulation's folders.
set -euo pipefail
cd "$(dirname "$0")/.."

std_headers='algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable coroutine
csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque
exception execution expected filesystem format forward_list fstream functional future
initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map
memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio regex
scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
stop_token streambuf string string_view syncstream system_error thread tuple type_traits typeindex
typeinfo unordered_map unordered_set utility valarray variant vector version
assert.h ctype.h errno.h float.h inttypes.h limits.h math.h stdarg.h stddef.h stdint.h stdio.h
stdlib.h string.h time.h'
test_headers='gtest/gtest.h gmock/gmock.h benchmark/benchmark.h zlib.h'

declare -A allowed test_allowed
for h in $std_headers; do allowed[$h]=1; done
for h in $test_headers; do test_allowed[$h]=1; done

# File access that goes around the platform layer (one-argument std::remove is the C library's
# file removal; the algorithm takes more).
bypass='\bf(re)?open\s*\(|\btmpfile\s*\(|\bpopen\s*\(|std::system\s*\(|std::rename\s*\(|std::remove\s*\((?:[^,()]|\([^()]*\))*\)|std::filesystem|\b[io]?fstream\b|/proc/'

# The simulation's own transcendental functions (Engine/foundation/sim_math.h) in place of the C
# library's, whose last bits differ between library versions.
sim_folders='^(Engine/(foundation|data|map|objects|behaviour|world|randommap|ai)|Game/(units|world))/'
libm='std::(sin|cos|tan|asin|acos|atan2?|sinh|cosh|tanh|exp2?|expm1|log(2|10|1p)?|pow|hypot|cbrt)\s*\(|\b(sinf|cosf|tanf|asinf|acosf|atanf|atan2f|expf|logf|powf)\s*\('

failures=0
complain() {
  echo "platform rule: $1"
  failures=$((failures + 1))
}

while IFS= read -r -d '' file; do
  is_test=0
  case "$(basename "$file")" in *test*) is_test=1 ;; esac
  while IFS= read -r line; do
    header=${line#*<}
    header=${header%%>*}
    [ -n "${allowed[$header]:-}" ] && continue
    [ "$is_test" = 1 ] && [ -n "${test_allowed[$header]:-}" ] && continue
    complain "$file includes <$header>: only Platform/ includes system, SDL or library headers"
  done < <(grep -E '^\s*#\s*include\s*<' "$file" || true)
  if [ "$is_test" = 0 ]; then
    # Comments stripped, so that a comment may name what the code must not do.
    while IFS= read -r hit; do
      complain "$file: '$hit' reaches files around the platform layer (Platform/file.h, Platform/paths.h)"
    done < <(sed -e 's://.*$::' "$file" | grep -noP "$bypass" || true)
    if [[ "$file" =~ $sim_folders ]]; then
      while IFS= read -r hit; do
        complain "$file: '$hit' in simulation code: use vok_sin, vok_cos, vok_acos (Engine/foundation/sim_math.h)"
      done < <(sed -e 's://.*$::' "$file" | grep -noP "$libm" || true)
    fi
  fi
done < <(find Engine Game tools apps -type f \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null)

if [ "$failures" -gt 0 ]; then
  echo "platform rule: $failures problem(s)"
  exit 1
fi
echo "platform rule: kept"
