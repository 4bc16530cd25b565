#!/usr/bin/env python3
"""world-run's game screen (--input SCRIPT --screen) checked from outside: every rectangle the screen
reports ("dump layout") is worked out here from the layout table (content/screens/screen_coords.txt)
by the screen's width, for 800x600, 1024x768, 1280x1024 and 1152x864 (which takes the 800 columns);
the anchored lines follow the panel anchoring rules, computed here on their own. The frame art is
the civilization's for the size, or 0 (the plain fallback) where the content leaves that size out.
The game buttons carry their command codes, button 21 is hidden and the first mini-map mode button is
pressed. print_screen writes 8-bit BMPs of the screen's size. The screen leaves the step lines of the
run as they are, reruns agree, and bad script lines fail before any step. The mini-map shows in its
frame, and its terrain switch empties and refills it."""
import os
import shutil
import struct
import subprocess
from fractions import Fraction

from checks import arguments, bmp_to_png, check, finish

ARGS = arguments("tool", "data", "work", "content")
BASE = ["--economy", "3", "--size", "32", "--players", "2", "--seed", "3", "--ticks", "100", "--viewer", "1"]
SIZES = [(800, 600), (1024, 768), (1280, 1024), (1152, 864)]
# The frame art the content makes: civilization 1's for below 1024 x 768 and up to 1280 x 1024.
FRAME = {(800, 600): 51101, (1024, 768): 51121, (1280, 1024): 0, (1152, 864): 51121}
SCRIPT = "2 dump layout\n2 dump buttons\n3 print_screen\n"


def run(script, w, h, extra=(), name="input.txt", base=BASE):
    path = os.path.join(ARGS.work, name)
    with open(path, "w") as f:
        f.write(script)
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    args = [ARGS.tool, "world-run", ARGS.data] + base + ["--view", "8,8,%d,%d" % (w, h), "--input", path,
                                                          "--screen"] + list(extra)
    p = subprocess.run(args, capture_output=True, text=True, cwd=ARGS.work, env=env)
    return p.returncode, p.stdout, p.stderr


def table():
    rows = []
    with open(os.path.join(ARGS.content, "screens", "screen_coords.txt"), "rb") as f:
        for line in f.read().decode().split("\r\n"):
            rows.append(line.split("\t"))
    return rows


class Box:
    """A panel's rectangle as the panels keep it: left, top, inclusive right and bottom."""

    def __init__(self, x, y, w, h):
        self.l, self.t, self.r, self.b = x, y, x + w - 1, y + h - 1

    def tuple(self):
        return (self.l, self.t, self.r - self.l + 1, self.b - self.t + 1)


def anchored(parent, mode, a, below=None, top_extra=0):
    """The anchoring rules: offsets from the parent's sides (the bottom from the panel below when
    there is one), then the size limits, which keep the anchored side; mode 2 centres in the parent's
    size from the origin."""
    lo, to, ro, bo, minw, maxw, minh, maxh = a
    to += top_extra
    left, top, right = parent.l + lo, parent.t + to, parent.r - ro
    bottom = below.t - bo - 1 if below else parent.b - bo
    if minw and right - left + 1 < minw:
        right = left + minw - 1
    elif maxw and right - left + 1 > maxw:
        if mode in (3, 7, 8):
            right = left + maxw - 1
        else:
            left = right - maxw + 1
    if minh and bottom - top + 1 < minh:
        bottom = top + minh - 1
    elif maxh and bottom - top + 1 > maxh:
        if mode in (4, 7, 9):
            bottom = top + maxh - 1
        else:
            top = bottom - maxh + 1
    b = Box(0, 0, 0, 0)
    if mode == 2:
        cw, ch = right - left + 1, bottom - top + 1
        W, H = parent.r - parent.l + 1, parent.b - parent.t + 1
        left = 0 if cw == W else W // 2 - cw // 2
        top = 0 if ch == H else H // 2 - ch // 2
        right, bottom = left + cw - 1, top + ch - 1
    b.l, b.t, b.r, b.b = left, top, right, bottom
    return b


