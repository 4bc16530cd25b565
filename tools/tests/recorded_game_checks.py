#!/usr/bin/env python3
"""world-run's recorded games (--record, --replay). A recording run prints what the same run without
--record prints, alone and as one machine of three in a network game; its replay prints the recorder's
step lines, also after jumps between its snapshots. Python walks the file with struct and zlib: the
log header, every record with its sequence byte, a totals record after every 500 time records since
the start or the last snapshot, and the snapshot chain, each snapshot a saved game. Edited copies end
their replays with the failure's code; files that are no finished recording are refused."""
import os
import re
import struct
import subprocess
import zlib

from checks import arguments, check, communicate_all, finish, free_udp_port

ARGS = arguments("tool", "data", "work")
ARGS.tool, ARGS.data, ARGS.work = (os.path.abspath(p) for p in (ARGS.tool, ARGS.data, ARGS.work))
CLOCK_SCALE = "20"
TAG = b"VER 9.4\0"


def path(name):
    return os.path.join(ARGS.work, name)


def script(name, lines):
    with open(path(name), "w") as f:
        f.write("\n".join(lines) + "\n")
    return path(name)


def run(args, timeout=300):
    return subprocess.run([ARGS.tool, "world-run", ARGS.data] + args, capture_output=True, text=True,
                          timeout=timeout)


def step_lines(text):
    return [l for l in text.splitlines() if re.fullmatch(r"\d+ \d+ -?\d+ -?\d+ -?\d+ -?\d+", l)]


def game_lines(text):
    return [l for l in text.splitlines() if l.split()[0] not in ("note", "chat", "taunt")]


def saved_game(data):
    """True when the bytes are a saved game's compressed part: raw DEFLATE that opens with the tag."""
    try:
        d = zlib.decompressobj(-15)
        return d.decompress(data, 64)[:8] == TAG
    except zlib.error:
        return False


def walk(data):
    """The recorded game's parts: header, records (type, offset, fields) and snapshot blocks in file
    order. Raises ValueError on anything out of place."""
    h, first = struct.unpack_from("<ii", data, 0)
    if not 8 < h <= len(data) - 28:
        raise ValueError("header position %d" % h)
    header = struct.unpack_from("<7i", data, h)
    chain, link = [], first
    while link:
        chain.append(link)
        link = struct.unpack_from("<i", data, link + 4)[0]
    blocks, records = [], []
    p, sequence, expected = h + 28, header[5], 0
    while p < len(data):
        if len(blocks) < len(chain) and p == chain[len(blocks)]:
            resume, _ = struct.unpack_from("<ii", data, p)
            blocks.append((p, resume))
            p = resume
            continue
        start = p
        kind = struct.unpack_from("<i", data, p)[0]
        p += 4
        if sequence:
            expected = (expected + 1) & 0xFF
            if data[p] != expected:
                raise ValueError("sequence byte %d at %d, %d expected" % (data[p], p, expected))
            p += 1
        if kind == 0:
            fields = struct.unpack_from("<6i", data, p)
            p += 24
        elif kind == 1:
            n = struct.unpack_from("<i", data, p)[0]
            fields = (data[p + 4:p + 4 + n], struct.unpack_from("<i", data, p + 4 + n)[0])
            p += 8 + n
        elif kind == 2:
            fields = struct.unpack_from("<i", data, p)
            p += 4
        elif kind == 3:
            fields = struct.unpack_from("<ffi", data, p)
            p += 12
        elif kind == 4:
            player, n = struct.unpack_from("<ii", data, p)
            fields = (player, data[p + 8:p + 8 + n])
            p += 8 + n
        else:
            raise ValueError("record type %d at %d" % (kind, start))
        records.append((kind, start, fields))
    if p != len(data) or len(blocks) != len(chain):
        raise ValueError("the records end at %d of %d, %d of %d snapshots met" % (p, len(data), len(blocks), len(chain)))
    return h, header, records, blocks


