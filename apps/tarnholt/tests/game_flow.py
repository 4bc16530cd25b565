#!/usr/bin/env python3
"""A single-player game played through the menus, driven from outside: the built game under a
virtual X server, run by an --input script with --trace in a copy of the content folder and a home
of its own. Menu -> setup -> game screen; a worker ordered; the in-game menu's save (with auto-saves
every 30 s of game time); quit -> achievements -> menu; the save loaded and restarted; the game won by a cheat ->
achievements -> menu; close: exit 0. Then a recorded game made from the setup screen and played back from the load
screen, its loop, free view and restart buttons used. A PNG of each stage is kept; a second run with the same seed
gives the same trace (not with --short, the sanitizer tree's)."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "tests"))
sys.path.insert(0, os.path.dirname(__file__))
from checks import arguments, check, finish  # noqa: E402
import instances  # noqa: E402
from instances import of  # noqa: E402

ARGS = arguments("game", "content", "work", flags=("short",))
instances.need_display()


def run(name, script, words=(), timeout=240):
    """Runs the game with --seed 7 in a fresh copy of the content with a fresh home. Answers (exit
    code, trace lines as word lists, stderr, the saved-game folder)."""
    home = instances.Home(ARGS.work, ARGS.content, name)
    code, trace, err = instances.run(ARGS.game, home, script, ["--seed", "7"], words, timeout)
    return code, trace, err, os.path.join(home.data, "savegame")


def keep_png(bmp, name):
    return instances.keep_png(ARGS.work, bmp, name)


# Game time runs 20 ms an idle step at 1.5 times the speed under the harness's clock: 1000 steps are 30 s.
WALK = instances.TO_SETUP + """1 print_screen
2 click_label 9710
3 await "Game Screen" 30000
10 print_screen
11 key period down
11 key period up
12 click right 520 260
1100 key f10 down
1100 key f10 up
1102 print_screen
1103 click_label 9272
1104 await "Save Game Screen" 5000
1 print_screen
2 click_label 4001
3 await "Game Screen" 5000
5 key f10 down
5 key f10 up
7 click_label 9273
8 await "Achievements Screen" 5000
1 print_screen
2 click_label 4001
3 await "Main Menu" 5000
1 click_label 9500
2 click_label 9223
3 await "Load Saved Game Screen" 5000
1 click_label "Saved Game 1"
2 click_label 4001
3 await "Game Screen" 30000
10 print_screen
11 key f10 down
11 key f10 up
13 click_label 9279
40 print_screen
42 key ctrl down
42 key alt down
42 key shift down
43 type victoryisours
44 key shift up
44 key alt up
44 key ctrl up
45 await "Achievements Screen" 30000
1 print_screen
2 click_label 4001
3 await "Main Menu" 5000
1 print_screen
2 close
"""
SHOTS = ["setup", "game_screen", "in_game_menu", "save_screen", "achievements_quit", "loaded_game",
         "restarted_game", "achievements_won", "menu_after"]

code, trace, err, saves = run("walk", WALK, ["AUTOSAVE=30"])
check(code == 0, "the walk ends with exit code 0 (got %d: %s)" % (code, err.strip()[-400:]))
screens = [s for s in of(trace, "screen") if s != "Status Screen"]
check(screens == ["Main Menu", "MP Setup Screen", "Game Screen", "Save Game Screen", "Game Screen",
                  "Achievements Screen", "Main Menu", "Load Saved Game Screen", "Game Screen",
                  "Achievements Screen", "Main Menu"], "the walk's screens in order: %s" % screens)
check(of(trace, "dialog")[1:] == ["Menu Dialog"] * 3, "the menu opened three times: %s" % of(trace, "dialog"))
check(of(trace, "menu") == ["save", "quit", "restart"], "its save, quit and restart: %s" % of(trace, "menu"))
written = [f for f in of(trace, "file") if f.endswith(".ga1")]
names = [os.path.basename(f) for f in written]
check("auto001.ga1" in names and "Saved Game 1.ga1" in names and names.index("auto001.ga1") < names.index(
    "Saved Game 1.ga1"), "the auto-save came before the player's save: %s" % names)
check(os.path.exists(os.path.join(saves, "Saved Game 1.ga1")) and os.path.exists(os.path.join(saves, "auto001.ga1")),
      "both saved games are in savegame/ of the data folder")
check(not [f for f in os.listdir(saves) if not f.endswith(".ga1")] if os.path.isdir(saves) else False,
      "no temporary file is left beside the saves: %s" % (os.listdir(saves) if os.path.isdir(saves) else None))
# Census at each save: the computer players' towns grew from their start.
start = [t.split() for t in of(trace, "start")]
census = [list(map(int, c.split())) for c in of(trace, "census")]
check(len(start) == 1 and len(census) == 2, "a start line and a census at each save: %s %s" % (start, census))
# Without teams the two computer players stand together against the person.
check(of(trace, "allies") == ["2-3"], "the computers without a team start allied: %s" % of(trace, "allies"))
check(all(len(c) == 6 and c[0::2] == [1, 2, 3] and min(c[1::2]) > 0 for c in census),
      "every census counts the three players' objects: %s" % census)
check(of(trace, "quit") == ["lost", "won"], "left first, then won by the cheat: %s" % of(trace, "quit"))
check(of(trace, "cheat") == ["114"], "the cheat sent code 114: %s" % of(trace, "cheat"))
# The game won shows its text in the middle of the view before the game is left; the menu's pause shows
# the pause text.
check("centre 9004" in of(trace, "text") and "centre 9001" in of(trace, "text"),
      "the won game's text and the menu's pause text show: %s" % of(trace, "text"))
# The restart of a loaded game loads its file again, and its view shows the game (restarted_game.png,
# taken after the screen's first redraws).
check([t.split(" time ")[0] for t in of(trace, "load")] == ["Saved Game 1.ga1"] * 2,
      "the save loaded, and again at the restart: %s" % of(trace, "load"))
shots = [f for f in of(trace, "file") if f.lower().endswith(".bmp")]
check(len(shots) == len(SHOTS), "one picture per print_screen (%d)" % len(shots))
for bmp, name in zip(shots, SHOTS):
    size = keep_png(bmp, name)
    check(size == "800x600", "%s.png is an 800x600 picture (%s)" % (name, size))


# Rollover help in the game: the pointer rests on the chat button (the top bar's right) and its help
# shows in the help line above the command panel. A PNG of it is kept (rollover_help.png).
ROLLOVER = instances.TO_GAME + """10 point 704 10
30 print_screen
40 point 400 200
41 key f3 down
41 key f3 up
43 print_screen
44 key f3 down
44 key f3 up
50 key ctrl down
50 key alt down
50 key shift down
51 type victoryisours
52 key shift up
52 key alt up
52 key ctrl up
90 print_screen
91 await "Achievements Screen" 30000
2 click_label 4001
3 await "Main Menu" 5000
2 close
"""
r_code, r_trace, r_err, _ = run("rollover", ROLLOVER, timeout=120)
texts = of(r_trace, "text")
check(r_code == 0 and "help 4113" in texts, "the chat button's help shows where the pointer rests: %s (%s)" %
      (texts, r_err.strip()[-300:]))
roll_shots = [f for f in of(r_trace, "file") if f.lower().endswith(".bmp")]
check(len(roll_shots) == 3, "three pictures of the rollover walk: %s" % roll_shots)
for bmp, name in zip(roll_shots, ["rollover_help", "paused", "won_text"]):
    check(keep_png(bmp, name) == "800x600", "%s.png is an 800x600 picture" % name)
# The pause key shows the pause text in the middle of the view (paused.png); the game won by the cheat
# shows its text over the town (won_text.png) until the game is left.
check(texts.count("centre 9001") == 1 and "centre 9004" in texts,
      "the pause text once, then the won game's text: %s" % texts)


def view_pixels(name, x, y, w, h):
    """The (r, g, b) pixels of a rectangle of a kept picture, read through ImageMagick's PPM."""
    png = os.path.join(ARGS.work, name + ".png")
    out = subprocess.run(["convert", png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "ppm:-"],
                         capture_output=True).stdout
    head = out.split(b"\n", 3)
    if len(head) < 4 or head[0] != b"P6":
        return []
    cw, ch = map(int, head[1].split())
    data = head[3]
    return [tuple(data[i:i + 3]) for i in range(0, min(cw * ch * 3, len(data) - 2), 3)]


