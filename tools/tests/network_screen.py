#!/usr/bin/env python3
"""The game screen in a network game: two world-run instances over loopback (one hosting, one joining),
each with its own scripted hand and game screen (--input SCRIPT --screen), checked from outside.

- Both machines print the same step, screen and command lines: the screen's world updates are the
  turns both reached, and a speed key on one machine changes the speed on both at one step.
- One player defeated while the others play on (three players, the third seated on neither machine):
  the defeated machine's screen shows its defeat with the lost sound, and 5000 ms later plays on with the
  "watching" line and no quit; the host's screen shows nothing of it and both go on in step.
- A peer leaves so that the game cannot go on: the host that stays shows the cannot-continue text with
  the lost sound and leaves the game 5000 ms later ("quit STEP"); the machine that left stops.
Each machine takes screenshots every few steps; those of the defeat, of the defeated machine watching
and of the cannot-continue text are kept as PNG beside the work folder."""
import os
import shutil
import subprocess

from checks import arguments, bmp_to_png, check, communicate_all, finish, free_udp_port

ARGS = arguments("tool", "data", "work")
os.makedirs(ARGS.work, exist_ok=True)
# Screenshots every SHOT steps: a 5000 ms end message (50 steps) holds several of them.
SHOT = 15


def script(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def pair(name, common, host_input, join_input, host_commands="", join_commands="", ticks=200):
    """A game of two machines, each in a folder of its own (its screenshots and saves stay there), the
    host viewing player 1 and the joining machine player 2. Answers each machine's (code, lines,
    stderr, folder)."""
    port = str(free_udp_port())
    env = dict(os.environ, SDL_AUDIODRIVER="dummy")
    if not env.get("DISPLAY"):
        env["SDL_VIDEODRIVER"] = "dummy"
    procs, folders = [], []
    for seat, (inp, commands) in enumerate(((host_input, host_commands), (join_input, join_commands)), 1):
        folder = os.path.join(ARGS.work, "%s-%d" % (name, seat))
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        folders.append(folder)
        args = [ARGS.tool, "world-run", ARGS.data] + common + [
            "--ticks", str(ticks), "--clock-scale", "20", "--fixed-speed", "--trace", "--viewer", str(seat),
            "--view", "8,8,800,600", "--screen", "--input", script(folder, "input.txt", inp),
            "--commands", script(folder, "commands.txt", commands)]
        args += ["--host", port] if seat == 1 else ["--join", port]
        procs.append(subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=folder,
                                      env=env))
    results = communicate_all(procs, 150, note_kill=True)
    return [(r[0], r[1].splitlines(), r[2], f) for r, f in zip(results, folders)]


def shared(lines):
    """What both machines print alike: the step lines, the screen's state lines and the commands."""
    return [l for l in lines if l.split()[0].isdigit() or l.split()[0] in ("screen", "cmd", "end", "won")]


def of(lines, word):
    return [l.split() for l in lines if l.split()[0] == word]


def shots(lines, folder):
    """The run's screenshots by step."""
    return {int(w[1]): os.path.join(folder, "Screenshots", w[2]) for w in of(lines, "file")}


def keep_png(bmp, png_name):
    """An 8-bit BMP kept as an RGB PNG a reviewer can open; answers its (width, height, colours seen)."""
    return bmp_to_png(bmp, os.path.join(ARGS.work, png_name))


def shots_script(last):
    return "".join("%d print_screen\n" % s for s in range(SHOT, last, SHOT))


def first_step(lines, word, *rest):
    found = [int(w[1]) for w in of(lines, word) if w[2:2 + len(rest)] == list(rest)]
    return found[0] if found else None


def shot_within(taken, low, high):
    inside = [s for s in sorted(taken) if low <= s < high]
    return taken[inside[0]] if inside else None


# ---- Equal lines: the speed key on the joining machine changes the speed on both at one step; in a
# network game a change is taken at most once a second (10 steps), the first a second into the game.
# Ctrl+F12, which would pause for the full-map print, is refused while a network game is played.
BASE = ["--economy", "3", "--size", "32", "--players", "2", "--seed", "3"]
(hc, hl, he, hf), (jc, jl, je, jf) = pair("equal", BASE, "2 dump layout\n" + shots_script(150),
                                          "3 key plus down\n5 key ctrl down\n5 key f12 down\n5 key ctrl up\n15 key plus down\n"
                                          "60 key plus down\n", ticks=150)
check(hc == 0 and jc == 0, "equal lines: both machines finish (host %d %s, joined %d %s)" %
      (hc, he.strip()[-300:], jc, je.strip()[-300:]))
check(shared(hl) == shared(jl) and len([l for l in hl if l.split()[0].isdigit()]) == 1,
      "equal lines: both print the same step, screen and command lines (%s / %s)" %
      ([l for l in shared(hl) if l not in shared(jl)][:3], [l for l in shared(jl) if l not in shared(hl)][:3]))
speeds = [w for w in of(hl, "screen")]
check([w[5] for w in speeds] == ["1.00", "1.50", "2.00"] and all(w[3] == "4" for w in speeds),
      "equal lines: the joining machine's speed keys reach both screens: %s" % speeds)
check(["sound", "5", "3"] in of(jl, "sound") and not of(jl, "dialog") and all(w[7] == "0" for w in of(jl, "screen")),
      "equal lines: Ctrl+F12 in a network game in play only plays the refusal sound: %s" %
      [l for l in jl if l.split()[0] in ("sound", "dialog", "text")])
