#!/usr/bin/env python3
"""A network game saved and continued through the menus, between two games on one machine over loopback
under a virtual X server, each in a copy of the content folder with a home of its own and the same --port.

First game: Ada hosts from the network page with a computer player in the third seat, Bo joins, both tick
Ready and the game starts; in the game
Ada saves from the in-game menu on the network save screen, and both machines write the save, with its
header, to the multiplayer folder of their own data folder. Both leave.

Second game, in fresh homes holding only each machine's own copy of that save: Ada restores it from the
network page's restore button (the multiplayer load screen), Bo joins the restored session; the setup
rows show the saved players by their saved seats and no setting can be changed; both tick Ready, the host
starts, the countdown runs, and both load the save: the same world time, each viewing its own saved player,
with equal totals at every world time both reached. The restored setup screens and Bo's continued game
are kept as PNG."""
import glob
import os
import shutil
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "tests"))
sys.path.insert(0, os.path.dirname(__file__))
from checks import arguments, check, finish  # noqa: E402
import instances  # noqa: E402

ARGS = arguments("game", "content", "work")
instances.need_display()


def person(name):
    """A fresh home's first person, made through the name dialog, then the network page."""
    return """1 await "Main Menu" 20000
1 click_label 9500
2 type %s
3 key return down
3 key return up
6 click_label 9501
""" % name


# Start (its button at 37,550) is pressed every 10 steps once the host is ready: the setup refuses it
# until the joiner is in and ready, then counts down; later presses meet the game screen's bottom panel.
LAST_PRESS = 360
PRESSES = "".join("%d click left 119 568\n" % step for step in range(20, LAST_PRESS + 1, 10))

SAVE_HOST = person("Ada") + """8 click_label 9620
10 click_label 9235
11 await "MP Setup Screen" 10000
3 click left 165 143
4 click_label 9683
6 click left 88 516
""" + PRESSES + """1 await "Game Screen" 60000
100 key f10 down
100 key f10 up
102 click_label 9272
103 await "Multiplayer Save Game Screen" 5000
3 click_label 4001
4 await "Game Screen" 5000
5 await "Main Menu" 3600000
1 close
"""
SAVE_JOIN = person("Bo") + """8 click_label 9620
11 click_label "Ada's game"
12 click_label 9234
13 await "MP Setup Screen" 20000
20 click left 88 516
1 await "Game Screen" 60000
2 await "Main Menu" 3600000
1 close
"""
RESTORE_HOST = person("Ada") + """8 click_label 9620
10 click_label 9236
11 await "Load Multiplayer Saved Game Screen" 10000
3 click_label 4001
4 await "MP Setup Screen" 10000
2 print_screen
4 click left 88 516
""" + PRESSES + """1 await "Game Screen" 60000
2 await "Main Menu" 3600000
1 close
"""
RESTORE_JOIN = person("Bo") + """8 click_label 9620
11 click left 520 237
12 click_label 9234
13 await "MP Setup Screen" 20000
10 print_screen
20 click left 88 516
1 await "Game Screen" 60000
30 print_screen
31 await "Main Menu" 3600000
1 close
"""
SUMS = 10
HEADER = 3656


def start(name, script, port, saves=None):
    home = instances.Home(ARGS.work, ARGS.content, name)
    if saves:
        folder = os.path.join(home.data, "savegame", "multi")
        os.makedirs(folder, exist_ok=True)
        shutil.copy(saves, folder)
    return instances.Instance(ARGS.game, home, script, ["--port", str(port)])


def named_saves(i):
    """The named network saves in the instance's multiplayer folder: {file name: header fields}."""
    found = {}
    for path in glob.glob(os.path.join(i.home.data, "savegame", "multi", "*.ms1")):
        data = open(path, "rb").read()
        if len(data) <= HEADER:
            continue
        version, valid, named = struct.unpack_from("<3i", data, 16)
        checksum, slot, player = struct.unpack_from("<3i", data, 1420)
        if valid == 1 and named == 1:
            found[os.path.basename(path)] = (version, checksum, slot, player, path)
    return found


def stop_both(a, b):
    for i in (a, b):
        if i.proc.poll() is None:
            i.proc.terminate()
    for name, i in (("host", a), ("joiner", b)):
        code, err = i.finish(60)
        check(code == 0, "the %s ends with exit code 0 (got %s: %s)" % (name, code, err.strip()[-400:]))


# ---- the first game, saved by every machine
port = instances.free_port()
host = start("save_host", SAVE_HOST, port)
check(host.wait_for("host", 60) == ["Ada's game"], "the host opens its session: %s" % host.of("host"))
joiner = start("save_join", SAVE_JOIN, port)
began = time.time()
# A sanitizer build on a loaded two-core machine takes minutes to reach the save.
while time.time() - began < 420 and host.proc.poll() is None and joiner.proc.poll() is None:
    if named_saves(host) and named_saves(joiner) and host.of("screen")[-1:] == ["Game Screen"]:
        time.sleep(1)  # the header is written just after the body
        break
    time.sleep(0.5)
