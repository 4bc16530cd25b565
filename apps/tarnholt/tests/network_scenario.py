#!/usr/bin/env python3
"""A network game of a scenario the joining player lacks, two games on one machine over loopback under a
virtual X server, each in a copy of the content folder with a home of its own: one started by
HOST_IP_LAUNCH, the other by CLIENT_IP_LAUNCH joining it.

The host's own scenario folder holds "frontier.sc1", which the client's has not. The client joins the
random map game; the host chooses the scenario. The client has no copy: it asks the host for the file, which arrives byte for byte in its own scenario folder (the
checksum the settings carried is the CRC-32 of the host's file: zlib checks it); meanwhile the host's
setup shows the client as lacking the file. Once the file is there the client ticks Ready again, the host
starts, the countdown runs, and both play the scenario: the same file checksum, seats on the same
positions, and the same totals at every world time both reached. Screenshots of both setup screens (the
host's before the client starts: only the window shown last takes pictures; the client's with the
scenario chosen) and the client's game screen are kept as PNG."""
import filecmp
import os
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "tests"))
sys.path.insert(0, os.path.dirname(__file__))
from checks import arguments, check, finish  # noqa: E402
import instances  # noqa: E402
from instances import of  # noqa: E402

ARGS = arguments("game", "content", "work")
instances.need_display()

# The host: once the client has joined and ticked Ready, the game type list (its arrow at 771,67) is
# opened, "Scenario" (13540) chosen and "frontier" taken on the choice screen; the host ticks Ready
# (88,516) and later starts (9710). Its picture is taken before the client's window shows. The games are left from outside once both traced enough world
# times (SIGTERM: the window's close request leaves the game for the menu, then closes).
HOST = """1 await "MP Setup Screen" 20000
3 print_screen
{choose} click left 771 67
{choose2} click_label 13540
1 await "Select Scenario Screen" 5000
3 click_label "frontier"
4 click_label 4001
1 await "MP Setup Screen" 5000
4 click left 88 516
{start} click_label 9710
1 await "Game Screen" 60000 every {again}
6 await "Main Menu" 90000
1 close
"""
# The client: Ready once the host's choice and the file have long arrived. The host's Start is clicked
# again every few seconds until the game shows: a click during the countdown changes nothing, and one
# refused (the client not yet ready, on a slow machine) is made good by a later one.
CLIENT = """1 await "MP Setup Screen" 20000
{shot} print_screen
{ready} click left 88 516
1 await "Game Screen" 30000
5 print_screen
6 await "Main Menu" 90000
1 close
"""
SUMS = 30
# Idle steps of the scripts (real time with --port: 15 to 20 a second). The client starts once the host
# shows its setup screen, joins and ticks Ready (step 30); the host chooses the scenario about ten
# seconds in; the file has long arrived when the client ticks Ready, and the host starts after that.
HOST_STEPS = {"choose": 200, "choose2": 203, "start": 350, "again": 100}
CLIENT_STEPS = {"shot": 380, "ready": 400}


def start(name, script, words, port, scenario=None):
    home = instances.Home(ARGS.work, ARGS.content, name)
    if scenario:
        folder = os.path.join(home.data, "scenario")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "frontier.sc1"), "wb") as f:
            f.write(scenario)
    return instances.Instance(ARGS.game, home, script, ["--port", str(port)], words), home


with open(os.path.join(ARGS.content, "scenario", "ford.sc1"), "rb") as f:
    FRONTIER = f.read()

port = instances.free_port()
homes = {}


def start_as(name, script, words, scenario=None):
    instance, homes[name] = start(name, script, words, port, scenario)
    return instance


results = instances.host_and_client(
    lambda: start_as("host", HOST.format(**HOST_STEPS), ["HOST_IP_LAUNCH", '"Hanna"'], FRONTIER),
    lambda: start_as("client", CLIENT.format(**CLIENT_STEPS), ["CLIENT_IP_LAUNCH", '"Gus"', "127.0.0.1"]),
    SUMS, 150, check)
host_home, client_home = homes["host"], homes["client"]
host_trace, client_trace = results["host"][1], results["client"][1]
host_setup = [s.strip() for s in of(host_trace, "setup")]
client_setup = [s.strip() for s in of(client_trace, "setup")]

# The host reads its own file and offers it with its CRC-32.
crc = zlib.crc32(FRONTIER)
check("scenario frontier.sc1 checksum %d" % crc in host_setup, "the host offers frontier with its CRC-32 %d: %s"
      % (crc, host_setup))
# The client had no copy: it asked for the file and received it.
order = [s for s in client_setup if s in ("scenario frontier missing", "scenario frontier wanted",
                                          "scenario frontier.sc1 arrived")]
check(order == ["scenario frontier missing", "scenario frontier wanted", "scenario frontier.sc1 arrived"],
      "the client lacked the file, asked for it and received it: %s" % client_setup)
received = os.path.join(client_home.data, "scenario", "frontier.sc1")
check(os.path.exists(received) and filecmp.cmp(received, os.path.join(host_home.data, "scenario", "frontier.sc1"),
                                               shallow=False),
      "the received file is the host's, byte for byte")
check("scenario frontier.sc1 checksum %d" % crc in client_setup, "the client reads its copy by the host's checksum: %s"
      % client_setup)
# The host saw the client lack the file, then have it.
lacking = [s for s in host_setup if s.startswith("lacking")]
check("lacking 2" in lacking and lacking[-1] == "lacking none", "the host flags the client while it lacks the file: %s"
      % lacking)

for name in ("host", "client"):
    screens = [s for s in of(results[name][1], "screen") if s != "Status Screen"]
    check(screens[:5] == ["MP Setup Screen", "Select Scenario Screen", "MP Setup Screen", "Game Screen", "Main Menu"]
          if name == "host" else screens[:3] == ["MP Setup Screen", "Game Screen", "Main Menu"],
          "the %s's screens: %s" % (name, screens))
launch = {n: [s.strip() for s in of(results[n][1], "launch") if s.startswith("scenario ")] for n in ("host", "client")}
check(len(launch["host"]) == 1 and launch["host"] == launch["client"] and
      launch["host"][0].split()[:3] == ["scenario", "frontier.sc1", str(crc)],
      "both launch the same scenario copy and positions: %s" % launch)
starts = {n: [s.split() for s in of(results[n][1], "start") if s.startswith("scenario ")] for n in ("host", "client")}
check(len(starts["host"]) == 1 and len(starts["client"]) == 1 and starts["host"][0][:8] == starts["client"][0][:8],
      "both start the scenario alike (seed, players, positions): %s" % starts)
sums = {n: dict(s.split(" ", 1) for s in of(results[n][1], "sum")) for n in ("host", "client")}
common = sorted(set(sums["host"]) & set(sums["client"]), key=int)
check(len(common) >= SUMS, "both traced at least %d world times alike (%d)" % (SUMS, len(common)))
odd = [t for t in common if sums["host"][t] != sums["client"][t]]
check(not odd, "the totals agree at every common world time: %s" % odd[:5])
files = {n: of(results[n][1], "file") for n in ("host", "client")}
check(len(files["host"]) == 1 and len(files["client"]) == 2, "screenshots: %s" % files)
for name, shots in (("host", ["scenario_host_setup"]),
                    ("client", ["scenario_client_setup", "scenario_client_game"])):
    for bmp, shot in zip(files[name], shots):
        check(instances.keep_png(ARGS.work, bmp, shot) == "800x600", "%s.png is an 800x600 picture" % shot)
finish("network scenario")
