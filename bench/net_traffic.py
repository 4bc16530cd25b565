#!/usr/bin/env python3
"""What a network game costs: runs N world-run instances over loopback (one hosting, the others
joining), idle or busy (each player orders ten of its units about every few steps), and turns their
output into the figures a network game is judged by:

  turn T LENGTH       the turn length in ms in force at turn T (40 by default): steps x step length
  latency N P50 P95   for the N orders traced: the turns from the step an order is given to the step
                      it runs, the median and the 95th percentile (turns of the speed then in force)
  orders R            orders given per player a second
  bytes SEAT B        bytes a second seat SEAT sent, counting 28 bytes of IP and UDP headers a datagram
  bytes max B         the largest of those

Per second means per second of the game's clock (its world time; the turns are paced to keep it
with real time, K times faster with --clock-scale K). The bytes count the session's setup too.

  same                every machine printed the same step, speed and command lines ("differ" else)

  net_traffic.py TOOL DATA [--machines N] [--busy] [--steps S] [--clock-scale K] [--every E]
                          [--faults loss=P,dup=P,delay=A-B] [--keep DIR]

With --faults and many steps it is the soak run: every machine loses, doubles and delays what it
receives (each by its own seed) and all must still print the same lines.

The figures come from each machine's lines: "speed T N G" (from turn T, N steps of G ms after a
turn's first), "cmd STEP SIZE HEX ok" (a command run at a step) on stdout and "traffic SENT DGRAMS
RECV DGRAMS" (what its socket carried) on stderr. A machine that fails makes the script exit 1.
"""
import argparse
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

IP_UDP_HEADER = 28
# The network game's world steps begin in turn 7: turns 0..6 and turn 7's first step run as it loads.
FIRST_TURN = 7
INITIAL_COUNT, INITIAL_LENGTH = 10, 90
UNITS = 10


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def order_target(seat, index):
    """Where order `index` of `seat` sends its units: a spot no other order of the seat's last 160
    names, so the trace tells which order ran (a spot named again is matched in order)."""
    return 2.5 + seat, 2.5 + (index % 40) + 0.25 * (index // 40 % 4)


def order_hex(seat, index):
    return struct.pack("<ff", *order_target(seat, index)).hex()


def orders(seat, steps, every):
    """The busy script of a seat: its ten units ordered to a new spot every `every` steps."""
    ids = ",".join(str((seat - 1) * UNITS + k) for k in range(1, UNITS + 1))
    out = []
    for index, step in enumerate(range(10 + seat, steps - 20, every)):
        x, y = order_target(seat, index)
        out.append((step, index, "%d move %s -1 %.2f %.2f" % (step, ids, x, y)))
    return out


def speeds(lines):
    """{turn: (count, length)} of the speed lines."""
    out = {}
    for l in lines:
        w = l.split()
        if len(w) == 4 and w[0] == "speed":
            out[int(w[1])] = (int(w[2]), int(w[3]))
    return out


def speed_at(table, turn):
    count, length = INITIAL_COUNT, INITIAL_LENGTH
    for t in sorted(table):
        if t <= turn:
            count, length = table[t]
    return count, length


def turn_of_steps(table, last_step):
    """The turn each world step belongs to (index 0: before the first step). A turn is its first step
    and `count` more; the first step of turn 7 is taken before the world steps (the game's load)."""
    turn = FIRST_TURN
    turns = [turn]
    left = speed_at(table, turn)[0]
    for _ in range(last_step):
        if left == 0:
            turn += 1
            left = speed_at(table, turn)[0]
        else:
            left -= 1
        turns.append(turn)
    return turns


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p / 100.0))]


def figures(host_stdout, stderrs, issued, seconds, turn=40):
    """The figures of one game. host_stdout: the host's lines; stderrs: each machine's stderr by seat;
    issued: (seat, index, step) of every order given; seconds: the run's length on the game's clock."""
    lines = host_stdout.splitlines()
    table = speeds(lines)
    count, length = speed_at(table, turn)
    out = ["turn %d %d" % (turn, count * length)]
    ran = {}  # a command's bytes: the steps it ran at, in order
    for l in lines:
        w = l.split()
        if len(w) >= 5 and w[0] == "cmd" and w[4] == "ok":
            ran.setdefault(w[3], []).append(int(w[1]))
    if issued:
        last = max([s for _, _, s in issued] + [s for steps in ran.values() for s in steps] + [1])
        turns = turn_of_steps(table, last + 1)
        waits = []
        # The orders of one seat that name the same spot ran in the order they were given.
        taken = {}
        command_of = {}
        for seat, index, step in sorted(issued, key=lambda o: o[2]):
            key = order_hex(seat, index)
            if key not in command_of:
                command_of[key] = next((h for h in ran if key in h), None)
            h = command_of[key]
            at = None
            if h is not None and taken.get(h, 0) < len(ran[h]):
                at = ran[h][taken.get(h, 0)]
                taken[h] = taken.get(h, 0) + 1
            if at is not None:
                # The order goes out before its step, in the turn of the step before.
                waits.append(turns[at] - turns[step - 1])
        if waits:
            out.append("latency %d %d %d" % (len(waits), percentile(waits, 50), percentile(waits, 95)))
        players = len(stderrs)
        out.append("orders %.2f" % (len(issued) / float(players) / seconds))
    rates = []
    for seat in sorted(stderrs):
        t = next((l.split() for l in stderrs[seat].splitlines() if l.startswith("traffic ")), None)
        if t is None or len(t) != 5:
            continue
        rate = (int(t[1]) + IP_UDP_HEADER * int(t[2])) / seconds
        rates.append(rate)
        out.append("bytes %d %d" % (seat, rate))
    if rates:
        out.append("bytes max %d" % max(rates))
    return out


