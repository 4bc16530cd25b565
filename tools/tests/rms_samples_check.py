#!/usr/bin/env python3
"""The sample content's random map scripts through `tarnholt-tool rms-run --builtin` on a world of the
sample data file, at every map size and with 2 and 8 players: no script errors, the same output on a
second run, another seed gives another map, and every player has its main building, its workers and
food, carbon, metal and nova within reach of the building (25 tiles either way, as the stage's
placement squares measure)."""
import argparse
import collections
import re
import subprocess
import sys

SIZES = {0: 120, 1: 144, 2: 168, 3: 200, 4: 220, 5: 240, 255: 255}
MAIN, WORKERS = 109, {83, 293}
RESOURCES = {"food": {48, 53, 59, 822}, "carbon": {217, 348, 1117}, "metal": {102, 1159}, "nova": {66, 1375}}
REACH = 25


def run(tool, src, data, script, size, players, seed):
    args = [tool, "rms-run", "--builtin", "--base", src + "/content/random/base.def",
            "--res", "54300," + src + "/content/random/players.def",
            "--res", "54301," + src + "/content/random/wilds.def", "--data", data, "--seed", str(seed),
            "--size", "%d,%d" % (SIZES[size], SIZES[size]), "--map-size", str(min(size, 5)), "--players",
            str(players), script]
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout


def check(out, players):
    problems = []
    if not re.search(r"^errors: 0$", out, re.M):
        problems.append("script errors")
    objects = [tuple(float(v) for v in line.split()) for line in out.splitlines()
               if re.fullmatch(r"  \d+ \d+ [-\d.e]+ [-\d.e]+", line)]
    for p in range(1, players + 1):
        mains = [o for o in objects if o[0] == MAIN and o[1] == p]
        if len(mains) != 1:
            problems.append("player %d has %d main buildings" % (p, len(mains)))
            continue
        x, y = mains[0][2], mains[0][3]
        near = [o for o in objects if max(abs(o[2] - x), abs(o[3] - y)) <= REACH]
        if not any(o[0] in WORKERS and o[1] == p for o in near):
            problems.append("player %d has no workers" % p)
        for name, types in RESOURCES.items():
            if not any(o[0] in types for o in near):
                problems.append("player %d has no %s within %d tiles" % (p, name, REACH))
    return problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--only", help="check only the scripts whose file name holds this text")
    args = ap.parse_args()
    archives = open(args.source + "/content/archives.txt").read()
    scripts = sorted(set(re.findall(r"^bina \d+ \S+\.rms file (random/(?!placeholder)\S+\.rms)$", archives, re.M)))
    failures = 0
    for script in scripts:
        if args.only and args.only not in script:
            continue
        path = args.source + "/content/" + script
        for size in SIZES:
            for players in (2, 8):
                first = run(args.tool, args.source, args.data, path, size, players, 11)
                problems = check(first, players)
                if run(args.tool, args.source, args.data, path, size, players, 11) != first:
                    problems.append("a second run differs")
                if size == 0 and run(args.tool, args.source, args.data, path, size, players, 12) == first:
                    problems.append("another seed gives the same map")
                if problems:
                    failures += 1
                    print("%s size %d players %d: %s" % (script, size, players, "; ".join(problems)))
    print("%d sample scripts, %d failing runs" % (len(scripts), failures))
    return 1 if failures or not scripts else 0


if __name__ == "__main__":
    sys.exit(main())
