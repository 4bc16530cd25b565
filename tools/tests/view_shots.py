#!/usr/bin/env python3
"""world-run's view shots checked from outside: each scene's shot is an 8-bit BMP (read with struct:
header, 256-colour table, rows bottom-up) equal byte for byte to its golden; the run prints the same
lines with and without --shot (drawing never changes the world); bad view options fail with a message.
--update writes the goldens anew (look at them before committing)."""
import os
import shutil
import struct
import subprocess

from checks import arguments, check, finish

ARGS = arguments("tool", "data", "work", flags=("update",))
HERE = os.path.dirname(os.path.abspath(__file__))
SCENES = os.path.join(HERE, "view_scenes")
GOLDEN = os.path.join(HERE, "view_golden")

BASE = ["--size", "24", "--terrain", os.path.join(SCENES, "hills.txt"), "--players", "2", "--seed", "3",
        "--ticks", "200"]
# name, step, view, detail, viewer, extra
CASES = [
    ("hills-detail3", 100, "11,12,640,480", 3, 1, []),
    ("hills-detail2", 100, "11,12,640,480", 2, 1, []),
    ("hills-detail0", 100, "11,12,640,480", 0, 1, []),
    ("blend-water", 100, "16,5,640,480", 3, 1, []),
    ("fog-units", 150, "10,10,800,600", 3, 1, ["--units", "4", "--wander"]),
    ("map-edge", 100, "2,2,640,480", 3, 2, ["--units", "2"]),
    ("placement", 100, "11,12,640,480", 3, 1, ["--place", "109"]),
    # Fog of war: an economy gives its players visibility maps; each viewer sees round its own
    # workers, the land it saw once fogged and the rest black.
    ("fog-economy-p1", 150, "11,12,800,600", 3, 1, ["--economy", "2"]),
    ("fog-economy-p2", 150, "11,12,800,600", 2, 2, ["--economy", "2"]),
]
# The shots that show fog of war: a share of their pixels is the unexplored black; the others have none.
FOGGED = {"fog-economy-p1", "fog-economy-p2"}


def black_share(path, w, h):
    """The share of the picture's pixels whose colour is pure black."""
    with open(path, "rb") as f:
        b = f.read()
    table = [b[54 + 4 * i:54 + 4 * i + 3] for i in range(256)]
    black = {i for i, c in enumerate(table) if c == b"\0\0\0"}
    row = (w + 3) & ~3
    pixels = [b[54 + 1024 + y * row + x] for y in range(h) for x in range(w)]
    return sum(1 for p in pixels if p in black) / float(w * h)


def run(extra):
    p = subprocess.run([ARGS.tool, "world-run", ARGS.data] + BASE + extra, capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def bmp_ok(path, w, h):
    with open(path, "rb") as f:
        b = f.read()
    if b[:2] != b"BM":
        return False
    size = struct.unpack_from("<I", b, 2)[0]
    off = struct.unpack_from("<I", b, 10)[0]
    hsize, bw, bh, planes, bits = struct.unpack_from("<IiiHH", b, 14)
    row = (w + 3) & ~3
    return (size == len(b) and off == 54 + 1024 and hsize == 40 and bw == w and bh == h and planes == 1
            and bits == 8 and len(b) == off + row * h)


for name, step, view, detail, viewer, extra in CASES:
    out = os.path.join(ARGS.work, name + ".bmp")
    if os.path.exists(out):
        os.remove(out)
    common = extra + ["--view", view, "--detail", str(detail), "--viewer", str(viewer)]
    rc, stdout, err = run(common + ["--shot", str(step), out])
    check(rc == 0 and os.path.exists(out), name + ": the shot is written" + ("" if rc == 0 else " (" + err.strip() + ")"))
    if rc != 0 or not os.path.exists(out):
        continue
    w, h = (int(v) for v in view.split(",")[2:])
    check(bmp_ok(out, w, h), name + ": an 8-bit BMP of " + str(w) + " x " + str(h))
    share = black_share(out, w, h)
    if name in FOGGED:
        check(0.05 < share < 0.95, "%s: the unexplored land is black (%.2f of the shot)" % (name, share))
    elif name in ("hills-detail3", "placement"):
        check(share < 0.01, "%s: no land is black without fog (%.2f of the shot)" % (name, share))
    rc2, stdout2, _ = run(common)
    check(rc2 == 0 and stdout2 == stdout, name + ": the same lines without the shot")
    golden = os.path.join(GOLDEN, name + ".bmp")
    if ARGS.update:
        os.makedirs(GOLDEN, exist_ok=True)
        shutil.copyfile(out, golden)
        print("updated " + golden)
        continue
    same = os.path.exists(golden) and open(golden, "rb").read() == open(out, "rb").read()
    check(same, name + ": equals its golden")

for bad, why in [(["--shot", "x", "a.bmp"], "--shot needs"), (["--view", "1,2,3"], "--view needs"),
                 (["--detail", "4"], "--detail needs"), (["--viewer", "9"], "--viewer needs"),
                 (["--place", "x"], "--place needs")]:
    rc, _, err = run(bad)
    check(rc == 2 and why in err, "refused: " + " ".join(bad))

finish("view shot")
