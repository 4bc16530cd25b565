#!/usr/bin/env bash
# The libraries and the test executables compile in unity batches (scripts/trees.sh, CMakeLists.txt,
# cmake/tarnholt.cmake). A file must still compile alone: it is built alone where unity builds are off
# (TARNHOLT_UNITY=OFF) and lands in another batch as files come and go. This check compiles the files
# of the batches, library and test sources alike, one by one with their batch's flags (syntax only),
# in the GCC tree build/ as the last build left it.
#
#   bash scripts/check-unity.sh          the files changed on this branch since it left main (on main:
#                                        by its last commit); every file when git cannot tell
#   bash scripts/check-unity.sh --all    every file of every batch
#   bash scripts/check-unity.sh FILE...  the named files
#
# A file that fails names what it lacks (usually an #include that a neighbour in its batch made).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/trees.sh
[ -f "$gcc_tree/compile_commands.json" ] || configure_gcc_tree
mode=changed
files=()
if [ "${1:-}" = --all ]; then
  mode=all
elif [ $# -gt 0 ]; then
  mode=named
  for f in "$@"; do files+=("$(realpath "$f")"); done
elif base=$(git merge-base HEAD main 2>/dev/null) && [ -n "$base" ]; then
  [ "$base" != "$(git rev-parse HEAD)" ] || base=$(git rev-parse HEAD~1 2>/dev/null || echo "$base")
  while IFS= read -r f; do
    [ -f "$f" ] && files+=("$PWD/$f")
  done < <(git diff --name-only "$base" -- '*.cpp'; git ls-files --others --exclude-standard -- '*.cpp')
  [ ${#files[@]} -gt 0 ] || { echo "unity: no changed sources to compile alone"; exit 0; }
else
  mode=all
fi
python3 - "$gcc_tree/compile_commands.json" "$tree_jobs" "$mode" "${files[@]}" <<'PY'
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys

db, jobs, mode, wanted = sys.argv[1], int(sys.argv[2]), sys.argv[3], set(sys.argv[4:])
runs = []
for entry in json.load(open(db)):
    batch = entry["file"]
    if "/Unity/unity_" not in batch:
        continue
    members = re.findall(r'#include "([^"]+)"', open(batch).read())
    args = shlex.split(entry["command"])
    out, skip = [], False
    for a in args:
        if skip:
            skip = False
        elif a in ("-o", "-MF", "-MT"):
            skip = True
        elif a in ("-c", "-MD") or a == batch or a.endswith("ccache"):
            continue
        else:
            out.append(a)
    for m in members:
        if mode == "all" or os.path.realpath(m) in wanted:
            runs.append((m, entry["directory"], out + ["-fsyntax-only", m]))

def compile_alone(run):
    name, cwd, cmd = run
    p = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
    return name, p.returncode, p.stderr

failed = 0
with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
    for name, code, err in pool.map(compile_alone, runs):
        if code != 0:
            failed += 1
            print("unity: %s does not compile alone:\n%s" % (os.path.relpath(name), err[-3000:]))
print("unity: %d of %d files compile alone" % (len(runs) - failed, len(runs)))
sys.exit(1 if failed else 0)
PY