def view_shows_game(name):
    """The main view (800 x 410 below the top bar) shows the game: an empty view is one colour, and a
    view under fog everywhere is half black in a chequer; the view opens on the person's town, so the
    player's blue (the town centre's roof, its villagers) fills much of the view's upper middle."""
    view = view_pixels(name, 0, 20, 800, 410)
    middle = view_pixels(name, 200, 20, 400, 280)
    if not view or not middle:
        return False, "no pixels"
    dark = sum(1 for r, g, b in view if r + g + b < 60) * 100 // len(view)
    blue = sum(1 for r, g, b in middle if b > 90 and b > r + 50 and b > g + 30)
    colours = len(set(view))
    ok = colours >= 16 and dark < 25 and blue > 2000
    return ok, "%d colours, %d%% dark, %d blue pixels in the middle" % (colours, dark, blue)


for name in ("game_screen", "loaded_game", "restarted_game", "paused", "won_text"):
    if os.path.exists(os.path.join(ARGS.work, name + ".png")):
        ok, why = view_shows_game(name)
        check(ok, "%s.png shows the game in the main view: the ground, the town and its units (%s)" % (name, why))

# The same seed and script: the same trace (pictures' and files' names aside).
def plain(t):
    return [line for line in t if line[0] not in ("file",)]


