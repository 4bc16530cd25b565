#!/usr/bin/env python3
"""The nature player's and a statistics history's saved blocks checked from outside. The game world
tests write them through the save stream (the nature block alone, the whole saved nature player, and a
history with points, events and a running battle); Python inflates the raw DEFLATE bodies and walks
each block item by item with struct, checking the values the tests put in, the markers and that
nothing is left over."""
import math
import os
import subprocess
import zlib

from checks import Reader, arguments, check, finish

ARGS = arguments("tests", "work")

NATURE_BYTES = 452


def walk_nature(r):
    """The nature block: elapsed seconds and value A, five group records, values B and C, the timer,
    value D, tables E and F, value G with block H, values I and J with block K, value L with block M."""
    n = {}
    n["elapsed"], n["a"] = r.take("fi")
    n["groups"] = [r.take("fii") for _ in range(5)]
    n["b"], n["c"], n["timer"], n["d"] = r.take("iiif")
    n["e"] = list(r.take("9f"))
    n["f"] = list(r.take("9f"))
    n["g"] = r.take("i")
    n["h"] = r.data[r.pos:r.pos + 40]
    r.pos += 40
    n["i"], n["j"] = r.take("ii")
    n["k"] = r.data[r.pos:r.pos + 200]
    r.pos += 200
    n["l"] = r.take("i")
    n["m"] = r.data[r.pos:r.pos + 40]
    r.pos += 40
    return n


def check_nature(body):
    r = Reader(body)
    n = walk_nature(r)
    check(r.pos == len(body) == NATURE_BYTES, "nature: the block is %d bytes, walked to its end" % NATURE_BYTES)
    check((n["elapsed"], n["a"]) == (12.5, 7), "nature: elapsed seconds and value A")
    check(n["groups"] == [(0.25 * (k + 1), 10 + k, 200 + k) for k in range(5)],
          "nature: the five group records' factor, count and limit")
    check((n["b"], n["c"], n["timer"], n["d"]) == (-3, 999, 1500000, 41.5), "nature: values B and C, timer, value D")
    check(n["e"] == [float(k) for k in range(9)] and n["f"] == [-k - 0.5 for k in range(9)], "nature: tables E and F")
    check(n["g"] == 5 and n["h"] == bytes(k + 1 for k in range(40)), "nature: value G and block H")
    check((n["i"], n["j"]) == (17, -17) and n["k"] == bytes((k * 7) & 255 for k in range(200)),
          "nature: values I and J and block K")
    check(n["l"] == 33 and n["m"] == bytes(200 - k for k in range(40)), "nature: value L and block M")
    return body


def check_gaia(body, nature):
    # The whole saved nature player: its type byte 2 and the player's blocks, the nature block last.
    check(body[0] == 2, "gaia: the saved player's type byte is 2")
    check(body[-NATURE_BYTES:] == nature, "gaia: the nature block closes the saved player")


def check_history(body):
    r = Reader(body)
    ok_markers = []
    ok_markers.append(r.take("B") == 11)
    count, reserved, capacity = r.take("iii")
    ok_markers.append(r.take("B") == 22)
    points = [r.take("hh") for _ in range(count)]
    events = []
    for _ in range(r.take("i")):
        kind, index, v1, v2, flag, time = r.take("BifffI")
        events.append((kind, index, v1, v2, flag, time))
    last = r.take("8i")
    reserved_words = r.take("4i")
    reserved_word, battle_flag = r.take("ii")
    counter, last_164, last_165 = r.take("iii")
    shorts_a = r.take("8h")
    values_a = r.take("8i")
    shorts_b = r.take("8h")
    values_b = r.take("8i")
    battle_sum, total_1, total_2, total_3, total_4 = r.take("fiihh")
    ok_markers.append(r.take("B") == 33)
    check(r.pos == len(body), "history: walked to the end of the block")
    check(all(ok_markers), "history: markers 11, 22 and 33 in their places")
    check((count, reserved, capacity) == (2, 0, 60), "history: two points of a capacity of 60")
    check(points == [(12, 3), (12, 3)], "history: each point's civilians and military")
    check([(e[0], e[1]) for e in events] == [(11, 2), (4, 1), (1, 1)],
          "history: events newest first with their types and point indexes")
    check(events[0][2:5] == (3.0, 0.5, 1.0), "history: the battle event's leader, sum and kept flag")
    check(events[1][2:6] == (2.0, 0.0, 1.0, 25000) and events[2][5] == 25000,
          "history: values, flag byte and game time of the other events")
    # Last values in their saved order: attributes 43, 172, 155, 153, 20, 170, 154, 152.
    check(last == (0, 0, 0, 0, 0, 10, 0, 0), "history: the last values in attribute order 43, 172, ... 152")
    check(reserved_words == (0, 0, 0, 0) and reserved_word == 0 and battle_flag == 1,
          "history: reserved words and the running battle's flag")
    check((counter, last_164, last_165) == (0, 40, 0), "history: second counter and the last attributes 164, 165")
    check(shorts_a == (0,) * 8 and shorts_b == (0,) * 8, "history: reserved shorts")
    check(values_a == tuple(range(8)) and values_b == (0,) * 8,
          "history: each per-player value its own, taken before the battle")
    check(math.isclose(battle_sum, 0.25, rel_tol=1e-6) and (total_1, total_2, total_3, total_4) == (10, 0, 0, 0),
          "history: the battle sum and its four totals")


def main():
    env = dict(os.environ, TARNHOLT_PLAYER_RECORDS=ARGS.work)
    p = subprocess.run([ARGS.tests, "--gtest_filter=MorakGaia.*"], capture_output=True, text=True, env=env)
    check(p.returncode == 0, "the game world tests wrote the nature and history blocks")
    if p.returncode != 0:
        print(p.stdout[-2000:])
        return

    def body(name):
        return zlib.decompress(open(os.path.join(ARGS.work, name), "rb").read(), -15)

    nature = check_nature(body("nature.bin"))
    check_gaia(body("gaia.bin"), nature)
    check_history(body("history.bin"))


main()
finish("player block")
