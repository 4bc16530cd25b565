#!/usr/bin/env python3
"""world-run launched by the test lobby in a folder (--lobby DIR). Python writes each lobby's connection
settings and the messages it delivers with struct: one machine hosts the session on a free loopback
port, the other joins it; each asks its lobby for the presets, launches once (the host's presets say
restored, the joiner's reply is too short and keeps the defaults: regular) and both play with equal
lines. Python reads what each game sent its lobby. Without settings nothing is launched after the wait."""
import os
import re
import struct
import subprocess

from checks import arguments, check, communicate_all, finish, free_udp_port

ARGS = arguments("tool", "data", "work")
ARGS.tool, ARGS.data, ARGS.work = (os.path.abspath(p) for p in (ARGS.tool, ARGS.data, ARGS.work))
PRESET_GUID = bytes([0x54, 0x48, 0x4C, 0x42, 0x50, 0x52, 0x45, 0x53, 0x45, 0x54, 0x53, 0x2D, 0x30, 0x30, 0x30, 0x31])


def path(*parts):
    return os.path.join(ARGS.work, *parts)


def settings(host, port, name):
    """The connection settings: size, flags (2 hosts), the session description, address, port, names."""
    b = bytearray(352)
    struct.pack_into("<II", b, 0, 352, 2 if host else 0)
    struct.pack_into("<IH", b, 88, 0x7F000001, port)
    b[96:96 + len(name)] = name
    b[224:224 + len(name)] = name
    return bytes(b)


def reply(data, claimed=None):
    m = struct.pack("<II", 7, 0) + bytes(16) + PRESET_GUID + struct.pack("<II", 0, len(data) if claimed is None else claimed)
    return m + data


def inbox(*messages):
    """Records of a system byte, a 32-bit length and the message."""
    return b"".join(struct.pack("<BI", system, len(m)) + m for system, m in messages)


def lobby(name, files):
    folder = path(name)
    os.makedirs(folder, exist_ok=True)
    for f in ("settings.bin", "to_game.bin", "from_game.bin"):
        if os.path.exists(os.path.join(folder, f)):
            os.remove(os.path.join(folder, f))
    for f, data in files.items():
        with open(os.path.join(folder, f), "wb") as out:
            out.write(data)
    return folder


def kept(folder):
    """The messages the game sent its lobby."""
    data = open(os.path.join(folder, "from_game.bin"), "rb").read()
    out, p = [], 0
    while p + 4 <= len(data):
        n = struct.unpack_from("<I", data, p)[0]
        out.append(data[p + 4:p + 4 + n])
        p += 4 + n
    return out, p == len(data)


COMMON = ["--players", "2", "--ticks", "400", "--units", "3", "--seed", "5", "--clock-scale", "5"]
restored = bytearray(388)
restored[21] = 8
restored[23:23 + 9] = b"Saved.ms1"
ran = None
for attempt in range(3):
    port = free_udp_port()
    host_dir = lobby("host", {"settings.bin": settings(True, port, b"Ana"),
                              "to_game.bin": inbox((1, struct.pack("<I", 3)), (0, reply(bytes(restored))))})
    guest_dir = lobby("guest", {"settings.bin": settings(False, port, b"Bo"),
                                "to_game.bin": inbox((0, reply(bytes(200))))})
    procs = []
    for d in (host_dir, guest_dir):
        procs.append(subprocess.Popen([ARGS.tool, "world-run", ARGS.data, "--lobby", d] + COMMON,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=d))
    ran = communicate_all(procs, 120)
    if "could not be made" not in ran[0][2]:
        break
check(all(r[0] == 0 for r in ran), "the host and the joiner launched by their lobbies finish (%s)" % [r[2].strip() for r in ran])
check(ran[0][1].count("lobby connect 1\n") == 1 and ran[0][1].count("lobby launch restored\n") == 1,
      "the host connects and launches once, restored as its presets say")
check(ran[1][1].count("lobby connect 1\n") == 1 and ran[1][1].count("lobby launch regular\n") == 1,
      "the joiner connects and launches once, regular: its short reply keeps the defaults")
steps = [[l for l in r[1].splitlines() if re.fullmatch(r"\d+ \d+ -?\d+ -?\d+ -?\d+ -?\d+", l)] for r in ran]
check(steps[0] == steps[1] and len(steps[0]) == 4, "both play the same steps (%d lines)" % len(steps[0]))
ends = []
for name, d in (("host", host_dir), ("joiner", guest_dir)):
    messages, whole = kept(d)
    check(whole and len(messages) >= 1 and len(messages[0]) == 40 and struct.unpack_from("<I", messages[0])[0] == 7 and
          messages[0][24:40] == PRESET_GUID, "the %s asked its lobby for the presets (40 bytes, get property)" % name)
    last = messages[-1] if messages else b""
    ok = len(last) > 48 and struct.unpack_from("<II", last, 0)[0] == 5 and struct.unpack_from("<I", last, 40)[0] == len(last)
    check(ok and re.fullmatch(rb"end \d+ \d+", last[44:-4]) is not None and last[-4:] == bytes(4),
          "the %s told its lobby's service how the game ended (set property, size n + 48)" % name)
    ends.append(last[44:-4])
check(len(ends) == 2 and ends[0] == ends[1], "both ends agree (%s)" % ends)

# No settings: not launched by a lobby, after the wait for the lobby's settings.
alone = lobby("none", {})
r = subprocess.run([ARGS.tool, "world-run", ARGS.data, "--lobby", alone, "--clock-scale", "100"] + COMMON[:8],
                   capture_output=True, text=True, timeout=120, cwd=alone)
check(r.returncode == 1 and r.stdout == "lobby connect 0\n" and "not launched by a lobby" in r.stderr,
      "without a lobby nothing is launched (%r)" % r.stdout)
check(not os.path.exists(os.path.join(alone, "from_game.bin")), "and no preset request goes out")

finish("lobby")
