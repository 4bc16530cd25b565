#!/usr/bin/env python3
"""Launch presets from the data folder, under a virtual X server: a single-player game is set up with a
Python-built 388-byte preset block in launch_presets.bin. The preset map size, map and time limit victory
are forced into the setup screen's controls (disabled) and reach the game, as does its no-team-bonus
switch; a block of the wrong size is
refused with a message on the setup screen and every setting stays free; a preset scenario game seats the
scenario's players and plays it, on drawn start positions when the team placement asks. A screenshot of the setup
screen with the presets is kept as PNG."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "tests"))
sys.path.insert(0, os.path.dirname(__file__))
from checks import arguments, check, finish  # noqa: E402
import instances  # noqa: E402
from instances import of  # noqa: E402

ARGS = arguments("game", "content", "work")
instances.need_display()

# Menu, the person's name, single player, the setup screen, a click on the map size list's arrow (the
# list at 613,113), then PICK, Start, and the game (a scenario's through its mission dialog).
WALK = instances.TO_SETUP + """2 print_screen
3 click left 771 125
%s
8 click_label 9710
%s3 close
1 await "Main Menu" 30000
1 close
"""
# With the presets the list is disabled and does not open: a click where Giant would be changes nothing.
NO_PICK = "5 point 700 125"
PICK = "5 click_label 10616"
GAME = '9 await "Game Screen" 30000\n'
MISSION_GAME = '9 await "Mission Dialog" 30000\n2 click_label 4001\n3 await "Game Screen" 30000\n'


def block(size=388):
    b = bytearray(size)
    if size != 388:
        return bytes(b)
    b[335], b[336] = 4, 1  # map size: large
    b[283 + 3] = 1  # the one allowed map: index 3, Forest (map type 12)
    b[334] = 1
    b[353], b[354] = 2, 1  # victory: time limit
    b[356:360] = struct.pack("<I", 5000)
    b[360] = 1
    b[382] = 1  # no team bonus
    return bytes(b)


def run(name, data, pick, game=GAME):
    home = instances.Home(ARGS.work, ARGS.content, name)
    os.makedirs(home.data, exist_ok=True)
    with open(os.path.join(home.data, "launch_presets.bin"), "wb") as f:
        f.write(data)
    return instances.run(ARGS.game, home, WALK % (pick, game), ["--seed", "7"], [], 120)


code, trace, err = run("presets", block(), NO_PICK)
check(code == 0, "the game with presets ends with exit code 0 (got %s: %s)" % (code, err.strip()[-400:]))
starts = [s.strip() for s in of(trace, "setup") if s.startswith("start")]
check(starts == ["start map 12 size 4 victory 7 5000"], "the presets reach the setup: %s" % starts)
game = [s for s in of(trace, "start") if s.startswith("seed")]
check(len(game) == 1 and " map 12 width 220 " in game[0] and game[0].endswith(" no-team-bonus"),
      "and the game, without team bonuses: %s" % game)
files = of(trace, "file")
check(len(files) >= 1 and instances.keep_png(ARGS.work, files[0], "setup_presets") == "800x600",
      "setup_presets.png is an 800x600 picture: %s" % files)

code, trace, err = run("short", block(100), PICK)
check(code == 0, "the game with a short block ends with exit code 0 (got %s: %s)" % (code, err.strip()[-400:]))
said = [s.strip() for s in of(trace, "setup")]
check(said[:1] == ["The launch presets were not used: a preset block is 388 bytes, not 100"],
      "a short block is refused with its reason: %s" % said)
# Free settings: the map size list opened and took Giant (5); the default map and victory stay.
check([s for s in said if s.startswith("start")] == ["start map 13 size 5 victory 1 1"],
      "every setting stays free: %s" % said)
game = [s for s in of(trace, "start") if s.startswith("seed")]
check(len(game) == 1 and "no-team-bonus" not in game[0], "the team bonuses stay: %s" % game)
# A preset scenario game: the setup shows the scenario's players without the choice screen, and plays it.
scenario = bytearray(388)
scenario[21], scenario[22] = 3, 1
scenario[23:23 + 4] = b"ford"
scenario[361], scenario[362] = 0, 1  # team placement: the box cleared, so the start positions are drawn
code, trace, err = run("scenario", bytes(scenario), NO_PICK, MISSION_GAME)
check(code == 0, "the preset scenario game ends with exit code 0 (got %s: %s)" % (code, err.strip()[-400:]))
said = [s.strip() for s in of(trace, "setup")]
check("scenario ford.sc1 seats 0:0:1 4:1:2" in said and "start scenario ford" in said,
      "the preset scenario's players fill the rows and it starts: %s" % said)
start = [s.split() for s in of(trace, "start")]
check(len(start) == 1 and start[0][:2] == ["scenario", "ford.sc1"] and start[0][-1] == "drawn" and
      sorted(start[0][7:9]) == ["0", "1"], "the game plays the scenario on drawn positions: %s" % start)
check("Select Scenario Screen" not in of(trace, "screen"), "without the choice screen: %s" % of(trace, "screen"))
finish("setup presets")
