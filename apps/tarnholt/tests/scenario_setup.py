#!/usr/bin/env python3
"""Scenario games from the setup screen, under a virtual X server: the game type list's "Scenario" opens
the scenario choice screen, which lists the content's scenarios and the player's own (the editor's
working files left out); the chosen scenario's players become the rows, and Start plays it: the game
screen with the scenario's players and objects (the trace's start and census lines). A file of the
player's own that cannot be read is refused with a message on the setup screen, which stays; a
scenario whose players read but whose body does not is refused at the start with a message, and the
setup stays. Cancelling the choice keeps the random map, and choosing it again after a scenario brings back
its rows and settings. Screenshots of the choice, the setup and the
game are kept as PNG."""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "tests"))
sys.path.insert(0, os.path.dirname(__file__))
from checks import arguments, check, finish  # noqa: E402
import instances  # noqa: E402
from instances import of  # noqa: E402

ARGS = arguments("game", "content", "work")
instances.need_display()

# Menu, the person's name, single player, the setup screen; the game type list's arrow (771,67), then
# "Scenario" (13540) opens the choice screen.
TO_CHOICE = instances.TO_SETUP + """3 click left 771 67
5 click_label 13540
6 await "Select Scenario Screen" 5000
2 print_screen
"""
PLAY = TO_CHOICE + """3 click_label "ford"
4 click_label 4001
5 await "MP Setup Screen" 5000
2 print_screen
3 click_label 9710
4 await "Mission Dialog" 30000
3 print_screen
4 click_label 10801
5 print_screen
6 click_label 10807
7 click_label 4001
8 await "Game Screen" 30000
10 print_screen
11 close
1 await "Main Menu" 30000
1 close
"""
# A file that cannot be read: the setup says so, Start is refused, the menu follows Cancel.
BROKEN = TO_CHOICE + """3 click_label "%s"
4 click_label 4001
5 await "MP Setup Screen" 5000
2 print_screen
3 click_label 9710
5 %s
8 click_label 4002
9 await "Main Menu" 5000
1 close
"""
# A scenario chosen, then the random map again: its rows and settings come back.
LEFT = TO_CHOICE + """3 click_label "ford"
4 click_label 4001
5 await "MP Setup Screen" 5000
3 click left 771 67
5 click_label 9653
7 click_label 9710
8 await "Game Screen" 30000
3 close
1 await "Main Menu" 30000
1 close
"""
# A scenario without instructions (its history and hints kept) starts without the mission dialog.
QUIET = TO_CHOICE + """3 click_label "quiet"
4 click_label 4001
5 await "MP Setup Screen" 5000
3 click_label 9710
4 await "Game Screen" 30000
3 close
1 await "Main Menu" 30000
1 close
"""
# The choice cancelled: the random map stands and starts.
CANCELLED = TO_CHOICE + """3 click_label 4002
4 await "MP Setup Screen" 5000
3 click_label 9710
4 await "Game Screen" 30000
3 close
1 await "Main Menu" 30000
1 close
"""


def run(name, script, own=None):
    home = instances.Home(ARGS.work, ARGS.content, name)
    folder = os.path.join(home.data, "scenario")
    os.makedirs(folder, exist_ok=True)
    for file, data in (own or {}).items():
        with open(os.path.join(folder, file), "wb") as f:
            f.write(data)
    return instances.run(ARGS.game, home, script, ["--seed", "7"], [], 120)


def keep(trace, index, name):
    files = of(trace, "file")
    return len(files) > index and instances.keep_png(ARGS.work, files[index], name) == "800x600"


with open(os.path.join(ARGS.content, "scenario", "ford.sc1"), "rb") as f:
    FORD = f.read()

# The content's scenarios and the player's own are offered; the editor's working files are not.
code, trace, err = run("play", PLAY, {"default1.sc1": FORD, "gencomb.sc1": FORD, "mine.scx": FORD})
check(code == 0, "the scenario game ends with exit code 0 (got %s: %s)" % (code, err.strip()[-400:]))
screens = [s for s in of(trace, "screen") if s != "Status Screen"]
check(screens[:6] == ["Main Menu", "MP Setup Screen", "Select Scenario Screen", "MP Setup Screen", "Mission Dialog",
                     "Game Screen"], "menu, setup, scenario choice, setup, mission dialog, game: %s" % screens)
# The mission dialog shows the instructions first, then the history and the hints its buttons choose.
check(of(trace, "mission") == ["0", "4", "1"], "the mission dialog's texts: %s" % of(trace, "mission"))
listed = [sorted(s.split()) for s in of(trace, "scenarios")]
check(listed == [["bridge", "ford", "mine"]], "the content's scenarios and the player's own are listed: %s" % listed)
setup = [s.split() for s in of(trace, "setup") if s.startswith("scenario ")]
check(len(setup) == 1 and setup[0][1] == "ford.sc1" and setup[0][2] == "seats" and len(setup[0]) >= 5,
      "the setup seats the scenario's players: %s" % setup)
