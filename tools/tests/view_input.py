#!/usr/bin/env python3
"""world-run's scripted player (--input) checked from outside: a click selects a worker, right clicks
give an order on a tree and a move (their command records read with struct), a box selects three,
shift adds waypoints, keys and the screen edge scroll by whole tiles, the editor's delete tool takes
a worker away, and print_screen writes an 8-bit BMP equal to the view's own shot of the same frame.
Input that only looks (selections, scrolls, pictures) leaves the step lines as a run without it;
reruns agree; bad script lines fail before any step, naming the line."""
import os
import struct
import subprocess

from checks import arguments, check, finish

ARGS = arguments("tool", "data", "work")
BASE = ["--economy", "3", "--size", "32", "--players", "2", "--seed", "3", "--ticks", "100",
        "--view", "8,8,640,480", "--viewer", "1"]

# Player 1's workers 18, 19 and 20 stand near their drop site; a tree stands at (412, 395) of the
# view at 8,8 (tools/tests/view_scenes: the economy scene as its shot shows it).
ORDERS = """
2 click left 270 292
3 click right 412 395
4 click right 500 200
5 press left 90 240
5 point 400 370
5 release left 400 370
6 click right 450 150 shift
6 click right 480 160 shift
7 print_screen
"""

LOOKING = """
2 click left 270 292
3 press left 90 240
3 point 400 370
3 release left 400 370
4 key right down
6 key right up
7 point 0 240
8 point 320 240
9 print_screen
9 click left 20 20
"""


def run(script, extra=(), name="input.txt"):
    path = os.path.join(ARGS.work, name)
    if script is not None:
        with open(path, "w") as f:
            f.write(script)
    args = [ARGS.tool, "world-run", ARGS.data] + BASE + list(extra) + (["--input", path] if script is not None else [])
    p = subprocess.run(args, capture_output=True, text=True, cwd=ARGS.work)
    return p.returncode, p.stdout, p.stderr


def lines(out, word):
    return [l.split() for l in out.splitlines() if l.startswith(word + " ")]


def step_lines(out):
    return [l for l in out.splitlines() if l.split()[0].isdigit()]