def expected(w, h):
    rows = table()
    group = 1 if w == 1024 else 2 if w == 1280 else 0

    def rect(row):
        c = rows[row][1 + 4 * group:5 + 4 * group]
        return [int(v) for v in c]

    def anchors(row):
        return [int(v) for v in rows[row][1:9]]

    out = {}
    view = Box(*rect(5))
    out["view"] = view.tuple()
    for name, row in (("inv", 6), ("minimap", 7), ("age", 8), ("notice", 9), ("obj", 11)):
        out[name] = tuple(rect(row))
    gx, gy, gw, gh = rect(12)
    step = {0: 41, 1: 42, 2: 51}[group]
    for r in range(4):
        for c in range(4):
            if r == 3 and c == 3:
                continue
            out["button%d" % (r * 4 + c)] = (gx + c * step, gy + r * step, gw, gh)
    for row, button in ((13, 27), (14, 20), (15, 15), (16, 16), (17, 17), (18, 26), (19, 25), (20, 19), (21, 18),
                        (22, 28), (23, 22), (24, 23), (25, 24), (26, 29)):
        out["button%d" % button] = tuple(rect(row))
    cx, cy, cw, ch = rect(31)
    for i in range(8):
        out["chat%d" % i] = (view.l + cx, view.t + (i + 1) * cy, cw, ch)
    out["centre"] = anchored(view, 2, anchors(36)).tuple()
    out["clock"] = anchored(view, 7, anchors(37)).tuple()
    for i in range(10):
        out["countdown%d" % i] = anchored(view, 9, anchors(38), top_extra=20 * i).tuple()
    help_line = anchored(view, 8, anchors(39))
    out["help"] = help_line.tuple()
    out["rollover"] = anchored(view, 8, anchors(40)).tuple()
    below = help_line
    for i in range(6):
        below = anchored(view, 8, anchors(41), below)
        out["message%d" % i] = below.tuple()
    side = (view.r - view.l + 1 - 500) // 2
    out["centre2"] = anchored(view, 7, [side, 8, side, 8, 0, 0, 20, 20]).tuple()
    # The recorded-game controls from their base point by width.
    x0, y0 = {1280: (24, 800), 1024: (15, 587)}.get(w, (4, 434))
    out["players"] = (x0, y0, 165, 20)
    for i in range(3):
        out["replay%d" % (i + 1)] = (x0 + 5, y0 + 30 + 20 * i, 25, 20)
    for b, dx, dy in ((0, 130, 50), (8, 5, 95), (9, 35, 95), (4, 5, 130), (6, 35, 130), (7, 65, 130), (5, 95, 130)):
        out["replay%d" % b] = (x0 + dx, y0 + dy, 30, 30)
    below = None
    for i in range(14, -1, -1):
        below = anchored(view, 10, [4, 0, 4, 4 if i == 14 else 0, 0, 251, 0, 20], below)
        out["stats%d" % i] = below.tuple()
    return out


def reported(out, what):
    """The lines of a dump, keyed by their second word."""
    lines, inside = {}, False
    for line in out.splitlines():
        words = line.split()
        if words[0] == "dump":
            inside = words[2] == what
            continue
        if inside and words[0] in ("rect", "button", "frame"):
            lines[words[1] if words[0] != "frame" else "frame"] = words
    return lines


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, = struct.unpack_from("<2s", data, 0)
    width, height, planes, bits = struct.unpack_from("<iiHH", data, 18)
    return magic, width, abs(height), bits


