#!/usr/bin/env bash
# The stage times of a run of the test command (scripts/test.sh, which CI runs), as a table.
#
#   bash scripts/ci-times.sh [RUN]          the stages of RUN: a log of the run (the output of .ci/run or
#                                           of a fresh machine's run) or the ci-times.txt the run leaves in
#                                           the GCC tree; by default build/ci-times.txt
#   bash scripts/ci-times.sh BEFORE AFTER   both runs side by side, with the change of each stage
#
# Each stage prints "NAME: SECONDS s" in the summary that ends the run; a log holding several runs
# counts its last one.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/trees.sh
[ $# -le 2 ] || { echo "usage: ci-times.sh [RUN] | BEFORE AFTER" >&2; exit 2; }
[ $# -gt 0 ] || set -- "$gcc_tree/ci-times.txt"
for f in "$@"; do
  [ -f "$f" ] || { echo "ci-times: no file $f" >&2; exit 2; }
done
python3 - "$@" <<'PY'
import re
import sys

def stages(path):
    """The stage lines of the last summary in the file, in order."""
    runs, cur = [], []
    for line in open(path, errors="replace"):
        m = re.match(r"^\s*([a-z][a-z-]*): (\d+) s\s*$", line)
        if m:
            cur.append((m.group(1), int(m.group(2))))
            if m.group(1) == "total":
                runs.append(cur)
                cur = []
        elif cur and not line.strip().startswith("=="):
            runs.append(cur)
            cur = []
    if cur:
        runs.append(cur)
    if not runs:
        sys.exit("ci-times: no stage times in %s" % path)
    run = dict(runs[-1])
    if "total" not in run:
        run["total"] = sum(run.values())
    return [n for n, _ in runs[-1] if n != "total"] + ["total"], run

def fmt(s):
    return "%5d s  %2d:%02d" % (s, s // 60, s % 60)

if len(sys.argv) == 2:
    names, run = stages(sys.argv[1])
    for n in names:
        print("%-14s %s" % (n, fmt(run[n])))
else:
    bn, before = stages(sys.argv[1])
    an, after = stages(sys.argv[2])
    names = [n for n in bn if n != "total"] + [n for n in an if n not in bn and n != "total"] + ["total"]
    print("%-14s %13s %13s %8s" % ("stage", "before", "after", "change"))
    for n in names:
        b, a = before.get(n), after.get(n)
        change = "%+7d s" % (a - b) if a is not None and b is not None else ""
        print("%-14s %13s %13s %8s" % (n, fmt(b) if b is not None else "-", fmt(a) if a is not None else "-", change))
PY
