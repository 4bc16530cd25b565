#!/usr/bin/env python3
"""The sample content's random map scripts through `tarnholt-tool rms-run --builtin` on a world of the
sample data file, at every map size and with 2 and 8 players: no script errors, the same output on a
second run, another seed gives another map, and every player has its main building, its workers and
food, carbon, metal and nova within reach of the building (25 tiles either way, as the stage's
placement squares measure); on land maps every player's start is reachable on foot from every other's
(one land zone). Each script's first runs go through one process (`rms-run --batch`); the repeats
run alone. Then the data file's numeric maps through `rms-run --numeric`. The sanitizer tree runs
a shorter sweep (--short): fewer sizes, each map run once."""
import argparse
import collections
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

import sandbox

SIZES = {0: 120, 1: 144, 2: 168, 3: 200, 4: 220, 5: 240, 255: 255}
MAIN, WORKERS = 109, {83, 293}
RESOURCES = {"food": {48, 53, 59, 822}, "carbon": {217, 348, 1117}, "metal": {102, 1159}, "nova": {66, 1375}}
REACH = 25
# The sample data file's terrain table of land walkers on the random maps' terrains.
LAND_TABLE = 2
# Water maps: islands joined team by team or not at all, so players may sit in different land zones.
WATER_MAPS = {"random/Sea.rms", "random/LargeSea.rms", "random/TeamSpaceSatellites.rms", "random/sarvek_new.rms"}
# The numeric map types of islands in water (a small land share on a water base).
WATER_NUMERIC = {0, 1}


def cores():
    """The cores this process may run on (a run pinned with taskset gets fewer than the machine has)."""
    try:
        return max(1, len(os.sched_getaffinity(0)))
    except (AttributeError, OSError):
        return os.cpu_count() or 2


def script_args(src, data, script, size, players, seed):
    return ["--builtin", "--base", src + "/content/random/base.def",
            "--res", "54300," + src + "/content/random/players.def",
            "--res", "54301," + src + "/content/random/wilds.def", "--data", data, "--seed", str(seed),
            "--size", "%d,%d" % (SIZES[size], SIZES[size]), "--map-size", str(min(size, 5)), "--players",
            str(players), "--zones", str(LAND_TABLE), script]


def run(tool, src, data, script, size, players, seed):
    args = [tool, "rms-run"] + script_args(src, data, script, size, players, seed)
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout


