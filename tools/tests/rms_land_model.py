#!/usr/bin/env python3
"""An independent model of the random map land stage and the cliff stage's cell walk, checked
against `tarnholt-tool rms-run --only land|cliffs --dump` on a few hundred seeded small maps.

The model follows the rules as written: the shared generator, r x N / 32767 with truncation, sorted
cell lists (a new cell goes before the first one whose key is at or above its own), the two-pass
100-bucket shuffle, the border chance, the octagonal neighbour window, land growth with gap
filling, and the cliff cells' build, shuffle and walks. It shares no code with the engine."""
import argparse
import random
import subprocess
import sys
import tempfile
import os

import sandbox


class Generator:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF
        self.count = 0

    def next(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        self.count += 1
        return (self.state >> 16) & 0x7FFF


def scale(r, n):
    p = r * n
    q = abs(p) // 32767
    return q if p >= 0 else -q


class Lists:
    """Cells in at most one list; a list is a Python list of (x, y) with keys."""

    def __init__(self):
        self.owner = {}
        self.key = {}

    def take_out(self, cell):
        lst = self.owner.pop(cell, None)
        if lst is not None:
            lst.remove(cell)

    def insert_sorted(self, lst, cell, key):
        self.take_out(cell)
        i = 0
        while i < len(lst) and self.key[lst[i]] < key:
            i += 1
        lst.insert(i, cell)
        self.key[cell] = key
        self.owner[cell] = lst

    def push_front(self, lst, cell):
        self.take_out(cell)
        lst.insert(0, cell)
        self.owner[cell] = lst

    def pop_front(self, lst):
        if not lst:
            return None
        cell = lst[0]
        self.take_out(cell)
        return cell

    def shuffle(self, lst, gen):
        for _ in range(2):
            buckets = [[] for _ in range(100)]
            while lst:
                b = min(scale(gen.next(), 100), 99)
                self.push_front(buckets[b], lst[0])
            for b in range(0, 100, 2):
                while buckets[b] or buckets[b + 1]:
                    if buckets[b]:
                        self.push_front(lst, buckets[b][0])
                    if buckets[b + 1]:
                        self.push_front(lst, buckets[b + 1][0])


def land_model(w, h, lands, gen):
    work = [[254] * w for _ in range(h)]
    on = lambda x, y: 0 <= x < w and 0 <= y < h
    lists = Lists()
    frontier = [[] for _ in lands]
    taken = [0] * len(lands)

    def border_chance(x, y, l):
        if l["fuzz"] == 0:
            return 0
        left, right, top, bottom = l["left"], l["right"], l["top"], l["bottom"]
        outside_x = max(left - x, x - right)
        q = int((right - left) / 4)
        near_x = max(left - x + min(left, q), x - right + min(w - right, q))
        if near_x > 0:
            v = min(near_x, int((bottom - top) / 3))
            near_y = max(top - y + v, y - bottom + v)
        else:
            near_y = max(top - y, y - bottom)
        r = l["fuzz"] * (max(outside_x, 0) + max(near_y, 0))
        return 101 if r >= 100 else r

    def neighbour_count(l, x, y):
        if work[y][x] != 254:
            return 0
        r = l["spacing"]
        s = max(int(r * 0.666666), 2)
        reach = max(r, 2)
        n = 0
        for yy in range(y - reach, y + reach + 1):
            if not 0 <= yy < h:
                continue
            if yy < y - s:
                half = s + (yy - (y - reach))
            elif yy > y + s:
                half = s + ((y + reach) - yy)
            else:
                half = reach
            for xx in range(max(x - half, 0), min(x + half, w - 1) + 1):
                v = work[yy][xx]
                if v == l["mark"]:
                    if abs(xx - x) <= 2 and abs(yy - y) <= 2:
                        n += 1
                elif v < 254 and abs(xx - x) <= r and abs(yy - y) <= r:
                    return 0
        return n

    for i, l in enumerate(lands):
        b = l["base"]
        x0, x1 = max(l["x"] - b, 0), min(l["x"] + b, w - 1)
        y0, y1 = max(l["y"] - b, 0), min(l["y"] + b, h - 1)
        if x0 > x1 or y0 > y1:
            continue
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                work[y][x] = l["mark"]
        taken[i] = (x1 - x0 + 1) * (y1 - y0 + 1)
        border = []
        if x0 > 0:
            border += [(x0 - 1, y) for y in range(y0, y1 + 1)]
        if y0 > 0:
            border += [(x, y0 - 1) for x in range(x0, x1 + 1)]
        if x1 < w - 1:
            border += [(x1 + 1, y) for y in range(y0, y1 + 1)]
        if y1 < h - 1:
            border += [(x, y1 + 1) for x in range(x0, x1 + 1)]
        for c in border:
            lists.insert_sorted(frontier[i], c, 0)
    any_taken = True
    while any_taken:
        any_taken = False
        for i, l in enumerate(lands):
            if taken[i] >= l["tiles"] or not frontier[i]:
                continue
            x, y = lists.pop_front(frontier[i])
            any_taken = True
            if border_chance(x, y, l) > scale(gen.next(), 100):
                work[y][x] = 255
                continue
            n = neighbour_count(l, x, y)
            if work[y][x] != 254 or n <= 0:
                continue
            work[y][x] = l["mark"]
            for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1)):
                nx, ny = x + dx, y + dy
                if on(nx, ny) and work[ny][nx] == 254:
                    key = scale(gen.next(), 100) - l["clumping"] * n + 250
                    lists.insert_sorted(frontier[i], (nx, ny), key)
            taken[i] += 1
    return work