saved = {"host": named_saves(host), "joiner": named_saves(joiner)}
stop_both(host, joiner)
check(len(saved["host"]) == 1 and sorted(saved["host"]) == sorted(saved["joiner"]),
      "both machines wrote the one network save to their multiplayer folder: %s" % saved)
check(host.of("screen")[:4] == ["Main Menu", "MP Setup Screen", "Game Screen", "Multiplayer Save Game Screen"],
      "the host's save went through the network save screen: %s" % host.of("screen"))
check(not glob.glob(os.path.join(host.home.game, "*.ms1")), "no network save is left in the game's folder")
launch = [l for l in host.of("launch") if l.startswith("seed ")]
check(len(launch) == 1 and launch[0].split(" seats ")[1].split()[:3] == ["0:30:1:1", "0:30:2:1", "4:30:3:1"],
      "the first game seats Ada, Bo and a computer player: %s" % launch)
if len(saved["host"]) != 1 or sorted(saved["host"]) != sorted(saved["joiner"]):
    finish("network restore")
name = sorted(saved["host"])[0]
h, j = saved["host"][name], saved["joiner"][name]
check(h[0] == 17 and h[1] == j[1] and (h[2], h[3]) == (1, 1) and (j[2], j[3]) == (2, 2),
      "each header: version 17, one number, the saver's own seat and player: %s %s" % (h[:4], j[:4]))

# ---- the second game: the save restored, joined and continued
port = instances.free_port()
host = start("restore_host", RESTORE_HOST, port, h[4])
check(host.wait_for("host", 60) == ["restored " + name], "the save is hosted as a restored game: %s" % host.of("host"))
# Only the window shown last takes pictures: the host's setup is taken before the joiner starts.
host.wait_for("file", 30)
joiner = start("restore_join", RESTORE_JOIN, port, j[4])
began = time.time()
while time.time() - began < 420 and host.proc.poll() is None and joiner.proc.poll() is None:
    # The presses count steps from the setup screen's: the host is left once they are over.
    setup = [int(t[1]) for t in list(host.lines) if t[0] == "screen" and t[2].strip() == "MP Setup Screen"]
    steps = [int(t[1]) for t in list(host.lines) if t[0] == "sum"]
    if (setup and steps and steps[-1] > setup[0] + LAST_PRESS + 1 and len(steps) >= SUMS and
            joiner.count("sum") >= SUMS and len(joiner.of("file")) >= 2):
        break
    time.sleep(0.5)
stop_both(host, joiner)
check(host.of("screen")[:4] == ["Main Menu", "Load Multiplayer Saved Game Screen", "MP Setup Screen", "Game Screen"],
      "the host's screens: %s" % host.of("screen"))
check(joiner.of("screen")[:4] == ["Main Menu", "Status Screen", "MP Setup Screen", "Game Screen"],
      "the joiner's screens: %s" % joiner.of("screen"))
for who, i, slot in (("host", host, 1), ("joiner", joiner, 2)):
    restored = i.of("restored")
    check([r for r in restored if r.startswith("header ")] == ["header %s slot %d" % (name, slot)],
          "the %s read its header: %s" % (who, restored))
    # Rows: the saved seat each row shows and its kind (r ready, p not ready, a absent, c computer, o open).
    rows = [r.split()[1:] for r in restored if r.startswith("rows ")]
    check(any(r[:3] == ["1r", "2r", "3c"] and all(x == "0o" for x in r[3:]) for r in rows),
          "the %s's rows reach both saved persons ready, the saved computer player, the rest open: %s" % (who, rows))
    check(i.of("launch") == ["restored " + name], "the %s launched the restored game: %s" % (who, i.of("launch")))
loads = {"host": host.of("load"), "joiner": joiner.of("load")}
check(len(loads["host"]) == 1 and len(loads["joiner"]) == 1, "each loaded the save once: %s" % loads)
if len(loads["host"]) == 1 and len(loads["joiner"]) == 1:
    a, b = loads["host"][0].rsplit(" player ", 1), loads["joiner"][0].rsplit(" player ", 1)
    check(a[0] == b[0] and a[0].startswith(name + " time "), "both continue at the same world time: %s / %s" % (a, b))
    check(a[-1] == "1" and b[-1] == "2", "each views its own saved player: %s %s" % (a[-1], b[-1]))
sums = {n: dict(s.split(" ", 1) for s in i.of("sum")) for n, i in (("host", host), ("joiner", joiner))}
common = sorted(set(sums["host"]) & set(sums["joiner"]), key=int)
check(len(common) >= SUMS, "both traced at least %d world times alike (%d)" % (SUMS, len(common)))
odd = [t for t in common if sums["host"][t] != sums["joiner"][t]]
check(not odd, "the totals agree at every common world time: %s" % odd[:5])
check(host.of("dialog").count("OKDialog") == 0, "no refusal on the host: %s" % host.of("dialog"))
for i, pictures in ((host, ["restored_host_setup"]), (joiner, ["restored_joiner_setup", "restored_joiner_game"])):
    files = i.of("file")
    check(len(files) == len(pictures), "pictures: %s" % files)
    for bmp, shot in zip(files, pictures):
        check(instances.keep_png(ARGS.work, bmp, shot) == "800x600", "%s.png is an 800x600 picture" % shot)
finish("network restore")
