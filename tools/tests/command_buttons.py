#!/usr/bin/env python3
"""world-run's game screen played through its command buttons (--input SCRIPT --screen --trace): the
scripted hand selects objects and clicks the centres of the buttons' rectangles ("dump layout"), and
"dump buttons" shows each set against the tables below. A worker's set leads to a build page, a
building button to the placing mode, a click on the ground to the build record of that type for that
worker, and the builder's set comes back. A building's set trains one unit (left), up to five with
Shift (fewer, with the shortage sound, when the stock does not pay five) and removes one (right).
Soldiers with the advanced buttons on show the stances, the common stance pressed, and the formations;
a stance click sends its record and presses its button; the advanced buttons off hide them again; their
slot button's mode attacks the ground. The statistics game buttons show the unit lines, then the score
lines, each in its font and colour ("dump lines"). A market's buttons show the prices, sell and buy one lot
or five (Shift), and buy only once the nova pays. Two machines over loopback, the host placing a building
through its buttons: the same build record on the same step, the same buildings and equal score lines."""
import os
import struct
import subprocess

from checks import arguments, check, communicate_all, finish, free_udp_port

ARGS = arguments("tool", "data", "work")
ECONOMY = ["--economy", "3", "--size", "32", "--players", "2", "--seed", "3", "--viewer", "1"]
BATTLE = ["--battle", "--army", "3", "--size", "32", "--players", "2", "--seed", "3", "--viewer", "1"]
# The sample game: player 1's workers 18..20 and its main building 0; in the battle, soldiers 0..2.
WORKER, MAIN = 18, 0
TRAIN, BUILD, STANCE = 0x64, 0x66, 0x12


def run(script, base, ticks):
    path = os.path.join(ARGS.work, "input.txt")
    with open(path, "w") as f:
        f.write(script)
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    args = [ARGS.tool, "world-run", ARGS.data] + base + ["--ticks", str(ticks), "--view", "8,8,800,600", "--input",
                                                         path, "--screen", "--trace"]
    p = subprocess.run(args, capture_output=True, text=True, cwd=ARGS.work, env=env)
    return p.returncode, p.stdout