def cliff_model(w, h, p, gen):
    cw, ch = w // 3, h // 3
    work = [[1] * cw for _ in range(ch)]
    lists = Lists()
    cells = []

    def close(cx, cy, r):
        for y in range(max(cy - r, 0), min(cy + r, ch - 1) + 1):
            for x in range(max(cx - r, 0), min(cx + r, cw - 1) + 1):
                if work[y][x]:
                    work[y][x] = 0
                    lists.take_out((x, y))

    for cy in range(ch):
        for cx in range(cw):
            if work[cy][cx]:  # a flat map of elevation 0 without water
                work[cy][cx] = 1
                lists.insert_sorted(cells, (cx, cy), 0)
    closed = lambda x, y: not (0 <= x < cw and 0 <= y < ch) or work[y][x] == 0
    for cy in range(ch):
        for cx in range(cw):
            if work[cy][cx] and all(closed(cx + dx, cy + dy) for dx, dy in ((-1, 0), (1, 0), (0, -1), (0, 1))):
                work[cy][cx] = 0
                lists.take_out((cx, cy))
    lists.shuffle(cells, gen)
    drawn = []
    count = p["min"] + scale(gen.next(), p["max"] - p["min"])
    steps = ((0, -1), (1, 0), (0, 1), (-1, 0))
    for _ in range(count):
        length = p["lmin"] + scale(gen.next(), p["lmax"] - p["lmin"])
        if not cells or length < 3:
            continue
        start = None
        while cells:
            c = lists.pop_front(cells)
            if work[c[1]][c[0]]:
                start = c
                break
        if start is None:
            continue
        v = work[start[1]][start[0]]
        walk = []
        lists.insert_sorted(walk, start, 0)
        work[start[1]][start[0]] = 0
        x, y = start
        d = scale(gen.next(), 4)
        for step in range(length):
            q = scale(gen.next(), 100)
            if q < p["curl"] // 2:
                d -= 1
            elif q < p["curl"]:
                d += 1
            moved = False
            for t in ([d, d + 1, d - 1, d - 2] if step == 0 else [d, d + 1, d - 1]):
                dx, dy = steps[t % 4]
                nx, ny = x + dx, y + dy
                if 0 <= nx < cw and 0 <= ny < ch and work[ny][nx] == v:
                    x, y = nx, ny
                    lists.insert_sorted(walk, (x, y), 0)
                    work[y][x] = 0
                    moved = True
                    break
            if not moved:
                break
        while walk:
            c = lists.pop_front(walk)
            drawn.append(c)
            close(c[0], c[1], p["dist"])
    return drawn


def run_tool(tool, script_text, args, work_dir):
    path = os.path.join(work_dir, "m.rms")
    with open(path, "w") as f:
        f.write(script_text)
    out = subprocess.run([tool, "rms-run"] + args + [path], capture_output=True, text=True, check=True).stdout
    lines = out.split("\n")
    result = {"work": []}
    section = None
    for line in lines:
        if line.startswith("stage draws: "):
            result["draws"] = int(line.split(": ")[1])
        elif line.startswith("cliff cells:"):
            result["cliffs"] = [tuple(int(v) for v in c.split(",")) for c in line.split()[2:]]
        elif line in ("work:", "terrain:", "elevation:"):
            section = line[:-1]
        elif section == "work" and line:
            result["work"].append([int(v) for v in line.split()])
        elif line.startswith("errors: ") and line != "errors: 0":
            raise SystemExit("the script had errors:\n" + out)
    return result


