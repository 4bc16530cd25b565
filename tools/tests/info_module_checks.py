#!/usr/bin/env python3
"""A computer player's learning file checked from outside. The game AI tests write one (raw DEFLATE);
Python inflates it with zlib and walks it field by field. Python writes learning files of its own,
good and damaged, and the tool's learn-info reads them as the game does."""
import os
import struct
import subprocess
import zlib

from checks import Reader, arguments, check, finish
from info_module_walk import learning_file, walk_information, walk_learning

ARGS = arguments("tests", "tool", "work")


def learn_info(path):
    p = subprocess.run([ARGS.tool, "learn-info", path], capture_output=True, text=True)
    return p.returncode, p.stdout.strip(), p.stderr.strip()


def engine_file():
    env = dict(os.environ, TARNHOLT_AI_RECORDS=ARGS.work)
    p = subprocess.run([ARGS.tests, "--gtest_filter=MorakInfAIModule.LearningFileCarriesAScenarioToItsNextPlay"],
                       capture_output=True, text=True, env=env)
    check(p.returncode == 0, "the game AI tests wrote a learning file")
    if p.returncode != 0:
        print(p.stdout[-2000:])
        return
    path = os.path.join(ARGS.work, "learning.bin")
    f = walk_learning(zlib.decompress(open(path, "rb").read(), -15), Reader)
    check(f["map"] == (16, 16), "the engine's file: map size 16 x 16")
    check([(e[0], e[1], e[2], e[6], e[7]) for e in f["events"]] == [(1, 0, 5, 1, 2), (1, 0, 7, 2, 1)],
          "the engine's file: the two fights (used, kind, x, attacker, attacked)")
    check(len(f["seen"]) == 2 and all(s[0] >= 0 for s in f["seen"]) and {s[2] for s in f["seen"]} == {12, 28},
          "the engine's file: the unit and the kaldrite, by class")
    caps = [len(records) for records, _ in f["sites"]]
    counts = [count for _, count in f["sites"]]
    check(caps == [0, 0, 100, 0] and counts == [0, 0, 1, 0], "the engine's file: one metal site of 100 records")
    site = f["sites"][2][0][0]
    check(site[1:3] == (9, 9) and site[6:10] == (0, 0, 255, 2) and site[10] == -1,
          "the engine's file: the site's tile, not gone, no drop site, kind 2")
    free = f["sites"][2][0][1]
    check(free == (-1, 0, 0, 0, 0, 255, 0, 0, 255, 255, -1, -1), "the engine's file: free site records")
    check(len(f["special"]) == 1 and f["defend"] == f["special"], "the engine's file: the kaldrite special, defended")
    check(f["end"], "the engine's file: walked to its end")
    code, out, _ = learn_info(path)
    check(code == 0 and out == "learn 16 16 events 2 seen 2 sites 0 0 1 0 special 1 defend 1",
          "learn-info reads the engine's file: %r" % out)