seats = [s.split(":") for s in setup[0][3:]] if setup else []
check(seats and seats[0][0] == "0" and all(s[0] == "4" for s in seats[1:]),
      "the person on the first row, computer players on the others: %s" % seats)
start = [s.split() for s in of(trace, "start") if s.startswith("scenario ")]
check(len(start) == 1 and start[0][1] == "ford.sc1" and start[0][5] == str(len(seats)),
      "the game plays the scenario with its players: %s" % start)
positions = start[0][7:7 + len(seats)] if start else []
check(positions == [s[1] for s in seats], "each player on its row's position: %s %s" % (positions, seats))
census = [list(map(int, c.split())) for c in of(trace, "census")]
check(len(census) == 1 and census[0][0::2] == list(range(1, len(seats) + 1)) and min(census[0][1::2]) > 0,
      "every scenario player starts with its objects: %s" % census)
check(keep(trace, 0, "scenario_choice") and keep(trace, 1, "scenario_setup") and keep(trace, 2, "mission_dialog") and
      keep(trace, 3, "mission_dialog_history") and keep(trace, 4, "scenario_game"),
      "scenario_choice.png, scenario_setup.png, mission_dialog.png, mission_dialog_history.png and scenario_game.png"
      " are 800x600 pictures: %s" % of(trace, "file"))

# A file of the player's own that is not a scenario: a message, and Start is refused.
code, trace, err = run("broken", BROKEN % ("broken", "point 400 300"), {"broken.sc1": b"not a scenario" * 10})
check(code == 0, "the broken scenario's walk ends with exit code 0 (got %s: %s)" % (code, err.strip()[-400:]))
said = [s.strip() for s in of(trace, "setup")]
check("scenario broken unread" in said and "The scenario could not be loaded." in said and "start-refused" in said,
      "the unread scenario is said and its start refused: %s" % said)
check(not of(trace, "start") and "Game Screen" not in of(trace, "screen"), "no game starts: %s" % of(trace, "start"))
check(keep(trace, 1, "scenario_broken"), "scenario_broken.png is an 800x600 picture")

# Players that read but a body cut short: the start is refused with a message, the setup stays.
code, trace, err = run("cut", BROKEN % ("cut", "click_label 4001"), {"cut.sc1": FORD[:len(FORD) * 3 // 4]})
check(code == 0, "the cut scenario's walk ends with exit code 0 (got %s: %s)" % (code, err.strip()[-400:]))
said = [s.strip() for s in of(trace, "setup")]
check("start-refused" in said and "Game Screen" not in of(trace, "screen"),
      "the cut scenario does not start: %s %s" % (said, of(trace, "start")))

# Cancelled: the random map game of the defaults.
code, trace, err = run("cancelled", CANCELLED)
check(code == 0, "the cancelled choice's walk ends with exit code 0 (got %s: %s)" % (code, err.strip()[-400:]))
said = [s.strip() for s in of(trace, "setup")]
check([s for s in said if s.startswith("start")] == ["start map 13 size 1 victory 1 1"],
      "the random map stands: %s" % said)
check([s for s in of(trace, "start") if s.startswith("seed")] != [], "and starts: %s" % of(trace, "start"))

code, trace, err = run("left", LEFT)
check(code == 0, "the walk back to the random map ends with exit code 0 (got %s: %s)" % (code, err.strip()[-400:]))
said = [s.strip() for s in of(trace, "setup")]
check([s for s in said if s.startswith("start")] == ["start map 13 size 1 victory 1 1"],
      "the random map's settings come back: %s" % said)
check([s.split()[:1] + s.split()[6:8] for s in of(trace, "start")] == [["seed", "players", "3"]],
      "and its person and two computer players: %s" % of(trace, "start"))


def without_instructions(raw):
    """The scenario with its instructions text (slot 0) emptied in the compressed body."""
    (n,) = struct.unpack_from("<i", raw, 4)
    d = zlib.decompressobj(-15)
    body = d.decompress(raw[8 + n:]) + d.flush()
    text = b"Hold the ford until help comes.\0"
    field = struct.pack("<h", len(text)) + text
    check(body.count(field) == 1, "the sample scenario's body holds its instructions once")
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return raw[:8 + n] + c.compress(body.replace(field, struct.pack("<h", 0))) + c.flush()


code, trace, err = run("quiet", QUIET, {"quiet.sc1": without_instructions(FORD)})
check(code == 0, "the walk without instructions ends with exit code 0 (got %s: %s)" % (code, err.strip()[-400:]))
screens = [s for s in of(trace, "screen") if s != "Status Screen"]
check("Mission Dialog" not in screens and "Game Screen" in screens and of(trace, "mission") == [],
      "no instructions, no mission dialog: %s" % screens)
finish("scenario setup")
