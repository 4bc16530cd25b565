#!/usr/bin/env python3
"""The front end driven from outside: the built game under a virtual X server, run by --input scripts
with --trace, in a copy of the content folder and a home of its own per run. A walk from a fresh
start visits the main menu, the player name dialog, every page, the setup screen and back, and the
load screen on a seeded save, keeping a PNG of each; tables press every picture button and page
command, the enabling of the saved-game and campaign buttons from the folders, the keys with and
without Ctrl, and the harness's own failures (an await not met, a label not shown, a bad line).
With --short (the sanitizer tree) only the walk, the buttons, the delete and load flow and the
harness's failures run: the paths that delete screens inside their own handlers."""
import os
import shutil
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "tests"))
sys.path.insert(0, os.path.dirname(__file__))
from checks import arguments, check, finish  # noqa: E402
import instances  # noqa: E402
from instances import of  # noqa: E402

ARGS = arguments("game", "content", "work", flags=("short",))
instances.need_display()

RUN = 0


def run(script, seed=None, timeout=90):
    """Runs the game in a fresh copy of the content folder with a fresh home; seed(folder, data)
    puts files in place first. Answers (exit code, trace lines as word lists, stderr, run folder)."""
    global RUN
    RUN += 1
    home = instances.Home(ARGS.work, ARGS.content, "run%02d" % RUN)
    os.makedirs(home.data)
    if seed:
        seed(home.game, home.data)
    code, trace, err = instances.run(ARGS.game, home, script, timeout=timeout)
    return code, trace, err, home.folder


def seed_save(name):
    def seed(game, data):
        os.makedirs(os.path.join(data, "savegame"), exist_ok=True)
        with open(os.path.join(data, "savegame", name), "wb") as f:
            f.write(struct.pack("<4sI", b"1.06", 0))
    return seed


def seed_campaign(*names):
    def seed(game, data):
        os.makedirs(os.path.join(game, "campaign"), exist_ok=True)
        for n in names:
            open(os.path.join(game, "campaign", n), "wb").close()
    return seed


def both(*seeds):
    def seed(game, data):
        for s in seeds:
            s(game, data)
    return seed


def keep_png(bmp, name):
    return instances.keep_png(ARGS.work, bmp, name)


# A person is made through the name dialog that the single-player button opens.
NEW_PERSON = instances.new_person()

# ---- the walk from a fresh start
WALK = """1 await "Main Menu" 20000
2 print_screen
3 click_label 9500
5 print_screen
6 type Ada
7 key return down
7 key return up
9 print_screen
10 click_label 9226
11 await "MP Setup Screen" 5000
2 print_screen
3 click_label 4002
4 await "Main Menu" 5000
2 click_label 9504
4 print_screen
5 click_label 9506
7 print_screen
8 click_label 9502
10 print_screen
11 click_label 9501
13 print_screen
14 click left 77 44
16 print_screen
17 click_label 4001
18 click_label 9500
20 click_label 9223
21 await "Load Saved Game Screen" 5000
2 print_screen
3 click_label 4002
4 await "Main Menu" 5000
2 close
"""
SHOTS = ["main_menu", "player_name_dialog", "single_player_page", "setup_screen", "editors_page",
         "options_page", "online_page", "network_page", "about_dialog", "load_screen"]

code, trace, err, folder = run(WALK, seed_save("first.ga1"))
check(code == 0, "the walk ends with exit code 0 (got %d: %s)" % (code, err.strip()[-300:]))
screens = of(trace, "screen")
check(screens == ["Main Menu", "MP Setup Screen", "Main Menu", "Load Saved Game Screen", "Main Menu"],
      "the walk's screens in order: %s" % screens)
check(of(trace, "dialog") == ["Player Name Dialog", "About Dialog"], "its dialogs: %s" % of(trace, "dialog"))
# The name dialog opens the page it was asked for once the person exists; the menu made after the
# setup screen reopens the remembered page 1.
check(of(trace, "page") == ["1", "1", "3", "7", "8", "2", "1", "1"], "its pages: %s" % of(trace, "page"))
check(of(trace, "command") == ["0", "6"], "its commands: %s" % of(trace, "command"))
music = of(trace, "music")
check(music[:1] == ["open"] and "open" not in music[1:] and "town" in music[1:],
      "the opening piece plays on the first menu only, the town piece on the later ones: %s" % music)