def bmp(path):
    """Width, height, bits, the rows top-down and the colour table of an uncompressed BMP."""
    with open(path, "rb") as f:
        b = f.read()
    off, hsize, w, h, planes, bits, comp = struct.unpack_from("<IIiiHHI", b, 10)
    row = (w * bits // 8 + 3) & ~3
    rows = [b[off + (h - 1 - y) * row: off + (h - 1 - y) * row + w] for y in range(h)]
    return w, h, bits, comp, rows, b[54:54 + 1024]


shots = os.path.join(ARGS.work, "Screenshots")
if os.path.isdir(shots):
    for f in os.listdir(shots):
        os.remove(os.path.join(shots, f))

# ---- orders
rc, out, err = run(ORDERS, ["--trace", "--shot", "6", "shot6.bmp"])
check(rc == 0, "the order scene runs" + ("" if rc == 0 else ": " + err.strip()))
ui = {int(l[1]): l for l in lines(out, "ui")}
check(sorted(ui) == [2, 3, 4, 5, 6, 7], "a ui line after each step with input: %s" % sorted(ui))
check(ui.get(2, [""] * 10)[9] == "18", "a click selects the worker under it")
check(sorted(ui.get(5, [""] * 10)[9].split(",")) == ["18", "19", "20"], "a box selects the three workers")
cmds = [(int(l[1]), bytes.fromhex(l[3]), l[4]) for l in lines(out, "cmd")]
kinds = [(s, r[0]) for s, r, v in cmds if v == "ok"]
check(kinds == [(3, 0), (4, 3), (6, 0x10), (6, 0x10)],
      "an order on the tree, a move, two waypoints: %s" % kinds)
move = [r for s, r, v in cmds if s == 4]
if move:
    # Move: type, count, then a target id of -1 for the ground and the point as two floats.
    count = move[0][1]
    x, y = struct.unpack_from("<ff", move[0], len(move[0]) - 8)
    check(count == 1 and 0 <= x < 32 and 0 <= y < 32, "the move names one unit and a point on the map")
files = lines(out, "file")
check(files == [["file", "7", "scr000.BMP"]], "print_screen writes scr000.BMP")
pic = os.path.join(shots, "scr000.BMP")
if os.path.exists(pic):
    w, h, bits, comp, rows, table = bmp(pic)
    check((w, h, bits, comp) == (640, 480, 8, 0), "the screenshot is an 8-bit BMP of the view's size")
    shot = bmp(os.path.join(ARGS.work, "shot6.bmp"))
    check(rows == shot[4] and table == shot[5], "the screenshot is the frame the view drew (its shot)")
rc2, out2, _ = run(ORDERS, ["--trace", "--shot", "6", "shot6.bmp"])
check(rc2 == 0 and out2.replace("scr001", "scr000") == out, "a rerun prints the same")

# ---- input that only looks
rc, out, err = run(LOOKING)
rc0, out0, _ = run(None)
check(rc == 0 and rc0 == 0, "the looking scene runs" + ("" if rc == 0 else ": " + err.strip()))
check(step_lines(out) == step_lines(out0) and step_lines(out), "selections, scrolls and pictures leave the step lines")
ui = {int(l[1]): l for l in lines(out, "ui")}
views = {s: (float(l[6]), float(l[7])) for s, l in ui.items()}
# The arrow key: a whole tile at once, then a capped tile after 100 ms; the left edge a tile back.
check(views.get(4) == (9.0, 9.0) and views.get(6) == (10.0, 10.0), "keys scroll by tiles: %s" % views)
check(views.get(7) == (9.0, 9.0) and views.get(8) == (9.0, 9.0), "the left edge scrolls back a tile")
check(ui.get(9, [""] * 10)[9] == "-", "a click on the ground clears the selection")

# ---- the mini-map in the corner: a press on its diamond centres the main view there, a drag follows
rc, out, err = run("2 press left 560 420\n3 point 540 430\n4 release left 540 430\n5 click left 300 300\n")
ui = {int(l[1]): l for l in lines(out, "ui")}
views = {s: (float(l[6]), float(l[7])) for s, l in ui.items()}
check(rc == 0 and views.get(2) not in (None, (8.0, 8.0)), "a press on the mini-map moves the view: %s" % views)
check(views.get(3) != views.get(2) and views.get(4) == views.get(3) and views.get(5) == views.get(4),
      "a drag on it follows, the release and a click on the main view leave the view")
check(all(0 <= x < 32 and 0 <= y < 32 for x, y in views.values()), "the view stays on the map")

# ---- the editor's delete tool
rc, out, err = run("2 mode 14 0\n3 click left 270 292\n4 click right 10 10\n", ["--editor", "--dump"])
ui = {int(l[1]): l for l in lines(out, "ui")}
check(rc == 0 and ui.get(2, [""] * 4)[3] == "14" and ui.get(4, [""] * 4)[3] == "0",
      "the editor's mode is set and the right button ends it")
dumped = [l.split()[0] for l in out.splitlines() if len(l.split()) > 4 and l.split()[4] == "hp"]
check("18" not in dumped and "19" in dumped, "the delete tool takes the worker away: %s" % dumped)

# ---- the full-map print: a view a step, its file named when done; an abort leaves no file
for name in os.listdir(shots):
    os.remove(os.path.join(shots, name))
rc, out, err = run("2 map_print 8\n", ["--ticks", "300"])
files = lines(out, "file")
check(rc == 0 and len(files) == 1 and files[0][2] == "MAP000.BMP", "map_print writes MAP000.BMP: %s" % files)
if files:
    w, h, bits, comp, rows, _ = bmp(os.path.join(shots, "MAP000.BMP"))
    check(bits == 8 and comp == 0 and w % 4 == 0 and sum(1 for r in rows for p in r if p) > 1000,
          "the map print is an 8-bit BMP with the map drawn in")
rc0, out0, _ = run(None, ["--ticks", "300"])
check(step_lines(out) == step_lines(out0), "the print leaves the step lines")
rc, out, err = run("2 map_print 8\n9 print_abort\n", ["--ticks", "300"])
check(rc == 0 and not lines(out, "file") and not os.path.exists(os.path.join(shots, "MAP001.BMP")),
      "an aborted print leaves no file")

# ---- refusals
for script, why in [("0 point 1 1\n", "input.txt:1"), ("1 click side 1 1\n", "input.txt:1"),
                    ("1 point 1 1\n2 jump\n", "input.txt:2"), ("101 point 1 1\n", "input.txt:1")]:
    rc, out, err = run(script)
    check(rc == 1 and why in err and not step_lines(out), "refused before any step: " + script.strip())
rc, _, err = run(None, ["--editor"])
check(rc == 2 and "--editor needs --input" in err, "--editor alone is refused")

finish("view input")
