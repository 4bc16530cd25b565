#!/usr/bin/env python3
"""The game's command modes driven through world-run's scripted player (--input): each mode's click
becomes its command record (read with struct from the --trace "cmd" lines) or a refusal (interface
sound 3), and the mode returns to 0; both buttons run the command click; a double click selects the same kind on screen; a patrol route collects nine
shift clicks and sends the tenth as its last point; the editor lays a wall along the path of the drag
in the order dragged; on the mini-map a flare and an order go to a tile's centre, and the three
display modes change only the mini-map: nature's resources leave the military mode, busy units the
economy mode."""
import os
import struct
import subprocess

from checks import arguments, check, finish

ARGS = arguments("tool", "data", "work")
BASE = ["--economy", "3", "--size", "32", "--players", "2", "--seed", "3",
        "--view", "8,8,640,480", "--viewer", "1", "--trace"]
SELECT = "2 click left 270 292\n"  # player 1's worker 18
TREE = (412, 395)


def run(script, extra=(), ticks=6):
    path = os.path.join(ARGS.work, "input.txt")
    with open(path, "w") as f:
        f.write(script)
    p = subprocess.run([ARGS.tool, "world-run", ARGS.data] + BASE + ["--ticks", str(ticks)] + list(extra) +
                       ["--input", path], capture_output=True, text=True, cwd=ARGS.work)
    return p.returncode, p.stdout, p.stderr


def lines(out, word):
    return [l.split() for l in out.splitlines() if l.startswith(word + " ")]


def records(out):
    return [bytes.fromhex(l[3]) for l in lines(out, "cmd") if l[4] == "ok"]


# mode, value, button, point, the record's type byte (None: refused with sound 3)
CASES = [
    # Attacking the ground is for soldiers: the workers (builders) are refused, with either button
    # (command_buttons.py sends it for soldiers).
    (100, 0, "left", (400, 300), None),
    (100, 0, "right", (400, 300), None),
    (101, 0, "left", TREE, None),        # convert: a tree is no one to convert
    (103, 0, "right", TREE, None),       # attack a tree: nothing to attack
    (104, 0, "left", (400, 300), None),  # repair the ground
    (105, 0, "left", (420, 300), 111),   # unload the selection
    (106, 0, "left", TREE, 20),
    (108, 0, "left", (420, 310), 22),
    (110, 0, "left", TREE, None),        # always refused
    (130, 0, "left", (350, 300), 111),
    (131, 2, "left", (350, 300), 111),
    (133, 7, "left", (350, 300), 111),
    (136, 0, "left", (350, 300), 115),   # a flare
]
for mode, value, button, (x, y), kind in CASES:
    rc, out, err = run(SELECT + "3 mode %d %d\n3 click %s %d %d\n" % (mode, value, button, x, y))
    ui = {int(l[1]): l for l in lines(out, "ui")}
    recs = records(out)
    sounds = [int(l[2]) for l in lines(out, "sound")]
    name = "mode %d (%s button)" % (mode, button)
    check(rc == 0 and ui.get(3, [""] * 5)[3:5] == ["0", "0"], name + " returns to mode 0" + ("" if rc == 0 else err))
    if kind is None:
        check(recs == [] and sounds == [3], name + " is refused with sound 3: %s %s" % ([r[0] for r in recs], sounds))
        continue
    check(len(recs) == 1 and recs[0][0] == kind and sounds == [],
          name + " sends command %d: %s" % (kind, [r[0] for r in recs]))
    if recs and kind == 111:
        # Unload: type, count, two spare bytes, the point, filter mode and value, then the ids.
        count = recs[0][1]
        ux, uy, fmode, fvalue = struct.unpack_from("<ffii", recs[0], 4)
        want = {105: (0, fvalue), 130: (0, -1), 131: (1, 2), 133: (4, 7)}[mode]
        check(count == 1 and (fmode, fvalue) == want and 0 <= ux < 32 and 0 <= uy < 32,
              name + " unloads one unit with filter %s: %s" % (want, (count, fmode, fvalue)))
    if recs and kind == 107:
        check(recs[0][1] == 1 and all(0 <= v < 32 for v in struct.unpack_from("<ff", recs[0], 4)),
              name + " names one unit and a point on the map")

# ---- a double click selects the player's workers of the same kind on screen, the clicked one first
rc, out, err = run("2 double 270 292\n")
ui = {int(l[1]): l for l in lines(out, "ui")}
check(ui.get(2, [""] * 10)[9] == "18,19,20", "a double click selects the three workers: %s" % ui.get(2))

# ---- a patrol route: nine shift clicks stay in the mode, the tenth sends ten points
clicks = "".join("3 click left %d 300 shift\n" % (250 + 10 * i) for i in range(9))
rc, out, err = run(SELECT + "3 mode 109 0\n" + clicks + "4 click left 400 320 shift\n")
ui = {int(l[1]): l for l in lines(out, "ui")}
recs = records(out)
check(ui.get(3, [""] * 5)[3] == "109" and ui.get(4, [""] * 5)[3] == "0",
      "the route keeps mode 109 while collecting, and ends when sent")