def main():
    sandbox.enter()
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--maps", type=int, default=300)
    args = ap.parse_args()
    rng = random.Random(36)
    failures = 0
    with tempfile.TemporaryDirectory() as work_dir:
        for case in range(args.maps):
            seed = rng.randrange(1, 1 << 31)
            w, h = rng.randrange(6, 41), rng.randrange(6, 41)
            if case % 3 == 2:
                p = {"min": rng.randrange(0, 4), "max": rng.randrange(0, 8), "lmin": rng.randrange(0, 6),
                     "lmax": rng.randrange(0, 12), "curl": rng.randrange(0, 101), "dist": rng.randrange(0, 3)}
                text = ("<cliffs> cliffs_min %d cliffs_max %d cliff_length_min %d cliff_length_max %d "
                        "cliff_turns %d cliff_spacing %d\n" % (p["min"], p["max"], p["lmin"], p["lmax"], p["curl"],
                                                               p["dist"]))
                got = run_tool(args.tool, text, ["--size", "%d,%d" % (w, h), "--seed", str(seed), "--only",
                                                 "cliffs"], work_dir)
                gen = Generator(seed)
                gen.next()
                want = cliff_model(w, h, p, gen)
                gen.next()
                if got.get("cliffs", []) != want or got["draws"] != gen.count:
                    failures += 1
                    print("cliffs differ: seed %d size %dx%d %s\n  tool  %s %d\n  model %s %d" %
                          (seed, w, h, p, got.get("cliffs"), got["draws"], want, gen.count))
                continue
            lands = []
            text = "<lands>\n"
            for _ in range(rng.randrange(1, 5)):
                # Positions from 0 up: the post-pass places a land with a negative one at random.
                l = {"px": rng.randrange(0, 111), "py": rng.randrange(0, 111), "base": rng.randrange(0, 4),
                     "spacing": rng.randrange(0, 5), "fuzz": rng.choice([0, 0, 5, 20, 60, 100]),
                     "ml": rng.randrange(0, 30), "mr": rng.randrange(0, 30), "mt": rng.randrange(0, 30),
                     "mb": rng.randrange(0, 30), "clumping": rng.randrange(0, 25), "tiles": rng.randrange(1, w * h + 1),
                     "mark": rng.randrange(0, 4)}
                text += ("one_land { land_at %d %d start_size %d land_spacing %d edge_fuzz %d margin_left %d "
                         "margin_right %d margin_top %d margin_bottom %d clumping %d tiles %d land_mark %d }\n" %
                         (l["px"], l["py"], l["base"], l["spacing"], l["fuzz"], l["ml"], l["mr"], l["mt"], l["mb"],
                          l["clumping"], l["tiles"], l["mark"]))
                lands.append({"x": int(l["px"] * w / 100), "y": int(l["py"] * h / 100), "base": l["base"],
                              "spacing": l["spacing"], "fuzz": l["fuzz"], "left": int(w * l["ml"] / 100),
                              "right": w - int(w * l["mr"] / 100), "top": int(h * l["mt"] / 100),
                              "bottom": h - int(h * l["mb"] / 100), "clumping": l["clumping"],
                              "tiles": l["tiles"], "mark": l["mark"] + 10})
            got = run_tool(args.tool, text, ["--size", "%d,%d" % (w, h), "--seed", str(seed), "--only", "land",
                                             "--dump"], work_dir)
            gen = Generator(seed)
            gen.next()
            want = land_model(w, h, lands, gen)
            gen.next()
            if got["work"] != want or got["draws"] != gen.count:
                failures += 1
                print("lands differ: seed %d size %dx%d draws tool %d model %d\n%s" %
                      (seed, w, h, got["draws"], gen.count, text))
                if failures > 5:
                    break
    if failures:
        print("%d of %d maps differ" % (failures, args.maps))
        return 1
    print("%d maps agree" % args.maps)
    return 0


if __name__ == "__main__":
    sys.exit(main())
