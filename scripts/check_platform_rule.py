#!/usr/bin/env python3
"""The platform rule: only Platform/ talks to the operating system, SDL, FreeType, mpg123 and sockets.

Fails when a file of Engine/, Game/, tools/ or apps/ includes a header outside the C and C++ standard
libraries and our own tree, or reaches files around the platform layer (C streams, std::filesystem,
file streams, renames and removals, /proc). Test files (names holding "test") may also include the
test frameworks and zlib, the tests' outside oracle, and use the standard library's file access to
set up what they check. The same pass keeps the C library's transcendental functions out of the
simulation's folders.

    check_platform_rule.py [--root DIR]     DIR: the tree to check (default: this repository)
"""
import argparse
import os
import re
import sys

STD_HEADERS = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv
chrono cinttypes climits clocale cmath codecvt compare complex concepts condition_variable coroutine
csetjmp csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque
exception execution expected filesystem format forward_list fstream functional future
initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale map
memory memory_resource mutex new numbers numeric optional ostream queue random ranges ratio regex
scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
stop_token streambuf string string_view syncstream system_error thread tuple type_traits typeindex
typeinfo unordered_map unordered_set utility valarray variant vector version
assert.h ctype.h errno.h float.h inttypes.h limits.h math.h stdarg.h stddef.h stdint.h stdio.h
stdlib.h string.h time.h
""".split())
TEST_HEADERS = {"gtest/gtest.h", "gmock/gmock.h", "benchmark/benchmark.h", "zlib.h"}

INCLUDE = re.compile(r"^\s*#\s*include\s*<([^>]*)>?")
# File access that goes around the platform layer (one-argument std::remove is the C library's file
# removal; the algorithm takes more).
BYPASS = re.compile(r"\bf(re)?open\s*\(|\btmpfile\s*\(|\bpopen\s*\(|std::system\s*\(|std::rename\s*\("
                    r"|std::remove\s*\((?:[^,()]|\([^()]*\))*\)|std::filesystem|\b[io]?fstream\b|/proc/")
# The simulation's own transcendental functions (Engine/foundation/sim_math.h) in place of the C
# library's, whose last bits differ between library versions.
SIM_FOLDERS = re.compile(r"^(Engine/(foundation|data|map|objects|behaviour|world|randommap|ai)|Game/(units|world))/")
LIBM = re.compile(r"std::(sin|cos|tan|asin|acos|atan2?|sinh|cosh|tanh|exp2?|expm1|log(2|10|1p)?|pow|hypot|cbrt)\s*\("
                  r"|\b(sinf|cosf|tanf|asinf|acosf|atanf|atan2f|expf|logf|powf)\s*\(")


def sources(root):
    for top in ("Engine", "Game", "tools", "apps"):
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(folder, name)
                    yield os.path.relpath(path, root), path


def problems_of(rel, path):
    is_test = "test" in os.path.basename(rel)
    with open(path, encoding="utf-8", errors="replace") as f:
        lines = f.read().split("\n")
    found = []
    for line in lines:
        m = INCLUDE.match(line)
        if not m:
            continue
        header = m.group(1)
        if header in STD_HEADERS or (is_test and header in TEST_HEADERS):
            continue
        found.append("%s includes <%s>: only Platform/ includes system, SDL or library headers" % (rel, header))
    if is_test:
        return found
    sim = SIM_FOLDERS.match(rel) is not None
    # Comments stripped, so that a comment may name what the code must not do.
    for number, line in enumerate(lines, 1):
        code = line.split("//", 1)[0]
        for hit in BYPASS.finditer(code):
            found.append("%s: '%d:%s' reaches files around the platform layer (Platform/file.h, Platform/paths.h)"
                         % (rel, number, hit.group(0)))
        if sim:
            for hit in LIBM.finditer(code):
                found.append("%s: '%d:%s' in simulation code: use vok_sin, vok_cos, vok_acos "
                             "(Engine/foundation/sim_math.h)" % (rel, number, hit.group(0)))
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    root = parser.parse_args().root
    failures = 0
    for rel, path in sources(root):
        for problem in problems_of(rel, path):
            print("platform rule: " + problem)
            failures += 1
    if failures:
        print("platform rule: %d problem(s)" % failures)
        return 1
    print("platform rule: kept")
    return 0


if __name__ == "__main__":
    sys.exit(main())