def view_shows_game(name, rect):
    """The main view's rectangle of a screenshot holds the game: the ground in many colours, not black
    throughout (the larger screens show more of the unexplored map), and player 1's blue (its town
    centre's roof and villagers, which the run places round tile 6,6 under the view at 8,8), which a
    view fogged everywhere or empty lacks."""
    with open(os.path.join(ARGS.work, "Screenshots", name), "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    bw, bh = struct.unpack_from("<ii", data, 18)
    header, = struct.unpack_from("<I", data, 14)
    palette = [tuple(data[14 + header + 4 * i:14 + header + 4 * i + 3][::-1]) for i in range(256)]
    stride = (bw + 3) // 4 * 4
    x0, y0, w, h = rect
    colours, dark, blue = set(), 0, 0
    for y in range(max(y0, 0), min(y0 + h, abs(bh))):
        row = bh - 1 - y if bh > 0 else y
        for x in range(max(x0, 0), min(x0 + w, bw)):
            r, g, b = palette[data[offset + row * stride + x]]
            colours.add((r, g, b))
            dark += r + g + b < 60
            blue += b > 90 and b > r + 50 and b > g + 30
    n = max(w * h, 1)
    return len(colours) >= 12 and dark * 10 < n * 9 and blue > 2000, "%d colours, %d%% dark, %d blue" % (
        len(colours), dark * 100 // n, blue)


layout_names = (["view", "minimap", "inv", "obj", "players", "clock", "help", "rollover", "centre", "centre2", "age",
                 "notice"] + ["button%d" % i for i in range(30)] + ["replay%d" % i for i in range(10)] +
                ["countdown%d" % i for i in range(10)] + ["message%d" % i for i in range(6)] +
                ["chat%d" % i for i in range(8)] + ["stats%d" % i for i in range(15)])

shutil.rmtree(os.path.join(ARGS.work, "Screenshots"), ignore_errors=True)
outputs = {}
for w, h in SIZES:
    code, out, err = run(SCRIPT, w, h)
    check(code == 0, "%dx%d: the screen runs (%s)" % (w, h, err.strip()[-200:]))
    outputs[(w, h)] = out
    got = reported(out, "layout")
    want = expected(w, h)
    missing = [n for n in layout_names if n not in got]
    check(not missing, "%dx%d: every child has a rect line (missing %s)" % (w, h, missing[:5]))
    wrong = [(n, tuple(int(v) for v in got[n][2:6]), want[n]) for n in want
             if n in got and tuple(int(v) for v in got[n][2:6]) != want[n]]
    check(not wrong, "%dx%d: %d rectangles from the layout table match (first wrong: %s)" %
          (w, h, len(want), wrong[:3]))
    frame = int(got["frame"][1]) if "frame" in got else -1
    check(frame == FRAME[(w, h)], "%dx%d: frame art %d (want %d)" % (w, h, frame, FRAME[(w, h)]))
    buttons = reported(out, "buttons")
    codes = {int(b[1]): int(b[9]) for b in buttons.values()}
    want_codes = {15: 13, 16: 14, 17: 15, 18: 21, 19: 24, 20: 149, 22: 40, 23: 41, 24: 42, 25: 161, 26: 50,
                  27: 168, 28: 166, 29: 44}
    check(all(codes.get(k) == v for k, v in want_codes.items()) and len(buttons) == 30,
          "%dx%d: thirty buttons, the game buttons with their command codes" % (w, h))
    shown = {int(b[1]): int(b[3]) for b in buttons.values()}
    states = {int(b[1]): int(b[7]) for b in buttons.values()}
    check(shown.get(21) == 0 and states.get(22) == 1 and states.get(23) == 0 and states.get(24) == 0,
          "%dx%d: button 21 hidden, mini-map mode button 22 pressed" % (w, h))
    files = [l.split()[2] for l in out.splitlines() if l.startswith("file 3 ")]
    ok = len(files) == 1
    if ok:
        magic, bw, bh, bits = read_bmp(os.path.join(ARGS.work, "Screenshots", files[0]))
        ok = magic == b"BM" and (bw, bh, bits) == (w, h, 8)
    check(ok, "%dx%d: print_screen writes an 8-bit BMP of the screen (%s)" % (w, h, files))
    if ok and "view" in got:
        shows, why = view_shows_game(files[0], tuple(int(v) for v in got["view"][2:6]))
        check(shows, "%dx%d: the main view shows the game round the viewer's town (%s)" % (w, h, why))


def step_lines(out):
    return [l for l in out.splitlines()
            if l.split()[0] not in ("ui", "file", "dump", "rect", "button", "frame", "screen", "text", "wave")]


# The screen only looks: the run's own lines stay as without it, and a rerun agrees.
env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
plain = subprocess.run([ARGS.tool, "world-run", ARGS.data] + BASE, capture_output=True, text=True, cwd=ARGS.work,
                       env=env).stdout
check(step_lines(outputs[(800, 600)]) == step_lines(plain) and len(step_lines(plain)) > 0,
      "the screen leaves the run's step lines as they are")
code, again, _ = run(SCRIPT, 800, 600)


def without_files(out):
    return [l for l in out.splitlines() if not l.startswith("file ")]


check(code == 0 and without_files(again) == without_files(outputs[(800, 600)]), "a rerun prints the same lines")

# The window resized while the screen runs: each size's layout from the table, as had the run started at
# it (another width, another layout group and frame art), the picture at the new size, and the step lines
# unchanged.
RESIZES = [(800, 600, 1024, 768), (1280, 1024, 800, 600), (1024, 768, 1152, 864)]
for w, h, nw, nh in RESIZES:
    shutil.rmtree(os.path.join(ARGS.work, "Screenshots"), ignore_errors=True)
    code, out, err = run("2 resize %d %d\n" % (nw, nh) + SCRIPT.replace("2 dump", "3 dump").replace("3 print", "4 print"),
                         w, h, name="resize.txt")
    got = reported(out, "layout")
    want = expected(nw, nh)
    wrong = [(n, tuple(int(v) for v in got[n][2:6]), want[n]) for n in want
             if n not in got or tuple(int(v) for v in got[n][2:6]) != want[n]]
    frame = int(got["frame"][1]) if "frame" in got else -1
    check(code == 0 and not wrong and frame == FRAME[(nw, nh)],
          "%dx%d resized to %dx%d: the new size's layout and frame art %d (%s, first wrong: %s)" %
          (w, h, nw, nh, frame, err.strip()[-200:], wrong[:3]))
    files = [l.split()[2] for l in out.splitlines() if l.startswith("file 4 ")]
    size = read_bmp(os.path.join(ARGS.work, "Screenshots", files[0]))[1:3] if len(files) == 1 else None
    check(size == (nw, nh), "%dx%d resized to %dx%d: the picture is %s" % (w, h, nw, nh, size))
    check(step_lines(out) == step_lines(plain), "%dx%d resized: the step lines stay as they are" % (w, h))

# The end of a game: the centre text, the end sound and, 5000 ms (50 steps) later, the screen leaves a
# single-player game ("quit STEP"). The viewer resigning among three players ends the viewer's game
# only; the other of two resigning ends the world's ("end"), which the screen outlives until it quits.
END_CASES = [
    ("viewer resigns", 3, "2 resign 1 1 0\n", ["text 2 centre 9005", "wave 2 lost.wav", "screen 2 state 5"], False),
    ("other resigns", 2, "2 resign 2 2 0\n", ["text 2 centre 9004", "wave 2 won.wav", "screen 2 state 5"], True),
]
for what, players, commands, want, world_ends in END_CASES:
    cmd_path = os.path.join(ARGS.work, "commands.txt")
    with open(cmd_path, "w") as f:
        f.write(commands)
    game = ["--game", "type=0", "--seed", "4", "--players", str(players), "--units", "2", "--ticks", "200",
            "--viewer", "1", "--commands", cmd_path]
    code, out, err = run("1 dump buttons\n", 800, 600, base=game)
    lines = [l for l in out.splitlines() if l.split()[0] in ("text", "wave", "screen", "quit", "end")]
    ok = code == 0 and all(any(l.startswith(w) for l in lines) for w in want)
    quits = [int(l.split()[1]) for l in lines if l.startswith("quit ")]
    ok = ok and quits == [53] and ("end 1" in lines) == world_ends and out.splitlines()[-1] == "quit 53"
    check(ok, "end of game, %s: %s" % (what, lines))

# Scripted tables on the default hotkeys (a game of two players, viewer 1, --trace): each script and
# the lines that must come of it, and lines that must not.
KEY_CASES = [
    ("speed keys: faster twice, a third time stays, slower",
     "2 key plus down\n3 key plus down\n4 key plus down\n5 key minus down\n",
     ["screen 2 state 4 speed 1.50", "screen 3 state 4 speed 2.00", "screen 5 state 4 speed 1.50"],
     ["screen 4 "]),
    ("pause key on and off, the pause text shown", "3 key f3 down\n5 key f3 down\n",
     ["screen 3 state 4 speed 1.00 paused 1", "text 3 centre 9001", "screen 5 state 4 speed 1.00 paused 0"],
     ["text 5 centre"]),
    ("group digits: Ctrl+1 keeps the selection, Escape clears it, 1 selects the group",
     "2 select 1\n2 key ctrl down\n2 key 1 down\n2 key ctrl up\n3 key escape down\n4 key 1 down\n",
     ["ui 2 mode 0 0 view 8.00 8.00 sel 1", "ui 3 mode 0 0 view 8.00 8.00 sel -", "ui 4 mode 0 0 view 8.00 8.00 sel 1"],
     []),
    ("digit 0 with Ctrl makes no group 10", "2 select 1\n2 key ctrl down\n2 key 0 down\n2 key ctrl up\n"
     "3 key escape down\n4 key 0 down\n", ["ui 4 mode 0 0 view 8.00 8.00 sel -"], []),
    ("Delete deletes the selected object by command 106", "2 select 1\n3 key delete down\n",
     ["cmd 3 12 6a00000001000000"], []),
    ("the close question is asked once while it stands", "2 close\n3 close\n", ["text 2 close 3101"],
     ["text 3 close"]),
    ("the clock key shows the game clock", "2 key f11 down\n2 dump clocks\n3 key f11 down\n3 dump clocks\n",
     ["clock game mode 2 00:00:0"], []),
    ("next idle worker with none idle plays the refusal sound", "2 key period down\n", ["sound 2 3"], []),
    ("space centres the view on the selected unit", "2 select 1\n3 key space down\n",
     ["ui 3 mode 0 0 view 33.50 60.50 sel 1"], []),
    ("Escape while paused keeps the selection", "2 select 1\n3 key f3 down\n4 key escape down\n",
     ["ui 4 mode 0 0 view 8.00 8.00 sel 1"], []),
    ("Ctrl+F12 pauses the game and opens the full-map print", "2 key ctrl down\n2 key f12 down\n2 key ctrl up\n",
     ["text 2 centre 9001", "screen 2 state 4 speed 1.00 paused 1", "dialog 2 full_map_print"], []),
]
for what, script, want, never in KEY_CASES:
    game = ["--game", "type=0", "--seed", "4", "--players", "2", "--units", "2", "--ticks", "10", "--viewer", "1",
            "--trace"]
    code, out, err = run(script, 800, 600, base=game, name="keys.txt")
    lines = out.splitlines()
    missing = [w for w in want if not any(l.startswith(w) for l in lines)]
    present = [n for n in never if any(l.startswith(n) for l in lines)]
    check(code == 0 and not missing and not present, "keys, %s (missing %s, unwanted %s)" % (what, missing, present))

# The countdown clocks: a time-limit game shows its countdown in the first clock, a standard one none.
for what, game_args, want in (("time limit", "victory=7,value=800", "clock countdown0 mode 3 "),
                              ("standard", "type=0", "clock countdown0 mode 0")):
    game = ["--game", game_args, "--seed", "4", "--players", "3", "--units", "2", "--ticks", "5", "--viewer", "1"]
    code, out, err = run("2 dump clocks\n", 800, 600, base=game, name="clocks.txt")
    got = [l for l in out.splitlines() if l.startswith("clock countdown0 ")]
    check(code == 0 and len(got) == 1 and (got[0].startswith(want) if want.endswith(" ") else got[0] == want),
          "countdown clocks, %s: %s" % (what, got))

# The selected-object panel: one soldier in detail (name, owner, hit points, a full bar at anchor 3 that
# the screenshot shows in colour 241, the portrait's icon inside the halo's ring), then two soldiers as
# member items, the last first, each with its small hit-point bar; a click on a member item selects it
# alone.
OBJ_SCRIPT = ("2 select 1\n3 dump object\n3 dump layout\n3 print_screen\n4 select 1 2\n5 dump object\n")
game = ["--game", "type=0", "--seed", "4", "--players", "2", "--units", "2", "--unit-type", "44", "--ticks", "8",
        "--viewer", "1"]
shutil.rmtree(os.path.join(ARGS.work, "Screenshots"), ignore_errors=True)
code, out, err = run(OBJ_SCRIPT, 800, 600, base=game, name="object.txt")
lines = out.splitlines()


def dump_of(step, text=None):
    text = text if text is not None else lines
    start = text.index("dump %d object" % step) + 1
    block = []
    for l in text[start:]:
        if l.split()[0] in ("dump", "ui", "file", "rect", "frame", "cmd", "sound"):
            break
        block.append(l)
    return block


def keep_png(name, png_name):
    """The 8-bit BMP screenshot kept beside it as an RGB PNG a reviewer can open."""
    bmp_to_png(os.path.join(ARGS.work, "Screenshots", name), os.path.join(ARGS.work, png_name))


def picture(name):
    """An 8-bit BMP of the screenshot folder as a pixel reader."""
    with open(os.path.join(ARGS.work, "Screenshots", name), "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    bw, bh = struct.unpack_from("<ii", data, 18)
    stride = (bw + 3) // 4 * 4

    def pixel(x, y):
        row = bh - 1 - y if bh > 0 else y
        return data[offset + row * stride + x]
    return pixel


one, two = dump_of(3), dump_of(5)
check(code == 0 and one[:5] == ["object 1", "kind 4", "name Northm-Swordsman", "owner Player 1", "hp 60/60"] and
      "bar hp 5 89 40 4 fill 40" in one and not any(l.startswith("item") for l in one),
      "object panel, one soldier in detail: %s (%s)" % (one, err.strip()[-200:]))
check([l for l in two if l.startswith("item")] ==
      ["item 0 49 37 40 40 code -2 value 2 help 42121", "item 1 8 37 40 40 code -2 value 1 help 42121"] and
      "bar member_hp 51 73 35 2 fill 35" in two and "bar member_hp 10 73 35 2 fill 35" in two,
      "object panel, two soldiers as member items with their bars: %s" % two)
obj = reported(out, "layout").get("obj")
files = [l.split()[2] for l in lines if l.startswith("file 3 ")]
if obj and files:
    ox, oy = int(obj[2]), int(obj[3])
    pixel = picture(files[0])
    keep_png(files[0], "object_panel_soldier.png")
    bar = {pixel(ox + 5 + i, oy + 89 + j) for i in range(40) for j in range(4)}
    # The halo's ring: its outer edge one colour all round, the icon inside it in several.
    ring = {pixel(ox + 5 + i, oy + 47) for i in range(40)} | {pixel(ox + 5, oy + 47 + j) for j in range(40)}
    inside = {pixel(ox + 8 + i, oy + 50 + j) for i in range(30) for j in range(30)}
    outside = pixel(ox + 5 + 40, oy + 89)
    check(bar == {241} and len(ring) == 1 and len(inside) >= 2 and not (inside & ring) and outside != 241,
          "object panel picture: the hit-point bar %s, the halo %s, the portrait %s, beside the bar %d" %
          (bar, ring, sorted(inside)[:6], outside))
else:
    check(False, "object panel picture: layout %s, files %s" % (obj, files))

# A building at work: the main building (0) of the economy game trains four workers; its queue shows
# the first entry below the status line and the others in the second row (code 151, the place as the
# value), the dial's box at anchor 13 in the screenshot; a click on the second entry sends its
# cancel order (a special group order, sub-type 4, of the place). A worker's group with the building
# makes a mixed grid (help 42122).
with open(os.path.join(ARGS.work, "train.txt"), "w") as f:
    f.write("1 train 1 0 83 -1\n" * 4)
ECON = BASE[:-4] + ["--ticks", "8", "--viewer", "1", "--commands", os.path.join(ARGS.work, "train.txt")]
shutil.rmtree(os.path.join(ARGS.work, "Screenshots"), ignore_errors=True)
code, out, err = run("3 select 0\n4 dump object\n4 dump layout\n4 print_screen\n5 click left 296 580\n"
                     "6 select 18 0\n7 dump object\n", 800, 600, base=ECON, extra=["--trace"], name="queue.txt")
blines = out.splitlines()
work = dump_of(4, blines) if code == 0 and "dump 4 object" in blines else []
queue = [l for l in work if l.startswith("item")]
check(queue == ["item 0 100 83 40 40 code 151 value 0 help 42105", "item 1 100 124 40 40 code 151 value 1 help 42104",
                "item 2 138 124 40 40 code 151 value 2 help 42104", "item 3 176 124 40 40 code 151 value 3 help 42104"]
      and any(l.startswith("work shown 1 queue 1") and not l.endswith("dial -1") for l in work),
      "object panel, a training building's queue and dial: %s (%s)" % (work, err.strip()[-200:]))
cancel = [l.split()[3] for l in blines if l.startswith("cmd 5 ")]
check(len(cancel) == 1 and cancel[0].startswith("75") and cancel[0][8:16] == "ffffffff" and
      cancel[0][16:24] == "04000000" and cancel[0][40:48] == "01000000",
      "object panel click on queue entry 1 sends its cancel order: %s" % cancel)
mixed = dump_of(7, blines) if "dump 7 object" in blines else []
check([l.split()[-1] for l in mixed if l.startswith("item")] == ["42122", "42122"],
      "object panel, a worker with the building: a mixed grid %s" % mixed)
obj = reported(out, "layout").get("obj")
files = [l.split()[2] for l in blines if l.startswith("file 4 ")]
if obj and files:
    ox, oy = int(obj[2]), int(obj[3])
    pixel = picture(files[0])
    keep_png(files[0], "object_panel_queue.png")
    # The dial's box (24 x 24 at anchor 13, its lower part under the second row of the queue): black
    # corners round a gold rim.
    top = [pixel(ox + 143 + i, oy + 114 + j) for i in range(24) for j in range(8)]
    check(pixel(ox + 143, oy + 114) == 0 and pixel(ox + 166, oy + 114) == 0 and len(set(top)) >= 2,
          "object panel picture: the dial's box %s" % sorted(set(top)))
else:
    check(False, "object panel queue picture: layout %s, files %s" % (obj, files))

# Clicks on the member items (the panel at 176, 436 on 800 x 600): alone it selects that member, with
# ctrl it drops it, with shift and ctrl it drops its kind; a click beside the items changes nothing.
CLICK_CASES = [("plain", "4 click left 235 478\n", "sel 2"), ("ctrl", "4 click left 235 478 ctrl\n", "sel 1"),
               ("ctrl and shift", "4 click left 194 478 ctrl shift\n", "sel -"),
               ("beside the items", "4 click left 300 478\n", "sel 1,2")]
for what, click, want in CLICK_CASES:
    code, out, err = run("2 select 1 2\n" + click, 800, 600, base=game, name="click.txt")
    ui = [l for l in out.splitlines() if l.startswith("ui 4 ")]
    check(code == 0 and len(ui) == 1 and ui[0].endswith(want), "object panel click, %s: %s" % (what, ui))

# A model of the object panel's grids, written from the panel's layout rules with exact fractions:
# groups of 2 to 40 (a battle's soldiers) and growing queues (the main building given one more worker
# each step) at the three widths, every item's place against the panel's dump.
ANCHOR_12 = {0: (8, 37), 1: (63, 45), 2: (73, 65)}
ANCHOR_11 = {0: (100, 42), 1: (160, 50), 2: (170, 70)}


def width_class(w):
    return {1024: 1, 1280: 2}.get(w, 0)


def group_model(width, count, wc):
    gx, gy = ANCHOR_12[wc]
    d = max(1, (width - gx) // 41)
    step = Fraction(41)
    if 3 * d < count:
        e = int(Fraction(count, 3) + Fraction(1, 2))
        divisor = e - 1 if 3 * e >= count else e
        if divisor > 0:
            step = Fraction(41 * max(0, d - 1), divisor)
        d = max(1, e + 1 if 3 * e < count else e)
    return [(gx + int((k % d) * step), gy + 41 * (k // d)) for k in range(count)]


def queue_model(width, n, wc):
    x11, y11 = ANCHOR_11[wc]
    k = (width - x11) // 38
    step = Fraction(38)
    if n >= k + 1 and n - 2 > 0 and k - 1 > 0:
        step = Fraction(38 * (k - 1), n - 2)
    return [(x11, y11 + 41) if t == 0 else (x11, y11 + 82) if t == 1 else (x11 + int((t - 1) * step), y11 + 82)
            for t in range(n)]


for w, h in ((800, 600), (1024, 768), (1280, 1024)):
    counts = [2, 3, 5, 8, 13, 17, 21, 25, 30, 34, 40]
    script = "".join("%d select %s\n%d dump object\n" % (2 + 2 * i, " ".join(map(str, range(c))), 3 + 2 * i)
                     for i, c in enumerate(counts)) + "3 dump layout\n"
    code, out, err = run(script, w, h, base=["--battle", "--army", "20", "--size", "32", "--players", "2", "--seed",
                                             "3", "--viewer", "1", "--ticks", str(4 + 2 * len(counts))],
                         name="groups.txt")
    glines = out.splitlines()
    obj = reported(out, "layout").get("obj")
    wrong = []
    for i, c in enumerate(counts):
        step = 3 + 2 * i
        items = [l.split() for l in dump_of(step, glines)] if "dump %d object" % step in glines else []
        got = [(int(l[2]), int(l[3])) for l in items if l[0] == "item"]
        # Items count from the last member: reversed, they stand in selection order.
        want = group_model(int(obj[4]), c, width_class(w)) if obj else None
        if got[::-1] != want:
            wrong.append((c, got[::-1][:4], (want or [])[:4]))
    check(code == 0 and obj and not wrong, "object panel grid model, groups at %dx%d: %s" % (w, h, wrong[:2]))

    with open(os.path.join(ARGS.work, "queue15.txt"), "w") as f:
        f.write("1 add_attribute 1 0 10000\n" + "".join("%d train 1 0 83 -1\n" % s for s in range(1, 16)))
    script = "1 select 0\n1 dump layout\n" + "".join("%d dump object\n" % s for s in range(2, 17))
    code, out, err = run(script, w, h, base=BASE[:-4] + ["--ticks", "17", "--viewer", "1", "--commands",
                                                           os.path.join(ARGS.work, "queue15.txt")], name="queues.txt")
    qlines = out.splitlines()
    obj = reported(out, "layout").get("obj")
    wrong, sizes = [], set()
    for step in range(2, 17):
        items = [l.split() for l in dump_of(step, qlines)] if "dump %d object" % step in qlines else []
        got = [(int(l[2]), int(l[3])) for l in items if l[0] == "item" and l[7] == "151"]
        sizes.add(len(got))
        want = queue_model(int(obj[4]), len(got), width_class(w)) if obj else None
        if got != want:
            wrong.append((len(got), got[:4], (want or [])[:4]))
    # The train command takes no more once the building trains, so the queue grows to what one
    # step's commands give; the squeezed rows of longer queues are the unit tests' part.
    check(code == 0 and obj and not wrong and {1, 2, 3, 4} <= sizes,
          "object panel grid model, queues of %s at %dx%d: %s" % (sorted(sizes), w, h, wrong[:2]))

# The mini-map in the screen: drawn in its frame's hole (the screen repaints its art only under the child
# that asks for it), and its terrain switch (game button 29, shown with the advanced buttons of button
# 28): off, the diamond takes the mini-map's fill colour where the terrain stood; on again, the terrain
# is back. The three screenshots are kept as PNG.
rects = reported(outputs[(800, 600)], "layout")
centre = {n: (int(rects[n][2]) + int(rects[n][4]) // 2, int(rects[n][3]) + int(rects[n][5]) // 2)
          for n in ("button28", "button29")}
shutil.rmtree(os.path.join(ARGS.work, "Screenshots"), ignore_errors=True)
code, out, err = run("2 print_screen\n3 click left %d %d\n4 click left %d %d\n5 print_screen\n"
                     "6 click left %d %d\n7 print_screen\n" % (centre["button28"] + centre["button29"] +
                                                                centre["button29"]), 800, 600, name="terrain.txt")
shots = {int(l.split()[1]): l.split()[2] for l in out.splitlines() if l.startswith("file ")}
mx, my, mw, mh = (int(v) for v in rects["minimap"][2:6])


def minimap_counts(name):
    pixel = picture(name)
    counts = {}
    for y in range(my, my + mh):
        for x in range(mx, mx + mw):
            counts[pixel(x, y)] = counts.get(pixel(x, y), 0) + 1
    return counts


if code == 0 and sorted(shots) == [2, 5, 7]:
    on, off, again = (minimap_counts(shots[s]) for s in (2, 5, 7))
    for s, png in ((2, "minimap_terrain_on.png"), (5, "minimap_terrain_off.png"), (7, "minimap_terrain_again.png")):
        keep_png(shots[s], png)
    # The terrain's main colour: the commonest of the first picture but the fill around the diamond.
    fill = max(off, key=off.get)
    terrain = max((c for c in on if c != fill), key=on.get, default=-1)
    check(on.get(terrain, 0) >= 300 and off.get(terrain, 0) < on.get(terrain, 0) // 10 and
          again.get(terrain, 0) * 5 >= on.get(terrain, 0) * 4,
          "mini-map terrain shown, off and on again: colour %d covers %d, %d and %d pixels (fill %d)" %
          (terrain, on.get(terrain, 0), off.get(terrain, 0), again.get(terrain, 0), fill))
else:
    check(False, "mini-map terrain switch: the run and its three screenshots (%s, %s)" % (shots, err.strip()[-200:]))

# Rollover help: the pointer rests on the chat button and its help shows after 125 ms (two steps of
# the run's 100 ms clock); from there the mini-map's help follows at once; the resource bar's after a
# rest (food, the second value); the view without an object under the pointer clears the line. The long help (game button 18
# switches it on) shows in the rollover box. Without language libraries a run shows "string ID".
inv = [int(v) for v in rects["inv"][2:6]]
mm = [int(v) for v in rects["minimap"][2:6]]
b15, b18, b0 = ((int(rects[n][2]) + int(rects[n][4]) // 2, int(rects[n][3]) + int(rects[n][5]) // 2)
                for n in ("button15", "button18", "button0"))
ROLL = ("3 point %d %d\n4 dump lines\n6 dump lines\n8 point %d %d\n10 point %d %d\n11 dump lines\n"
        "14 dump lines\n16 point 400 200\n18 dump lines\n20 click left %d %d\n22 point %d %d\n26 dump lines\n" %
        (b15 + (mm[0] + mm[2] // 2, mm[1] + mm[3] // 2) + (inv[0] + 110, inv[1] + 10) + b18 + b15))
code, out, err = run(ROLL, 800, 600, name="rollover.txt")
shown = [l for l in out.splitlines() if l.startswith("text ") and l.split()[2] in ("help", "rollover")]
helps = {}
step = None
for l in out.splitlines():
    if l.startswith("dump "):
        step = int(l.split()[1])
        helps[step] = []
    elif l.startswith("line help ") or l.startswith("line rollover "):
        helps[step].append(l)
check(code == 0 and shown == ["text 5 help 4113", "text 8 help 42000", "text 12 help 42202", "text 20 rollover 41110",
                          "text 22 rollover 4913"],
      "rollover help after a rest, then at once from one help to the next: %s (%s)" % (shown, err.strip()[-200:]))
check(helps.get(4) == [] and helps.get(6) == ["line help font 0 colour 255 string 4113"] and
      helps.get(11) == [] and helps.get(14) == ["line help font 0 colour 255 string 42202"] and helps.get(18) == [],
      "the help line shows the help of what the pointer rests on and clears over the view: %s" % helps)
check(any(l.startswith("text ") and l.split()[2] == "rollover" and l.split()[3] == "4913" for l in shown) and
      helps.get(26) == ["line rollover font 0 colour 0 string 4913"],
      "with the long help on, the rollover box shows the chat button's long help: %s %s" % (shown, helps.get(26)))

# The gather point's flag: hidden until the viewer selects its own building whose gather point is set,
# then at that point; another selection hides it again. It is the screen's, not the game's: the run's
# step lines with the screen are those without it.
with open(os.path.join(ARGS.work, "gather.txt"), "w") as f:
    f.write("1 set_gather_point 0 -1 12.5 14.5\n")
FLAG = BASE[:-4] + ["--ticks", "100", "--viewer", "1", "--commands", os.path.join(ARGS.work, "gather.txt")]
code, out, err = run("2 dump object\n3 select 0\n4 dump object\n4 print_screen\n5 select 18\n6 dump object\n",
                     800, 600, base=FLAG, name="flag.txt")
flags = {int(l.split()[1]): [m for m in dump_of(int(l.split()[1]), out.splitlines()) if m.startswith("flag ")]
         for l in out.splitlines() if l.startswith("dump ") and l.endswith(" object")}
check(code == 0 and flags == {2: ["flag 0.00 0.00 shown 0"], 4: ["flag 12.50 14.50 shown 1"],
                              6: ["flag 12.50 14.50 shown 0"]},
      "the gather point's flag follows the selected building: %s (%s)" % (flags, err.strip()[-200:]))
files = [l.split()[2] for l in out.splitlines() if l.startswith("file 4 ")]
if files:
    keep_png(files[0], "gather_flag.png")
# The gather-point key (J) takes the view to the selected building's gather point.
code, out, err = run("3 select 0\n4 key j down\n", 800, 600, base=FLAG + ["--trace"], name="flag_key.txt")
check(code == 0 and "ui 4 mode 0 0 view 12.50 14.50 sel 0" in out.splitlines(),
      "the gather-point key centres the view on the point: %s" % [l for l in out.splitlines() if l.startswith("ui ")])
plain_flag = subprocess.run([ARGS.tool, "world-run", ARGS.data] + FLAG, capture_output=True, text=True, cwd=ARGS.work,
                            env=env).stdout
numbered = [l for l in out.splitlines() if l.split()[0].isdigit()]
check(numbered == step_lines(plain_flag) and len(numbered) > 0, "the flag leaves the run's step lines as they are")

# Terrain sounds: every 20 s of the screen's clock (200 steps) the sound of the terrain in view, as
# "wave STEP terrain\NAME"; the content gives open land and water each a sound.
code, out, err = run("1 dump clocks\n", 800, 600, base=BASE[:-3] + ["450", "--viewer", "1"], name="terrain.txt")
waves = [l for l in out.splitlines() if l.startswith("wave ")]
check(code == 0 and [l.split()[1] for l in waves] == ["200", "400"] and
      all(l.split()[2] in ("terrain\\t_wind.wav", "terrain\\t_waves.wav") for l in waves),
      "terrain sounds every 200 steps: %s (%s)" % (waves, err.strip()[-200:]))
for name in ("t_wind.wav", "t_waves.wav"):
    path = os.path.join(os.path.dirname(os.path.dirname(ARGS.data)), "sound", "terrain", name)
    ok = os.path.exists(path)
    if ok:
        with open(path, "rb") as f:
            head = f.read(44)
        ok = head[:4] == b"RIFF" and head[8:16] == b"WAVEfmt " and os.path.getsize(path) > 44 + 22050 * 2 * 4
    check(ok, "the content streams %s as a WAV of some seconds" % name)

for line, reason in (("2 dump everything", "dump takes"), ("2 resize 10 10", "resize takes")):
    code, out, err = run(line + "\n", 800, 600, name="bad.txt")
    check(code != 0 and "bad.txt:1:" in err and reason in err and not out.strip(),
          "a bad line fails before any step, named: %s (%s)" % (line, err.strip()))
finish("game screen")
