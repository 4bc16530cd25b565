#!/usr/bin/env python3
"""The main menu's network page between two instances of the built game over loopback, each under
the virtual X server with a home of its own and the same --port: one hosts from the page and waits
on the setup screen; the other finds the session over the local network line and joins it, and
then once more through the address dialog (which writes the recent address pair, read back from its
registry file); a saved network game is restored by its host and joined, refused to a machine without
the save, and a join at a stopped host is given up. A PNG of the network page, the setup screens, the
multiplayer load screen and the list of a restored session is kept. With --short (the sanitizer tree)
the refusal without the save is left out."""
import os
import signal
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "..", "tools", "tests"))
sys.path.insert(0, os.path.dirname(__file__))
from checks import arguments, check, finish  # noqa: E402
import instances  # noqa: E402

ARGS = arguments("game", "content", "work", flags=("short",))
instances.need_display()


def start_game(name, script, port, save=None, registry=None):
    """One running game in a folder of its own; the instances share one cache. `registry`: the text of
    its user settings file."""
    home = instances.Home(ARGS.work, ARGS.content, name, shared_cache=os.path.join(ARGS.work, "cache"))
    if registry is not None:
        os.makedirs(os.path.join(home.config, "tarnholt"), exist_ok=True)
        with open(os.path.join(home.config, "tarnholt", "registry-user.txt"), "w", encoding="latin-1") as f:
            f.write(registry)
    if save:
        multi = os.path.join(home.data, "savegame", "multi")
        os.makedirs(multi)
        with open(os.path.join(multi, save[0]), "wb") as f:
            f.write(save[1])
    return instances.Instance(ARGS.game, home, script, ["--port", str(port)])


def mp_save(name, number):
    """A multiplayer save's 3656-byte header as the game writes it: key, version 17, saved and named,
    the file name, the saver Ada in slot 1, the save's number, and Bo in slot 2."""
    h = bytearray(3656)
    h[0:16] = bytes(range(1, 17))
    struct.pack_into("<iii", h, 16, 17, 1, 1)
    h[28:28 + len(name)] = name.encode()
    h[1288:1291] = b"Ada"
    struct.pack_into("<iii", h, 1420, number, 1, 1)
    for slot, player in ((1, b"Ada"), (2, b"Bo")):
        at = 1476 + slot * 160
        struct.pack_into("<i", h, at, 1)
        h[at + 16:at + 16 + len(player)] = player
    return (name, bytes(h) + b"\0" * 64)


def keep_png(bmp, name):
    return instances.keep_png(ARGS.work, bmp, name)


def person(name):
    return instances.new_person(name) + "6 click_label 9501\n"


# The host: the local network line, then Host; it waits on the setup screen until it is stopped.
HOST = person("Ada") + """8 click_label 9620
10 click_label 9235
11 await "MP Setup Screen" 10000
2 print_screen
3 await "Never" 3600000
"""

# The joiner over the local network line: the session found at once, chosen and joined.
JOIN_LOCAL = person("Bo") + """8 click_label 9620
10 print_screen
11 click_label "Ada's game"
12 click_label 9234
13 await "MP Setup Screen" 20000
2 print_screen
3 click_label 4002
4 await "Main Menu" 5000
2 close
"""

# The joiner through the address dialog of the TCP/IP line: no recent game yet, so the list and the
# field are empty and Enter alone does nothing; the address typed is searched.
JOIN_ADDRESS = person("Cy") + """8 click left 480 141
10 click_label 9233
11 key return down
11 key return up
12 type 127.0.0.1
13 key return down
13 key return up
13 click_label "Ada's game"
14 click_label 9234
15 await "MP Setup Screen" 20000
2 click_label 4002
3 await "Main Menu" 5000
2 close
"""

# The address dialog again, with the recent games of the settings: the pair of the earlier join and
# one more are listed, the unusable ones are not; choosing a line puts its address in the field, and
# the join by it rewrites the newest pair without moving the others.
JOIN_RECENT = person("Gus") + """8 click left 480 141
10 click_label 9233
12 print_screen
13 click_label "Old game - 10.1.2.3:2300"
14 click_label "Ada's game - 127.0.0.1"
15 key return down
15 key return up
17 click_label "Ada's game"
18 click_label 9234
19 await "MP Setup Screen" 20000
2 click_label 4002
3 await "Main Menu" 5000
2 close
"""
# Pairs that may not be listed: a name with a control character, a host name, a line end in the
# address, a missing address.
RECENT_EXTRA = r"""
"RecentGameName8"="Old game"
"RecentGameAddr8"="10.1.2.3:2300"
"RecentGameName7"="bad\x01name"
"RecentGameAddr7"="10.0.0.7"
"RecentGameName6"="far away"
"RecentGameAddr6"="far.example.invalid"
"RecentGameName5"="line end"
"RecentGameAddr5"="10.0.0.5\x0a"
"RecentGameName4"="no address"
"""