if not ARGS.short:
    code2, trace2, err2, _ = run("again", WALK, ["AUTOSAVE=30"])
    check(code2 == 0 and plain(trace2) == plain(trace), "a rerun with the same seed gives the same trace (%d)" % code2)

# A recorded game: the setup's Record Game box makes the start a dated recording, which records the
# game's commands; the load screen plays it back to its end, where the replayed world's totals agreed
# with the recorded ones all the way (the end code 0) at the recording's last world time.
# The replay's controls at 800x600 (their base point 4, 434): the loop box is switched off, so the
# recording ends once; the free-view box on shows the map as recorded (fog over what was explored)
# and off again the whole map; the restart button asks first (answered "no", the replay goes on);
# once the recording has ended it restarts at once, and while it plays "yes" restarts it.
LOOP_BOX, FREE_VIEW_BOX, RESTART = "21 514", "21 494", "149 499"
RECORD = instances.TO_SETUP + """1 click left 625 446
2 click_label 9710
3 await "Game Screen" 30000
10 key period down
10 key period up
11 click right 520 260
300 key f10 down
300 key f10 up
302 click_label 9273
303 await "Achievements Screen" 5000
1 click_label 4001
2 await "Main Menu" 5000
1 click_label 9500
2 click_label 9223
3 await "Load Saved Game Screen" 5000
1 click_label 4001
2 await "Game Screen" 30000
5 print_screen
6 click left %(loop)s
7 click left %(free)s
9 print_screen
10 click left %(free)s
11 click left %(restart)s
13 print_screen
14 click_label 4004
400 print_screen
401 click left %(restart)s
402 await "Game Screen" 30000
5 click left %(restart)s
7 click_label 4003
8 await "Game Screen" 30000
5 print_screen
6 close
1 await "Main Menu" 5000
1 close
""" % {"loop": LOOP_BOX, "free": FREE_VIEW_BOX, "restart": RESTART}
code, trace, err, saves = run("record", RECORD)
check(code == 0, "the recorded walk ends with exit code 0 (got %d: %s)" % (code, err.strip()[-400:]))
recorded = [os.path.basename(f) for f in of(trace, "file") if f.endswith(".mg1")]
check(len(recorded) == 1 and recorded[0].startswith("Recorded Game -  ") and os.path.exists(
    os.path.join(saves, recorded[0])), "the start is saved as one dated recording: %s" % recorded)