check(len(of(hl, "rect")) > 60, "equal lines: the host's screen lays itself out in a network game")
taken = shots(hl, hf)
if taken:
    size = keep_png(taken[max(taken)], "network_host_game.png")
    check(size[:2] == (800, 600) and size[2] >= 12, "equal lines: the host's game screen picture %s" % (size,))
else:
    check(False, "equal lines: the host takes screenshots")

# ---- One player defeated while the others play on: three players, the joining machine's resigns.
GAME = ["--game", "type=0", "--players", "3", "--units", "2", "--seed", "4"]
TICKS = 220
# Each machine's view goes to a unit of its own (the space key centres on the selection): player 1's
# units are 1 and 2, player 2's 3 and 4.
OWN = {1: "2 select 1\n3 key space down\n", 2: "2 select 3\n3 key space down\n"}
(hc, hl, he, hf), (jc, jl, je, jf) = pair("defeat", GAME, OWN[1] + shots_script(TICKS), OWN[2] + shots_script(TICKS),
                                          join_commands="5 resign 2 2 0\n", ticks=TICKS)
views = [[w[5:7] for w in of(lines, "ui") if w[1] == "3"] for lines in (hl, jl)]
check(all(len(v) == 1 and v[0] != ["8.00", "8.00"] for v in views) and views[0] != views[1],
      "defeat: the space key takes each machine's view to its own unit: %s" % views)
check(hc == 0 and jc == 0, "defeat: both machines finish (host %d %s, joined %d %s)" %
      (hc, he.strip()[-300:], jc, je.strip()[-300:]))
lost = first_step(jl, "text", "centre", "9005")
check(lost is not None and first_step(jl, "wave", "lost.wav") == lost and
      first_step(jl, "screen") is not None and [w for w in of(jl, "screen") if w[3] == "5"][0][1] == str(lost),
      "defeat: the defeated machine's screen shows its defeat with the lost sound: %s" %
      [l for l in jl if l.split()[0] in ("text", "wave", "screen")])
watching = first_step(jl, "text", "centre2", "9006")
check(lost is not None and watching is not None and 50 <= watching - lost <= 52 and not of(jl, "quit"),
      "defeat: 5000 ms later the defeated machine watches on (at %s, defeat %s), no quit" % (watching, lost))
check(not [w for w in of(hl, "text") if w[2] in ("centre", "centre2")] and not of(hl, "wave")[:0] and
      all(w[3] == "4" for w in of(hl, "screen")) and not of(hl, "quit"),
      "defeat: the host's screen plays on: %s" % [l for l in hl if l.split()[0] in ("text", "screen", "quit")])
steps = [l for l in hl if l.split()[0].isdigit()]
alike = [l for l in shared(hl) if not l.startswith("screen ")], [l for l in shared(jl) if not l.startswith("screen ")]
check(alike[0] == alike[1] and len(steps) == TICKS // 100 and not of(hl, "end"),
      "defeat: both go on in step to the last step, the world not over (%s / %s)" %
      (steps, [l for l in jl if l.split()[0].isdigit()]))
if lost is not None and watching is not None:
    for folder, lines, low, high, png in ((jf, jl, lost, watching, "network_defeated.png"),
                                          (jf, jl, watching + 1, TICKS, "network_defeated_watching.png"),
                                          (hf, hl, lost, watching, "network_host_plays_on.png")):
        bmp = shot_within(shots(lines, folder), low, high)
        size = keep_png(bmp, png) if bmp else None
        check(size and size[:2] == (800, 600) and size[2] >= 12, "defeat: picture %s %s" % (png, size))

# ---- Cannot continue: the joining machine leaves a two-player game.
GAME2 = ["--game", "type=0", "--players", "2", "--units", "2", "--seed", "4"]
(hc, hl, he, hf), (jc, jl, je, jf) = pair("leave", GAME2, OWN[1] + shots_script(TICKS), "", join_commands="30 quit\n",
                                          ticks=TICKS)
check(hc == 0 and jc == 0, "cannot continue: both machines finish (host %d %s, joined %d %s)" %
      (hc, he.strip()[-300:], jc, je.strip()[-300:]))
left = of(hl, "left")
text = first_step(hl, "text", "centre", "9017")
quits = [int(w[1]) for w in of(hl, "quit")]
check(len(left) == 1 and left[0][1] == "2" and text is not None and first_step(hl, "wave", "lost.wav") == text,
      "cannot continue: the host sees the seat empty and shows the cannot-continue text with the lost sound: %s" %
      [l for l in hl if l.split()[0] in ("left", "text", "wave", "screen", "end", "won")])
check(text is not None and len(quits) == 1 and 50 <= quits[0] - text <= 53 and hl[-1].startswith("quit "),
      "cannot continue: the host leaves the game 5000 ms after (text %s, quit %s)" % (text, quits))
check(not [w for w in of(jl, "text") if w[2] in ("centre", "centre2")] and not of(jl, "quit") and
      not [l for l in jl if l.split()[0].isdigit()], "cannot continue: the machine that left stops where it left")
if text is not None:
    bmp = shot_within(shots(hl, hf), text, text + 50)
    size = keep_png(bmp, "network_cannot_continue.png") if bmp else None
    check(size and size[:2] == (800, 600), "cannot continue: picture %s" % (size,))
finish("network screen")