# No session found (another port): the list shows 9219 in its one line, and Join does nothing.
JOIN_NOTHING = person("Di") + """8 click_label 9620
10 click_label 9219
11 click_label 9234
20 close
"""

# ---- a saved network game restored: the host picks it on the multiplayer load screen; a joiner with
# the same save joins, one without it is told so (12119) and stays on the menu.
RESTORE_HOST = person("Ada") + """8 click_label 9620
10 click_label 9236
11 await "Load Multiplayer Saved Game Screen" 10000
2 print_screen
3 click_label 4001
4 await "MP Setup Screen" 10000
2 await "Never" 3600000
"""
RESTORE_JOIN = person("Bo") + """8 click_label 9620
10 print_screen
11 click left 520 237
12 click_label 9234
13 await "MP Setup Screen" 20000
2 close
"""
RESTORE_WITHOUT = person("Cy") + """8 click_label 9620
10 click left 520 237
11 click_label 9234
13 click_label 12119
14 close
"""

# The host stopped (SIGSTOP) after the joiner found it: the join is given up with 12117 once the
# host has not answered for the wait, and the joiner is back on the menu with input on.
JOIN_STOPPED = person("Ed") + """8 click_label 9620
11 click left 520 237
60 click_label 9234
61 await "Status Screen" 10000
1 await "Main Menu" 30000
2 click_label 12117
3 close
"""

# The same stopped host, and a joiner that does not wait it out: Cancel (Esc's button) on the status
# screen leaves the session and shows the network page again at once, with no message and input on
# (the page's person button answers), and the page searches again.
JOIN_CANCELLED = person("Fay") + """8 click_label 9620
11 click left 520 237
60 click_label 9234
61 await "Status Screen" 10000
20 click_label 4002
21 await "Main Menu" 5000
30 click_label 9500
80 close
"""

RESTORE_SAVE = mp_save("ourgame.ms1", 5)
# One instance at a time takes pictures (the newest window is the one shown); the others run beside.
port = instances.free_port()
host = start_game("host", HOST, port)
hosted = host.wait_for("host", 60)
check(hosted == ["Ada's game"], "the host opens the session named by 9237: %s" % hosted)
host.wait_for("file", 20)

joiner = start_game("join_local", JOIN_LOCAL, port)
code, err = joiner.finish(90)
check(code == 0, "the local-network joiner ends with 0 (got %d: %s)" % (code, err.strip()[-300:]))
check(joiner.of("sessions")[:1] == ["1"], "the search lists the one session: %s" % joiner.of("sessions"))
check(joiner.of("join") == ["0"] and len(joiner.of("joined")) == 1,
      "the first line is joined and the host takes it: %s %s" % (joiner.of("join"), joiner.of("joined")))
check(joiner.of("screen")[:3] == ["Main Menu", "Status Screen", "MP Setup Screen"],
      "the joiner reaches the setup screen: %s" % joiner.of("screen"))
check("RecentGameAddr" not in joiner.registry(), "a local-network join writes no recent address")
files = joiner.of("file")
check(len(files) == 2, "the joiner keeps two pictures: %s" % files)
if len(files) == 2:
    check(keep_png(files[0], "network_page") == "800x600", "network_page.png")
    check(keep_png(files[1], "joiner_setup_screen") == "800x600", "joiner_setup_screen.png")

by_address = start_game("join_address", JOIN_ADDRESS, port)
nothing = start_game("join_nothing", JOIN_NOTHING, instances.free_port())
code, err = by_address.finish(90)
check(code == 0, "the joiner by address ends with 0 (got %d: %s)" % (code, err.strip()[-300:]))
check(by_address.of("dialog")[-1:] == ["Address List Dialog"],
      "Search on the TCP/IP line opens the address dialog: %s" % by_address.of("dialog"))
check(len(by_address.of("joined")) == 1, "the joiner by address is taken: %s" % by_address.of("joined"))
registry = by_address.registry()
check("RecentGameName9" in registry and "Ada's game" in registry and "RecentGameAddr9" in registry
      and "127.0.0.1" in registry, "the recent pair 9 holds the session and its address")