def centres(out):
    """The centre of each button's rectangle from "dump layout"."""
    c = {}
    for line in out.splitlines():
        w = line.split()
        if len(w) == 6 and w[0] == "rect" and w[1].startswith("button"):
            x, y, width, height = map(int, w[2:])
            c[int(w[1][6:])] = (x + width // 2, y + height // 2)
    return c


def dumps(out):
    """Each "dump STEP buttons" block: {step: {button: fields}} of the shown command buttons."""
    blocks, current = {}, None
    for line in out.splitlines():
        w = line.split()
        if w[:1] == ["dump"]:
            current = blocks.setdefault(int(w[1]), {}) if w[2] == "buttons" else None
        elif current is not None and w[:1] == ["button"]:
            b = int(w[1])
            f = {k: int(w[w.index(k) + 1]) for k in ("shown", "frame", "state", "code", "value", "disabled")}
            if b < 15:
                at = lambda k: w.index(k, 12) + 1
                f["shift"] = (int(w[at("shift")]), int(w[at("shift") + 1]))
                f["number"] = tuple(int(v) for v in w[at("number"):at("number") + 3])
                f["help"] = int(w[at("help")])
                f["key"] = int(w[at("key")])
            if f["shown"]:
                current[b] = f
        else:
            current = None if w[:1] != ["button"] else current
    return blocks


def records(out, ident):
    """(step, record bytes) of the commands of that id that the run accepted."""
    got = []
    for line in out.splitlines():
        w = line.split()
        if len(w) == 5 and w[0] == "cmd" and w[4] == "ok":
            r = bytes.fromhex(w[3])
            if r[0] == ident:
                got.append((int(w[1]), r))
    return got


def codes(block, upto=15):
    return {b: f["code"] for b, f in block.items() if b < upto}


# The layout of the 800 x 600 screen.
code, out = run("1 dump layout\n", ECONOMY, 2)
AT = centres(out)
check(code == 0 and all(i in AT for i in range(30)), "the layout names all thirty buttons")


def click(step, button, how="left", shift=False):
    x, y = AT[button]
    return "%d click %s %d %d%s\n" % (step, how, x, y, " shift" if shift else "")


# ---- a worker: builder set, build page, placing, the build record
script = ("1 select %d\n2 dump buttons\n" % WORKER + click(3, 0) + "4 dump buttons\n")
code, out = run(script, ECONOMY, 6)
sets = dumps(out)
check(code == 0 and codes(sets.get(2, {})) == {0: 116, 1: 115, 2: 100, 3: 5, 7: 31, 12: 123},
      "a worker's set: three build pages, stop, slot 7, slot 12: %s" % codes(sets.get(2, {})))
page = sets.get(4, {})
buildings = {b: f for b, f in page.items() if f["code"] == 19}
check(len(buildings) >= 3 and page.get(13, {}).get("code") == 12 and page.get(14, {}).get("code") == 137 and
      all(f["shift"] == (19, f["value"]) and f["help"] > 20000 for f in buildings.values()),
      "build page: building buttons (Shift sends the same), next page, cancel")
# At the first age the wall slot holds the stone wall (72): the stronger walls wait for their research.
page_types = {f["value"] for f in buildings.values()}
check(72 in page_types and not page_types & {117, 155, 195},
      "build page at the first age: the stone wall 72, no wall that needs research: %s" % sorted(page_types))
slot, type_ = min(buildings), buildings[min(buildings)]["value"]
# The first building of the page is placed on open ground right of the view's centre.
script += click(5, slot) + "6 dump buttons\n7 click left 400 150\n8 dump buttons\n"
code, out = run(script, ECONOMY, 12)
sets = dumps(out)
check(codes(sets.get(6, {})) == {14: 137}, "placing: only cancel is shown: %s" % codes(sets.get(6, {})))
builds = records(out, BUILD)
ok = len(builds) == 1 and builds[0][0] == 7
if ok:
    r = builds[0][1]
    ok = struct.unpack_from("<i", r, 12)[0] == type_ and struct.unpack_from("<i", r, len(r) - 4)[0] == WORKER
check(ok, "a click on the ground sends one build record of type %d for worker %d" % (type_, WORKER))
check(codes(sets.get(8, {})) == {0: 116, 1: 115, 2: 100, 3: 5, 7: 31, 12: 123},
      "placed: the builder's set comes back: %s" % codes(sets.get(8, {})))

# ---- a building: training left, Shift and right
script = "1 select %d\n2 dump buttons\n" % MAIN
code, out = run(script, ECONOMY, 3)
main = dumps(out).get(2, {})
trains = [b for b, f in main.items() if f["code"] == 18]
check(code == 0 and len(trains) == 1 and main[trains[0]]["shift"] == (113, main[trains[0]]["value"]) and
      main.get(13, {}).get("code") == 51 and main.get(14, {}).get("code") == 163 and
      any(f["code"] == 17 for f in main.values()),
      "the main building: a training button (Shift 113), research, gather point, alarm: %s" % codes(main))
if trains:
    t, unit = trains[0], main[trains[0]]["value"]
    script += click(3, t) + click(5, t, shift=True) + click(7, t, "right")
    code, out = run(script, ECONOMY, 9)
    got = [(s, struct.unpack_from("<h", r, 10)[0], struct.unpack_from("<i", r, 12)[0]) for s, r in records(out, TRAIN)]
    shift = [n for s, ty, n in got if s == 5]
    check(len(got) == 3 and got[0] == (3, unit, 1) and got[2] == (7, unit, -1),
          "left trains one, right removes one: %s" % got)
    short = any(l.split()[:2] == ["sound", "5"] for l in out.splitlines())
    check(len(shift) == 1 and 1 <= shift[0] <= 5 and (shift[0] == 5 or short),
          "Shift asks for five, fewer with the shortage sound: %s" % shift)

# ---- soldiers: stances and formations with the advanced buttons
script = click(1, 28) + "2 select 0 1 2\n3 dump buttons\n" + click(4, 6) + "6 dump buttons\n" + click(7, 28) + \
    "8 dump buttons\n"
code, out = run(script, BATTLE, 10)
sets = dumps(out)
first = sets.get(3, {})
check(code == 0 and all(first.get(b, {}).get("code") == c for b, c in
                        ((4, 33), (5, 34), (6, 22), (7, 35), (8, 85), (9, 84), (10, 86), (11, 87), (14, 49))) and
      first.get(28, {}).get("code") == 169,
      "soldiers, advanced: four stances, four formations, the special page: %s" % codes(first, 30))
check(sum(first.get(b, {}).get("state", 0) for b in range(4, 8)) == 1 and first.get(8, {}).get("state") == 1,
      "one stance button and the first formation pressed")
stances = records(out, STANCE)
check(len(stances) == 1 and stances[0][0] == 4 and stances[0][1][2] == 2 and
      [sets.get(6, {}).get(b, {}).get("state") for b in range(4, 8)] == [0, 0, 1, 0],
      "stance 2 sent and its button pressed")
after = sets.get(8, {})
check(not any(b in after for b in range(4, 12)) and 14 not in after and after.get(28, {}).get("code") == 166 and
      22 not in after, "advanced buttons off: no stances, formations or special page; game button 28 offers 166")

# ---- soldiers attack the ground through their slot button (code 23, mode 100)
code, out = run("2 select 0 1 2\n" + click(3, 0) + "4 click left 400 150\n", BATTLE, 6)
check(code == 0 and [s for s, r in records(out, 107)] == [4], "the slot button's mode sends one ground attack")

# ---- a market of player 1 (object 42): selling enabled with 100 of a resource, buying once nova pays
COMMANDS = os.path.join(ARGS.work, "market.txt")
with open(COMMANDS, "w") as f:
    f.write("1 create_object 84 1 14 4 0\n5 add_attribute 1 3 5000\n")
script = "3 select 42\n4 dump buttons\n" + click(4, 5) + click(5, 6, shift=True) + "7 dump buttons\n" + \
    click(8, 9) + click(9, 10, shift=True)
code, out = run(script, ECONOMY + ["--commands", COMMANDS], 12)
sets = dumps(out)
market = sets.get(4, {})
want = {4: 0, 5: 127, 6: 128, 7: 129, 8: 0, 9: 131, 10: 132, 11: 133}
check(code == 0 and all(market.get(b, {}).get("code") == c for b, c in want.items()) and
      market[4]["disabled"] == 1 and market[8]["disabled"] == 1 and
      [market[b]["shift"][0] for b in (5, 6, 7, 9, 10, 11)] == [175, 176, 177, 179, 180, 181] and
      all(market[b]["number"][0] == 1 and market[b]["number"][1] > 0 for b in (5, 6, 7)) and
      all(market[b]["number"][0] == 3 for b in (9, 10, 11)),
      "market: captions, sell and buy buttons with their prices and Shift codes")
check(all(market[b]["disabled"] == 1 for b in (9, 10, 11)) and
      all(sets.get(7, {}).get(b, {}).get("disabled") == 0 for b in (9, 10, 11)),
      "buying is disabled until the nova pays")
sells = [(s, r[2], r[3]) for s, r in records(out, 122)]
buys = [(s, r[2], r[3]) for s, r in records(out, 123)]
check(sells == [(4, 1, 1), (5, 0, 5)], "sell carbon once, food five times (Shift): %s" % sells)
check(buys == [(8, 1, 1), (9, 0, 5)], "buy carbon once, food five times (Shift): %s" % buys)

# ---- the statistics lines: unit counts, then scores, from the game buttons (advanced buttons on)
def text_lines(out, step):
    got, inside = {}, False
    for line in out.splitlines():
        w = line.split()
        if w[:1] == ["dump"]:
            inside = int(w[1]) == step and w[2] == "lines"
        elif inside and w[:1] == ["line"] and len(w) >= 6 and w[2] == "font" and w[1] != "help":
            # The help line shows the rollover help of the button the pointer rests on.
            got[w[1]] = (int(w[3]), int(w[5]))
    return got


script = click(1, 28) + click(2, 23) + click(3, 19) + "4 dump lines\n" + click(5, 22) + "6 dump lines\n"
code, out = run(script, ECONOMY, 8)
units, scores = text_lines(out, 4), text_lines(out, 6)
check(code == 0 and units == {"stats14": (11, 14671839)}, "unit lines: the workers' line at the bottom: %s" % units)
check(scores == {"stats14": (11, 15443566), "stats13": (11, 6579455)} or
      scores == {"stats13": (11, 15443566), "stats14": (11, 6579455)},
      "score lines: one a player in its colour, from the bottom: %s" % scores)

# ---- two machines over loopback: the host's player places a building through its buttons; both
# machines run its build record on the same step, end with the same buildings and show equal score lines
def network_pair(host_script, join_script, ticks=160):
    env = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
    common = [ARGS.tool, "world-run", ARGS.data] + ECONOMY[:-2] + [
        "--ticks", str(ticks), "--view", "8,8,800,600", "--screen", "--trace", "--dump", "--fixed-speed"]
    paths = []
    for name, text in (("host.txt", host_script), ("join.txt", join_script)):
        paths.append(os.path.join(ARGS.work, name))
        with open(paths[-1], "w") as f:
            f.write(text)
    out = []
    for _ in range(3):
        port = str(free_udp_port())
        procs = [subprocess.Popen(common + ["--viewer", viewer, "--input", path, flag, port], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True, cwd=ARGS.work, env=env)
                 for viewer, path, flag in (("1", paths[0], "--host"), ("2", paths[1], "--join"))]
        out = communicate_all(procs, 120)
        if "cannot host" not in out[0][2]:
            break
    return out


statistics = click(1, 28) + click(2, 19)
host_script = statistics + "3 select %d\n" % WORKER + click(4, 0) + click(5, slot) + "6 click left 400 150\n" + \
    "150 dump lines\n"
(hc, ho, he), (jc, jo, je) = network_pair(host_script, statistics + "150 dump lines\n")
check(hc == 0 and jc == 0, "network: both machines finish (host %d %s, joined %d %s)" % (hc, he.strip(), jc, je.strip()))
pick = lambda out, word: [l for l in out.splitlines() if l.startswith(word)]
host_builds = [(s, r) for s, r in records(ho, BUILD)]
check(len(host_builds) == 1 and host_builds == records(jo, BUILD) and
      struct.unpack_from("<i", host_builds[0][1], 12)[0] == type_,
      "network: one build record of type %d, on the same step on both machines" % type_)
check(pick(ho, "building ") == pick(jo, "building ") and
      any(l.split()[2:4] == [str(type_), "1"] for l in pick(ho, "building ")),
      "network: both machines end with the same buildings, the placed one among them")
lines = lambda out: [l for l in out.splitlines() if l.startswith("line stats") and " font " in l]
check(len(lines(ho)) == 2 and lines(ho) == lines(jo), "network: equal score lines: %s" % lines(ho))

finish("command button")
