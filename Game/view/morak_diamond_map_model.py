#!/usr/bin/env python3
"""The game's mini-map drawn again from its rules alone and compared with the game's picture.

Usage: morak_diamond_map_model.py FRAME.bmp DUMP.txt SHOT.bmp

FRAME is the frame picture (8-bit, top-down or bottom-up); its rows with a run of colour 255 are the
mini-map rows. DUMP describes the panel, the display mode and blink phase, the map's tiles (terrain,
slope, seen, explored), each player's colour and stance toward the viewer, its objects in list order
(list, id, place, type, class, kind, mini-map mode and colour, state, order, contents, alarm, gather
point), the viewer's selection and the signals with their ages. SHOT is the render area after the
game drew the mini-map. The model spreads the map's diagonals over the rows, colours each explored
tile by its slope with forests over it, draws nature by class, each player's objects by the display
mode (blinking ones by the phase), the selection with its gather cross, raised alarms, the signals'
squares and the view's outline, in single-precision arithmetic as the game computes it, and exits 1
naming the first pixel that differs."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Engine", "view"))
from diam_map_geometry import Geometry, fill, read_bmp, tile_visibility  # noqa: E402


def tdiv(a, b):
    """Integer division truncating toward zero, as C++ divides."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


terrain_colour = {}
tiles = {}
players = {}  # number -> (colour, stance)
order = []    # player numbers in dump order
objects = {}  # number -> list of object dicts in list order
selection = []
signals = []
FIELDS = ("owner list id x y type cls kind mode mcolour infog selected seen state order has_ai formation "
          "type_code amount capacity soldiers alarm action gather gx gy").split()
for line in open(sys.argv[2]):
    w = line.split()
    if w[0] == "panel":
        PX, PY, PW, PH, FILL = map(int, w[1:6])
    elif w[0] == "map":
        W, H, ALL, FOG = map(int, w[1:5])
    elif w[0] == "viewer":
        VIEWER = int(w[1])
        VIEW_X, VIEW_Y = float(w[3]), float(w[4])
        ACROSS, DOWN = int(w[6]), int(w[7])
    elif w[0] == "display":
        DISPLAY, BLINK, TERRAINS = int(w[1]), int(w[3]), int(w[5])
    elif w[0] == "terrain":
        terrain_colour[int(w[1])] = tuple(map(int, w[2:5]))
    elif w[0] == "tile":
        tiles[(int(w[1]), int(w[2]))] = tuple(map(int, w[3:7]))
    elif w[0] == "player":
        players[int(w[1])] = (int(w[2]), w[3])
        order.append(int(w[1]))
        objects[int(w[1])] = []
    elif w[0] == "object":
        o = {}
        for name, value in zip(FIELDS, w[1:]):
            o[name] = float(value) if name in ("x", "y", "amount", "gx", "gy") else int(value)
        objects[o["owner"]].append(o)
    elif w[0] == "selected":
        selection.append(int(w[1]))
    elif w[0] == "signal":
        signals.append((float(w[1]), float(w[2]), int(w[3])))

g = Geometry(sys.argv[1], W, H, PX, PY)
tile_pixel = g.tile_pixel


def visibility(c, r):
    return tile_visibility(tiles, ALL, FOG, c, r)


# ---- the terrain image: slope colours, forests (mini-map mode 4) of the tile and its neighbours
image = [[FILL] * PW for _ in range(PH)]
forest = {}
for pn in order:
    for o in objects[pn]:
        key = (int(o["x"]), int(o["y"]))
        if o["mode"] == 4 and key not in forest:
            forest[key] = o["mcolour"] or 1
