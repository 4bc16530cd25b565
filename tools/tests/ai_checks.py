#!/usr/bin/env python3
"""Computer-player rule scripts through tarnholt-tool ai-check, and the rule store and shared script
state read and written with Python's struct (tools/tests/ai_blocks.py).

Good scripts (LF and CRLF) load with their rule and string counts; broken ones fail with one line
"FILE:LINE: error CODE: TEXT" and exit 1; bad options exit 2 with one line. The --store file walks
(592-byte rules, slots, name heads; a 5800-byte state block of version 0.14), its rule bytes are
the script's, older state blocks (0.07, 0.08) written here load with their missing parts fresh, and
loading then saving gives the same bytes. A saved game of world-run --computer holds flag 1 and both
blocks on the host, flag 0 on a client, and a run loaded from it prints the plain run's lines. Two
machines over loopback print the same lines while the host's computer player plays the standard
random-game script.
"""
import argparse
import os
import socket
import struct
import subprocess
import sys
import zlib

import ai_blocks
import sandbox
from checks import communicate_all

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def tool(a, *args):
    return subprocess.run([a.tool, *args], capture_output=True, text=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--scripts", required=True)
    ap.add_argument("--work", required=True)
    a = ap.parse_args()
    sandbox.enter()
    os.makedirs(a.work, exist_ok=True)
    work = a.work
    w = lambda name: os.path.join(work, name)
    s = lambda name: os.path.join(a.scripts, name)

    good = [("opening.per", 5, 2), ("crlf.per", 1, 1), ("one_rule.per", 1, 0), ("opening_goals.per", 1, 1)]
    for name, rules, strings in good:
        r = tool(a, "ai-check", s(name), "--data", a.data)
        check(r.returncode == 0 and r.stdout == "rules %d strings %d\n" % (rules, strings),
              "%s loads with %d rules and %d strings: %r %r" % (name, rules, strings, r.stdout, r.stderr))
    # (script, the file and line named, code, the word)
    broken = [
        ("broken_fact.per", "broken_fact:3", 3, "no-such-fact"),
        ("broken_inner.per", "broken_fact:3", 3, "no-such-fact"),
        ("broken_quote_crlf.per", "broken_quote_crlf:3", 9, ""),
        ("broken_open_section.per", "broken_open_section:2", 10, ""),
        ("broken_no_rules.per", "broken_no_rules", 18, ""),
        ("broken_list_count.per", "broken_list_count:1", 12, "two"),
        ("broken_path.per", "../escape", 1, ""),
        ("broken_self_load.per", "broken_self_load:2", 19, "broken_self_load"),
    ]
    for name, where, code, word in broken:
        r = tool(a, "ai-check", s(name), "--data", a.data)
        line = r.stderr.rstrip("\n")
        ok = r.returncode == 1 and r.stdout == "" and r.stderr.count("\n") == 1
        ok = ok and line.startswith("%s: error %d: ERR" % (where, code)) and (not word or line.endswith(": " + word))
        check(ok, "%s fails at %s with code %d: %r" % (name, where, code, r.stderr))
    for bad in (["--player", "9"], ["--player", "x"], ["--civ", "-1"], ["--version", "0.3"], ["--version", "nan"],
                ["--store"], ["--bogus"], ["--data", w("missing.dat")], []):
        r = tool(a, "ai-check", *([s("one_rule.per")] if bad else []), *bad)
        check(r.returncode == 2 and r.stderr.count("\n") == 1, "ai-check %s exits 2 with one line: %r" % (bad, r.stderr))

    # The store of one rule: its bytes as the script says.
    r = tool(a, "ai-check", s("one_rule.per"), "--data", a.data, "--store", w("one.bin"))
    check(r.returncode == 0, "one_rule.per stored")
    b = open(w("one.bin"), "rb").read()
    at, store = ai_blocks.walk_store(b)
    end, state = ai_blocks.walk_state(b, at)
    check(end == len(b) and end - at == 5800, "a store block then a 5800-byte state block")
    check((store["facts"], store["actions"], len(store["sets"])) == (120, 100, 8), "the store's table sizes")
    check(struct.unpack_from("<HH", b, 0) == (2500, 0), "room for 2500 strings, none used")
    sets = [x for x in store["sets"] if x["used"]]
    check(len(sets) == 1 and sets[0]["capacity"] == 2000 and store["names"][0]["capacity"] == 100,
          "one set of 2000 rules with 100 name heads")
    rule = sets[0]["rules"][0]
    check((rule["active"], rule["next"], rule["conditions"], rule["total"]) == (1, -1, 1, 2), "the rule's header")
    check(rule["elements"][0] == (3, 0, (0, 0, 0, 0)) and rule["elements"][1] == (1, 32, (0, 0, 0, 0)),
          "(true) is fact 0, (do-nothing) action 32")
    check(all(e == (0, -1, (0, 0, 0, 0)) for e in rule["elements"][2:]), "the rest of the rule empty")
    check(state["state"] == ai_blocks.f32(0.14) and state["vocabulary"] == ai_blocks.f32(0.29), "versions 0.14, 0.29")
    check(state["goals"] == (-1,) * 256 and state["timers"] == (-1,) * 160, "goals and timers of a new game")
    # Loading and saving again gives the same bytes.
    r = tool(a, "ai-check", "--load-store", w("one.bin"), "--data", a.data, "--store", w("again.bin"))
    check(r.returncode == 0 and open(w("again.bin"), "rb").read() == b, "load then save gives the same bytes")
    # Older state blocks: what they lack comes back fresh; the store is kept.
    signals = [0] * 256
    signals[4] = 1
    taunts = bytearray(2048)
    taunts[4] = 4
    for version, kept in ((0.08, True), (0.07, False)):
        old = b[:at] + ai_blocks.state_block(version, 0.20, [0] * 8, [0] * 160, [0] * 256, signals, [0] * 256, taunts)
        name = w("old-%s.bin" % version)
        open(name, "wb").write(old)
        r = tool(a, "ai-check", "--load-store", name, "--data", a.data, "--store", w("new.bin"))
        check(r.returncode == 0, "a %s state block loads: %r" % (version, r.stderr))
        nb = open(w("new.bin"), "rb").read()
        nat, nstore = ai_blocks.walk_store(nb)
        _, nstate = ai_blocks.walk_state(nb, nat)
        check(nb[:nat] == b[:at], "%s: the store kept" % version)
        check(nstate["state"] == ai_blocks.f32(0.14) and nstate["vocabulary"] == ai_blocks.f32(0.20),
              "%s: written as 0.14 with the vocabulary kept" % version)
        check(nstate["goals"] == (-1,) * 256 and nstate["timers"] == (-1,) * 160, "%s: goals and timers fresh" % version)
        check((nstate["signals"][4] == 1) == kept and (nstate["taunts"][4] == 4) == kept,
              "%s: signals and taunts %s" % (version, "read" if kept else "cleared"))
    # Damaged files are refused with one line.
    for cut in (len(b) - 1, at + 7, 20):
        open(w("cut.bin"), "wb").write(b[:cut])
        r = tool(a, "ai-check", "--load-store", w("cut.bin"), "--data", a.data)
        check(r.returncode == 1 and r.stderr.count("\n") == 1, "a store cut at %d is refused" % cut)

    # The vocabulary at two versions.
    for version, facts, actions in (("0.29", 120, 59), ("0.20", 111, 58), ("0.13", 102, 54), ("0", 83, 38)):
        r = tool(a, "ai-check", s("one_rule.per"), "--data", a.data, "--version", version, "--vocabulary")
        kinds = [l.split()[0] for l in r.stdout.splitlines()]
        check(kinds.count("fact") == facts and kinds.count("action") == actions,
              "version %s: %d facts and %d actions" % (version, facts, actions))
        ids = [int(l.split()[1]) for l in r.stdout.splitlines() if l.startswith("fact ")]
        check(ids == list(range(facts)), "version %s: fact ids in order" % version)

    # Saved games: the host keeps the rule system after the flag, a client has none.
    base = ["world-run", a.data, "--computer", "1", "--players", "3", "--ticks", "300"]
    plain = tool(a, *base)
    for client in (False, True):
        tag = "client" if client else "host"
        extra = ["--client"] if client else []
        saved = w(tag + ".ga1")
        r = tool(a, *base, *extra, "--save-at", "150", saved)
        check(r.returncode == 0 and r.stdout == plain.stdout, "%s: the saving run prints the plain run's lines" % tag)
        body = zlib.decompressobj(-15).decompress(open(saved, "rb").read())
        check(struct.unpack_from("<f", body, 8)[0] == ai_blocks.f32(2.8), "%s: sub-version 2.8" % tag)
        (flag,) = struct.unpack_from("<i", body, 12)
        check(flag == (0 if client else 1), "%s: the computer players' flag" % tag)
        e = 16
        if flag == 1:
            e, _ = ai_blocks.walk_store(body, 16)
            e2, st = ai_blocks.walk_state(body, e)
            check(e2 - e == 5800 and st["vocabulary"] == ai_blocks.f32(0.29), "%s: the state block" % tag)
            e = e2
        (real,) = struct.unpack_from("<I", body, e)
        check(real == 150 * 100, "%s: the engine body follows the blocks (real time %d)" % (tag, real))
        r = tool(a, *base, *extra, "--load", saved)
        later = [l for l in plain.stdout.splitlines() if int(l.split()[0]) > 150]
        check(r.returncode == 0 and r.stdout.splitlines() == later, "%s: the loaded run goes on as the plain run" % tag)
        if flag == 1:
            # A damaged store (room for more strings than a store has), or a flag the version cannot
            # hold, refuses the file with one line.
            for what, patch in (("string room", lambda b: b[:16] + struct.pack("<H", 3000) + b[18:]),
                                ("flag in a 1.8 file", lambda b: b[:8] + struct.pack("<f", 1.8) + b[12:])):
                c = zlib.compressobj(9, zlib.DEFLATED, -15)
                open(w("bad.ga1"), "wb").write(c.compress(patch(body)) + c.flush())
                r = tool(a, *base, "--load", w("bad.ga1"))
                check(r.returncode == 1 and r.stderr.count("\n") == 1, "%s: refused with one line: %r" % (what, r.stderr))

    # Computer players of a loaded game take their turns as before: a game loaded at 150 and saved at
    # 300 writes the file the game that ran on writes at 300.
    game = ["world-run", a.data, "--game", "type=2,resources=2", "--computer", "2", "--players", "4", "--units", "5",
            "--ticks", "300"]
    tool(a, *game, "--save-at", "150", w("turns-150.ga1"))
    tool(a, *game, "--save-at", "300", w("turns-plain.ga1"))
    tool(a, *game, "--load", w("turns-150.ga1"), "--save-at", "300", w("turns-loaded.ga1"))
    with open(w("turns-plain.ga1"), "rb") as f1, open(w("turns-loaded.ga1"), "rb") as f2:
        check(f1.read() == f2.read(), "computer players: a game loaded at 150 saves at 300 as the plain game does")

    # The same with the standard random-game script on a random map, long enough for the tactical
    # module to review its gatherers: what the computer players store of their own clock readings
    # must not part the loaded game's file from the unbroken game's.
    randomgame_script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "content", "ai",
                                     "randomgame.per")
    game = ["world-run", a.data, "--game", "type=0", "--players", "4", "--computer", "3", "--ai-script",
            randomgame_script, "--ticks", "1500"]
    tool(a, *game, "--random-map", "9", "--save-at", "700", w("resave-700.ga1"))
    tool(a, *game, "--random-map", "9", "--save-at", "1500", w("resave-plain.ga1"))
    tool(a, *game, "--load", w("resave-700.ga1"), "--save-at", "1500", w("resave-loaded.ga1"))
    with open(w("resave-plain.ga1"), "rb") as f1, open(w("resave-loaded.ga1"), "rb") as f2:
        plain_body, loaded_body = f1.read(), f2.read()
    check(len(plain_body) > 0 and plain_body == loaded_body,
          "computer players on a random map: a game loaded at 700 saves at 1500 as the plain game does")

    # Two machines over loopback: the host runs the computer player (seat 3) with the standard
    # random-game script; its commands reach the joining machine, which runs no computer player and
    # prints the host's lines (the host's own notification lines aside). The computer player's first
    # research is paid on both, and so are the house and the mill it starts on the start it sees from
    # the first step: 200 carbon less the research's 50 and the buildings' 125.
    randomgame = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "content", "ai",
                              "randomgame.per")
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sock:
        sock.bind(("127.0.0.1", 0))
        port = str(sock.getsockname()[1])
    net = [a.tool, "world-run", a.data, "--game", "type=0", "--random-map", "9", "--players", "3", "--computer", "1",
           "--ai-script", randomgame, "--ticks", "300", "--attrs", "0-3,37", "--census", "--clock-scale", "20",
           "--fixed-speed"]
    procs = []
    for role in ("--host", "--join"):
        folder = w("net" + role)
        os.makedirs(folder, exist_ok=True)
        procs.append(subprocess.Popen(net + [role, port], cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                      text=True))
    # Both machines' output is read as it comes: a pipe left full would stall its machine, and the game
    # with it; both are killed past the limit.
    outs = [(o, e, code) for code, o, e in communicate_all(procs, 180, note_kill=True)]
    lines = [[l for l in o[0].splitlines() if not l.startswith("note ")] for o in outs]
    check(all(o[2] == 0 for o in outs), "both machines finish (%s)" % "; ".join(o[1].strip() for o in outs))
    check(lines[0] == lines[1] and len(lines[0]) > 10, "the joining machine prints the host's lines")
    check("player 3 attr 1 25" in lines[1], "the computer player's research was paid on the joining machine")

    # Seats and teams of a game: --computer all makes every seat a computer player (a number stays
    # below --players); --game teams=N puts the seats in N equal runs, each a team allied from the
    # start, and the computer players without a team stand together against the person. When the game
    # ends, "won P" follows "end R" for each winner.
    for bad in (["--game", "type=0,teams=0"], ["--game", "type=0,teams=5"], ["--game", "teams=3", "--players", "2"],
                ["--game", "teams=x"], ["--computer", "All"], ["--computer", "2", "--players", "2"]):
        r = tool(a, "world-run", a.data, "--ticks", "1", *bad)
        check(r.returncode == 2 and r.stderr.count("\n") == 1, "world-run %s exits 2 with one line: %r" % (bad, r.stderr))
    r = tool(a, "world-run", a.data, "--game", "type=0", "--players", "3", "--computer", "all", "--units", "2",
             "--ai-trace", "--ticks", "2")
    check(r.returncode == 0 and all("ai 1 %d pass" % p in r.stdout for p in (1, 2, 3)),
          "--computer all: every seat's computer player passes its rules: %r %r" % (r.stdout, r.stderr))
    resigns = w("resigns.txt")
    # (players, computers, teams, who resigns at step 2, the lines after "end", or None: no end)
    seats = [
        (4, None, 1, (3, 4), None),
        (4, None, 2, (3, 4), ["end 1", "won 1", "won 2"]),
        (4, None, 2, (1, 2), ["end 1", "won 3", "won 4"]),
        (6, None, 3, (1, 2, 3, 4), ["end 1", "won 5", "won 6"]),
        (3, "2", 1, (1,), ["end 1", "won 2", "won 3"]),
        (3, "all", 1, (1,), None),
    ]
    for players, computers, teams, resign, want in seats:
        with open(resigns, "w") as f:
            f.writelines("2 resign %d %d 0\n" % (p, p) for p in resign)
        args = ["world-run", a.data, "--game", "type=0,teams=%d" % teams, "--seed", "4", "--players", str(players),
                "--units", "2", "--ticks", "30", "--commands", resigns]
        if computers:
            args += ["--computer", computers, "--ai-script", s("one_rule.per")]
        r = tool(a, *args)
        ends = [l for l in r.stdout.splitlines() if l.startswith(("end ", "won "))]
        check(r.returncode == 0 and ends == (want or []),
              "%d players, computers %s, teams %d, %s resign: %r %r" % (players, computers, teams, resign, ends, r.stderr))

    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("ai checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