left = [t.split(" time ")[1] for t in of(trace, "leave")]
replay = of(trace, "replay")
ended = [r for r in replay if r.startswith("ended")]
check(len(left) == 2 and ended[:1] == ["ended 0 time " + left[0]],
      "the recording plays back to its end, where the recorded game was left: %s %s" % (replay, left))
check(recorded and [r for r in replay if r.startswith("restart")] == ["restart " + recorded[0]] * 2,
      "the restart button replays the recording twice from its start, the loop off: %s" % replay)
loads = [t for t in of(trace, "load") if recorded and t.startswith(recorded[0])]
check(len(loads) == 3 and len(set(loads)) == 1, "each restart loads the recording's start again: %s" % loads)
check(of(trace, "map")[:4] == ["fog 0", "all-visible 1", "fog 1", "all-visible 0"],
      "the replay opens on the whole map; the free view shows the recorded fog, then the whole map again: %s"
      % of(trace, "map")[:6])
check("ended 0" in " ".join(ended) and all(r.startswith("ended 0 ") for r in ended),
      "no replay ends in a fault, the free view and restarts included: %s" % ended)
shots = [f for f in of(trace, "file") if f.lower().endswith(".bmp")]
names = ["replay", "replay_fog", "replay_restart_question", "replay_ended", "replay_restarted"]
check(len(shots) == len(names), "%d pictures of the replay walk (%d)" % (len(names), len(shots)))
for bmp, name in zip(shots, names):
    check(keep_png(bmp, name) == "800x600", "%s.png" % name)

# The chat button opens the full chat dialog over the paused game: a line typed and sent with Enter,
# "everyone" ticking both computer players' recipient boxes, another line sent by send-and-close, and
# the game screen current again. Enter on the game screen opens the quick chat, whose Enter sends and
# closes. The full dialog again: its history enlarged over the rows and back, the taunt list
# filtered to the special numbers, a taunt taken into the input line and sent with send-and-close.
CHAT = instances.TO_GAME + """10 click left 704 10
12 print_screen
13 click_label 9835
14 type hello
15 key return down
15 key return up
17 type bye
18 print_screen
19 click_label 9952
25 print_screen
26 key return down
26 key return up
28 type quick
29 print_screen
30 key return down
30 key return up
32 click left 704 10
34 click_label 9839
35 print_screen
36 click_label 9840
37 click_label 9956
38 print_screen
39 click_label "  3) Food, please."
40 click_label 9952
44 close
1 await "Main Menu" 5000
1 close
"""
code, trace, err, _ = run("chat", CHAT)
check(code == 0, "the chat walk ends with exit code 0 (got %d: %s)" % (code, err.strip()[-400:]))
check("Send Message Dialog" in of(trace, "dialog"), "the chat button opens the chat dialog: %s" % of(trace, "dialog"))
check(of(trace, "chat-dialog") == ["hello", "bye", "3) Food, please."],
      "both lines and the taunt are sent: %s" % of(trace, "chat-dialog"))
check("Send Quick Message Dialog" in of(trace, "dialog") and of(trace, "chat-quick") == ["quick"],
      "Enter opens the quick chat, which sends its line: %s %s" % (of(trace, "dialog"), of(trace, "chat-quick")))
check(of(trace, "chat-group")[-1:] == ["2 1 3 1"], "everyone: both computer players are recipients: %s"
      % of(trace, "chat-group"))
shots = [f for f in of(trace, "file") if f.lower().endswith(".bmp")]
names = ["chat_dialog", "chat_dialog_all", "chat_closed", "quick_chat", "chat_dialog_enlarged", "chat_taunts"]
check(len(shots) == len(names), "%d pictures of the chat walk (%d)" % (len(names), len(shots)))
for bmp, name in zip(shots, names):
    check(keep_png(bmp, name) == "800x600", "%s.png" % name)

print("pictures kept in %s" % ARGS.work)
finish("game flow")