def collect(procs, limit):
    """(exit code, stdout, stderr) of each machine. Every machine's pipes are read as they fill, all
    at once: a machine whose output waits unread blocks on its next line, and every machine's game
    stalls with it. The machines still running `limit` seconds from now are killed by their pids."""
    results = [None] * len(procs)

    def drain(i, p):
        o, e = p.communicate()
        results[i] = (p.returncode, o, e)

    readers = [threading.Thread(target=drain, args=(i, p), daemon=True) for i, p in enumerate(procs)]
    for r in readers:
        r.start()
    deadline = time.time() + limit
    for r in readers:
        r.join(max(0.0, deadline - time.time()))
        if r.is_alive():
            for p in procs:
                if p.poll() is None:
                    p.kill()
            break
    for r in readers:
        r.join()
    return results


def run(a):
    work = a.keep or tempfile.mkdtemp(prefix="net-traffic-")
    os.makedirs(work, exist_ok=True)
    issued = []
    scripts = []
    for seat in range(1, a.machines + 1):
        given = orders(seat, a.steps, a.every) if a.busy else []
        issued += [(seat, index, step) for step, index, _ in given]
        path = os.path.join(work, "orders%d.txt" % seat)
        with open(path, "w") as f:
            f.write("".join(line + "\n" for _, _, line in given))
        scripts.append(path)
    faults = lambda seat: ["--net-faults", "%s,seed=%d" % (a.faults, 100 + seat)] if a.faults else []
    port = str(free_port())
    procs = []
    began = time.time()
    for seat, path in enumerate(scripts, 1):
        flag = ["--host", port, "--seats", str(a.machines)] if seat == 1 else ["--join", port]
        procs.append(subprocess.Popen(
            [a.tool, "world-run", a.data, "--players", str(a.machines), "--ticks", str(a.steps), "--units",
             str(UNITS), "--seed", "7", "--trace", "--clock-scale", str(a.clock_scale), "--commands", path]
            + faults(seat) + flag,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=work))
        if seat == 1:
            time.sleep(0.3)  # the host listens before the others ask
    results = collect(procs, a.limit)
    wall = time.time() - began
    for i, (_, o, e) in enumerate(results, 1):
        for name, text in (("out", o), ("err", e)):
            with open(os.path.join(work, "machine%d.%s" % (i, name)), "w") as f:
                f.write(text)
    failed = [(i + 1, r[0], r[2].strip()[-200:]) for i, r in enumerate(results) if r[0] != 0]
    if failed:
        print("a machine failed: %r" % failed, file=sys.stderr)
        return 1
    # Each machine's seat as it printed it.
    stderrs = {}
    for code, o, e in results:
        seat = next((int(l.split()[1]) for l in e.splitlines() if l.startswith("seat ")), len(stderrs) + 1)
        stderrs[seat] = e
    host = results[0][1]
    seconds = game_seconds(host, a.steps) or wall * a.clock_scale
    print("machines %d %s steps %d seconds %.1f wall %.1f" % (a.machines, "busy" if a.busy else "idle", a.steps,
                                                             seconds, wall))
    for line in figures(host, stderrs, issued, seconds, a.turn):
        print(line)
    same = len(set(tuple(game_lines(o)) for _, o, _ in results)) == 1
    print("same" if same else "differ")
    return 0 if same else 1


def game_seconds(text, steps):
    """The game's length in seconds of its clock: the world time of the last step line ("STEP TIME ..."
    every 100 steps), carried on to the last step. None without such a line."""
    last = None
    for l in text.splitlines():
        w = l.split()
        if len(w) == 6 and w[0].isdigit() and w[1].isdigit():
            last = (int(w[0]), int(w[1]))
    return last[1] * steps / float(last[0]) / 1000.0 if last and last[0] > 0 else None


def game_lines(text):
    """The lines every machine prints alike (not the notes, chat lines and taunts)."""
    return [l for l in text.splitlines() if l.split() and l.split()[0] not in ("note", "chat", "taunt")]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("tool")
    ap.add_argument("data")
    ap.add_argument("--machines", type=int, default=2)
    ap.add_argument("--busy", action="store_true")
    ap.add_argument("--steps", type=int, default=600)
    ap.add_argument("--every", type=int, default=8, help="steps between a player's orders when busy")
    ap.add_argument("--clock-scale", type=int, default=1)
    ap.add_argument("--turn", type=int, default=40)
    ap.add_argument("--limit", type=int, default=600, help="seconds before a machine is killed")
    ap.add_argument("--keep", help="folder for the scripts and the machines' files")
    ap.add_argument("--faults", help="loss=P,dup=P,delay=A-B for what every machine receives")
    a = ap.parse_args()
    if not 2 <= a.machines <= 8 or a.steps < 50 or a.every < 1 or not 1 <= a.clock_scale <= 1000:
        ap.error("2 to 8 machines, 50 steps or more, --every from 1, --clock-scale 1 to 1000")
    return run(a)


if __name__ == "__main__":
    sys.exit(main())
