#!/usr/bin/env python3
"""world-run's scenario triggers checked by Python's own struct, zlib and float32 model.

Blocks written by Python at every version threshold (1.0 to 1.6) run under --triggers with
--trigger-trace: the steps at which the triggers run, the effects carried out and every change of
state are those the float32 model (trigger_blocks.py) predicts. A game saved mid-second goes on as
the plain run does; its saved game holds the block in the 1.6 form with the timers and states of the
saving step and, at the end of the world block, the part of a second not yet handed over. Bad blocks
and a block given with a saved game are refused with one line. The sample scenario's triggers are
read from its file. Two instances over loopback play a block using every condition and effect and
print the same lines."""
import os
import struct
import subprocess
import zlib

import trigger_blocks as tb
from checks import arguments, check, communicate_all, finish, free_udp_port

ARGS = arguments("tool", "data", "work")


def w(name):
    return os.path.join(ARGS.work, name)


def run(*options, expect=0):
    p = subprocess.run([ARGS.tool, "world-run", ARGS.data] + list(options), capture_output=True, text=True,
                       timeout=300)
    if p.returncode != expect:
        print("    exit %d: %s" % (p.returncode, p.stderr.strip()))
    return p


def traced(out):
    return [l for l in out.splitlines() if l.startswith("trg ") or l.startswith("eff ")]


def game_lines(text):
    """What every machine of a game prints alike: all but the notes, chat lines and taunts, which
    arrive at each machine in its own time (or only at some)."""
    return [l for l in text.splitlines() if l.split()[0] not in ("note", "chat", "taunt")]


def write_block(name, data):
    with open(w(name), "wb") as f:
        f.write(data)
    return w(name)


def inflate(path):
    with open(path, "rb") as f:
        raw = f.read()
    d = zlib.decompressobj(-15)
    return d.decompress(raw) + d.flush()


def sweep():
    """Triggers that need no world: timers, a looping one, one switched on and off by others, one
    that fails, and one whose saved timer (1.6) lets it fire at the first run."""
    return [
        tb.trigger([(10, {7: 3})], [(37, {})], objective=1, desc="Hold", name="first"),
        tb.trigger([(10, {7: 2})], [(38, {})], loop=1),
        tb.trigger([], [(9, {13: 1})], state=0),
        tb.trigger([(10, {7: 7})], [(8, {13: 2})]),
        tb.trigger([(0, {})], [(37, {})], objective=1),
        tb.trigger([(10, {7: 6})], [(38, {})], timer=5),
    ]


TICKS = 150
SAVE_AT = 25  # 2.5 seconds: mid-second

for version in tb.VERSIONS:
    tag = "v%.1f" % version
    path = write_block(tag + ".trg", tb.write(sweep(), version))
    plain = run("--ticks", str(TICKS), "--triggers", path, "--trigger-trace")
    check(plain.returncode == 0, "%s: the block runs" % tag)
    expected, _, _ = tb.simulate(tb.as_read(sweep(), version), TICKS)
    got = traced(plain.stdout)
    check(got == expected, "%s: the runs, effects and state changes are the model's (%d lines)" % (tag, len(got)))
    if got != expected:
        print("    first difference:", next(((a, b) for a, b in zip(got, expected) if a != b), (got[-3:], expected[-3:])))
    # Saved mid-second and loaded: the plain run's lines from the next step on.
    saved = w(tag + ".ga1")
    run("--ticks", str(TICKS), "--triggers", path, "--trigger-trace", "--save-at", str(SAVE_AT), saved)
    loaded = run("--ticks", str(TICKS), "--load", saved, "--trigger-trace")
    after = [l for l in got if int(l.split()[1]) > SAVE_AT]
    check(loaded.returncode == 0 and traced(loaded.stdout) == after,
          "%s: loaded mid-second, the run prints the plain run's trigger lines" % tag)
    check(loaded.stdout.splitlines() == [l for l in plain.stdout.splitlines() if int(l.split()[1]) > SAVE_AT],
          "%s: loaded mid-second, the run prints all of the plain run's lines" % tag)
    # The saved game's block: the 1.6 form of the triggers as they stood at the saving step.
    state = tb.as_read(sweep(), version)
    _, fraction, notice = tb.simulate(state, SAVE_AT)
    block = tb.write(state, 1.6, notice)
    body = inflate(saved)
    at = body.rfind(block)
    check(at > 0, "%s: the saved game holds the block in the 1.6 form, timers and states of step %d" % (tag, SAVE_AT))
    if at > 0:
        v, n, read_back, end = tb.read(body, at)
        check((v, n, len(read_back)) == (1.6, notice, len(state)), "%s: Python reads the saved block back" % tag)
    # After the block: the team bytes, four settings, the game type and lock bytes and the chat lines;
    # then the part of a second not handed over.
    if at > 0:
        pos = at + len(block) + 9 + 16 + 2
        (lines,) = struct.unpack_from("<i", body, pos)
        pos += 4
        for _ in range(lines):
            pos += 4 + struct.unpack_from("<i", body, pos)[0]
        check(struct.unpack_from("<f", body, pos)[0] == fraction,
              "%s: the world block ends with the part of a second not handed over (%r)" % (tag, fraction))

