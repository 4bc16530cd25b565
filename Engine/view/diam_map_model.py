#!/usr/bin/env python3
"""The mini-map drawn again from its rules alone and compared with the engine's picture.

Usage: diam_map_model.py FRAME.bmp DUMP.txt SHOT.bmp

FRAME is the frame picture (8-bit, top-down or bottom-up); its rows with a run of colour 255 are the
mini-map rows. DUMP describes the panel, the map's tiles (terrain, slope, seen, explored) and the
objects of each player in list order. SHOT is the render area after the engine drew the mini-map. The
model spreads the map's diagonals over the rows, draws each explored tile's block in the image, the
dots of the objects by mini-map mode, and the outline of the view, in single-precision arithmetic as
the engine computes it, and exits 1 naming the first pixel that differs."""
import math
import struct
import sys


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def read_bmp(path):
    with open(path, "rb") as f:
        b = f.read()
    off = struct.unpack_from("<I", b, 10)[0]
    w, h = struct.unpack_from("<ii", b, 18)
    assert struct.unpack_from("<H", b, 28)[0] == 8, path + ": not 8-bit"
    row = (w + 3) & ~3
    rows = []
    for y in range(abs(h)):
        stored = y if h < 0 else abs(h) - 1 - y
        rows.append(bytearray(b[off + stored * row: off + stored * row + w]))
    return w, abs(h), rows


def round_up(v):
    t = int(v)
    return t if float(t) == v else t + 1


_, _, frame = read_bmp(sys.argv[1])
runs = []
first = -1
for y, r in enumerate(frame):
    if 255 not in r:
        continue
    x = r.index(255)
    e = x
    while e < len(r) and r[e] == 255:
        e += 1
    runs.append([x, e - x, 0])
    if first < 0:
        first = y
R = len(runs)

terrain_colour = {}
tiles = {}
objects = []  # (owner, x, y, mode, colour, visible_in_fog, selected)
player_colour = {}
for line in open(sys.argv[2]):
    w = line.split()
    if w[0] == "panel":
        PX, PY, PW, PH, FILL = map(int, w[1:6])
    elif w[0] == "map":
        W, H, ALL, FOG = map(int, w[1:5])
    elif w[0] == "viewer":
        VIEW_X, VIEW_Y = float(w[3]), float(w[4])
        ACROSS, DOWN = int(w[6]), int(w[7])
    elif w[0] == "terrain":
        terrain_colour[int(w[1])] = (int(w[2]), int(w[3]))
    elif w[0] == "tile":
        tiles[(int(w[1]), int(w[2]))] = tuple(map(int, w[3:7]))
    elif w[0] == "player":
        player_colour[int(w[1])] = int(w[2])
    elif w[0] == "object":
        objects.append((int(w[1]), float(w[2]), float(w[3]), int(w[4]), int(w[5]), int(w[6]), int(w[7])))

# ---- runs and diagonals
N = W + H - 1
f = f32(N / R)
pos = f32(f / 2) if N > R else 0.0
diag = [None] * N
sum_e = 0.0
sum_p = 0.0
for i, run in enumerate(runs):
    u = run[1]
    t = min(int(pos), N - 1)
    run[2] = t
    w = min(t + 1, H) if t < W else min(W, W + H - 1 - t)
    C = f32(w / u)
    D = f32(1 / C)
    E = round_up(D)
    p = f32(u / w)
    diag[t] = {"row": i, "filled": True, "C": C, "D": D, "E": E, "p": p, "w": w}
    sum_e = f32(sum_e + E)
    sum_p = f32(sum_p + p)
    pos = f32(pos + f)
rows_per_tile = round_up(f32(1 / f))
avg_p = f32(sum_p / R)
rows_per_diag = f32(R / N)
last = next(d for d in diag if d)
for t in range(N):
    if diag[t] and diag[t]["filled"]:
        last = diag[t]
    else:
        diag[t] = dict(last, filled=False)


def visibility(c, r):
    if ALL and not FOG:
        return 15
    seen, explored = tiles[(c, r)][2:4]
    v = 15 if seen else 128 if explored else 0
    if v == 0 and ALL:
        v = 128
    if v == 128 and not FOG:
        v = 15
    return v


def tile_pixel(c, r):
    d = diag[r - c + W - 1]
    k = min(c, r)
    return PX + runs[d["row"]][0] + int(f32(k * d["p"])), PY + first + d["row"]


# ---- the terrain image
image = [[FILL] * PW for _ in range(PH)]


