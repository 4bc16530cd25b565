#!/usr/bin/env python3
"""Two world-run instances in one network game over loopback: one hosts, the other joins, each
sends its own script's commands. Lockstep means both execute every command of both on the same
step and print the same lines; a second pair with other seeds shows the check can fail. Then three
network games on sample random maps: the map comes from the seed the host hands over in the session.
Then games of three and of eight machines, every seat scripted; last the random maps' starts and the
sea map's trees."""
import os
import re
import signal
import subprocess
import tempfile
import time

from checks import arguments, check, communicate_all, finish, free_udp_port

ARGS = arguments("tool", "data", "work")
# The network games' clocks run this much faster than real time: a turn of 900 ms takes 45.
CLOCK_SCALE = "20"


def game_lines(text):
    """What every machine of a game prints alike: all but the notes, chat lines and taunts, which
    arrive at each machine in its own time (or only at some)."""
    return [l for l in text.splitlines() if l.split()[0] not in ("note", "chat", "taunt")]


def step_lines(lines):
    """The lines a run prints every 100 steps (not commands, notes or speeds)."""
    return [l for l in lines if l.split()[0].isdigit()]


def script(name, lines):
    path = os.path.join(ARGS.work, name)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def pair(host_script, join_script, host_seed="7", join_seed="7", ticks="400", fixed=False, host_extra=(),
         join_extra=()):
    """Two machines play a game of the scripts; with `fixed` the turns keep their first length, so that
    a command's step is the same in every run however loaded the machine is. Each side may take options
    of its own."""
    port = str(free_udp_port())
    common = [ARGS.tool, "world-run", ARGS.data, "--players", "2", "--ticks", ticks, "--units", "4",
              "--wander", "--trace", "--clock-scale", CLOCK_SCALE] + (["--fixed-speed"] if fixed else [])
    host = subprocess.Popen(common + list(host_extra) + ["--seed", host_seed, "--host", port, "--commands", host_script],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    join = subprocess.Popen(common + list(join_extra) + ["--seed", join_seed, "--join", port, "--commands", join_script],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    return communicate_all([host, join], 120)


# Seat 1's units are ids 1..4 on both machines and seat 2's 5..8 (the units are placed alike).
HOST = script("host.txt", ["3 stop 1,2", "10 move 1,2,3 -1 20.5 9.5", "11 move 1,2,3 -1 20.5 9.5",
                           "40 stance 4 2"])
JOIN = script("join.txt", ["5 stop 5", "10 move 5,6 -1 3.5 3.5", "25 formation_type 5,6 2 3",
                           "26 raw 0500", "90 task 7 -1 6.5 6.5"])
(hr, ho, he), (jr, jo, je) = pair(HOST, JOIN)
check(hr == 0 and jr == 0, "both instances finish (host %d %s, joined %d %s)" % (hr, he.strip(), jr, je.strip()))
check(game_lines(ho) == game_lines(jo), "both print the same trace and step lines")
lines = game_lines(ho)
traced = [l for l in lines if l.startswith("cmd ")]
check(len(step_lines(lines)) == 4, "a line per 100 steps")
check(any(l.startswith("speed ") for l in lines), "the host changes the speed for both")
# Every command of both scripts executed once (the repeated move goes as the cached list, 255).
check(any(l.split()[2] == "20" and l.split()[3][:2] == "03" and l.split()[3][16:18] == "ff" for l in traced),
      "the repeated move executes as the cached list")
check(len(traced) == 9, "the commands of both seats execute (%d traced)" % len(traced))
check(sum(l.endswith(" bad") for l in traced) == 1, "the bad raw record is refused on both")
steps = [int(l.split()[1]) for l in traced]
check(steps == sorted(steps), "the commands execute in step order")

# The joining machine takes the host's seed: another one of its own changes nothing.
(hr, ho, _), (jr, jo, _) = pair(HOST, JOIN, "7", "8", "200")
check(hr == 0 and jr == 0 and game_lines(ho) == game_lines(jo),
      "the joining machine takes the host's seed, whatever its own")


# The game's commands from both machines, and records the joining seat forges in the name of the
# host's player (player 1) or of its units (1..4): a tribute and a sale from player 1's stock, the
# deletion of its unit, a stance, a ground attack and a gate switch by its units. They travel and
# are judged ok on both machines, and change nothing: the lines equal those of the same game
# without them.
GAME_HOST = ["5 tribute_with_fee 1 2 0 50 0.2", "6 market_sell 1 1 1 -1", "7 set_diplomacy 1 2 3",
             "8 attack_ground 1,2 6.5 6.5"]
GAME_JOIN = ["5 tribute_with_fee 2 1 1 30 0.1", "9 market_buy 2 0 1 -1"]
FORGED = ["20 raw 6c0102000000c84200000000",          # player 1 gives 100 food to player 2
          "21 raw 7a01000affffffff",                  # player 1 sells ten lots of food
          "22 raw 6a0000000100000001000000",          # delete player 1's unit 1
          "23 raw 6b0200000000c0400000c0400100000002000000",  # ground attack by units 1 and 2
          "24 raw 67000100020000000000404003000000",  # player 1 declares player 2 an enemy
          "25 raw 72000000010000000000000000000000"]  # truncated id 114: refused as bad
(hr, ho, he), (jr, jo, je) = pair(script("game-host.txt", GAME_HOST),
                                  script("game-join.txt", GAME_JOIN + FORGED), fixed=True)
check(hr == 0 and jr == 0, "game commands: both instances finish (host %d %s, joined %d %s)"
      % (hr, he.strip(), jr, je.strip()))
check(game_lines(ho) == game_lines(jo), "game commands and forged records: both print the same trace and step lines")
traced = [l.split() for l in ho.splitlines() if l.startswith("cmd ")]
check(len(traced) == len(GAME_HOST) + len(GAME_JOIN) + len(FORGED),
      "every game command and forged record executes once (%d traced)" % len(traced))
check(all(t[4] == "ok" for t in traced if t[3][:2] != "72") and sum(t[4] == "bad" for t in traced) == 1,
      "the forged records pass the decoder, the broken one is refused")
(hr2, ho2, _), (jr2, jo2, _) = pair(script("game-host.txt", GAME_HOST), script("game-join2.txt", GAME_JOIN), fixed=True)
def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return "line %d: %r / %r" % (i, x, y)
    return "lengths %d / %d" % (len(a), len(b)) if len(a) != len(b) else "none"


plain, forged = step_lines(ho2.splitlines()), step_lines(ho.splitlines())
check(hr2 == 0 and jr2 == 0 and game_lines(ho2) == game_lines(jo2) and plain == forged,
      "the forged records change nothing: the step lines equal those of the game without them (exits %d %d, "
      "machines differ at %s, games differ at %s)"
      % (hr2, jr2, first_difference(game_lines(ho2), game_lines(jo2)), first_difference(plain, forged)))

# A bad network: each machine loses a fifth of what the other sends, doubles a tenth and holds
# everything back 0 to 300 ms (which reorders it). The game's delivery makes up for all of it: both
# print the lines of the same game on a clean network.
def faults(seed):
    return ["--net-faults", "loss=0.2,dup=0.1,delay=0-300,seed=%d" % seed]


(hr, ho, he), (jr, jo, je) = pair(HOST, JOIN, fixed=True, host_extra=faults(11), join_extra=faults(12))
(cr, co, _), (cjr, cjo, _) = pair(HOST, JOIN, fixed=True)
check(hr == 0 and jr == 0 and cr == 0 and cjr == 0,
      "faults: every instance finishes (host %d %s, joined %d %s)" % (hr, he.strip()[-300:], jr, je.strip()[-300:]))
check(game_lines(ho) == game_lines(jo), "faults: both machines print the same lines (they differ at %s)"
      % first_difference(game_lines(ho), game_lines(jo)))
check(game_lines(ho) == game_lines(co) and game_lines(co) == game_lines(cjo),
      "faults: the lines equal the clean network's (they differ at %s)" % first_difference(game_lines(co), game_lines(ho)))
lost = [int(l.split()[4]) for l in (he + je).splitlines() if l.startswith("net faults:")]
check(len(lost) == 2 and all(n > 0 for n in lost), "faults: each machine lost messages (%r)" % lost)
bad = subprocess.run([ARGS.tool, "world-run", ARGS.data, "--host", str(free_udp_port()), "--net-faults", "loss=2"],
                     capture_output=True, text=True, timeout=60)
check(bad.returncode == 2 and "bad network fault" in bad.stderr,
      "faults: a bad fault text stops the run (exit %d)" % bad.returncode)


def net_pair(host_args, join_args, limit=120):
    """A hosting and a joining world-run on a free port; (code, stdout, stderr) of each. Both are
    killed when they outlast the limit; a port another process took first is tried again."""
    for _ in range(3):
        port = str(free_udp_port())
        procs = [subprocess.Popen([ARGS.tool, "world-run", ARGS.data] + args + [flag, port],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                 for args, flag in ((host_args, "--host"), (join_args, "--join"))]
        out = communicate_all(procs, limit, note_kill=True)
        if "cannot host" not in out[0][2]:
            return out
    return out


# The game's new game on three sample random maps in a network game: the joining machine is given
# another seed and takes the host's from the session, so both make the same map (terrain, elevation
# and objects) and step alike; a run alone with the host's seed makes that map too.
def map_line(text):
    return next((l for l in text.splitlines() if l.startswith("random map ")), None)


for map_type, seed in (("9", "5"), ("11", "21"), ("25", "7")):
    common = ["--random-map", map_type, "--ticks", "300", "--units", "3", "--wander", "--census",
              "--clock-scale", CLOCK_SCALE]
    (hr, ho, he), (jr, jo, je) = net_pair(common + ["--seed", seed], common + ["--seed", "1" + seed])
    check(hr == 0 and jr == 0, "map type %s: both instances finish (host %d %s, joined %d %s)"
          % (map_type, hr, he.strip(), jr, je.strip()))
    check(game_lines(ho) == game_lines(jo), "map type %s: both print the same map, step and census lines" % map_type)
    check(len([l for l in game_lines(ho) if not l.startswith("speed ")]) == 1 + 3 + 2,
          "map type %s: a map line, a line per 100 steps, a census" % map_type)
    alone_args = [a for a in common if a not in ("--clock-scale", CLOCK_SCALE)]
    alone = subprocess.run([ARGS.tool, "world-run", ARGS.data] + alone_args + ["--seed", seed],
                           capture_output=True, text=True, timeout=120)
    check(alone.returncode == 0 and map_line(ho) is not None and map_line(alone.stdout) == map_line(ho),
          "map type %s: the network game's map is the host seed's" % map_type)
    other = subprocess.run([ARGS.tool, "world-run", ARGS.data] + alone_args + ["--seed", "1" + seed],
                           capture_output=True, text=True, timeout=120)
    check(other.returncode == 0 and map_line(other.stdout) != map_line(ho),
          "map type %s: the joining machine's own seed makes another map" % map_type)


def net_game(scripts, extra, ticks="300", limit=120):
    """One hosting and len(scripts) - 1 joining world-runs on a free port, each with its script and
    its extra options; (code, stdout, stderr, seat) of each, killed by pid past the limit."""
    for _ in range(3):
        port = str(free_udp_port())
        procs = []
        for i, (path, more) in enumerate(zip(scripts, extra)):
            flag = ["--host", port, "--seats", str(len(scripts))] if i == 0 else ["--join", port]
            procs.append(subprocess.Popen([ARGS.tool, "world-run", ARGS.data, "--players", str(len(scripts)),
                                           "--ticks", ticks, "--units", "3", "--wander", "--seed", "7",
                                           "--clock-scale", CLOCK_SCALE, "--commands", path] + more + flag,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))
        out = []
        for code, o, e in communicate_all(procs, limit, note_kill=True):
            seat = next((int(l.split()[1]) for l in e.splitlines() if l.startswith("seat ")), 0)
            out.append((code, o, e, seat))
        if "cannot host" not in out[0][2]:
            return out
    return out


# Three machines: the host pauses for everybody and taunts, a client chats to the host alone, the
# third turns its fog of war off at turn 30, so its checks differ from turn 50 on. The host keeps its
# first speed: a loaded machine would otherwise slow the game until its 600 steps end before turn 50.
games = net_game([script("n1.txt", ["20 toggle_pause 3000", "30 chat YYYNNNNN 12"]),
                  script("n2.txt", ["40 chat YNNNNNNN hello there"]),
                  script("n3.txt", ["5 stop 9"])],
                 [["--fixed-speed"], [], ["--desync-at", "30"]], ticks="600")
check(all(g[0] == 0 for g in games), "three machines finish (%s)" % [g[2].strip() for g in games])
check(sorted(g[3] for g in games) == [1, 2, 3], "each machine took its own seat")
lines = [game_lines(g[1]) for g in games]
check(lines[0] == lines[1] == lines[2], "the three print the same step, speed and check lines")
check(len(step_lines(lines[0])) == 6, "a line per 100 steps")
odd_seat = games[2][3]
for g in games:
    out = g[1].splitlines()
    check("note 6050 1" in out and "note 6051 1" in out, "seat %d: the host's pause and resume" % g[3])
    check(all("taunt %d 1 12" % r in out for r in (1, 2, 3)), "seat %d: the taunt for every recipient" % g[3])
    check(("chat 1 12" in out) and (("chat %d hello there" % games[1][3] in out) == (g[3] == 1)),
          "seat %d: chat lines only on their recipients (%s)" % (g[3], [l for l in out if l.startswith("chat")]))
    check("note 6074 50" in out and "note 6074 10" not in out, "seat %d: the mismatch found at turn 50" % g[3])
    check([l for l in out if l.startswith("odd ")] == ["odd %d" % odd_seat],
          "seat %d: the machine that went its own way is named (%d)" % (g[3], odd_seat))

# Eight machines, a full game: every seat stops one of its units (an engine record), sells on the
# market (a game-layer record) and chats to everybody; the fourth also pauses the game for all. The
# 300 steps take a few dozen turns. All eight print the same step, trace and speed lines, find no
# mismatch, and each sees every chat line and the pause.
EIGHT = 8
games = net_game([script("e%d.txt" % (i + 1),
                         ["%d stop %d" % (5 + i, 1 + 3 * i), "%d market_sell %d 1 1 -1" % (20 + i, i + 1),
                          "%d chat YYYYYYYY hello from %d" % (30 + i, i + 1)] + (["60 toggle_pause 2000"] if i == 3 else []))
                  for i in range(EIGHT)], [["--trace"]] * EIGHT)
check(all(g[0] == 0 for g in games), "eight machines finish (%s)" % [(g[0], g[2].strip()[-200:]) for g in games])
check(sorted(g[3] for g in games) == list(range(1, EIGHT + 1)), "eight machines: each took its own seat")
lines = [game_lines(g[1]) for g in games]
check(all(l == lines[0] for l in lines), "eight machines print the same step, trace and speed lines (%s)"
      % [first_difference(lines[0], l) for l in lines[1:]])
check(len(step_lines(lines[0])) == 3, "eight machines: a line per 100 steps")
traced = [l.split() for l in lines[0] if l.startswith("cmd ")]
check(len(traced) == 2 * EIGHT and all(t[4] == "ok" for t in traced)
      and sorted(t[3][:2] for t in traced) == ["01"] * EIGHT + ["7a"] * EIGHT,
      "eight machines: every seat's stop and sale execute (%d traced)" % len(traced))
speeds = [l.split() for l in lines[0] if l.startswith("speed ")]
check(speeds and all(int(s[1]) <= 150 for s in speeds), "eight machines: the speed lines fall within 150 turns (%r)"
      % speeds)
pauser = games[3][3]
outs = {g[3]: g[1].splitlines() for g in games}
check(not any(l.startswith("note 6074 ") for o in outs.values() for l in o), "eight machines: no mismatch anywhere")
want = sorted("chat %d hello from %d" % (g[3], i + 1) for i, g in enumerate(games))
check(all(sorted(l for l in o if l.startswith("chat ")) == want for o in outs.values()),
      "eight machines: each sees every seat's chat line (%r)"
      % [seat for seat, o in outs.items() if sorted(l for l in o if l.startswith("chat ")) != want])
check(all("note 6050 %d" % pauser in o and "note 6051 %d" % pauser in o for o in outs.values()),
      "eight machines: each sees seat %d's pause and resume" % pauser)

# A client that quits at step 150 resigns at its quit turn on the host, which goes on alone.
games = net_game([script("q1.txt", ["3 stop 1"]), script("q2.txt", ["150 quit"])], [[], []])
check(all(g[0] == 0 for g in games), "a quitting client and its host finish (%s)" % [g[2].strip() for g in games])
host_out = games[0][1].splitlines()
check("note 6078 2" in host_out and len(step_lines(game_lines(games[0][1]))) == 3,
      "the host sees the client resign and runs its 300 steps")
check(len(step_lines(game_lines(games[1][1]))) == 1, "the client stops at its quit")

# The host of three machines kicks the third at step 60 while all three are still playing: the two
# that stay empty its seat on one turn and play on alike; the kicked machine learns it and stops.
games = net_game([script("kick1.txt", ["60 kick 3"]), script("kick2.txt", ["40 stop 4"]),
                  script("kick3.txt", ["50 stop 7", "80 stop 8"])], [[], [], []])
check(all(g[0] == 0 for g in games), "kick: the three machines finish (%s)" % [(g[0], g[2].strip()[-300:]) for g in games])
by_seat = {g[3]: g for g in games}
if sorted(by_seat) == [1, 2, 3]:
    stay = [by_seat[1][1].splitlines(), by_seat[2][1].splitlines()]
    check(game_lines(by_seat[1][1]) == game_lines(by_seat[2][1]),
          "kick: host and client print the same lines (they differ at %s)"
          % first_difference(game_lines(by_seat[1][1]), game_lines(by_seat[2][1])))
    left = [[l for l in o if l.startswith("left ")] for o in stay]
    check(left[0] == left[1] and len(left[0]) == 1 and left[0][0].split()[1] == "3",
          "kick: the kicked seat empties on one turn on both (%r)" % left)
    check(all("note 6077 3" in o for o in stay), "kick: both see the seat's player dropped")
    check(all(len(step_lines(game_lines(by_seat[s][1]))) == 3 for s in (1, 2)), "kick: both play their 300 steps")
    kicked = by_seat[3][1].splitlines()
    check("note 6068 0" in kicked and len(step_lines(game_lines(by_seat[3][1]))) == 0,
          "kick: the kicked machine is told and stops (%r)" % [l for l in kicked if l.startswith("note")])

# The host of three machines and a computer player is killed mid-game on a bad network: the two
# clients stop hearing it, agree on its last messages and on the turn its seat empties, the first of
# them takes over as host (and runs the computer player), and they play on alike to the end.
def killed_host_game(limit=120):
    for _ in range(3):
        port = str(free_udp_port())
        procs = []
        for i in range(3):
            flag = ["--host", port, "--seats", "3"] if i == 0 else ["--join", port]
            procs.append(subprocess.Popen([ARGS.tool, "world-run", ARGS.data, "--players", "4", "--computer", "1",
                                           "--ticks", "400",
                                           "--units", "3", "--wander", "--seed", "7", "--clock-scale", CLOCK_SCALE,
                                           "--commands", script("k%d.txt" % (i + 1), ["%d stop %d" % (5 + i, 1 + 3 * i)])]
                                          + faults(21 + i) + flag,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))
        # The host's lines as they come: killed by its pid once it printed its step 100.
        killed = False
        deadline = time.time() + limit
        for line in procs[0].stdout:
            if line.startswith("100 "):
                os.kill(procs[0].pid, signal.SIGKILL)
                killed = True
                break
            if time.time() > deadline:
                break
        procs[0].wait()
        host_err = procs[0].stderr.read()
        procs[0].stdout.close()
        procs[0].stderr.close()
        if "cannot host" in host_err:
            for q in procs[1:]:
                q.kill()
                q.communicate()
            continue
        return killed, communicate_all(procs[1:], limit, note_kill=True)
    return False, []


killed, clients = killed_host_game()
check(killed and len(clients) == 2 and all(c[0] == 0 for c in clients),
      "killed host: the host was killed mid-game and both clients finish (%s)"
      % [(c[0], c[2].strip()[-300:]) for c in clients])
if len(clients) == 2:
    outs = [c[1].splitlines() for c in clients]
    check(game_lines(clients[0][1]) == game_lines(clients[1][1]),
          "killed host: the clients print the same lines (they differ at %s)"
          % first_difference(game_lines(clients[0][1]), game_lines(clients[1][1])))
    check(all("note 6077 1" in o for o in outs), "killed host: each client sees the host dropped")
    left = [[l for l in o if l.startswith("left ")] for o in outs]
    check(left[0] == left[1] and len(left[0]) == 1 and left[0][0].split()[1] == "1",
          "killed host: its seat empties on one turn on both (%r)" % left)
    check(sum(o.count("note 6075 2") for o in outs) == 1 and not any("note 6075 3" in o for o in outs),
          "killed host: one client, the next in line, takes over")
    check(all(len(step_lines(game_lines(c[1]))) == 4 for c in clients), "killed host: both play their 400 steps")
    traffic = [l.split() for c in clients for l in c[2].splitlines() if l.startswith("traffic ")]
    check(len(traffic) == 2 and all(len(t) == 5 and int(t[1]) > 0 and int(t[2]) > 0 and int(t[3]) > 0 for t in traffic),
          "killed host: each client tells its traffic (%r)" % traffic)

# Two hosts on one machine, on one port of two loopback addresses: a search finds both and joins the
# first to answer, whose game it then plays; the other host, never joined, is stopped.
def found_game(limit=60):
    for _ in range(3):
        port = str(free_udp_port())
        common = [ARGS.tool, "world-run", ARGS.data, "--players", "2", "--ticks", "200", "--units", "3", "--wander",
                  "--seed", "7", "--clock-scale", CLOCK_SCALE]
        hosts = [subprocess.Popen(common + ["--host", "%s:%s" % (a, port)], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True) for a in ("127.0.0.1", "127.0.0.2")]
        time.sleep(2)  # both hosts listen before the search asks
        finder = subprocess.Popen(common + ["--find", "127.0.0.1,127.0.0.2:%s" % port], stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        found = communicate_all([finder], limit, note_kill=True)[0]
        # The joined host ends with the search's game; then the other is stopped by its pid.
        deadline = time.time() + (limit if found[0] == 0 else 0)
        while time.time() < deadline and all(h.poll() is None for h in hosts):
            time.sleep(0.05)
        for h in hosts:
            if h.poll() is None:
                os.kill(h.pid, signal.SIGKILL)
        out = []
        for h in hosts:
            o, e = h.communicate()
            out.append((h.returncode, o, e))
        if not any("cannot host" in e for _, _, e in out):
            return found, out
    return found, out


found, hosts = found_game()
games = [l for l in found[1].splitlines() if l.startswith("game ")]
check(found[0] == 0 and len(games) == 2 and games[0].startswith("game 1 ") and games[1].startswith("game 2 "),
      "find: both hosts are found and the search joins a game (%d %r %s)" % (found[0], games, found[2].strip()[-300:]))
played = [h for h in hosts if h[0] == 0]
check(len(played) == 1 and game_lines(played[0][1]) == [l for l in game_lines(found[1]) if not l.startswith("game ")],
      "find: the host found first plays the game with the searching machine (exits %r)" % [h[0] for h in hosts])
p = subprocess.run([ARGS.tool, "world-run", ARGS.data, "--find", "127.0.0.1:%d" % free_udp_port()],
                   capture_output=True, text=True, timeout=60)
check(p.returncode == 1 and "no game found" in p.stderr, "find: a search that finds nothing says so (exit %d)" % p.returncode)

# The traffic figures of a real busy game of two: the script runs it and reads the lines it prints.
TRAFFIC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench", "net_traffic.py")
p = subprocess.run(["python3", TRAFFIC, ARGS.tool, ARGS.data, "--machines", "2", "--busy", "--steps", "250",
                    "--clock-scale", CLOCK_SCALE, "--limit", "120", "--keep", os.path.join(ARGS.work, "traffic")],
                   capture_output=True, text=True, timeout=200)
figures = {l.split()[0] + ("" if l.split()[0] != "bytes" else " " + l.split()[1]): l.split()[1:]
           for l in p.stdout.splitlines() if l.strip()}
check(p.returncode == 0 and "same" in figures, "traffic: the busy pair runs alike (%d %s)" % (p.returncode, p.stderr[-300:]))
latency = figures.get("latency", ["0", "0", "0"])
# An order given at a turn runs two turns later (the turn buffer), a third when the step fell at a turn's end.
check(int(latency[0]) > 10 and 2 <= int(latency[1]) <= int(latency[2]) <= 3,
      "traffic: every machine's orders are found run, within 3 turns (%r)" % latency)
check(all(int(figures.get("bytes %d" % seat, ["0", "0"])[1]) > 0 for seat in (1, 2)) and "bytes max" in figures,
      "traffic: each seat's bytes a second (%r)" % [l for l in p.stdout.splitlines() if l.startswith("bytes")])
check("turn" in figures and int(figures["turn"][1]) in range(30, 2001), "traffic: the turn length (%r)" % figures.get("turn"))

# Bad usage is refused before anything is opened.
p = subprocess.run([ARGS.tool, "world-run", ARGS.data, "--host", "1", "--join", "1"], capture_output=True, text=True)
check(p.returncode == 2, "--host with --join is refused")
p = subprocess.run([ARGS.tool, "world-run", ARGS.data, "--join", "0"], capture_output=True, text=True)
check(p.returncode == 2, "port 0 is refused")
bad_script = script("bad.txt", ["5 chat YYN hi"])
for bad in (["--host", "127.0.0.1:0"], ["--host", "1.2.3:5"], ["--join", "256.0.0.1:5"], ["--host", "1.1.1.1,2.2.2.2:5"],
            ["--find", "5", "--join", "5"], ["--find", "x"], ["--seats", "3", "--find", "5"],
            ["--seats", "9", "--host", "1"], ["--seats", "1", "--host", "1"], ["--seats", "3", "--join", "1"],
            ["--seats", "3"], ["--host", "1", "--commands", bad_script],
            ["--host", "1", "--commands", script("bad2.txt", ["5 toggle_pause 0"])],
            ["--host", "1", "--commands", script("bad3.txt", ["5 quit now"])],
            ["--clock-scale", "0", "--host", "1"], ["--clock-scale", "1001", "--host", "1"],
            ["--clock-scale", "x", "--host", "1"], ["--desync-at", "0", "--join", "1"], ["--fixed-speed"],
            ["--clock-scale", "5"], ["--desync-at", "9"]):
    p = subprocess.run([ARGS.tool, "world-run", ARGS.data] + bad, capture_output=True, text=True)
    check(p.returncode == 2, "%s is refused" % " ".join(bad))

for bad in (["--random-map", "0"], ["--random-map", "x"], ["--random-map", "9", "--battle"],
            ["--random-map", "9", "--load", "x"]):
    p = subprocess.run([ARGS.tool, "world-run", ARGS.data] + bad, capture_output=True, text=True)
    check(p.returncode == 2, "%s is refused" % " ".join(bad))

# The random maps' starts: each player's home tile (its main building's), counted in player 1's land
# zone. On the desert every player walks to every other; on the sea map the players sit on islands of
# their own. The sea map's forest patches hold their trees: without them the map holds only the start
# objects and the fish (124 objects).
os.makedirs(ARGS.work, exist_ok=True)
with tempfile.TemporaryDirectory(dir=ARGS.work) as starts_dir:
    for map_type, seed, players, whole in (("9", "5", "4", True), ("11", "1", "4", False)):
        summary = os.path.join(starts_dir, "summary-%s.txt" % map_type)
        p = subprocess.run([ARGS.tool, "world-run", ARGS.data, "--random-map", map_type, "--seed", seed,
                            "--players", players, "--units", "1", "--ticks", "1", "--summary", summary],
                           capture_output=True, text=True, timeout=120, cwd=starts_dir)
        line = open(summary).read() if p.returncode == 0 and os.path.exists(summary) else ""
        m = re.search(r"^starts (\d+) reachable (\d+)$", line, re.M)
        check(m is not None and m.group(1) == players and (m.group(2) == players) == whole,
              "map type %s: starts line %r (every start reachable: %s)" % (map_type, m and m.group(0), whole))
        if map_type == "11":
            objects = re.search(r"^random map 11 \S+ \d+ \d+ .* objects (\d+) ", p.stdout, re.M)
            check(objects is not None and int(objects.group(1)) > 300,
                  "the sea map's forests hold trees (%s)" % (objects and objects.group(0)))

finish("lockstep")