# Python reads back what it wrote, at every version.
for version in tb.VERSIONS:
    v, n, back, end = tb.read(tb.write(sweep(), version))
    check(end == len(tb.write(sweep(), version)) and len(back) == 6 and back[0]["name"] == "first" and
          [t["timer"] for t in back] == [t["timer"] for t in tb.as_read(sweep(), version)],
          "Python reads its own block of version %.1f" % version)

# Refusals: one line and exit 1; with a saved game, exit 2.
good = tb.write(sweep(), 1.6)
bad = {
    "cut": good[:len(good) // 2],
    "negative-count": struct.pack("<dBi", 1.6, 0, -1),
    "nan-version": struct.pack("<dBi", float("nan"), 0, 0),
    "bad-state": tb.write([tb.trigger(state=9)], 1.6),
    "trailing": good + b"\0",
    "long-text": struct.pack("<dBi", 1.6, 0, 1) + struct.pack("<iBiBii", 1, 0, -1, 0, 0, 0) +
                 struct.pack("<i", 1 << 30),
}
for name, data in bad.items():
    p = run("--ticks", "5", "--triggers", write_block("bad-" + name + ".trg", data), expect=1)
    check(p.returncode == 1 and len(p.stderr.strip().splitlines()) == 1 and not traced(p.stdout),
          "a bad block (%s) is refused with one line: %s" % (name, p.stderr.strip()))
p = run("--ticks", "5", "--load", w("v1.6.ga1"), "--triggers", w("v1.6.trg"), expect=2)
check(p.returncode == 2 and len(p.stderr.strip().splitlines()) == 1, "--triggers with --load is refused (exit 2)")
p = run("--ticks", "5", "--triggers", w("no-such-file.trg"), expect=1)
check(p.returncode == 1, "a missing block file is refused")

# The sample scenario's triggers, read from its file: after the engine body and the settings, the
# block and then the computer players' files.
scenario = os.path.join(os.path.dirname(ARGS.data), "..", "scenario", "ford.sc1")
with open(scenario, "rb") as f:
    raw = f.read()
(n,) = struct.unpack_from("<i", raw, 4)
d = zlib.decompressobj(-15)
body = d.decompress(raw[8 + n:]) + d.flush()
at = body.rfind(struct.pack("<d", 1.6))
check(at > 0, "the sample scenario holds a trigger block")
if at > 0:
    version, notice, ford, end = tb.read(body, at)
    has_files, errors = struct.unpack_from("<ii", body, end)
    check(errors == 0 and (has_files == 1 or end + 8 == len(body)), "the computer players' files follow the block")
    kinds = {typ for t in ford for typ, _ in t["effects"]}
    check(len(ford) >= 4 and {20, 13, 11}.issubset(kinds) and any(t["objective"] for t in ford),
          "ford.sc1 has objectives, an instruction, reinforcements and a victory (%d triggers)" % len(ford))
    check(any(typ == 20 and p.get("sound") for t in ford for typ, p in t["effects"]),
          "the instruction carries a sound of its own")
    p = run("--ticks", "400", "--scenario", scenario, "--trigger-trace")
    check(p.returncode == 0 and any(l.startswith("eff ") for l in p.stdout.splitlines()),
          "the sample scenario's triggers run")


# Two instances over loopback play a block using every condition and effect.
def every():
    units = {"ids": [1, 2, 5]}
    area = {16: 0, 17: 0, 18: 40, 19: 40}
    effects = [
        (1, {3: 3, 7: 1, 8: 2}), (2, {7: 1, 9: 0}), (3, {7: 1, "text": "hello", "sound": "horn"}),
        (4, {7: 1, "sound": "horn"}), (5, {1: 10, 2: 0, 7: 1, 8: 2}), (6, {"ids": [1]}), (7, {"ids": [2]}),
        (8, {13: 3}), (9, {13: 3}), (10, {0: 3, 7: 1}), (11, {6: 83, 7: 1, 14: 10, 15: 10}),
        (12, {**units, 14: 20, 15: 20}), (14, {"ids": [6]}), (15, {"ids": [7]}), (16, {7: 1, 14: 5, 15: 5}),
        (17, {14: 5, 15: 5, "ids": [3]}), (18, {8: 1, "ids": [8]}), (19, {**units, 14: 12, 15: 12}),
        (20, {12: 5, 22: 1, "text": "go", "sound": "horn"}), (21, {22: 1}), (22, {7: 2}), (23, {}),
        (24, {1: 5, 7: 2, **area}), (25, {6: 83, 7: 2, 14: 30, 15: 30}), (26, {10: -1, "ids": [4], "text": "Hero"}),
        (27, {1: 20, "ids": [4]}), (28, {1: 2, "ids": [4]}), (29, {7: 1}), (30, {7: 2, 14: 6, 15: 6}), (31, {}),
        (32, {7: 1, 9: 1}), (33, {7: 1, 9: 1}), (34, {6: 83, 7: 1}), (35, {6: 83, 7: 2}), (36, {7: 1, 16: 0, 17: 0, 18: 60, 19: 60}),
        (37, {}), (38, {}), (13, {7: 1}),
    ]
    conds = [
        (1, {2: 1, 9: 0, 10: 0, 11: 60, 12: 60}), (2, {2: 1, 3: 2}), (3, {0: 1, 5: 1}), (4, {0: 100, 5: 2}),
        (5, {0: 1, 5: 1, 9: 0, 10: 0, 11: 60, 12: 60}), (6, {2: 7}), (7, {2: 1, 5: 1}), (8, {0: 10, 1: 0, 5: 1}),
        (9, {5: 1, 6: 0}), (10, {7: 4}), (11, {2: 1}), (12, {15: 1}), (13, {5: 2}), (14, {2: 1}), (15, {2: 1}),
        (16, {2: 1}), (17, {5: 1, 6: 0}), (18, {0: 1, 2: 1}), (19, {0: 0}), (20, {0: 5, 5: 1}),
        (21, {0: 1, 5: 1, 9: -2, 10: 0, 11: 0, 12: 0}), (22, {0: 0, 5: 2, 9: 0, 10: 0, 11: 60, 12: 60}), (23, {5: 1}),
    ]
    triggers = [tb.trigger([c], [(37, {})], loop=1) for c in conds]
    # The effects, a few to a trigger, from the fifth second on, the victory last.
    for k in range(0, len(effects), 4):
        triggers.append(tb.trigger([(10, {7: 5 + k // 4})], effects[k:k + 4], objective=1, order=k))
    return triggers


every_path = write_block("every.trg", tb.write(every()))
single = run("--ticks", "300", "--units", "4", "--triggers", every_path, "--trigger-trace")
check(single.returncode == 0 and len(traced(single.stdout)) > 50, "the block of every condition and effect runs alone")
port = str(free_udp_port())
common = [ARGS.tool, "world-run", ARGS.data, "--players", "2", "--ticks", "300", "--units", "4", "--wander",
          "--seed", "7", "--triggers", every_path, "--trigger-trace", "--trace"]
procs = [subprocess.Popen(common + [role, port], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
         for role in ("--host", "--join")]
outs = [(o, e, code) for code, o, e in communicate_all(procs, 180)]
check(all(o[2] == 0 for o in outs), "both instances finish (%s)" % "; ".join(o[1].strip() for o in outs))
check(game_lines(outs[0][0]) == game_lines(outs[1][0]) and len(traced(outs[0][0])) > 50,
      "both instances print the same lines (%d trigger lines)" % len(traced(outs[0][0])))
patrols = [l for l in outs[0][0].splitlines() if l.startswith("cmd ") and l.split()[3][:2] == "15"]
check(len(patrols) == 1, "the patrol goes out once, from the machine that speaks for the units' owner")

# The blocks of the determinism runs are these checks' own.
fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "triggers")
for name, data in (("timers.trg", tb.write(sweep(), 1.6)), ("every.trg", tb.write(every()))):
    with open(os.path.join(fixtures, name), "rb") as f:
        check(f.read() == data, "tools/tests/triggers/%s is the block these checks write" % name)

finish("trigger")
