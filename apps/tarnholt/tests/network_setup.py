#!/usr/bin/env python3
"""Two games on one machine over loopback, under a virtual X server, each in a copy of the content
folder with a home of its own: one started by HOST_IP_LAUNCH, the other by CLIENT_IP_LAUNCH joining it.
The host picks another map, both tick Ready, the host starts; the client's setup screen shows the
host's map (client_setup.png), the countdown runs, both reach the game screen with the same launch (seed, map, seats)
and trace the same totals at every world time both reached. Screenshots of both setup screens and the
client's game screen are kept as PNG."""
import os
import subprocess
import signal
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "tests"))
from checks import arguments, check, finish, free_udp_port  # noqa: E402
from window_runs import game_folder, keep_png, need_display, of  # noqa: E402

ARGS = arguments("game", "content", "work")
need_display()


def start(name, script, words, port):
    folder, game, env, path = game_folder(ARGS, name, script)
    # Standard error goes to a file: a pipe nobody reads before the end could fill and hold the game.
    err = open(os.path.join(folder, "stderr.txt"), "w+")
    return subprocess.Popen([ARGS.game, "--trace", "--input", path, "--port", str(port)] + words, cwd=game,
                            env=env, stdout=subprocess.PIPE, stderr=err, text=True)


# The host: the map list (second setting, at 613,84 168x24, its arrow at the right) set to Forest,
# Ready ticked, then Start once the client has had time to join and tick Ready. Idle steps run at
# the machines' own pace, so the games are left from outside: once both traced enough world times,
# each is sent SIGTERM (the window's close request), leaves its game for the menu and closes.
HOST = """1 await "MP Setup Screen" 20000
3 print_screen
5 click left 771 96
8 click_label 10878
12 click left 88 516
150 click_label 9710
1 await "Game Screen" 30000
6 await "Main Menu" 90000
1 close
"""
# The client: its screen once the host's settings arrived, Ready, then the game.
CLIENT = """1 await "MP Setup Screen" 20000
30 print_screen
31 click left 88 516
1 await "Game Screen" 30000
5 print_screen
6 await "Main Menu" 90000
1 close
"""
SUMS = 30

lines = {"host": [], "client": []}


def read(name, p):
    for line in p.stdout:
        lines[name].append(line.rstrip("\n"))


def reader(name, p):
    r = threading.Thread(target=read, args=(name, p), daemon=True)
    r.start()
    return r


# Only the window shown last is active, and only an active window takes screenshots: the host's
# setup screen is taken before the client starts; the client's shots follow.
port = free_udp_port()
host = start("host", HOST, ["HOST_IP_LAUNCH", '"Hanna"'], port)
readers = [reader("host", host)]
began = time.time()
while time.time() - began < 30 and host.poll() is None and not any(l.startswith("file ") for l in lines["host"]):
    time.sleep(0.05)
client = start("client", CLIENT, ["CLIENT_IP_LAUNCH", '"Gus"', "127.0.0.1"], port)
readers.append(reader("client", client))
began = time.time()
while time.time() - began < 90 and host.poll() is None and client.poll() is None:
    if all(sum(1 for line in lines[n] if line.startswith("sum ")) >= SUMS for n in lines):
        break
    time.sleep(0.2)
for p in (host, client):
    if p.poll() is None:
        p.send_signal(signal.SIGTERM)
results = {}
for name, p in (("host", host), ("client", client)):
    try:
        p.wait(timeout=30)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
for r in readers:
    r.join(timeout=5)
for name, p in (("host", host), ("client", client)):
    with open(os.path.join(ARGS.work, name, "stderr.txt")) as f:
        results[name] = (p.returncode, [line.split(" ", 2) for line in lines[name] if line.strip()], f.read())
        with open(os.path.join(ARGS.work, name, "trace.txt"), "w") as t:
            t.write("".join(line if line.endswith("\n") else line + "\n" for line in lines[name]))

for name in ("host", "client"):
    code, trace, err = results[name]
    check(code == 0, "the %s ends with exit code 0 (got %s: %s)" % (name, code, err.strip()[-400:]))
    screens = of(trace, "screen")
    check(screens[:3] == ["MP Setup Screen", "Game Screen", "Main Menu"], "the %s's screens: %s" % (name, screens))

host_trace, client_trace = results["host"][1], results["client"][1]
launch = {n: of(results[n][1], "launch") for n in ("host", "client")}
check(len(launch["host"]) >= 2 and len(launch["client"]) >= 2, "both launched: %s" % launch)
if len(launch["host"]) >= 2 and len(launch["client"]) >= 2:
    h, c = launch["host"][-1].split(), launch["client"][-1].split()
    # Map 12 (Forest, the host's choice), two persons; everything but the local seat alike.
    check(h[:-1] == c[:-1] and "12" == h[h.index("map") + 1], "the same launch: %s / %s" % (h, c))
    check(h[-1] == "0" and c[-1] == "1", "the host plays seat 0, the client seat 1: %s %s" % (h[-1], c[-1]))
sums = {n: dict(s.split(" ", 1) for s in of(results[n][1], "sum")) for n in ("host", "client")}
common = sorted(set(sums["host"]) & set(sums["client"]), key=int)
check(len(common) >= SUMS, "both traced at least %d world times alike (%d)" % (SUMS, len(common)))
odd = [t for t in common if sums["host"][t] != sums["client"][t]]
check(not odd, "the totals agree at every common world time: %s" % odd[:5])
files = {n: of(results[n][1], "file") for n in ("host", "client")}
check(len(files["host"]) == 1 and len(files["client"]) == 2, "screenshots: %s" % files)
for name, bmps, shots in (("host", files["host"], ["host_setup"]),
                          ("client", files["client"], ["client_setup", "client_game"])):
    for bmp, shot in zip(bmps, shots):
        check(keep_png(ARGS.work, bmp, shot) == "800x600", "%s.png is an 800x600 picture" % shot)
finish("network setup")