files = of(trace, "file")
check(len(files) == len(SHOTS), "one picture per print_screen (%d)" % len(files))
for bmp, name in zip(files, SHOTS):
    size = keep_png(bmp, name)
    check(size == "800x600", "%s.png is an 800x600 picture (%s)" % (name, size))

# ---- a game from the setup screen's defaults: the game screen runs, closing it leads back to the menu
GAME = NEW_PERSON + """6 click_label 9226
7 await "MP Setup Screen" 5000
1 click_label 9710
2 await "Game Screen" 30000
20 print_screen
21 close
22 await "Main Menu" 5000
1 close
"""
code, trace, err, _ = run(GAME)
check(code == 0, "the game walk ends with exit code 0 (got %d: %s)" % (code, err.strip()[-300:]))
check(of(trace, "screen") == ["Main Menu", "MP Setup Screen", "Game Screen", "Main Menu"],
      "menu, setup, game screen and back: %s" % of(trace, "screen"))
start = [t.split() for t in of(trace, "start")]
# Shoreline (13) on a small map (144), the person and two computer players, each with a start.
check(len(start) == 1 and start[0][2:8] == ["map", "13", "width", "144", "players", "3"] and int(start[0][9]) > 0,
      "the default game starts: %s" % start)
leave = [t.split() for t in of(trace, "leave")]
# One game update an idle step while the game screen is current (the world's time follows the clock).
check(len(leave) == 1 and int(leave[0][1]) >= 20, "the game ran each idle step before it was left: %s" % leave)
shots = of(trace, "file")
check(len(shots) == 1 and keep_png(shots[0], "game_screen") == "800x600", "game_screen.png is kept: %s" % shots)

# ---- every picture button and command, one after the other from one menu
BUTTONS = NEW_PERSON + """6 click left 129 280
7 await "History Screen" 5000
1 click_label 4002
2 await "Main Menu" 5000
1 click left 343 132
3 click_label 4001
4 click_label 9500
5 click_label 9224
7 click_label 4001
8 click_label 9222
10 click_label 4001
11 click_label 9504
12 click_label 9263
13 await "Scenario Editor Open" 5000
1 click_label 4002
2 await "Main Menu" 5000
1 click_label 9265
2 await "Campaign Editor Screen" 5000
1 click_label 4002
2 await "Main Menu" 5000
1 click_label 9262
3 click_label 9506
4 click_label 9529
5 await "Options" 5000
1 click_label 4002
2 await "Main Menu" 5000
1 click left 46 570
"""
code, trace, err, _ = run(BUTTONS)
check(code == 0, "the quit button ends the program with code 0 (got %d: %s)" % (code, err.strip()[-300:]))
check(of(trace, "screen") == ["Main Menu", "History Screen", "Main Menu", "Scenario Editor Open", "Main Menu",
                               "Campaign Editor Screen", "Main Menu", "Options", "Main Menu"],
      "history, editors and hotkeys screens open and return: %s" % of(trace, "screen"))
check(of(trace, "dialog") == ["Player Name Dialog", "OKDialog", "OKDialog", "OKDialog"],
      "the campaign button and commands 4 and 19 without media files say so: %s" % of(trace, "dialog"))
# 11 (a new scenario) has no editor to open yet: the menu stays, on its page.
check(of(trace, "command") == ["4", "19", "12", "13", "11"], "commands sent: %s" % of(trace, "command"))

if not ARGS.short:
    # ---- 9223 and 9229 from the folders: a disabled button opens nothing
    ENABLING = NEW_PERSON + """6 click_label 9223
    8 click_label 9229
    10 close
    """
    cases = [
        ("no saves, no campaigns", None, []),
        ("a saved game", seed_save("a.ga1"), ["Load Saved Game Screen"]),
        ("a recorded game", seed_save("b.mg1"), ["Load Saved Game Screen"]),
        ("a file of another kind", seed_save("c.txt"), []),
        ("built-in campaign files only", seed_campaign("xcam1.cp1", "1CAM2.cpx"), []),
        ("an own campaign beginning 1cam", seed_campaign("1cam12.cp1"), ["Campaign Selection Screen"]),
        ("an own campaign", both(seed_save("d.ga1"), seed_campaign("mine.cpx")),
         ["Load Saved Game Screen"]),
    ]
    def without_shipped_campaigns(seed):
        """The content ships a campaign of its own; these cases start from an empty campaign folder."""
        def wrapped(game, data):
            shutil.rmtree(os.path.join(game, "campaign"), ignore_errors=True)
            if seed:
                seed(game, data)
        return wrapped


    for what, seed, opened in cases:
        code, trace, err, _ = run(ENABLING, without_shipped_campaigns(seed))
        left = [s for s in of(trace, "screen") if s != "Main Menu"]
        # The load screen leaves the menu, so the second click finds no label: exit 3 after it.
        check(left == opened[:1], "%s: opened %s" % (what, left))
        check(code == (3 if opened[:1] == ["Load Saved Game Screen"] else 0), "%s: exit %d" % (what, code))

