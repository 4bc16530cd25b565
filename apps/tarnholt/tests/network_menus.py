#!/usr/bin/env python3
"""A network game made through the menus alone, between two games on one machine over loopback under a
virtual X server, each in a copy of the content folder with a home of its own and the same --port: Ada
hosts from the main menu's network page and waits on the setup screen; Bo finds "Ada's game" on the local
network line of the same page and joins it. Both tick Ready, the host starts, the countdown runs, both
reach the game screen with the same launch (seed, map, seats) and trace the same totals at every world
time both reached. In the game both chat through the game screen's chat entry (Enter, the line, Enter): Bo to
everyone, to Ada alone ("/1 ...") and marked to everyone ("*..."), Ada to Bo alone ("/2 ..."); every line
shows on both screens but Ada's, which Bo ignores ("/ignore 1") before it comes. The
host's setup screen and the joiner's network page, setup screen and game screen (with the chat) are kept
as PNG."""
import os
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
    return instances.new_person(name) + "6 click_label 9501\n"


# The host: the local network line, then Host; on the setup screen Ready (the box at 88,516). Start (its
# button at 37,550 164x37) is pressed every 10 steps: the setup refuses it with a status line until
# the joiner is in and ready, then counts down (further presses do nothing, and on the game screen
# they meet its empty bottom panel). Idle steps run at the machines' own pace, so the games are left
# from outside: once both traced enough world times and the host is past its last press, each is
# sent SIGTERM (the window's close request), leaves its game for the menu and closes. Their last wait
# is long: a script's clock runs at the machine's own pace, and the test's own time limits end the run.
LAST_PRESS = 360
HOST = person("Ada") + """8 click_label 9620
10 click_label 9235
11 await "MP Setup Screen" 10000
2 print_screen
4 click left 88 516
""" + "".join("%d click left 119 568\n" % step for step in range(20, LAST_PRESS + 1, 10)) + """1 await "Game Screen" 60000
150 key return down
150 key return up
151 type /2 hello Bo
152 key return down
152 key return up
153 await "Main Menu" 3600000
1 close
"""

# The joiner: the session found at once on the local network line, chosen and joined; Ready on the
# setup screen once the host's settings arrived, then the game. Bo ignores Ada soon after his own
# lines, long before the host's chat (which starts 150 steps into the host's game, so that a joiner
# whose game screen comes late on a loaded machine has still ignored her by then).
JOINER = person("Bo") + """8 click_label 9620
10 print_screen
11 click_label "Ada's game"
12 click_label 9234
13 await "MP Setup Screen" 20000
20 click left 88 516
25 print_screen
1 await "Game Screen" 60000
10 print_screen
12 key return down
12 key return up
13 type hello everyone
14 key return down
14 key return up
16 key return down
16 key return up
17 type /1 just for Ada
18 key return down
18 key return up
20 key return down
20 key return up
21 type *to everyone
22 key return down
22 key return up
30 key return down
30 key return up
31 type /ignore 1
32 key return down
32 key return up
120 print_screen
121 await "Main Menu" 3600000
1 close
"""
SUMS = 20


def start(name, script, port):
    home = instances.Home(ARGS.work, ARGS.content, name)
    return instances.Instance(ARGS.game, home, script, ["--port", str(port)])