SLOPE_2 = (2, 3, 6, 10, 11, 14, 16)
for r in range(H):
    for c in range(W):
        if not ALL and visibility(c, r) == 0:
            continue
        terrain, slope = tiles[(c, r)][0:2]
        if terrain >= TERRAINS:
            continue
        colours = terrain_colour[terrain]
        colour = colours[0] if slope == 0 else colours[2] if slope in SLOPE_2 else colours[1] if slope <= 16 else 0
        for rr in range(max(r - 1, 0), min(r + 1, H - 1) + 1):
            for cc in range(max(c - 1, 0), min(c + 1, W - 1) + 1):
                if (cc, rr) in forest:
                    colour = forest[(cc, rr)]
        if not colour:
            continue
        b = g.block(c, r)
        if b:
            fill(image, PW, PH, b[0], b[1], b[0] + b[2] - 1, b[1] + b[3] - 1, colour)

# ---- the screen: the image copied in, then the passes and the view's outline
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


def object_dot(o, a, fixed):
    c, r = int(o["x"]), int(o["y"])
    if o["x"] < 0 or o["y"] < 0 or c >= W or r >= H:
        return
    v = visibility(c, r)
    if v == 0 or (v == 128 and not o["infog"]):
        return
    mode, colour = o["mode"], a
    if mode == 3 and not fixed:
        colour = players[o["owner"]][0]
    if mode in (1, 10):
        dot(c, r, colour, 1)
    elif mode in (2, 3):
        dot(c, r, colour, 2)
    elif mode == 0:
        if DISPLAY == 2 and (o["type"] == 50 or o["cls"] in (1, 4, 27, 60)):
            dot(c, r, colour, 2)
        elif DISPLAY != 0 and 23 <= o["cls"] <= 25:
            dot(c, r, colour, 2)


def line(x1, y1, x2, y2, colour):
    n = max(abs(x2 - x1), abs(y2 - y1))
    for i in range(n + 1):
        px = x1 + (tdiv((x2 - x1) * i, n) if n else 0)
        py = y1 + (tdiv((y2 - y1) * i, n) if n else 0)
        fill(screen, sw, sh, px, py, px, py, colour)


def cross(c, r, colour, s):
    if c < 0 or r < 0 or c >= W or r >= H:
        return
    m, o = tile_pixel(c, r)
    line(m - s + 1, o - s, m + s + 1, o + s, 0)
    line(m - s, o - s, m + s, o + s, colour)
    line(m + s + 1, o - s, m - s + 1, o + s, 0)
    line(m + s, o - s, m - s, o + s, colour)


BLINKS = dict(zip((242, 36, 241, 243, 133, 252, 84, 251), (17, 34, 51, 64, 128, 113, 80, 97)))


def idle(o):
    return o["state"] == 2 and (not o["has_ai"] or o["order"] < 0)


def marked(o, colour, blink_colour):
    if o["has_ai"]:
        if o["order"] == 700 and BLINK:
            colour = blink_colour
    elif o["formation"] and BLINK:
        colour = blink_colour
    object_dot(o, colour, 0)


# Stage 1: nature by class (none in the military display), then the signals.
NATURE = {1: 169, 4: 169, 5: 169, 27: 169, 60: 169, 23: 169, 24: 169, 25: 169, 28: 255, 29: 239, 30: 114}
if DISPLAY != 1:
    for o in [o for o in objects.get(0, []) if o["list"] == 0]:
        cls = o["cls"]
        if cls == 31:
            if o["type"] in (1117, 1160, 1161):
                object_dot(o, 22, 1)
            continue
        if cls not in NATURE:
            if DISPLAY == 0:
                object_dot(o, 255, 0)
            continue
        if DISPLAY == 2 and cls in (1, 4, 5, 27, 60) and o["amount"] <= 0:
            continue
        object_dot(o, NATURE[cls], 1)