def fill(buf, bw, bh, x1, y1, x2, y2, colour):
    for y in range(max(y1, 0), min(y2, bh - 1) + 1):
        for x in range(max(x1, 0), min(x2, bw - 1) + 1):
            buf[y][x] = colour


mode4 = {}
for owner, x, y, mode, colour, _, _ in objects:
    if mode == 4 and (int(x), int(y)) not in mode4:
        mode4[(int(x), int(y))] = colour or 1

for r in range(H):
    for c in range(W):
        d = diag[r - c + W - 1]
        if not d["filled"] or (not ALL and visibility(c, r) == 0):
            continue
        p = d["p"]
        k = min(c, r)
        if p >= 1:
            dx = int(f32(d["D"] * k))
        else:
            pk = f32(p * k)
            dx = int(pk)
            if f32(pk - dx) >= p:
                continue
        bx, by = runs[d["row"]][0] + dx, d["row"] + first
        terrain, slope = tiles[(c, r)][0:2]
        colour = terrain_colour[terrain][0] if slope == 0 else terrain_colour[terrain][1] if slope <= 16 else 0
        for rr in range(max(r - 1, 0), min(r + 1, H - 1) + 1):
            for cc in range(max(c - 1, 0), min(c + 1, W - 1) + 1):
                if (cc, rr) in mode4:
                    colour = mode4[(cc, rr)]
        fill(image, PW, PH, bx, by, bx + d["E"] - 1, by + rows_per_tile - 1, colour)

# ---- the screen: the image copied in, then dots and the view's outline
sw, sh, shot = read_bmp(sys.argv[3])
screen = [bytearray(row) for row in shot]
for y in range(PH):
    for x in range(PW):
        if 0 <= PY + y < sh and 0 <= PX + x < sw:
            screen[PY + y][PX + x] = image[y][x]


def dot(c, r, colour, kind):
    m, o = tile_pixel(c, r)
    if kind == 1:
        fill(screen, sw, sh, m - 1, o - 1, m + 1, o + 1, colour)
    else:
        fill(screen, sw, sh, m, o - 1, m, o + 1, colour)
        fill(screen, sw, sh, m - 1, o, m + 1, o, colour)


def draw_object(obj, a, b):
    owner, x, y, mode, colour, in_fog, _ = obj
    c, r = int(x), int(y)
    v = visibility(c, r)
    if v == 0 or (v == 128 and not in_fog):
        return
    if mode == 1:
        dot(c, r, b, 1)
    elif mode == 2:
        dot(c, r, a, 2)
    elif mode == 3:
        dot(c, r, colour, 2)


for obj in objects:
    if obj[0] == 0:
        draw_object(obj, 255, 255)
for owner in sorted(player_colour):
    if owner == 0:
        continue
    for obj in objects:
        if obj[0] == owner and not (obj[6] and owner == 1):
            draw_object(obj, player_colour[owner], player_colour[owner])
for obj in objects:
    if obj[0] == 1 and obj[6]:
        draw_object(obj, 255, 255)

vx, vy = int(VIEW_X), int(VIEW_Y)
if 0 <= VIEW_X and 0 <= VIEW_Y and vx < W and vy < H:
    cx, cy = tile_pixel(vx, vy)
    half = ACROSS // 2
    left = int(f32(cx - f32(half * avg_p)))
    top = int(f32(cy - f32(DOWN * rows_per_diag)))
    right = int(f32(cx + f32((half + 2) * avg_p)))
    bottom = int(f32(cy + f32((DOWN + 4) * rows_per_diag)))
    for i, (start, length, _) in enumerate(runs):
        py = PY + first + i
        if py < top or py > bottom:
            continue
        s, e = PX + start, PX + start + length - 1
        if py in (top, bottom):
            a, b = max(left, s), min(right, e)
            if a <= b:
                fill(screen, sw, sh, a, py, b, py, 255)
                fill(screen, sw, sh, a + 1, py + 1, b + 1, py + 1, 0)
        else:
            for ex in (left, right):
                if s <= ex <= e:
                    fill(screen, sw, sh, ex, py, ex, py, 255)
                    fill(screen, sw, sh, ex + 1, py + 1, ex + 1, py + 1, 0)

for y in range(sh):
    for x in range(sw):
        if screen[y][x] != shot[y][x]:
            print("pixel %d,%d: the model has %d, the engine %d" % (x, y, screen[y][x], shot[y][x]))
            sys.exit(1)
print("the mini-map matches the model")