# Only the window shown last is active, and only an active window takes screenshots: the host's setup
# screen is taken before the joiner starts; the joiner's pictures follow.
port = instances.free_port()
host = start("host", HOST, port)
hosted = host.wait_for("host", 60)
check(hosted == ["Ada's game"], "the host opens its session from the network page: %s" % hosted)
host.wait_for("file", 20)
joiner = start("joiner", JOINER, port)
began = time.time()
settled = None
while time.time() - began < 120 and host.proc.poll() is None and joiner.proc.poll() is None:
    # The presses count steps from the setup screen's; the trace's steps run from the start.
    setup = [int(t[1]) for t in list(host.lines) if t[0] == "screen" and t[2].strip() == "MP Setup Screen"]
    steps = [int(t[1]) for t in list(host.lines) if t[0] == "sum"]
    chats = min(len(host.of("chat")), len(joiner.of("chat")) + 1)
    if (setup and len(steps) >= SUMS and joiner.count("sum") >= SUMS and steps[-1] > setup[0] + LAST_PRESS + 1
            and chats >= 4 and len(joiner.of("file")) >= 4):
        # Ada's line is out: a few seconds more, in which it would reach Bo were he not ignoring her.
        settled = settled or time.time()
        if time.time() - settled > 3:
            break
    time.sleep(0.2)
results = {}
for name, i in (("host", host), ("joiner", joiner)):
    if i.proc.poll() is None:
        i.proc.terminate()
for name, i in (("host", host), ("joiner", joiner)):
    code, err = i.finish(30)
    results[name] = i
    check(code == 0, "the %s ends with exit code 0 (got %s: %s)" % (name, code, err.strip()[-400:]))

check(host.of("screen")[:4] == ["Main Menu", "MP Setup Screen", "Game Screen", "Main Menu"],
      "the host's screens: %s" % host.of("screen"))
check(joiner.of("screen")[:5] == ["Main Menu", "Status Screen", "MP Setup Screen", "Game Screen", "Main Menu"],
      "the joiner's screens: %s" % joiner.of("screen"))
check(joiner.of("join") == ["0"] and len(joiner.of("joined")) == 1,
      "the joiner picks the first session and is taken: %s %s" % (joiner.of("join"), joiner.of("joined")))
launch = {n: [l for l in i.of("launch") if l.startswith("seed ")] for n, i in results.items()}
check(len(launch["host"]) == 1 and len(launch["joiner"]) == 1, "both launched once: %s" % launch)
if len(launch["host"]) == 1 and len(launch["joiner"]) == 1:
    h, j = launch["host"][0].split(), launch["joiner"][0].split()
    # Everything but the local seat alike: the host plays seat 0, the joiner seat 1.
    check(h[:-1] == j[:-1], "the same launch: %s / %s" % (h, j))
    check(h[-1] == "0" and j[-1] == "1", "the host plays seat 0, the joiner seat 1: %s %s" % (h[-1], j[-1]))
sums = {n: dict(s.split(" ", 1) for s in i.of("sum")) for n, i in results.items()}
common = sorted(set(sums["host"]) & set(sums["joiner"]), key=int)
check(len(common) >= SUMS, "both traced at least %d world times alike (%d)" % (SUMS, len(common)))
odd = [t for t in common if sums["host"][t] != sums["joiner"][t]]
check(not odd, "the totals agree at every common world time: %s" % odd[:5])
# The chat lines as the message log stores them: the sender's colour tag ("@#" and its seat), its name.
# A line to everyone carries its mark's label; Bo ignores Ada before her line comes, so it shows only
# on her own screen.
SHOWN = ["@#1Ada: hello Bo", "@#2Bo: hello everyone", "@#2Bo: just for Ada", "@#2(To everyone)Bo: to everyone"]
for name, i in results.items():
    lines = sorted(i.of("chat"))
    expected = sorted(SHOWN[1:] if name == "joiner" else SHOWN)
    check(lines == expected, "the %s's game screen shows its chat lines: %s" % (name, lines))
check(joiner.of("chat-ignore") == ["1"], "Bo ignores Ada: %s" % joiner.of("chat-ignore"))
for i, shots in ((host, ["host_setup"]),
                 (joiner, ["joiner_network_page", "joiner_setup", "joiner_game", "joiner_chat"])):
    files = i.of("file")
    check(len(files) == len(shots), "pictures: %s" % files)
    for bmp, shot in zip(files, shots):
        check(instances.keep_png(ARGS.work, bmp, shot) == "800x600", "%s.png is an 800x600 picture" % shot)
finish("network menus")
