#!/usr/bin/env python3
"""An independent model of the tile-grid search (terrain only: no objects, gates or targets). Reads the
cases the engine's test wrote, searches each map again and compares the result, the route's points and
the out length. Usage: grid_search_model.py CASES_FILE; exit status 0 when every case agrees."""
import math
import struct
import sys

DX = [-1, 0, 1, 1, 1, 0, -1, -1]
DY = [-1, -1, -1, 0, 1, 1, 1, 0]


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


FACTOR = f32(1.4142)
DIAG = [int(f32(f32(f32(i * FACTOR) * 16.0) + 0.5)) for i in range(256)]


def octile(x0, y0, x1, y1):
    dx, dy = abs(x0 - x1), abs(y0 - y1)
    lo, hi = min(dx, dy), max(dx, dy)
    return 16 * (hi - lo) + DIAG[lo & 255]


def straight(x0, y0, x1, y1):
    return f32(math.sqrt((x1 - x0) ** 2 + (y1 - y0) ** 2))


class Heap:
    """Array heap, root at 1, sentinel at 0; rise while key <= parent's, sink while key >= child's."""

    def __init__(self):
        self.a = [(0, 0, -2000000000)]

    def push(self, x, y, key):
        self.a.append(None)
        i = len(self.a) - 1
        while i > 1 and key <= self.a[i >> 1][2]:
            self.a[i] = self.a[i >> 1]
            i >>= 1
        self.a[i] = (x, y, key)

    def pop(self):
        last = self.a.pop()
        n = len(self.a) - 1
        if n < 1:
            return
        i = 1
        while True:
            c = 2 * i
            if c > n:
                break
            if c + 1 <= n and self.a[c + 1][2] < self.a[c][2]:
                c += 1
            if last[2] < self.a[c][2]:
                break
            self.a[i] = self.a[c]
            i = c
        self.a[i] = last

    def __len__(self):
        return len(self.a) - 1


def search(w, h, blocked, sx, sy, gx, gy, rng, stop, budget):
    """Returns (result, points, out length)."""
    if not (0 <= sx < w and 0 <= sy < h and 0 <= gx < w and 0 <= gy < h):
        return 0, [], 0.0
    if rng > 1.0 and straight(sx, sy, gx, gy) < rng:
        return 1, [], 0.0
    cost, entered = {}, {}
    hs = octile(sx, sy, gx, gy)
    cost[(sx, sy)] = hs
    heap = Heap()
    heap.push(sx, sy, hs)
    best = (sx, sy, hs)
    limit = int(straight(sx, sy, gx, gy)) * budget // 100
    expanded = 0
    found = None
    while len(heap) > 0 and expanded <= limit and expanded <= 20000:
        x, y, _ = heap.a[1]
        d = straight(x, y, gx, gy)
        goal = (x, y) == (gx, gy) or (f32(d - rng) < f32(1e-7) if stop else d < 1.0)
        if goal:
            found = cost[(x, y)]
            break
        hh = octile(x, y, gx, gy)
        if hh < best[2]:
            best = (x, y, hh)
        heap.pop()
        came = entered.get((x, y), -1)
        base = cost[(x, y)] - hh
        for k in range(8):
            if came >= 0 and k in ((came + 3) & 7, (came + 4) & 7, (came + 5) & 7):
                continue
            nx, ny = x + DX[k], y + DY[k]
            if not (0 <= nx < w and 0 <= ny < h) or (nx, ny) == (sx, sy):
                continue
            prov = base + (16 if k & 1 else 23) + octile(nx, ny, gx, gy)
            was = (nx, ny) in entered
            if was and cost[(nx, ny)] <= prov:
                continue
            if blocked[ny][nx] or (k & 1 == 0 and (blocked[y][nx] or blocked[ny][x])):
                continue
            goal_n = (nx, ny) == (gx, gy)
            key = 0 if goal_n else prov + (1 if k != came else 0)
            if was and cost[(nx, ny)] <= key:
                continue
            cost[(nx, ny)] = key
            entered[(nx, ny)] = k
            heap.push(nx, ny, key)
            if goal_n:
                found = cost[(x, y)]
                break
        expanded += 1
        if found is not None:
            break
    if found is None:
        heap.push(best[0], best[1], 0)
    x, y, _ = heap.a[1]
    pts, prev = [], -1
    while (x, y) != (sx, sy):
        k = entered[(x, y)]
        if k != prev:
            pts.insert(0, (x + 0.5, y + 0.5))
        prev = k
        x, y = x - DX[k], y - DY[k]
    pts.insert(0, (sx + 0.5, sy + 0.5))
    if found is not None:
        return 1, pts, float(found)
    return 0, pts, float(best[2])


def main():
    lines = open(sys.argv[1]).read().split("\n")
    i, cases, bad = 0, 0, 0
    while i < len(lines) and lines[i].strip():
        w, h = map(int, lines[i].split())
        rows = lines[i + 1:i + 1 + h]
        blocked = [[c == "#" for c in row] for row in rows]
        i += 1 + h
        q = int(lines[i])
        i += 1
        for _ in range(q):
            f = lines[i].split()
            sx, sy, gx, gy = map(int, f[:4])
            rng = f32(float(f[4]))
            stop, budget, result = int(f[5]), int(f[6]), int(f[7])
            length = float(f[8])
            pts = [(float(f[10 + 2 * j]), float(f[11 + 2 * j])) for j in range(int(f[9]))]
            i += 1
            cases += 1
            want = search(w, h, blocked, sx, sy, gx, gy, rng, stop, budget)
            if want != (result, pts, length):
                bad += 1
                if bad <= 5:
                    print(f"mismatch on {w}x{h} {sx},{sy}->{gx},{gy} range {rng} stop {stop}:")
                    print("  engine", (result, pts, length))
                    print("  model ", want)
    print(f"grid search model: {cases - bad} passed, {bad} failed")
    return 0 if bad == 0 and cases > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