# ---- alone: plain, recording and replay print the same
UNITS = ["--seed", "3", "--players", "2", "--units", "6", "--ticks", "1300"]
COMMANDS = script("record.txt", ["3 stop 1,2", "10 move 1,2,3 -1 20.5 9.5", "150 pause", "300 pause",
                                 "420 move 4,5 -1 5.5 5.5", "900 pause", "905 stance 6 2"])
plain = run(UNITS + ["--commands", COMMANDS, "--trace"])
recorder = run(UNITS + ["--commands", COMMANDS, "--trace", "--record", path("alone.mg1")])
check(plain.returncode == 0 and recorder.returncode == 0, "the plain and the recording run finish (%s)" % recorder.stderr.strip())
check(plain.stdout == recorder.stdout and len(step_lines(plain.stdout)) == 13,
      "the recording run prints what the run without --record prints")
replay = run(["--replay", path("alone.mg1"), "--trace"])
check(replay.returncode == 0 and replay.stdout == recorder.stdout + "replay ended 0 1300\n",
      "the replay prints the recorder's lines and ends at its last step (%s)" % replay.stdout.splitlines()[-1:])

data = open(path("alone.mg1"), "rb").read()
try:
    h, header, records, blocks = walk(data)
    walked = True
except (ValueError, struct.error) as e:
    walked = False
    check(False, "the recorded game walks to its end: %s" % e)
if walked:
    check(header == (3, 500, 0, 1, 0, 1, 0), "the log header: version 3, interval 500, alone, player 1, numbered (%s)" % (header,))
    check(saved_game(data[8:h]), "the recording starts with a saved game")
    check(len(blocks) == 3 and all(saved_game(data[b + 8:r]) for b, r in blocks),
          "three snapshots, each a saved game, chained from position 4")
    # Totals after every 500 time records since the start or the last snapshot, at the world time.
    times, since, totals_ok, totals_seen = 0, 0, True, 0
    block_at = iter([b for b, _ in blocks] + [len(data)])
    next_block = next(block_at)
    for kind, start, fields in records:
        while start > next_block:
            since = 0
            next_block = next(block_at)
        if kind == 2:
            times += 1
            since += 1
            totals_ok = totals_ok and fields[0] == 100
        elif kind == 0:
            totals_seen += 1
            totals_ok = totals_ok and since == 500 and fields[5] == 100 * (times + 1)
            since = 0
    # The recording starts once the world's first step has run: 1299 steps follow it.
    check(times == 1299 and totals_ok and totals_seen == 1,
          "1299 steps of 100 ms, totals after 500 steps since the last snapshot (%d, %d)" % (times, totals_seen))
    commands = [f[0] for k, _, f in records if k == 1]
    check(len(commands) == 7 and sum(1 for c in commands if c[0] == 32) == 3,
          "the seven commands recorded, three of them snapshots")

    # Jumps: back from snapshot 2 (step 300) to snapshot 1 (150); forward from the start to 150.
    back = run(["--replay", path("alone.mg1"), "--commands", script("back.txt", ["700 step_back"])])
    want = [l for l in step_lines(recorder.stdout) if int(l.split()[0]) < 700] + \
           [l for l in step_lines(recorder.stdout) if int(l.split()[0]) > 150]
    check(back.returncode == 0 and step_lines(back.stdout) == want and back.stdout.endswith("replay ended 0 1300\n"),
          "a step back replays on from the snapshot before the current one, totals checks passing")
    forward = run(["--replay", path("alone.mg1"), "--commands", script("fwd.txt", ["50 step_forward", "1000 step_forward"])])
    want = [l for l in step_lines(recorder.stdout) if int(l.split()[0]) > 150]
    check(forward.returncode == 0 and step_lines(forward.stdout) == want and forward.stdout.endswith("replay ended 0 1300\n"),
          "a step forward jumps to the next snapshot; past the last one it does nothing")

    # An edited totals record, an edited sequence byte.
    totals = next(start for k, start, _ in records if k == 0)
    bad = bytearray(data)
    struct.pack_into("<i", bad, totals + 5 + 8, struct.unpack_from("<i", data, totals + 5 + 8)[0] + 1)
    open(path("totals.mg1"), "wb").write(bad)
    r = run(["--replay", path("totals.mg1")])
    check(r.returncode == 1 and r.stdout.splitlines()[-1] == "replay ended 9013 799",
          "edited totals end the replay at their step (%s)" % r.stdout.splitlines()[-1:])
    tenth = records[10][1]
    # The replay's first step is the world's second; it ends with the step before the edited record's.
    played = sum(1 for k, _, _ in records[:11] if k == 2)
    bad = bytearray(data)
    bad[tenth + 4] ^= 0x40
    open(path("sequence.mg1"), "wb").write(bad)
    r = run(["--replay", path("sequence.mg1")])
    check(r.returncode == 1 and r.stdout.splitlines()[-1] == "replay ended 9014 %d" % played,
          "an edited sequence byte ends the replay (%s)" % r.stdout.splitlines()[-1:])
    # An unfinished recording (position 0 still 0) and a header out of the file are refused.
    for name, edit in (("unfinished", (0, 0)), ("outside", (0, len(data)))):
        bad = bytearray(data)
        struct.pack_into("<i", bad, *edit)
        open(path(name + ".mg1"), "wb").write(bad)
        r = run(["--replay", path(name + ".mg1")])
        check(r.returncode == 1 and "cannot replay" in r.stderr, "a recording %s is refused" % name)
    r = run(["--replay", path("alone.mg1"), "--commands", script("badverb.txt", ["5 pause"])])
    check(r.returncode != 0 and "step_back" in r.stderr, "a replay's script takes only jumps")
    r = run(["--replay", path("alone.mg1"), "--units", "3"])
    check(r.returncode == 2, "--replay takes its game from the recording alone")


