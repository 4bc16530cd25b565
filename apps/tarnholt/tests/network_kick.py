#!/usr/bin/env python3
"""Kicking a player from the setup screen, two games over loopback under a virtual X server: one hosts by
HOST_IP_LAUNCH, the other joins by CLIENT_IP_LAUNCH. On the host's screen the joined player's row is a
list topped by the player's name; choosing "Open" asks whether to remove the player, and Yes kicks. The
client leaves the session for the main menu, which tells it why in a message; the host stays on its
setup screen with the row open again. Screenshots of the host's setup screen and the client's menu with
the message are kept as PNG."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "tests"))
sys.path.insert(0, os.path.dirname(__file__))
from checks import arguments, check, finish  # noqa: E402
import instances  # noqa: E402
from instances import of  # noqa: E402

ARGS = arguments("game", "content", "work")
instances.need_display()

# The host: once the client has had time to join, the player type list of row 1 (at 35,108 140x22,
# its arrow at the right) is opened, "Open" (9684) chosen and the question answered Yes (4003).
HOST = """1 await "MP Setup Screen" 20000
3 print_screen
500 click left 165 119
506 click_label 9684
512 click_label 4003
545 close
"""
# The client: joined, then back on the main menu with the reason.
CLIENT = """1 await "MP Setup Screen" 20000
1 await "Main Menu" 60000
10 print_screen
12 close
"""


def start(name, script, words, port):
    home = instances.Home(ARGS.work, ARGS.content, name)
    return instances.Instance(ARGS.game, home, script, ["--port", str(port)], words)


port = instances.free_port()
host = start("host", HOST, ["HOST_IP_LAUNCH", '"Hanna"'], port)
began = time.time()
while time.time() - began < 30 and host.proc.poll() is None and not host.of("file"):
    time.sleep(0.05)
client = start("client", CLIENT, ["CLIENT_IP_LAUNCH", '"Gus"', "127.0.0.1"], port)
results = instances.finish_all((("client", client), ("host", host)), 120, check)

host_trace, client_trace = results["host"][1], results["client"][1]
check(of(host_trace, "screen") == ["MP Setup Screen"], "the host stays on its setup screen: %s"
      % of(host_trace, "screen"))
check("Kick Dialog" in " ".join(of(host_trace, "dialog")), "the host was asked: %s" % of(host_trace, "dialog"))
check(any(s.strip() == "kick 2" for s in of(host_trace, "setup")), "the host kicked player 2: %s"
      % of(host_trace, "setup"))
screens = of(client_trace, "screen")
check(screens == ["Status Screen", "MP Setup Screen", "Main Menu"], "the client's screens: %s" % screens)
check(any(s.strip() == "left 9673" for s in of(client_trace, "setup")), "the client left with the reason: %s"
      % of(client_trace, "setup"))
check("OKDialog" in " ".join(of(client_trace, "dialog")), "the menu shows the reason: %s"
      % of(client_trace, "dialog"))
check(not [l for n in results for l in of(results[n][1], "launch") if l.startswith("seed")], "no game was launched")
files = {n: of(results[n][1], "file") for n in ("host", "client")}
# Only the window shown last is active and takes screenshots: the host's before the client starts.
check(len(files["host"]) == 1 and len(files["client"]) == 1, "screenshots: %s" % files)
for bmps, shot in ((files["host"], "kick_host_setup"), (files["client"], "kick_client_menu")):
    check(instances.keep_png(ARGS.work, bmps[0], shot) == "800x600", "%s.png is an 800x600 picture" % shot)
finish("network kick")
