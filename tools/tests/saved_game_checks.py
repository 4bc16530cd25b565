#!/usr/bin/env python3
"""Saved games of world-run, read with Python's own zlib and struct.

A run that saves after step K prints the plain run's lines; a run that loads that file prints the
plain run's lines from step K + 1 on and lists its units as the plain run does, byte for byte; a
loaded run that saves at a later step writes the file the plain run writes there; two equal runs
write equal files; loading and saving again at once gives the same bytes, also for a game of
computer players whose buildings train. The file itself: no raw prefix, one raw DEFLATE stream holding "VER 9.4\\0", the float 2.8,
the game's computer-player flag (0) and the engine body at its offsets. The sample scenario: the
header with its two summary values, the engine record of version 1.4 followed by the game's
24844-byte settings block with its three -99 separators, and the body ending with its trigger block
and an empty computer-player files block.
"""
import argparse
import os
import struct
import subprocess
import sys
import zlib

import sandbox

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(tool, data, *options, expect=0):
    r = subprocess.run([tool, "world-run", data, *options], capture_output=True, text=True)
    check(r.returncode == expect, "world-run %s exited %d, not %d: %s" % (" ".join(options), r.returncode, expect,
                                                                       r.stderr.strip()))
    return r


def lines(out):
    return [l for l in out.splitlines() if l]


def step_lines(dumped):
    """The leading step lines of a dump: step 100, 200, ... each with its world time (step x 100)."""
    out = []
    for l in dumped:
        f = l.split()
        if len(f) < 2 or f[0] != str(100 * (len(out) + 1)) or f[1] != str(100 * 100 * (len(out) + 1)):
            break
        out.append(l)
    return out


def inflate(path):
    with open(path, "rb") as f:
        raw = f.read()
    d = zlib.decompressobj(-15)
    body = d.decompress(raw) + d.flush()
    check(d.eof and not d.unused_data, "%s is one complete raw DEFLATE stream" % path)
    return body


def name_field(b, at, limit=223):
    (n,) = struct.unpack_from("<h", b, at)
    check(0 <= n <= limit, "a name length %d within %d" % (n, limit))
    return b[at + 2:at + 2 + n], at + 2 + n


def scenario_record(b, at):
    """Walks the scenario record from at; returns the offset after its end value."""
    (version,) = struct.unpack_from("<f", b, at)
    check(abs(version - 1.4) < 1e-6, "the record's version is 1.4")
    at += 4 + 16 * 256 + 16 * 4 + 16 * 16 + 1
    count, _reserved, _last = struct.unpack_from("<hhf", b, at)
    check(count >= 0, "the timed event count")
    at += 8 + 30 * count
    _, at = name_field(b, at)
    at += 6 * 4
    for _ in range(6):
        (n,) = struct.unpack_from("<h", b, at)
        check(n >= 0, "a text length")
        if n:
            check(b[at + 2 + n - 1] == 0, "a text ends with its zero")
        at += 2 + n
    for _ in range(4):
        _, at = name_field(b, at)
    kind, width, height, order = struct.unpack_from("<iiih", b, at)
    check(width == 0 and height == 0, "the sample scenario has no picture")
    at += 14
    names = []
    for _ in range(48):
        name, at = name_field(b, at)
        names.append(name)
    contents = []
    for _ in range(16):
        sizes = struct.unpack_from("<3i", b, at)
        at += 12
        for size in sizes:
            contents.append(b[at:at + size])
            at += size
    at += 16
    (end,) = struct.unpack_from("<i", b, at)
    check(end == -99, "the record ends with -99")
    at += 4
    # The game's settings block: start records, -99, flag and victory values, all-conditions flag,
    # victory mode and limits, diplomacy, custom conditions, -99, allied victory, the three disabled
    # lists with their counts, options, starting ages, -99, view position, map type.
    block = b[at:at + 24844]
    check(len(block) == 24844, "the settings block is whole")
    separators = [struct.unpack_from("<i", block, o)[0] for o in (384, 12972, 24828)]
    check(separators == [-99, -99, -99], "the settings block's separators stand at their places")
    mode, limit1, limit2 = struct.unpack_from("<3i", block, 416)
    check((limit1, limit2) == (900, 9000), "the victory limits are the new scenario's")
    diplomacy = struct.unpack_from("<256i", block, 428)
    check(set(diplomacy) == {3}, "every diplomacy entry is 3 (enemy)")
    counts = [struct.unpack_from("<16i", block, o) for o in (13040, 16944, 20848)]
    check(all(c == (0,) * 16 for c in counts), "the disabled lists are empty")
    entries = struct.unpack_from("<960i", block, 13104)
    check(set(entries) == {-1}, "free disabled entries are -1")
    ages = struct.unpack_from("<16i", block, 24764)
    check(ages == (-1,) * 16, "no starting ages")
    view = struct.unpack_from("<2i", block, 24832)
    check(view == (-1, -1), "no stored view position")
    return at + 24844, names, contents, count