# ---- computer players: the recorder plays the game the plain run plays
# Before the world's first step the players hold the tiles their first objects explored, which a saved
# game does not keep: a recorder that went on from its saved start at step 0 gave its computer players
# nothing to discover and played another game (its first rule pass, step lines from step 100 on).
AI_GAME = ["--random-map", "9", "--size", "120", "--players", "2", "--seed", "3", "--computer", "all",
           "--game", "victory=0,difficulty=2", "--ai-trace", "--ticks", "300"]
plain = run(AI_GAME)
recorder = run(AI_GAME + ["--record", path("computers.mg1")])
replay = run(["--replay", path("computers.mg1")])
check(plain.returncode == 0 and recorder.returncode == 0 and "ai 1 1 pass" in plain.stdout and
      recorder.stdout == plain.stdout and len(step_lines(plain.stdout)) == 3,
      "a game of computer players prints the same step and ai lines with --record as without (%s)" %
      recorder.stderr.strip())
check(replay.returncode == 0 and step_lines(replay.stdout) == step_lines(recorder.stdout) and
      replay.stdout.endswith("replay ended 0 300\n"),
      "the computer players' recorded game replays to the recorder's step lines (%s)" % replay.stdout.splitlines()[-1:])


# ---- the sea map: a boat leaves its dock on the water in the replay and in a loaded game
# A dock on the shore trains a boat, whose way out is free on water tiles only: the replay and a game
# loaded before the boat is made must read the map's terrain as the recorded game did, or the boat stays
# in and the step lines part from step 500 on.
# The dock's id follows the map's own objects: a first short run finds it.
SEA_MAP = ["--random-map", "11", "--size", "64", "--seed", "5", "--players", "2", "--game", "victory=0"]
placed = run(SEA_MAP + ["--ticks", "4", "--dump", "--commands",
                        script("dock-only.txt", ["3 create_object 45 1 59.5 30.5 0"])])
