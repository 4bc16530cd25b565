#!/usr/bin/env python3
"""Two games on one machine over loopback, under a virtual X server, each in a copy of the content
folder with a home of its own: one started by HOST_IP_LAUNCH, the other by CLIENT_IP_LAUNCH joining it.
The host picks another map, both tick Ready, the host starts; the client's setup screen shows the
host's map (client_setup.png), the countdown runs, both reach the game screen with the same launch (seed, map, seats)
and trace the same totals at every world time both reached. Screenshots of both setup screens and the
client's game screen are kept as PNG. A third game's launch word joins a port nobody hosts: its window
keeps stepping on the status screen while the join waits, then the error screen tells of the failure."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "tests"))
sys.path.insert(0, os.path.dirname(__file__))
from checks import arguments, check, finish  # noqa: E402
import instances  # noqa: E402
from instances import of  # noqa: E402

ARGS = arguments("game", "content", "work")
instances.need_display()


def start(name, script, words, port):
    home = instances.Home(ARGS.work, ARGS.content, name)
    return instances.Instance(ARGS.game, home, script, ["--port", str(port)], words)


def keep_png(bmp, name):
    return instances.keep_png(ARGS.work, bmp, name)


# The host: the map list (second setting, at 613,84 168x24, its arrow at the right) set to Forest,
# Ready ticked, then Start once the client has had time to join and tick Ready. Idle steps run at
# the machines' own pace, so the games are left from outside: once both traced enough world times,
# each is sent SIGTERM (the window's close request), leaves its game for the menu and closes.
HOST = """1 await "MP Setup Screen" 20000
3 print_screen
5 click left 771 96
8 click_label 10878
12 click left 88 516
400 click_label 9710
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
# The join nobody answers: the status screen while it waits, the error screen once it is given up.
NOBODY = """1 await "Main Error Screen" 30000
2 close
"""

# Only the window shown last is active, and only an active window takes screenshots: the host's
# setup screen is taken before the client starts; the client's shots follow.
# The join nobody answers starts first: the window shown last takes the pictures.
nobody = start("nobody", NOBODY, ["CLIENT_IP_LAUNCH", '"Nat"', "127.0.0.1"], instances.free_port())
nobody.wait_for("screen", 20)
port = instances.free_port()
results = instances.host_and_client(lambda: start("host", HOST, ["HOST_IP_LAUNCH", '"Hanna"'], port),
                                    lambda: start("client", CLIENT, ["CLIENT_IP_LAUNCH", '"Gus"', "127.0.0.1"], port),
                                    SUMS, 90, check)
for name in ("host", "client"):
    code, trace, err = results[name]
    screens = of(trace, "screen")
    if name == "client":
        # A launch word's join waits for the host's answer on the status screen.
        check(screens[:1] == ["Status Screen"], "the client waits on the status screen: %s" % screens)
        screens = screens[1:]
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
        check(keep_png(bmp, shot) == "800x600", "%s.png is an 800x600 picture" % shot)
code, err = nobody.finish(30)
check(code == 0, "the join nobody answers ends with exit code 0 (got %s: %s)" % (code, err.strip()[-400:]))
steps = {t[2].strip(): int(t[1]) for t in nobody.lines if t[0] == "screen" and len(t) == 3}
check(list(steps) == ["Status Screen", "Main Error Screen"], "its screens: %s" % list(steps))
# The join's wait is 10 s; the window kept stepping all along (a blocked window would show one step).
check(steps.get("Main Error Screen", 0) - steps.get("Status Screen", 0) > 20,
      "the window steps while the join waits: %s" % steps)
check(nobody.of("launch") == ["client joining", "client failed no answer"], "its launch: %s" % nobody.of("launch"))
finish("network setup")