# ---- the load screen on seeded folders
def seed_files(*names):
    def seed(game, data):
        folder = os.path.join(data, "savegame")
        os.makedirs(folder, exist_ok=True)
        for n in names:
            if n.endswith("/"):
                os.makedirs(os.path.join(folder, n), exist_ok=True)
            else:
                with open(os.path.join(folder, n), "wb") as f:
                    f.write(b"\0" * 8)
    return seed


LOAD_SEED = seed_files("twin.ga1", "twin.mg1", "x.ga1", "bad:name.ga1", "ctl\x01.ga1", "dir.ga1/", "mg.txt")
OPEN_LOAD = NEW_PERSON + """6 click_label 9223
7 await "Load Saved Game Screen" 5000
"""
for what, lines, expect in [] if ARGS.short else [
    ("a short name loses exactly its extension", '1 click_label "x"\n2 close\n', 0),
    ("a name with ':' is not listed", '1 click_label "bad:name"\n', 3),
    ("a name with a control character is not listed", '1 click_label "ctl\x01"\n', 3),
    ("a folder is not listed", '1 click_label "dir"\n', 3),
    ("another extension is not listed", '1 click_label "mg"\n', 3),
]:
    code, trace, err, _ = run(OPEN_LOAD + lines, LOAD_SEED)
    check(code == expect, "load screen: %s (exit %d)" % (what, code))

# Delete asks first; No keeps the file, Yes removes the file of that line's kind only. Load of a
# saved game the application cannot open yet says so.
code, trace, err, folder = run(OPEN_LOAD + """1 click_label "x"
2 click_label 9417
3 click_label 4004
4 click_label 9417
5 click_label 4003
6 click_label "twin"
7 click_label 4001
9 print_screen
10 click_label 4001
11 click_label 4002
12 await "Main Menu" 5000
1 close
""", LOAD_SEED)
saves = os.path.join(folder, "xdg_data_home", "tarnholt", "savegame")
check(code == 0, "load screen delete and load: exit %d %s" % (code, err.strip()[-200:]))
check(of(trace, "dialog") == ["Player Name Dialog", "Cancel Dialog", "Cancel Dialog", "OKDialog"],
      "the delete question twice, then the load failure: %s" % of(trace, "dialog"))
check(of(trace, "removed") == ["x.ga1"] and not os.path.exists(os.path.join(saves, "x.ga1")),
      "Yes removed x.ga1: %s" % of(trace, "removed"))
check(os.path.exists(os.path.join(saves, "twin.ga1")) and os.path.exists(os.path.join(saves, "twin.mg1")),
      "both twins stay")
files = of(trace, "file")
if files:
    keep_png(files[-1], "load_failed")

if not ARGS.short:
    # ---- the options page: a person's choices reach the settings the program writes when it closes
    OPTIONS = NEW_PERSON + """5 click_label 9506
    7 click left 694 319
    8 click left 454 414
    9 click left 584 424
    10 press left 450 293
    11 point 450 320
    12 point 450 345
    13 release left 450 345
    15 press left 450 325
    16 point 450 250
    17 release left 450 250
    18 print_screen
    19 close
    """
    code, trace, err, folder = run(OPTIONS)
    with open(os.path.join(folder, "xdg_config_home", "tarnholt", "registry-user.txt")) as f:
        settings = f.read()
    check(code == 0, "options page run: exit %d" % code)
    for value, what in [('"Graphics Detail Level"=dword:00000000', "the third detail choice stores level 0"),
                        ('"Screen Size"=dword:00000400', "the second size choice stores 1024"),
                        ('"Mouse Style"=dword:00000001', "clearing the mouse box stores style 1"),
                        ('"Music Volume"=dword:00000000', "the music bar moved up again writes Music Volume")]:
        check(value in settings, what)
    check(of(trace, "music")[1:] == ["off"] and of(trace, "registry") == ["Music Volume 0"],
          "the bar's bottom turns the music off, up again sets it up: %s %s" % (of(trace, "music"), of(trace, "registry")))
    if of(trace, "file"):
        keep_png(of(trace, "file")[0], "options_changed")