dock_ids = re.findall(r"^building (\d+) 45 1 59\.5 30\.5 ", placed.stdout, re.M)
check(len(dock_ids) == 1, "the dock stands on the sea map's shore (%s)" % placed.stderr.strip())
DOCK = script("dock.txt", ["3 create_object 45 1 59.5 30.5 0",
                           "5 train 1 %s 762 1" % (dock_ids[0] if dock_ids else "-1")])
SEA = ["--players", "2", "--game", "victory=0", "--ticks", "600", "--commands", DOCK]
NEW_SEA = SEA_MAP[:6] + SEA
plain = run(NEW_SEA + ["--census"])
check(plain.returncode == 0 and "player 1 units 4\n" in plain.stdout,
      "the dock's boat comes out on the water (%s)" % plain.stderr.strip())
recorder = run(NEW_SEA + ["--record", path("sea.mg1")])
replay = run(["--replay", path("sea.mg1")])
check(recorder.returncode == 0 and len(step_lines(recorder.stdout)) == 6 and
      replay.returncode == 0 and step_lines(replay.stdout) == step_lines(recorder.stdout) and
      replay.stdout.endswith("replay ended 0 600\n"),
      "the sea map's replay makes the boat as its recording did (%s)" % replay.stdout.splitlines()[-2:])
saver = run(NEW_SEA + ["--save-at", "10", path("sea-10.ga1")])
loaded = run(SEA + ["--load", path("sea-10.ga1"), "--census"])
check(saver.returncode == 0 and loaded.returncode == 0 and
      loaded.stdout == "".join(l + "\n" for l in plain.stdout.splitlines() if not l.startswith("random map ")),
      "the sea map's game loaded before the boat goes on as the unbroken game (%s)" % loaded.stderr.strip())


# ---- three machines in a network game, the host recording
def net_game(scripts, extra, ticks="600", limit=120):
    for _ in range(3):
        port = str(free_udp_port())
        procs = []
        for i, (spath, more) in enumerate(zip(scripts, extra)):
            flag = ["--host", port, "--seats", str(len(scripts))] if i == 0 else ["--join", port]
            # Each machine in a folder of its own: its multiplayer saves go there.
            os.makedirs(path("machine%d" % i), exist_ok=True)
            procs.append(subprocess.Popen([ARGS.tool, "world-run", ARGS.data, "--players", str(len(scripts)),
                                           "--ticks", ticks, "--units", "3", "--seed", "7", "--trace",
                                           "--clock-scale", CLOCK_SCALE, "--commands", spath] + more + flag,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                          cwd=path("machine%d" % i)))
        out = communicate_all(procs, limit)
        if "cannot host" not in out[0][2]:
            return out
    return out


scripts = [script("n1.txt", ["3 stop 1,2", "10 move 1,2 -1 20.5 9.5", "150 pause", "250 save_game net.ms1"]),
           script("n2.txt", ["5 stop 4", "12 move 4,5 -1 3.5 3.5"]),
           script("n3.txt", ["20 stance 7 2", "30 move 7,8 -1 8.5 8.5"])]
games = net_game(scripts, [["--record", path("net.mg1")], [], []])
check(all(g[0] == 0 for g in games), "three machines finish, the host recording (%s)" % [g[2].strip() for g in games])
lines = [game_lines(g[1]) for g in games]
check(lines[0] == lines[1] == lines[2] and len(step_lines(games[0][1])) == 6,
      "the recording machine prints what the other two print")
replay = run(["--replay", path("net.mg1")])
check(replay.returncode == 0 and step_lines(replay.stdout) == step_lines(games[0][1]) and
      replay.stdout.endswith("replay ended 0 600\n"), "the network game's replay prints its step lines")
try:
    _, header, records, blocks = walk(open(path("net.mg1"), "rb").read())
    check(header[2] == 1 and header[5] == 0 and len(blocks) == 1, "a network recording: flag 1, not numbered, one snapshot")
except (ValueError, struct.error) as e:
    check(False, "the network recording walks to its end: %s" % e)