def scenario_checks(a, w):
    path = os.path.join(a.game, "scenario", "ford.sc1")
    with open(path, "rb") as f:
        raw = f.read()
    check(raw[:4] == b"1.21", "the sample scenario is version 1.21")
    (n,) = struct.unpack_from("<i", raw, 4)
    version, stamp, length = struct.unpack_from("<3i", raw, 8)
    check(n == 12 + length + 8, "the header's length is its block's and the two values'")
    custom, active = struct.unpack_from("<2i", raw, 20 + length)
    check((custom, active) == (0, 2), "the header counts no custom conditions and two active players")
    check(version == 2, "the header's version is 2")
    text = raw[20:20 + length]
    check(text == b"Hold the ford until help comes.\0", "the header holds the instructions")
    d = zlib.decompressobj(-15)
    body = d.decompress(raw[8 + n:]) + d.flush()
    check(d.eof and not d.unused_data, "the body is one raw DEFLATE stream to the end of the file")
    # The triggers themselves are read by trigger_checks.py.
    check(body[-8:] == struct.pack("<ii", 0, 0) and struct.pack("<d", 1.6) in body,
          "the body ends with a trigger block (version 1.6) and no computer-player files")
    at, names, contents, events = scenario_record(body, 4)
    check(events == 1, "the sample scenario has one timed event")
    check(names[32 + 1] == b"ford", "player 1's rule script is named ford")
    check(contents[1 * 3 + 2].startswith(b"(defrule"), "player 1's rule script is embedded")
    width, height = struct.unpack_from("<ii", body, at)
    check((width, height) == (24, 24), "the map part follows the record")

    # The scenario played past its timed event (at 30 s, step 300), saved, loaded and saved again
    # later writes the plain run's file: the event's links come back as they were.
    run(a.tool, a.data, "--scenario", path, "--ticks", "916", "--save-at", "916", w("ford-plain.ga1"))
    run(a.tool, a.data, "--scenario", path, "--ticks", "916", "--save-at", "333", w("ford-333.ga1"))
    run(a.tool, a.data, "--load", w("ford-333.ga1"), "--ticks", "916", "--save-at", "916", w("ford-916.ga1"))
    with open(w("ford-plain.ga1"), "rb") as f1, open(w("ford-916.ga1"), "rb") as f2:
        check(f1.read() == f2.read(), "ford.sc1 saved at 333, loaded and saved at 916 writes the plain run's file")

    # A campaign Python builds from the two scenarios equals the engine's.
    one = os.path.join(a.game, "scenario", "ford.sc1")
    two = os.path.join(a.game, "scenario", "bridge.sc1")
    out = w("river.cp1")
    r = subprocess.run([a.tool, "campaign-make", out, "River", one, two], capture_output=True, text=True)
    check(r.returncode == 0, "campaign-make: " + r.stderr.strip())
    files = [open(one, "rb").read(), open(two, "rb").read()]
    mine = bytearray(b"1.00" + b"River".ljust(256, b"\0") + struct.pack("<i", 2))
    offset = 264 + 520 * 2
    for name, data in zip([b"ford.sc1", b"bridge.sc1"], files):
        mine += struct.pack("<II", len(data), offset) + name[:-4].ljust(255, b"\0") + name.ljust(257, b"\0")
        offset += len(data)
    for data in files:
        mine += data
    check(open(out, "rb").read() == bytes(mine), "campaign-make writes the campaign Python builds")
    check(open(os.path.join(a.game, "campaign", "river.cp1"), "rb").read() == bytes(mine),
          "the game's campaign is the two sample scenarios")


def resave_at_once(a, options, saved, k, again, tag):
    """Loads the file saved after step K and saves it again before any step: the same bytes. Gives
    the first file's body."""
    run(a.tool, a.data, *options, "--load", saved, "--save-at", str(k), again)
    first, second = inflate(saved), inflate(again)
    check(len(first) == len(second), "%s: save, load, save keeps the length" % tag)
    diff = [i for i in range(min(len(first), len(second))) if first[i] != second[i]]
    check(not diff, "%s: save, load, save gives the same bytes (%d differ, the first at %s)" %
          (tag, len(diff), diff[:1]))
    return first


