#!/usr/bin/env python3
"""The mini-map drawn again from its rules alone and compared with the engine's picture.

Usage: diam_map_model.py FRAME.bmp DUMP.txt SHOT.bmp

FRAME is the frame picture (8-bit, top-down or bottom-up); its rows with a run of colour 255 are the
mini-map rows. DUMP describes the panel, the map's tiles (terrain, slope, seen, explored) and the
objects of each player in list order. SHOT is the render area after the engine drew the mini-map. The
model spreads the map's diagonals over the rows, draws each explored tile's block in the image, the
dots of the objects by mini-map mode, and the outline of the view, in single-precision arithmetic as
the engine computes it, and exits 1 naming the first pixel that differs."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from diam_map_geometry import Geometry, fill, read_bmp, tile_visibility  # noqa: E402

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

g = Geometry(sys.argv[1], W, H, PX, PY)
tile_pixel = g.tile_pixel


def visibility(c, r):
    return tile_visibility(tiles, ALL, FOG, c, r)


# ---- the terrain image
image = [[FILL] * PW for _ in range(PH)]

mode4 = {}
for owner, x, y, mode, colour, _, _ in objects:
    if mode == 4 and (int(x), int(y)) not in mode4:
        mode4[(int(x), int(y))] = colour or 1

for r in range(H):
    for c in range(W):
        if not ALL and visibility(c, r) == 0:
            continue
        b = g.block(c, r)
        if not b:
            continue
        terrain, slope = tiles[(c, r)][0:2]
        colour = terrain_colour[terrain][0] if slope == 0 else terrain_colour[terrain][1] if slope <= 16 else 0
        for rr in range(max(r - 1, 0), min(r + 1, H - 1) + 1):
            for cc in range(max(c - 1, 0), min(c + 1, W - 1) + 1):
                if (cc, rr) in mode4:
                    colour = mode4[(cc, rr)]
        fill(image, PW, PH, b[0], b[1], b[0] + b[2] - 1, b[1] + b[3] - 1, colour)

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

g.draw_view_frame(screen, sw, sh, VIEW_X, VIEW_Y, ACROSS, DOWN)

for y in range(sh):
    for x in range(sw):
        if screen[y][x] != shot[y][x]:
            print("pixel %d,%d: the model has %d, the engine %d" % (x, y, screen[y][x], shot[y][x]))
            sys.exit(1)
print("the mini-map matches the model")