check(len(recs) == 1 and recs[0][0] == 21 and recs[0][2] == 10,
      "the tenth shift click sends a patrol of ten points: %s" % [(r[0], r[2]) for r in recs])
rc, out, err = run(SELECT + "3 mode 125 0\n3 click left 250 300 shift\n4 click left 300 300\n")
recs = records(out)
check(len(recs) == 1 and recs[0][0] == 33 and recs[0][2] == 2, "mode 125 sends the flagged patrol of two points")


# ---- the editor's wall: the path follows the drag's corner order
def wall(press, release):
    mid = ((press[0] + release[0]) // 2, (press[1] + release[1]) // 2)
    script = "2 mode 21 0\n2 press left %d %d\n2 point %d %d\n2 point %d %d\n2 release left %d %d\n" % (
        press + mid + release + release)
    rc, out, err = run(script, ["--editor", "--place", "72", "--dump"], ticks=3)
    tiles = [(int(float(l[4])), int(float(l[5]))) for l in lines(out, "building") if l[2] == "72"]
    return rc, tiles


rc, down = wall((200, 200), (330, 240))
check(rc == 0 and len(down) > 2, "the editor lays a wall: %s" % down)
if down:
    (c1, r1), (c2, r2) = down[0], down[-1]
    # Fewer columns than rows: along the rows at the first column, then along the columns at the last row.
    want = [(c1, r) for r in range(r1, r2 + 1)] + [(c, r2) for c in range(c1 + 1, c2 + 1)]
    check(abs(c2 - c1) < abs(r2 - r1) and down == want, "the wall runs down the first column, then along: %s" % down)
    # Dragged up and left (the drag scrolls the view meanwhile, so its tiles are others): the wall
    # starts at the press, runs along the rows at the press's column, then along the columns at the
    # release's row; tiles where a wall may not stand are left out, the order is kept.
    rc, up = wall((330, 240), (200, 200))
    ok = rc == 0 and len(up) > 2 and up[0][1] > up[-1][1]
    if ok:
        (c1, r1), (c2, r2) = up[0], up[-1]
        path = [(c1, r) for r in range(r1, r2 - 1, -1)] + [(c, r2) for c in range(c1 - 1, c2 - 1, -1)]
        at = [path.index(t) if t in path else -1 for t in up]
        ok = -1 not in at and at == sorted(at)
    check(ok, "dragged the other way, the wall starts at the press and takes its path: %s" % up)

# ---- the mini-map (bottom right): command clicks at a tile's centre, display modes
MINI = (560, 420)
rc, out, err = run(SELECT + "3 mode 136 0\n3 click left %d %d\n4 click right %d %d\n" % (MINI + MINI))
recs = records(out)
sounds = [l for l in lines(out, "sound")]
check(rc == 0 and [r[0] for r in recs] == [115, 0], "a flare and a right-click order on the mini-map: %s" %
      [r[0] for r in recs])
if len(recs) == 2:
    # The flare's point and the order's point: the centre of the tile under the click.
    fx, fy = struct.unpack_from("<ff", recs[0], 20)
    ox, oy = struct.unpack_from("<ff", recs[1], 12)
    check((fx, fy) == (ox, oy) and fx % 1 == 0.5 and fy % 1 == 0.5, "both at one tile's centre: %s" % (((fx, fy), (ox, oy)),))
check(sounds == [], "an order is no gather point: no sound")


def pixels(path):
    with open(path, "rb") as f:
        b = f.read()
    off, _, w, h, _, bits, _ = struct.unpack_from("<IIiiHHI", b, 10)
    row = (w * bits // 8 + 3) & ~3
    return [b[off + (h - 1 - y) * row: off + (h - 1 - y) * row + w] for y in range(h)]


shots = os.path.join(ARGS.work, "Screenshots")
if os.path.isdir(shots):
    for f in os.listdir(shots):
        os.remove(os.path.join(shots, f))
rc, out, err = run("".join("5 minimap_mode %d\n5 print_screen\n" % m for m in range(3)))
files = [l[2] for l in lines(out, "file")]
check(rc == 0 and len(files) == 3, "three pictures of one frame: %s" % files)
if len(files) == 3:
    pics = [pixels(os.path.join(shots, f)) for f in files]
    outside = [(x, y) for y in range(480) for x in range(640)
               if len({p[y][x] for p in pics}) > 1 and (x < 480 or y < 380)]
    check(outside == [], "the display modes change nothing but the mini-map")
    count = [sum(r[480:].count(169) for r in p[380:]) for p in pics]
    players = [sum(r[480:].count(20) + r[480:].count(22) for r in p[380:]) for p in pics]
    check(count[1] < count[0] and count[2] == count[0],
          "nature's resources show in modes 0 and 2, not in the military mode 1: %s" % count)
    check(players[2] < players[0], "the economy mode leaves out units that are not idle workers: %s" % players)

finish("view command")