SIGNAL_SIZES = ((700, 16, 71), (1000, 11, 70), (1300, 8, 69), (1600, 6, 68), (1900, 4, 67), (2400, 2, 66))
for sx, sy, age in signals:
    if sx < 0 or sy < 0:
        continue
    size = next(((s, c) for limit, s, c in SIGNAL_SIZES if age < limit), None)
    c, r = int(sx), int(sy)
    if not size or c >= W or r >= H:
        continue
    s, colour = size
    m, o = tile_pixel(c, r)
    for (cx, cy, col) in ((m + 1, o + 1, 0), (m, o, colour)):
        fill(screen, sw, sh, cx - s, cy - s, cx + s, cy - s, col)
        fill(screen, sw, sh, cx - s, cy + s, cx + s, cy + s, col)
        fill(screen, sw, sh, cx - s, cy - s, cx - s, cy + s, col)
        fill(screen, sw, sh, cx + s, cy - s, cx + s, cy + s, col)

# Stage 2: the other players, then the viewer on top.
for pn in [p for p in order if p not in (0, VIEWER)] + ([VIEWER] if VIEWER != 0 else []):
    c, stance = players[pn]
    blink = BLINKS.get(c, c)
    own = stance == "own"
    for o in objects[pn]:
        if o["list"] == 1 and o["seen"]:
            if DISPLAY != 2:
                object_dot(o, c, 0)
            elif o["type"] == 50:
                object_dot(o, 78, 0)
    if DISPLAY == 0:
        for o in objects[pn]:
            if o["list"] == 2 and o["seen"]:
                object_dot(o, c, 0)
    for o in [o for o in objects[pn] if o["list"] == 0]:
        if (own and o["selected"]) or not o["seen"] or o["type"] == 274:
            continue
        t, cls, kind = o["type"], o["cls"], o["kind"]
        if DISPLAY == 0:
            object_dot(o, c, 0)
        elif DISPLAY == 2:
            if t in (45, 84, 530):
                object_dot(o, c, 0)
            elif own and (t in (165, 931) or cls in (12, 14, 58)) and idle(o) and BLINK:
                object_dot(o, c, 0)
        elif own:
            holds = o["type_code"] == 80 and o["capacity"] and o["soldiers"]
            if cls in (50, 17, 59) or kind == 4 or holds:
                marked(o, c, blink)
        elif stance == "ally":
            if cls == 50:
                marked(o, c, blink)
            elif kind == 4:
                object_dot(o, c + 3 if o["action"] == 12 and c <= 252 else c, 0)
        else:
            fighting = kind in (2, 10, 11) and t != 70 and cls not in (8, 6)
            if (stance == "enemy" and (fighting or kind == 3)) or kind == 4:
                object_dot(o, c, 0)

# Stage 3: the selection in white, with the gather points of buildings that train.
by_id = {o["id"]: o for pn in order for o in objects[pn]}
for sid in selection:
    o = by_id.get(sid)
    if not o or not o["seen"]:
        continue
    object_dot(o, 255, 1)
    if o["gather"] and o["kind"] in (2, 10, 11) and o["gx"] >= 0 and o["gy"] >= 0:
        cross(int(o["gx"]), int(o["gy"]), 255, 2)

# Stage 4: the viewer's raised alarms in their type's colour.
if DISPLAY != 2:
    for o in [o for o in objects.get(VIEWER, []) if o["list"] == 0]:
        if o["alarm"]:
            object_dot(o, o["mcolour"], 1)

# Stage 100: the viewer's flares.
for o in [o for o in objects.get(VIEWER, []) if o["list"] == 0]:
    if o["type"] == 274 and o["x"] >= 0 and o["y"] >= 0:
        cross(int(o["x"]), int(o["y"]), 69 if BLINK else 255, 4)

# ---- the view's outline
g.draw_view_frame(screen, sw, sh, VIEW_X, VIEW_Y, ACROSS, DOWN)

bad = [(x, y) for y in range(sh) for x in range(sw) if screen[y][x] != shot[y][x]]
if bad:
    x, y = bad[0]
    print("%s: %d pixels differ; first %d,%d: the model has %d, the game %d"
          % (sys.argv[3], len(bad), x, y, screen[y][x], shot[y][x]))
    sys.exit(1)
print("the mini-map matches the model")