# ---- persons on the options page: rename, a second person, delete
code, trace, err, _ = run(NEW_PERSON + """5 click_label 9506
6 click_label 9215
7 type Bo
8 key return down
8 key return up
9 click_label "AdaBo"
10 click_label 9214
11 type Cy
12 click_label 4001
13 click_label "Cy"
14 click_label 9216
15 click_label 4001
16 click_label "AdaBo"
17 click_label "Cy"
""")
check(code == 3 and "line 19" in err and "Cy" in err,
      "rename, then a new person, then deleting the chosen one leaves the other only (%d %s)" % (code, err.strip()))
check(of(trace, "dialog") == ["Player Name Dialog"] * 4, "one name dialog each time: %s" % of(trace, "dialog"))

# ---- the scenario file screen: the player's scenarios first, the content's beside them
def seed_scenarios(*names):
    def seed(game, data):
        folder = os.path.join(data, "scenario")
        os.makedirs(folder, exist_ok=True)
        for n in names:
            with open(os.path.join(folder, n), "wb") as f:
                f.write(b"\0" * 8)
    return seed


code, trace, err, folder = run(NEW_PERSON + """5 click_label 9504
6 click_label 9263
7 await "Scenario Editor Open" 5000
1 click_label "bridge"
2 click_label 9417
3 click_label "mine"
4 click_label 9417
5 click_label 4003
6 click_label "bridge"
7 click_label 4001
9 print_screen
10 click_label 4001
11 click_label 4002
12 await "Main Menu" 5000
1 close
""", seed_scenarios("mine.sc1", "mine.scx", "ford.scx"))
own = os.path.join(folder, "xdg_data_home", "tarnholt", "scenario")
check(code == 0, "scenario file screen: exit %d %s" % (code, err.strip()[-200:]))
check(of(trace, "dialog") == ["Player Name Dialog", "Cancel Dialog", "OKDialog"],
      "a content scenario asks nothing (Delete is off), an own one asks; opening says the editor cannot: %s"
      % of(trace, "dialog"))
check(sorted(of(trace, "removed")) == ["mine.sc1", "mine.scx"] and os.path.exists(os.path.join(own, "ford.scx")),
      "Yes removes both files of the name: %s" % of(trace, "removed"))
check(os.path.exists(os.path.join(folder, "game", "scenario", "bridge.sc1")), "the content's scenarios stay")
if of(trace, "file"):
    keep_png(of(trace, "file")[0], "scenario_file_screen")

if not ARGS.short:
    # ---- keys: only with Ctrl
    KEYS = NEW_PERSON + """6 key c down
    6 key c up
    7 key l down
    7 key l up
    8 key ctrl down
    8 key l down
    8 key l up
    9 key c down
    9 key c up
    9 key ctrl up
    10 await "Credits Screen" 5000
    1 close
    """
    code, trace, err, _ = run(KEYS)
    check(code == 0 and of(trace, "screen") == ["Main Menu", "Credits Screen"],
          "C and L alone do nothing, Ctrl+L without the debug switch neither, Ctrl+C opens the credits: %d %s"
          % (code, of(trace, "screen")))

# ---- no person: cancelling the name dialog leaves the menu without a page
code, trace, err, _ = run("""1 await "Main Menu" 20000
1 click_label 9501
3 click_label 4002
4 click left 200 60
6 close
""")
check(code == 0 and of(trace, "page") == [] and of(trace, "dialog") == ["Player Name Dialog"],
      "without a person the network button asks for a name; Cancel leaves no page: %d %s %s %s"
      % (code, of(trace, "page"), of(trace, "dialog"), err.strip()[-600:]))

# ---- the harness's own failures
code, trace, err, _ = run('1 await "No Such Screen" 200\n')
check(code == 3 and "line 1" in err and "No Such Screen" in err, "an await not met: exit 3 naming the line (%d %s)"
      % (code, err.strip()))
code, trace, err, _ = run('1 await "Main Menu" 20000\n1 click_label "Nothing Shows This"\n')
check(code == 3 and "line 2" in err, "a label not shown: exit 3 naming the line (%d %s)" % (code, err.strip()))
code, trace, err, _ = run("1 jump 3 4\n")
check(code == 2 and "input.txt:1" in err and trace == [], "a bad line stops the start with exit 2 (%d %s)"
      % (code, err.strip()))

print("pictures kept in %s; the closing views: main_menu.png and load_screen.png" % ARGS.work)
finish("front end")