def run_batch(tool, work, name, runs):
    """Several runs in one process (`rms-run --batch`), which reads the data file once: each run's
    arguments as script_args gives them. Answers each run's output, as a run of its own prints it."""
    path = os.path.join(work, name + ".batch")
    with open(path, "w") as f:
        f.write("".join("\t".join(args) + "\n" for args in runs))
    out = subprocess.run([tool, "rms-run", "--batch", path], capture_output=True, text=True, check=True).stdout
    parts = re.split(r"^== run (\d+)\n", out, flags=re.M)
    if parts[0] or len(parts) != 2 * len(runs) + 1:
        raise RuntimeError("rms-run --batch %s: %d runs of %d" % (path, (len(parts) - 1) // 2, len(runs)))
    outputs = []
    for i in range(len(runs)):
        number, body = parts[2 * i + 1], parts[2 * i + 2]
        end = re.search(r"^== exit (\d+)(.*)\n\Z", body, re.M)
        if int(number) != i + 1 or not end or end.group(1) != "0":
            raise RuntimeError("rms-run --batch %s: run %s: %s" % (path, number, end.group(0) if end else "no end"))
        outputs.append(body[:end.start()])
    return outputs


def run_numeric(tool, data, map_type, size, players, seed, tech_level=0):
    args = [tool, "rms-run", "--numeric", str(map_type), "--data", data, "--seed", str(seed), "--size",
            "%d,%d" % (SIZES[size], SIZES[size]), "--players", str(players), "--tech-level", str(tech_level),
            "--zones", str(LAND_TABLE)]
    return subprocess.run(args, capture_output=True, text=True, check=True).stdout


def script_errors(out):
    """The parse's error lines: every count after "errors:" must be 0 and no entry may follow it."""
    counts = re.findall(r"^errors: (\d+)$", out, re.M)
    entries = re.findall(r"^  \S+:\d+: .*$", out, re.M)
    if not counts:
        return ["no error count"]
    return ["%s error(s)" % c for c in counts if c != "0"] + entries


def check(out, players, resources=True, numeric=False):
    problems = []
    # A numeric map has no script: it must be made. A script's run must log no error at all (its
    # stages run, and print "result: 1", whatever the parse logged).
    if numeric:
        if not re.search(r"^result: 1$", out, re.M):
            problems.append("the numeric map was not made")
    elif script_errors(out):
        problems.append("script errors: " + "; ".join(script_errors(out)[:3]))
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
        for name, types in RESOURCES.items() if resources else ():
            if not any(o[0] in types for o in near):
                problems.append("player %d has no %s within %d tiles" % (p, name, REACH))
    return problems


def main():
    sandbox.enter()
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--only", help="check only the scripts whose file name holds this text")
    ap.add_argument("--short", action="store_true",
                    help="the sanitizer tree's sweep: every script at the smallest size with 2 and 8 players "
                         "and at the largest with 8, every numeric map type at the smallest size, each run once "
                         "(the repeats and second seeds are the GCC tree's)")
    args = ap.parse_args()
    archives = open(args.source + "/content/archives.txt").read()
    scripts = sorted(set(re.findall(r"^bina \d+ \S+\.rms file (random/(?!placeholder)\S+\.rms)$", archives, re.M)))
    # Every run is its own process: run them side by side, one per core.
    cases = [(script, size, players) for script in scripts if not args.only or args.only in script
             for size in SIZES for players in (2, 8)
             if not args.short or size == 0 or (size == 255 and players == 8)]

    # The first run of every case: each script's cases in one process (the data file read once, each
    # map on a new game of that world, as the game starts each of its games). The repeats below run
    # in processes of their own, so a map made after others in one process is also the map a fresh
    # process makes.
    firsts = {}

    def script_batch(script):
        path = args.source + "/content/" + script
        mine = [c for c in cases if c[0] == script]
        outputs = run_batch(args.tool, work, script.replace("/", "_"),
                            [script_args(args.source, args.data, path, size, players, 11) for _, size, players in mine])
        return dict(zip(mine, outputs))

    def one(case):
        script, size, players = case
        path = args.source + "/content/" + script
        first = firsts[case]
        problems = check(first, players)
        if script not in WATER_MAPS and not re.search(r"^one zone: 1$", first, re.M):
            starts = re.findall(r"^  player (\d+): \S+ zone (\d+)", first, re.M)
            problems.append("players in more than one land zone (%s)" % ", ".join("%s:%s" % z for z in starts))
        # Sea's islands lie apart: the zone check tells separate lands.
        if script == "random/Sea.rms" and size == 0 and not re.search(r"^one zone: 0$", first, re.M):
            problems.append("separate islands reported as one land zone")
        # Repeats in a second process at the smallest and the largest size, and another seed at the
        # smallest (the short sweep leaves both to the GCC tree: it runs each map once for its code paths).
        if not args.short and size in (0, 255) and run(args.tool, args.source, args.data, path, size, players, 11) != first:
            problems.append("a second run differs")
        if not args.short and size == 0 and run(args.tool, args.source, args.data, path, size, players, 12) == first:
            problems.append("another seed gives the same map")
        return problems

    # The error check itself: a planted faulty script (an unknown word, a stray close brace) must fail
    # it, though its run still prints "result: 1".
    with tempfile.TemporaryDirectory() as work:
        faulty = os.path.join(work, "faulty.rms")
        with open(faulty, "w") as f:
            f.write("<PLAYER_SETUP>\r\nno_such_word\r\n}\r\n")
        out = run(args.tool, args.source, args.data, faulty, 0, 2, 11)
        planted = check(out, 2, resources=False)
        if not re.search(r"^result: 1$", out, re.M) or not any(p.startswith("script errors") for p in planted):
            print("a faulty script passes the error check: %s" % (planted or "no problem found"))
            return 1

    failures = 0
    work = tempfile.mkdtemp()
    with concurrent.futures.ThreadPoolExecutor(max_workers=cores()) as pool:
        for batch in pool.map(script_batch, sorted(set(c[0] for c in cases))):
            firsts.update(batch)
        for (script, size, players), problems in zip(cases, pool.map(one, cases)):
            if problems:
                failures += 1
                print("%s size %d players %d: %s" % (script, size, players, "; ".join(problems)))
    print("%d sample scripts, %d failing runs" % (len(scripts), failures))

    # The data file's numeric maps: every map type gives each player its main building and workers
    # (the content's resources sit near the players, but the game's spacing of numeric maps may crowd
    # one out, so they are not required), the same map in a second process, another for another seed.
    numeric = [(t, size, players) for t in range(9) for size in ((0,) if args.short else (0, 255))
               for players in (2, 8)]

    def one_numeric(case):
        map_type, size, players = case
        first = run_numeric(args.tool, args.data, map_type, size, players, 11)
        problems = check(first, players, resources=False, numeric=True)
        if map_type not in WATER_NUMERIC and not re.search(r"^one zone: 1$", first, re.M):
            problems.append("players in more than one land zone")
        if not args.short and size == 255 and run_numeric(args.tool, args.data, map_type, size, players, 11) != first:
            problems.append("a second run differs")
        if not args.short and size == 0 and run_numeric(args.tool, args.data, map_type, size, players, 12) == first:
            problems.append("another seed gives the same map")
        if size == 0 and players == 2:
            # Starting tech level 1: no main building.
            low = run_numeric(args.tool, args.data, map_type, size, players, 11, tech_level=1)
            if any(re.fullmatch(r"  %d [1-8] \S+ \S+" % MAIN, l) for l in low.splitlines()):
                problems.append("a main building at starting tech level 1")
        return problems

    numeric_failures = 0
    if not args.only:
        with concurrent.futures.ThreadPoolExecutor(max_workers=cores()) as pool:
            for (map_type, size, players), problems in zip(numeric, pool.map(one_numeric, numeric)):
                if problems:
                    numeric_failures += 1
                    print("numeric map %d size %d players %d: %s" % (map_type, size, players, "; ".join(problems)))
        print("%d numeric map types, %d failing runs" % (9, numeric_failures))
    return 1 if failures or numeric_failures or not scripts else 0


if __name__ == "__main__":
    sys.exit(main())