def saved_block():
    env = dict(os.environ, TARNHOLT_AI_RECORDS=ARGS.work)
    p = subprocess.run([ARGS.tests, "--gtest_filter=MorakInfAIModule.SavedBlockRoundTripsAndRefusesDamage"],
                       capture_output=True, text=True, env=env)
    check(p.returncode == 0, "the game AI tests wrote an information module's block")
    if p.returncode != 0:
        return
    body = open(os.path.join(ARGS.work, "information_block.bin"), "rb").read()
    r = Reader(body)
    m = walk_information(r)
    check(r.pos == len(body), "the module's block walked to its end (%d of %d bytes)" % (r.pos, len(body)))
    check(m["doctrine"] == 4 and m["goals"][10] == 77 and m["goals"].count(-1) == 74, "doctrine 4, goal 10 is 77")
    check(m["resource_types"] == [[59], [], [], []], "one food type")
    check(m["map"] == (16, 16), "map size 16 x 16")
    used = [s for s in m["seen"] if s[0] != -1]
    check(len(used) == 1 and used[0][1:4] == (176, 12, 5) and used[0][6] == 1, "the soldier of player 1 at x 5")
    check([p for p in m["placements"] if p[0] != -1] == [(30, 1, 3, 3, 0)], "one placed record of type 30")
    w0, w1 = m["walls"]
    check(w0["enabled"] == 1 and [s[6:] for s in w0["segments"]] == [(2, 2, 5, 5), (5, 5, 5, 7)] and
          w0["total"] == 7 and w0["unexplored"] == 7 and w0["completed"] == 0, "wall line 0: two segments, 7 tiles")
    check(w1["segments"] == [] and w1["completed"] == 100, "wall line 1 empty")
    events = [e for e in m["events"] if e[0] != -1]
    check(len(events) == 1 and events[0][2:4] == (5, 5) and events[0][12] == 900, "one fight at (5, 5)")
    check(m["explore"][5][4 * 255 + 3] == 0 and m["explore"][5].count(255) == 255 * 255 - 1,
          "one explored cell, (3, 4)")
    check(m["sectors"][(1 * 4 + 1) * 3 + 1] == 1 and sum(m["sectors"]) == 1, "one attack suffered in sector (1, 1)")
    check(m["site_capacity"] == (0, 0, 100, 0) and len(m["sites"][2]) == 1 and m["sites"][2][0][1:3] == (9, 9),
          "a metal site at (9, 9) in an array of 100")
    check(m["found"] == (0, 0, 1, 0), "metal found (food, nova, metal, carbon)")
    check(m["flags_a"][3] == 1 and sum(m["flags_a"]) == 1, "attack flag A of player 3")
    check(m["learning_name"] == "learn\\scenario.2" and m["learning_flag"] == 0, "the learning file's name")
    check(len(m["notes"]) == 1 and m["notes"][0][4] == m["notes"][0][0] and m["notes"][0][7] == 4,
          "one attack note: the soldier by itself, range at least 4")
    check(m["lists"][0] == [used[0][0], m["sites"][2][0][0]] and m["lists"][1] == [used[0][0]],
          "seen and unit id lists")


def written_files():
    event = (1, 0, 3, 4, 3, 4, 2, 1, 0, 0, 0, 0, 1000, -1)
    seen = (77, 176, 12, 3, 4, 0, 2, 30, 0, 0, 1.5, 2.0, 4.0, 500, 0)
    site = (91, 6, 7, 2, 0, 14, 0, 0, 7, 1, -1, -1)
    good = learning_file(40, 30, [event, event], [seen], [(0, []), (100, [site]), (0, []), (0, [])], [5, 6], [7])
    path = os.path.join(ARGS.work, "python.learn")
    open(path, "wb").write(good)
    code, out, _ = learn_info(path)
    check(code == 0 and out == "learn 40 30 events 2 seen 1 sites 0 1 0 0 special 2 defend 1",
          "learn-info reads Python's file: %r" % out)
    body = zlib.decompress(good, -15)
    raw = lambda b: (lambda c: c.compress(b) + c.flush())(zlib.compressobj(6, zlib.DEFLATED, -15))
    bad = {
        "cut short": good[:len(good) // 2],
        "not compressed": b"\x07" * 64,
        "a map too wide": raw(struct.pack("<ii", 256, 30) + body[8:]),
        "26 events": raw(body[:8] + struct.pack("<i", 26) + body[12:]),
        "a site count above its capacity": raw(body[:8 + 4 + 48 + 4 + 39 + 8] + struct.pack("<ii", 100, 101) +
                                               body[8 + 4 + 48 + 4 + 39 + 16:]),
        "bytes after the lists": raw(body + b"\0"),
        "no body at all": b"",
    }
    for name, data in bad.items():
        p = os.path.join(ARGS.work, "bad.learn")
        open(p, "wb").write(data)
        code, out, err = learn_info(p)
        check(code == 1 and out == "" and len(err.splitlines()) == 1, "learn-info refuses %s: %r" % (name, err))
    code, _, err = learn_info(os.path.join(ARGS.work, "missing.learn"))
    check(code == 1 and "cannot be opened" in err, "learn-info names a missing file")


os.makedirs(ARGS.work, exist_ok=True)
engine_file()
saved_block()
written_files()
finish("learning file")