# The settings of that join, with the extra pairs beside pair 9, for a fresh home.
lines = registry.splitlines()
at = next((i for i, l in enumerate(lines) if l.startswith('"RecentGameAddr9"')), None)
check(at is not None, "the settings hold RecentGameAddr9")
if at is not None:
    seeded = "\n".join(lines[:at + 1] + RECENT_EXTRA.strip().splitlines() + lines[at + 1:]) + "\n"
    recent = start_game("join_recent", JOIN_RECENT, port, registry=seeded)
    code, err = recent.finish(90)
    check(code == 0 and len(recent.of("joined")) == 1,
          "the joiner by a recent line is taken (%d: %s) %s" % (code, err.strip()[-300:], recent.of("screen")))
    check(recent.of("recent") == ["2"], "the dialog lists the two usable pairs: %s" % recent.of("recent"))
    check(by_address.of("recent") == ["0"], "with no recent game the list is empty: %s" % by_address.of("recent"))
    after = recent.registry()
    check('"RecentGameAddr9"="127.0.0.1"' in after and '"RecentGameAddr8"="10.1.2.3:2300"' in after
          and '"RecentGameAddr6"="far.example.invalid"' in after,
          "the same address again rewrites pair 9 and moves nothing: %s" % after)
    files = recent.of("file")
    check(len(files) == 1 and keep_png(files[0], "address_list_dialog") == "800x600", "address_list_dialog.png")
code, err = nothing.finish(60)
check(code == 0, "Join without a session ends with 0 (got %d: %s)" % (code, err.strip()[-300:]))
check(nothing.of("sessions")[:1] == ["0"] and nothing.of("join") == [] and nothing.of("screen") == ["Main Menu"],
      "Join without a session does nothing: %s %s" % (nothing.of("sessions"), nothing.of("screen")))
host.stop()
shots = host.of("file")
check(len(shots) == 1 and keep_png(shots[0], "host_setup_screen") == "800x600", "host_setup_screen.png: %s" % shots)
check(host.of("screen")[:2] == ["Main Menu", "MP Setup Screen"], "the host's screens: %s" % host.of("screen"))

port = instances.free_port()
restore_host = start_game("restore_host", RESTORE_HOST, port, RESTORE_SAVE)
restored = restore_host.wait_for("host", 60)
check(restored == ["restored ourgame.ms1"], "the save is hosted as a restored game: %s" % restored)
restore_joiner = start_game("restore_join", RESTORE_JOIN, port, RESTORE_SAVE)
code, err = restore_joiner.finish(90)
check(code == 0 and len(restore_joiner.of("joined")) == 1,
      "a joiner holding the save joins it (%d: %s) %s" % (code, err.strip()[-300:], restore_joiner.of("screen")))
files = restore_joiner.of("file")
check(len(files) == 1 and keep_png(files[0], "restored_session_list") == "800x600", "restored_session_list.png")
if not ARGS.short:
    without = start_game("restore_without", RESTORE_WITHOUT, port)
    code, err = without.finish(60)
    check(code == 0 and without.of("join") == [] and without.of("screen")[-1:] == ["Main Menu"],
          "a joiner without the save is told so and stays (%d: %s) %s" % (code, err.strip()[-300:],
                                                                          without.of("screen")))
# The host stopped once the joiner found it: the join is given up with 12117 (the status screen that
# forwards the notification is deleted inside it).
stopped_joiner = start_game("join_stopped", JOIN_STOPPED, port, RESTORE_SAVE)
cancelling = start_game("join_cancelled", JOIN_CANCELLED, port, RESTORE_SAVE)
found = stopped_joiner.wait_for("sessions", 60)
found_too = cancelling.wait_for("sessions", 60)
os.kill(restore_host.proc.pid, signal.SIGSTOP)
check(found[:1] == ["1"] and found_too[:1] == ["1"],
      "both joiners find the host before it stops: %s %s" % (found, found_too))
code, err = cancelling.finish(120)
kinds = [t[0] for t in list(cancelling.lines)]
check(code == 0 and cancelling.of("cancel") == ["join"] and cancelling.of("abandon") == [],
      "the cancelled join leaves without a message (%d: %s) %s %s" % (code, err.strip()[-300:],
                                                                     cancelling.of("cancel"),
                                                                     cancelling.of("abandon")))
after = kinds[kinds.index("cancel"):] if "cancel" in kinds else []
check(cancelling.of("screen")[:3] == ["Main Menu", "Status Screen", "Main Menu"] and "page" in after,
      "back on the network page with input on: %s %s" % (cancelling.of("screen"), after))
check("sessions" in after, "the page searches again after the cancel: %s" % after)
code, err = stopped_joiner.finish(120)
check(code == 0 and stopped_joiner.of("abandon") == ["12117"],
      "the join at a stopped host is given up with 12117 (%d: %s) %s" % (code, err.strip()[-300:],
                                                                       stopped_joiner.of("abandon")))
os.kill(restore_host.proc.pid, signal.SIGCONT)
restore_host.stop()
# The restored setup seats a joiner as a new one does (seat 2), and its leaving frees that seat.
check(any(n.startswith("6077 2 ") for n in restore_host.of("note")),
      "the restored game's host seated the joiner and freed its seat: %s" % restore_host.of("note"))
shots = restore_host.of("file")
check(len(shots) == 1 and keep_png(shots[0], "load_mp_screen") == "800x600", "load_mp_screen.png: %s" % shots)
finish("network page")