# Every machine saved the game on one turn: the headers agree but for the saver's own fields (name,
# slot, world player), the bodies (raw DEFLATE after the header) but for the list of units the
# machine itself last sent an order for (the command processor's sender cache: a count, a flag and
# 40 ids, 166 bytes), which each machine keeps of its own.
HEADER = 3656
saves = []
for i in range(3):
    name = path("machine%d/net.ms1" % i)
    saves.append(open(name, "rb").read() if os.path.exists(name) else b"")
check(all(len(s) > HEADER for s in saves), "each machine wrote the save of the type-27 command")
if all(len(s) > HEADER for s in saves):
    def header_fields(data):
        version, valid, named = struct.unpack_from("<3i", data, 16)
        name = data[28:28 + 260].split(b"\0")[0]
        checksum, slot, player = struct.unpack_from("<3i", data, 1420)
        return version, valid, named, name, checksum, slot, player
    fields = [header_fields(s) for s in saves]
    # The number: 42 at launch, one more when the game began, one more for the save.
    check(all(f[:5] == (17, 1, 1, b"net.ms1", 44) for f in fields),
          "each header: version 17, valid, named net.ms1, the save's number 44 (%s)" % fields)
    check(sorted(f[5] for f in fields) == [1, 2, 3] and all(f[5] == f[6] for f in fields),
          "each header names its own saver's slot")
    def masked(data):
        b = bytearray(data[:HEADER])
        b[1288:1288 + 128] = bytes(128)
        b[1424:1432] = bytes(8)
        for slot in range(10):
            at = 1476 + 160 * slot + 16
            b[at:at + 128] = bytes(128)  # the names the machines know each other by
        return bytes(b)
    check(masked(saves[0]) == masked(saves[1]) == masked(saves[2]), "the headers agree but for the saver's fields")
    bodies = [zlib.decompressobj(-15).decompress(s[HEADER:]) for s in saves]
    differ = [k for k in range(len(bodies[0])) if any(len(b) != len(bodies[0]) or b[k] != bodies[0][k] for b in bodies)]
    check(bodies[0][:8] == TAG and len(set(len(b) for b in bodies)) == 1 and
          (not differ or differ[-1] - differ[0] < 166),
          "the saved games' bodies agree but for the sender's own unit list (%d bytes differ)" % len(differ))

    check(not any(n.startswith("tempsave") for i in range(3) for n in os.listdir(path("machine%d" % i))),
          "the launch's placeholder is gone once the game is saved")

    # The three continue the saved game, each from its copy, but machine 2, which deleted its copy and
    # receives the host's before the first turn (machine 1 takes one too, into a folder of its own).
    os.remove(path("machine2/net.ms1"))
    os.makedirs(path("machine1/incoming"), exist_ok=True)
    go_on = [script("c1.txt", ["400 stop 1,2"]), script("c2.txt", ["450 stop 4"]), script("c3.txt", [])]
    games = net_game(go_on, [["--load", "net.ms1", "--send-file", "./net.ms1"],
                             ["--load", "net.ms1", "--receive-folder", "incoming"],
                             ["--load", "net.ms1", "--receive-folder", "."]], ticks="900")
    check(all(g[0] == 0 for g in games), "three machines continue the network save (%s)" % [g[2].strip() for g in games])
    received = path("machine2/net.ms1")
    check(os.path.exists(received) and open(received, "rb").read()[HEADER:] == saves[0][HEADER:],
          "the machine without its copy received the host's")
    lines = [game_lines(g[1]) for g in games]
    steps = step_lines(games[0][1])
    check(lines[0] == lines[1] == lines[2] and len(steps) == 7 and steps[0].startswith("300 "),
          "the continued game goes on from the saved step with equal lines on every machine (%s)" % steps)
    seats = [re.search(r"seat (\d) of 3", g[2]) for g in games]
    check(all(s and "seat %s views player %s" % (s.group(1), s.group(1)) in g[2] for s, g in zip(seats, games)),
          "each machine takes the saved seat of its number")

finish("recorded game")