def computer_player_checks(a, w):
    """A game of computer players on a random map, saved while their buildings train and research:
    loaded and saved again at once, the file is the same byte for byte (the buildings' unit AIs, the
    world's clock and generator fields included)."""
    options = ["--random-map", "9", "--size", "120", "--map-size", "0", "--players", "2", "--seed", "1",
               "--computer", "all", "--game", "victory=0,difficulty=2,type=2", "--ticks", "1000"]
    run(a.tool, a.data, *options, "--save-at", "1000", w("computers.ga1"))
    loading = ["--players", "2", "--computer", "all", "--game", "victory=0,difficulty=2,type=2", "--ticks", "1000"]
    resave_at_once(a, loading, w("computers.ga1"), 1000, w("computers-2.ga1"), "computer players")


def main():
    sandbox.enter()
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--map")
    ap.add_argument("--game")
    # The sanitizer tree's sweep: every scene saved, loaded and saved again once; the repeats that
    # only show two equal runs print alike (the GCC tree runs them, and the plain run beside --dump's)
    # are left out.
    ap.add_argument("--short", action="store_true")
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    w = lambda name: os.path.join(a.work, name)
    for name in os.listdir(a.work):
        os.remove(w(name))

    # Seeds, player counts, map sizes and save steps (on and off the hundreds); the second step is
    # where a loaded run saves again.
    runs = [
        ("units", ["--seed", "5", "--players", "3", "--units", "12", "--wander", "--ticks", "900"], 400, 650),
        ("map", ["--seed", "9", "--players", "2", "--map", a.map, "--units", "10", "--wander", "--ticks", "800"], 300,
         555) if a.map else None,
        ("one", ["--seed", "2", "--players", "1", "--units", "20", "--wander", "--ticks", "600"], 137, 420),
        ("five", ["--seed", "11", "--players", "5", "--units", "8", "--size", "48", "--wander", "--ticks", "700"],
         250, 600),
        ("eight", ["--seed", "77", "--players", "8", "--size", "96", "--units", "30", "--wander", "--ticks", "500"],
         200, 451),
        # Riders are outline units (obstruction kind 3) that lay a trail: the outlines and the trail's
        # debt come back from the file as they were.
        ("riders", ["--seed", "13", "--players", "4", "--size", "64", "--units", "25", "--unit-type", "89",
                    "--wander", "--ticks", "700"], 333, 510),
        # Unit AIs: wandering through order 710, and group orders through the command processor that
        # march formations (saved mid-march), with and without unit AIs.
        ("ai-wander", ["--seed", "3", "--players", "2", "--size", "64", "--units", "20", "--unit-ai", "--wander",
                       "--ticks", "600"], 250, 470),
        ("ai-orders", ["--seed", "5", "--players", "3", "--size", "64", "--units", "45", "--unit-type", "44",
                       "--unit-ai", "--orders", "--ticks", "700"], 320, 560),
        ("orders", ["--seed", "5", "--players", "3", "--size", "64", "--units", "45", "--unit-type", "44",
                    "--orders", "--ticks", "700"], 320, 560),
        ("ai-stance", ["--seed", "4", "--players", "4", "--size", "64", "--units", "15", "--unit-type", "44",
                       "--stance", "0", "--orders", "--ticks", "600"], 430, 510),
        # Workers gathering the nature player's resources: a load counts the nature player's objects
        # again as they enter its lists, and its counts must come back as they were saved.
        ("economy", ["--economy", "6", "--players", "3", "--size", "48", "--ticks", "900"], 250, 600),
        # Battles saved mid-fight go on as the world that saved them.
        ("battle", ["--battle", "--army", "40", "--players", "2", "--size", "64", "--ticks", "900"],
         255, 700),
        # Saved again late: a blast near step 570 hits alarm marks that share a tile, in the order of
        # the tile's list, which the loaded world must have as the saving world had it.
        ("battle-ai", ["--battle", "--army", "20", "--players", "3", "--size", "72", "--stance", "0",
                       "--ticks", "800"], 260, 700),
    ]
    for case in runs:
        if case is None:
            continue
        tag, options, k, k2 = case
        # The step lines come every 100 steps, before the unit list of --dump.
        dumped = lines(run(a.tool, a.data, *options, "--dump").stdout)
        if a.short:
            # The step lines of the dump are the plain run's (the GCC tree runs both to show it).
            plain = step_lines(dumped)
        else:
            plain = lines(run(a.tool, a.data, *options).stdout)
        check(dumped[:len(plain)] == plain and len(dumped) > len(plain), "%s: --dump adds the unit list" % tag)
        saved = run(a.tool, a.data, *options, "--save-at", str(k), w(tag + ".ga1"))
        check(lines(saved.stdout) == plain, "%s: a run that saves prints the plain run's lines" % tag)
        if not a.short:
            again = run(a.tool, a.data, *options, "--save-at", str(k), w(tag + "-2.ga1"))
            check(lines(again.stdout) == plain, "%s: the second saving run prints the same lines" % tag)
            with open(w(tag + ".ga1"), "rb") as f1, open(w(tag + "-2.ga1"), "rb") as f2:
                check(f1.read() == f2.read(), "%s: equal runs write equal files" % tag)
        # A loaded game goes on as the world that saved it: the plain run's lines after step K (steps,
        # times, random values and the units' sync totals) and its unit list, byte for byte.
        later = dumped[k // 100:]
        for n in range(1 if a.short else 2):
            loaded = run(a.tool, a.data, *options, "--dump", "--load", w(tag + ".ga1"))
            check(lines(loaded.stdout) == later, "%s: load %d goes on with the plain run's lines and units" % (tag, n + 1))
        # Saved again later, the loaded run writes the file the plain run writes at that step.
        run(a.tool, a.data, *options, "--load", w(tag + ".ga1"), "--save-at", str(k2), w(tag + "-later.ga1"))
        run(a.tool, a.data, *options, "--save-at", str(k2), w(tag + "-plain-later.ga1"))
        with open(w(tag + "-later.ga1"), "rb") as f1, open(w(tag + "-plain-later.ga1"), "rb") as f2:
            check(f1.read() == f2.read(), "%s: a loaded run saving at step %d writes the plain run's file" % (tag, k2))
        # Save again straight after loading: the same bytes, the real-time field and the draw too.
        first = resave_at_once(a, options, w(tag + ".ga1"), k, w(tag + "-3.ga1"), tag)

        body = first
        check(body[:8] == b"VER 9.4\0", "%s: the tag is VER 9.4" % tag)
        check(struct.unpack_from("<f", body, 8)[0] == struct.unpack("<f", struct.pack("<f", 2.8))[0],
              "%s: the sub-version is 2.8" % tag)
        check(struct.unpack_from("<i", body, 12)[0] == 0, "%s: no computer players' rule system" % tag)
        e = 16
        real, wt, prev, delta = struct.unpack_from("<4I", body, e)
        check(real == k * 100, "%s: the real time is the run's clock at the save" % tag)
        check((wt, prev, delta) == (k * 100, (k - 1) * 100, 100), "%s: world time, previous, delta" % tag)
        tick_seconds, reserved, speed = struct.unpack_from("<fif", body, e + 16)
        check(speed == 1.0, "%s: game speed 1" % tag)
        pause, next_id, next_temp, r, seed = struct.unpack_from("<Biiii", body, e + 28)
        check(pause == 0 and next_id > 0 and next_temp <= -2 and 0 <= r <= 32767, "%s: ids and the draw" % tag)
        plain_seed = int([l for l in plain if int(l.split()[0]) == k][0].split()[2]) if k % 100 == 0 else None
        if plain_seed is not None:
            check(seed == plain_seed, "%s: the random seed is the run's line's" % tag)
        current, count = struct.unpack_from("<hh", body, e + 45)
        check(count == int(options[options.index("--players") + 1]) + 1, "%s: the player count" % tag)
        option_byte, cheats, state = struct.unpack_from("<BBB", body, e + 49)
        check(state == 0, "%s: game state 0" % tag)
        campaign, person, scen, cset = struct.unpack_from("<4i", body, e + 52)
        check((campaign, person, scen) == (-1, -1, -1), "%s: no campaign" % tag)
        turn = struct.unpack_from("<i", body, e + 70)[0]
        check(0 <= turn < count, "%s: the player turn" % tag)
        mw, mh = struct.unpack_from("<ii", body, e + 110)
        check(mw > 0 and mh > 0, "%s: the map block starts with its size" % tag)

    # A file that does not load: exit 1 and one line.
    with open(w("junk.ga1"), "wb") as f:
        f.write(zlib.compress(b"VER 9.3\0" + b"\0" * 64)[2:-4])
    r = run(a.tool, a.data, "--load", w("junk.ga1"), expect=1)
    check(r.stderr.count("\n") == 1, "a refused file is reported on one line")
    r = run(a.tool, a.data, "--load", w("missing.ga1"), expect=1)
    check(r.stderr.count("\n") == 1, "a missing file is reported on one line")

    if a.game:
        scenario_checks(a, w)
    computer_player_checks(a, w)

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("saved game checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
