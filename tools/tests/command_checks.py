#!/usr/bin/env python3
"""world-run's command pipeline checked from outside: Python rebuilds every builder line's record
with struct (unit-list cache, repeat drop and unit AI batching included) and matches world-run's
trace; it judges random raw records by its own reading of the record layouts and matches the
verdicts; two runs print the same; refused and ignored records leave the 100-step lines alone."""
import math
import os
import random
import struct
import subprocess
import zlib

from checks import arguments, check, finish

ARGS = arguments("tool", "data", "work")
PLAYERS = 3          # --players 3: world players 0..3
COUNT = PLAYERS + 1
SEAT = 1             # world-run's records come from the local seat: player 1
STEPS = 300
GONE = 900001        # ids no object has: builders write -1 for them


def run(script_lines, extra=()):
    path = os.path.join(ARGS.work, "script.txt")
    if script_lines is not None:
        with open(path, "w") as f:
            f.write("\n".join(script_lines) + "\n")
    args = [ARGS.tool, "world-run", ARGS.data, "--seed", "11", "--players", str(PLAYERS),
            "--ticks", str(STEPS)]
    if script_lines is not None:
        args += ["--commands", path]
    args += list(extra)
    p = subprocess.run(args, capture_output=True, text=True)
    return p.returncode, p.stdout, p.stderr


def f32(v):
    return struct.pack("<f", v)


def finite(b, at):
    return math.isfinite(struct.unpack_from("<f", b, at)[0])


def coord(b, at):
    v = struct.unpack_from("<f", b, at)[0]
    return math.isfinite(v) and -32767.0 <= v <= 32767.0


# ---------------------------------------------------------------- the judge
def judge(r):
    """'ok', 'bad' or 'skip' for a record, by the layouts: exact length for the type and counts,
    counts and indexes the world can hold, player numbers below the world's count (a cached list's
    player 0 or the sending seat's), finite floats and coordinates within +-32767."""
    n = len(r)
    if n < 1:
        return "bad"
    t = r[0]
    pl = lambda k: r[k] < COUNT
    attr = lambda k: r[k] < 4 or r[k] < ATTRIBUTES  # attribute index within the player's
    def need(k):
        return n >= k
    if t in (0, 3, 16):
        fixed = 5 if t == 16 else 20
        if not need(fixed):
            return "bad"
        c = r[2] if t == 16 else r[8]
        ok = pl(1) and r[1] in (0, SEAT) and (c == 255 or c <= 40)
        if t != 16:
            ok = ok and coord(r, 12) and coord(r, 16)
        exp = fixed if c == 255 else fixed + 4 * c
    elif t == 1:
        if not need(2):
            return "bad"
        exp, ok = 2 + 4 * r[1], True
    elif t in (2, 6):
        if not need(20):
            return "bad"
        exp, ok = 20 + 4 * r[8], coord(r, 12) and coord(r, 16)
    elif t == 4:
        exp = 20
        ok = not need(20) or (pl(4) and 0 <= struct.unpack_from("<h", r, 2)[0] < MASTERS
                              and coord(r, 8) and coord(r, 12) and coord(r, 16))
    elif t == 5:
        exp = 8
        ok = not need(8) or (pl(1) and attr(2) and finite(r, 4))
    elif t == 7:
        exp = 8
        ok = not need(8) or (pl(1) and pl(2) and attr(3) and finite(r, 4)
                             and struct.unpack_from("<f", r, 4)[0] > 0)
    elif t == 10:
        if not need(40):
            return "bad"
        c = r[1]
        ok = c >= 1 and pl(2) and pl(3) and coord(r, 20) and coord(r, 24) and coord(r, 28) and finite(r, 32)
        exp = 40 if c == 1 else 40 + 4 * c
    elif t == 11:
        exp = 4
        ok = not need(4) or (pl(1) and 1 <= r[2] <= 8)
    elif t == 12:
        exp = 24
        ok = not need(24) or (pl(1) and r[8] <= 5)
    elif t == 17:
        if not need(36):
            return "bad"
        exp = 36 + 4 * r[3]
        ok = pl(1) and pl(2) and coord(r, 16) and coord(r, 20) and coord(r, 24) and finite(r, 28)
    elif t == 18:
        if not need(3):
            return "bad"
        exp, ok = 3 + 4 * r[1], r[2] <= 3
    elif t in (19, 20):
        if not need(8):
            return "bad"
        exp, ok = 8 + 4 * r[1], True
    elif t in (21, 33):
        if not need(84):
            return "bad"
        m = r[2]
        exp = 84 + 4 * r[1]
        ok = 1 <= m <= 10 and all(coord(r, 4 + 4 * i) and coord(r, 44 + 4 * i) for i in range(m))
    elif t == 22:
        if not need(12):
            return "bad"
        exp, ok = 12 + 4 * r[1], coord(r, 4) and coord(r, 8)
    elif t == 23:
        if not need(8):
            return "bad"
        exp = 8 + 4 * r[1]
        ok = pl(2) and 0 <= struct.unpack_from("<i", r, 4)[0] <= 8
    elif t in (24, 26, 29):
        exp = 8
        ok = not need(2) or pl(1)
    elif t == 25:
        exp = 12
        ok = not need(2) or pl(1)
    elif t == 27:
        exp = 268
        ok = True
        if need(268):
            field = r[3:264]
            end = field.find(b"\0")
            name = field[:end] if end >= 0 else b""
            ok = (pl(2) and end > 0 and name not in (b".", b"..")
                  and not any(ch in name for ch in b"/\\:"))
    elif t == 28:
        exp = 28
        ok = not need(28) or (pl(1) and finite(r, 20))
    elif t == 30:
        exp = 12
        ok = not need(12) or (pl(1) and 0 <= struct.unpack_from("<i", r, 8)[0] <= 8)
    elif t == 31:
        if not need(3):
            return "bad"
        exp, ok = 3 + 4 * r[1] + 2 * r[2], True
    elif t == 32:
        exp = 2
        ok = not need(2) or 1 <= r[1] <= 8
    elif 100 <= t <= 128 and t != 113:
        return judge_game(r)
    else:
        return "skip"
    return "ok" if n == exp and ok else "bad"


def judge_game(r):
    """The game's records: each id's fixed head and counted list, players below the world's count,
    master types, researches and attributes the player holds, sub-codes 0..14 with their own fields,
    fee rates 0..1, a text of at most 99 characters ending the record, finite floats."""
    n, t = len(r), r[0]
    pl = lambda v: 0 <= v < COUNT
    h = lambda at: struct.unpack_from("<h", r, at)[0]
    i = lambda at: struct.unpack_from("<i", r, at)[0]
    f = lambda at: struct.unpack_from("<f", r, at)[0]
    master = lambda p, v: pl(p) and 0 <= v < MASTERS
    heads = {102: 24, 104: 12, 105: 16, 107: 12, 109: 8, 110: 8, 111: 20, 112: 8, 116: 12, 117: 24,
             120: 20, 125: 12}
    fixed = {100: 16, 101: 16, 103: 16, 106: 12, 108: 12, 114: 8, 115: 32, 119: 12, 121: 8, 122: 8,
             123: 8, 124: 12, 126: 8, 127: 12, 128: 8}
    if t in heads:
        if n < heads[t]:
            return "bad"
        exp = heads[t] + 4 * r[1]
    elif t == 118:
        if n < 15 or n > 114:
            return "bad"
        exp = n
    else:
        exp = fixed[t]
    if n != exp:
        return "bad"
    ok = True
    if t == 100:
        ok = master(r[8], h(10))
    elif t == 101:
        ok = pl(r[8]) and 0 <= h(10) < RESEARCHES
    elif t == 102:
        ok = coord(r, 4) and coord(r, 8) and (r[2] == 255 or (pl(r[2]) and (h(12) == -1 or master(r[2], h(12)))))
    elif t == 103:
        code, p, v = r[1], h(2), h(4)
        if code == 0:
            ok = pl(p) and pl(v) and finite(r, 8)
        elif code == 1:
            ok = finite(r, 8) and 0 < f(8) <= 16
        elif code == 2:
            ok = False  # one's own attribute, only where cheats are allowed: world-run allows none
        elif code == 6:
            ok = pl(p) and coord(r, 8) and coord(r, 12)
        elif code == 8:
            ok = True  # the host's: world-run's seat hosts
        elif code in (3, 4, 7, 12):
            ok = True
        elif code == 11:
            ok = pl(p) and 1 <= v <= 5
        else:
            ok = code <= 14 and pl(p)
    elif t == 104:
        ok = pl(r[2]) and coord(r, 4) and coord(r, 8)
    elif t == 105:
        ok = r[2] == 255 or (pl(r[2]) and (h(8) == -1 or master(r[2], h(8))))
    elif t == 106:
        ok = pl(i(8))
    elif t == 107:
        ok = coord(r, 4) and coord(r, 8)
    elif t == 108:
        ok = (pl(r[1]) and pl(r[2]) and r[3] < ATTRIBUTES and finite(r, 4) and finite(r, 8)
              and 0 <= f(8) <= 1)
    elif t == 111:
        ok = coord(r, 4) and coord(r, 8) and r[12] <= 6
    elif t == 115:
        ok = coord(r, 20) and coord(r, 24) and pl(r[28]) and r[29] <= 8
    elif t == 117:
        # sub-type 4 names a place in a queue of at most 15 units
        ok = 1 <= r[8] <= 6 and coord(r, 12) and coord(r, 16) and (r[8] != 4 or r[9] < 15)
    elif t == 118:
        ok = pl(r[1]) and pl(r[2]) and r[-1] == 0 and 0 not in r[14:-1]
    elif t == 120:
        ok = coord(r, 12) and coord(r, 16)
    elif t in (122, 123):
        ok = pl(r[1]) and r[2] <= 2
    elif t == 124:
        ok = 0 <= i(8) < 20
    elif t == 125:
        ok = pl(r[2]) and (h(4) == -1 or master(r[2], h(4)))
    return "ok" if ok else "bad"


# ---------------------------------------------------------------- the sender's model
class Sender:
    def __init__(self):
        self.last, self.last_time = None, 0
        self.cache, self.sent_flag = [], 0
        self.pending = []
        self.out = []   # (step, record) as the handler queues them

    def repeat(self, r, now):
        l = self.last
        if l is None or len(l) != len(r) or l[0] != r[0] or r[0] > 3 or now - self.last_time >= 500:
            return False
        if r[0] == 1:
            if len(r) < 2 or l[1] != r[1]:
                return False
            return r[1] == 255 or (2 + 4 * r[1] <= len(r) and l[2:2 + 4 * r[1]] == r[2:2 + 4 * r[1]])
        if len(r) < 20 or l[8] != r[8]:
            return False

        def t16(b, at):  # truncated toward zero, saturating; NaN is 0
            v = struct.unpack_from("<f", b, at)[0]
            return 0 if v != v else int(max(-32768.0, min(32767.0, v)))
        if t16(l, 12) != t16(r, 12) or t16(l, 16) != t16(r, 16) or l[4:8] != r[4:8]:
            return False
        return r[8] == 255 or (20 + 4 * r[8] <= len(r) and l[20:20 + 4 * r[8]] == r[20:20 + 4 * r[8]])

    def submit(self, r, step, flush=True):
        if flush:
            self.flush(step)
        sent = not self.repeat(r, step * 100)
        if sent:
            self.out.append((step, r))
        self.last, self.last_time = r, step * 100
        return sent

    def compress(self, ids):
        if self.cache and self.sent_flag == 1 and ids == self.cache:
            return 255, b""
        self.cache, self.sent_flag = list(ids), 0
        return len(ids), b"".join(struct.pack("<i", i) for i in ids)

    def cached(self, t, ids, target, x, y, step):
        count, body = self.compress(ids)
        r = struct.pack("<BBHiB3xff", t, 1, 0, target, count, x, y) + body
        if self.submit(r, step):
            self.sent_flag = 1

    def flush(self, step):
        runs, cur = [], []
        for o in self.pending:
            if cur and (o[2:4] + o[8:40]) != (cur[-1][2:4] + cur[-1][8:40]):
                runs.append(cur)
                cur = []
            cur.append(o)
        if cur:
            runs.append(cur)
        self.pending = []
        for run_ in runs:
            r = bytearray(run_[-1])
            r[1] = len(run_)
            if len(run_) > 1:
                r += b"".join(o[4:8] for o in run_)
            self.submit(bytes(r), step, flush=False)


def ids_arg(ids):
    return ",".join(str(i) for i in ids)


# ---------------------------------------------------------------- raw record generator
def raw_record(rnd):
    if rnd.random() < 0.5:
        return game_record(rnd)
    t = rnd.choice([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                    26, 27, 28, 29, 30, 31, 32, 33, 34, 40, 113, 129, 255])
    n = rnd.choice([0, 1, 2, 3, 40, 41, 255]) if rnd.random() < 0.3 else rnd.randint(0, 4)
    m = rnd.randint(0, 11)
    size = {0: 20 + 4 * n, 3: 20 + 4 * n, 16: 5 + 4 * n, 1: 2 + 4 * n, 2: 20 + 4 * n, 6: 20 + 4 * n,
            4: 20, 5: 8, 7: 8, 10: 40 if n == 1 else 40 + 4 * n, 11: 4, 12: 24, 17: 36 + 4 * n,
            18: 3 + 4 * n, 19: 8 + 4 * n, 20: 8 + 4 * n, 21: 84 + 4 * n, 33: 84 + 4 * n, 22: 12 + 4 * n,
            23: 8 + 4 * n, 24: 8, 25: 12, 26: 8, 27: 268, 28: 28, 29: 8, 30: 12, 31: 3 + 4 * n + 2 * m,
            32: 2}.get(t, rnd.randint(1, 12))
    if t in (0, 3, 16) and n == 255:
        size = 5 if t == 16 else 20
    r = bytearray(rnd.getrandbits(8) for _ in range(size))
    r[0] = t
    small = lambda: rnd.choice([0, 1, 2, 3, 3, 4, 9, 255]) if rnd.random() < 0.3 else rnd.randint(0, 3)
    def put_f(at, v):
        if at + 4 <= len(r):
            r[at:at + 4] = f32(v)
    pick_f = lambda: rnd.choice([float("nan"), float("inf"), 40000.0, -32767.0, 32768.0, -1.0]) \
        if rnd.random() < 0.2 else rnd.uniform(-50, 300)
    if size >= 2:
        r[1] = n if t in (1, 10, 18, 19, 20, 21, 22, 23, 31, 33) else small()
    if t in (0, 3) and size >= 20:
        r[8] = n
        put_f(12, pick_f()), put_f(16, pick_f())
    if t == 16 and size >= 3:
        r[2] = n
    if t in (2, 6) and size >= 20:
        r[8] = n
        put_f(12, pick_f()), put_f(16, pick_f())
    if t == 4 and size >= 20:
        r[2:4] = struct.pack("<h", rnd.choice([-1, 0, 0x7fff]))
        r[4] = small()
        for at in (8, 12, 16):
            put_f(at, pick_f())
    if t in (5, 7) and size >= 8:
        r[2] = small() if t == 7 else rnd.choice([0, 1, 3])
        r[3] = rnd.choice([0, 1, 3])
        put_f(4, rnd.choice([10.0, -5.0, 0.0, float("nan"), 100.0]))
    if t == 10 and size >= 40:
        r[2], r[3] = small(), small()
        for at in (20, 24, 28, 32):
            put_f(at, pick_f())
    if t == 11 and size >= 4:
        r[2] = rnd.randint(0, 9)
    if t == 12 and size >= 24:
        r[8] = rnd.randint(0, 7)
    if t == 17 and size >= 36:
        r[2], r[3] = small(), n
        for at in (16, 20, 24, 28):
            put_f(at, pick_f())
    if t == 18 and size >= 3:
        r[2] = rnd.randint(0, 5)
    if t in (21, 33) and size >= 84:
        r[2] = m
        for i in range(10):
            put_f(4 + 4 * i, pick_f() if rnd.random() < 0.3 else rnd.uniform(0, 60))
            put_f(44 + 4 * i, rnd.uniform(0, 60))
    if t == 22 and size >= 12:
        put_f(4, pick_f()), put_f(8, pick_f())
    if t == 23 and size >= 8:
        r[2] = small()
        r[4:8] = struct.pack("<i", rnd.choice([0, 4, 8, 9, -1]))
    if t == 30 and size >= 12:
        r[8:12] = struct.pack("<i", rnd.choice([0, 8, 9, -1]))
    if t == 27 and size >= 268:
        r[2] = small()
        name = rnd.choice([b"save1", b"../up", b"a:b", b"", b"x" * 261, b"ok.ga1", b"..", b"d\\e"])
        r[3:264] = (name + b"\0" * 261)[:261]
    if t == 28 and size >= 28:
        put_f(20, pick_f())
    if t == 31 and size >= 3:
        r[2] = m
    if t == 32 and size >= 2:
        r[1] = rnd.randint(0, 9)
    # Now and then one byte too many or too few.
    if rnd.random() < 0.1:
        r = r[:-1] if rnd.random() < 0.5 and len(r) > 1 else r + b"\0"
    return bytes(r)


def game_record(rnd):
    """A random record of the game's ids: mostly the right length with fields near their bounds."""
    t = rnd.choice([100, 101, 102, 103, 103, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 114, 115,
                    116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128])
    n = rnd.choice([0, 1, 2, 255]) if rnd.random() < 0.2 else rnd.randint(0, 3)
    heads = {102: 24, 104: 12, 105: 16, 107: 12, 109: 8, 110: 8, 111: 20, 112: 8, 116: 12, 117: 24,
             120: 20, 125: 12}
    fixed = {100: 16, 101: 16, 103: 16, 106: 12, 108: 12, 114: 8, 115: 32, 119: 12, 121: 8, 122: 8,
             123: 8, 124: 12, 126: 8, 127: 12, 128: 8}
    if t == 118:
        text = rnd.choice([b"", b"peace", b"x" * 99, b"y" * 100, b"a\0b"])
        size = 14 + len(text) + 1
    else:
        size = heads[t] + 4 * n if t in heads else fixed[t]
    r = bytearray(rnd.getrandbits(8) for _ in range(size))
    r[0] = t
    player = lambda: rnd.choice([0, 1, 2, 3, 4, 9, 255]) if rnd.random() < 0.3 else rnd.randint(0, 3)
    pick_f = lambda: rnd.choice([float("nan"), float("inf"), 40000.0, -1.0, 0.0, 0.5, 1.0, 1.5]) \
        if rnd.random() < 0.3 else rnd.uniform(-5, 60)
    def put(fmt, at, v):
        if at + struct.calcsize(fmt) <= len(r):
            struct.pack_into(fmt, r, at, v)
    index = lambda: rnd.choice([-1, 0, 0, 0x7fff, -300])
    if t in heads:
        r[1] = n
        r[2] = player()
    for at in {102: (4, 8), 104: (4, 8), 107: (4, 8), 111: (4, 8), 117: (12, 16), 120: (12, 16),
               115: (20, 24), 108: (4, 8)}.get(t, ()):
        put("<f", at, pick_f())
    if t in (100, 101):
        r[8] = player()
        put("<h", 10, index())
    elif t == 102:
        put("<h", 12, index())
    elif t == 103:
        r[1] = rnd.choice(range(0, 17))
        put("<h", 2, player())
        put("<h", 4, rnd.choice([0, 1, 2, 3, 5, 6, 9, 100, 120]))
        put("<f", 8, pick_f())
        put("<f", 12, pick_f())
    elif t == 105:
        put("<h", 8, index())
    elif t == 106:
        put("<i", 8, rnd.choice([-1, 0, 1, 3, 4]))
    elif t == 108:
        r[1], r[2], r[3] = player(), player(), rnd.choice([0, 1, 3, 200])
        put("<f", 8, rnd.choice([0.0, 0.3, 1.0, 1.5, -0.1, float("nan")]))
    elif t == 111:
        r[12] = rnd.randint(0, 8)
    elif t == 115:
        r[28], r[29] = player(), rnd.randint(0, 10)
    elif t == 117:
        r[8] = rnd.randint(0, 7)
    elif t == 118:
        r[1], r[2] = player(), player()
        r[14:] = text + b"\0"
    elif t in (122, 123):
        r[1], r[2] = player(), rnd.randint(0, 4)
    elif t == 124:
        put("<i", 8, rnd.choice([-1, 0, 19, 20]))
    elif t == 125:
        put("<h", 4, index())
    for k in range(n if t in heads else 0):
        put("<i", heads[t] + 4 * k, rnd.choice([-1, GONE, 1, 2]))
    if rnd.random() < 0.08:
        r = r[:-1] if rnd.random() < 0.5 and len(r) > 1 else r + b"\0"
    return bytes(r)


def game_line(rnd, step, units):
    """One of the game's builder lines and the record Python expects it to send (None: nothing).
    Units named by ids no object has are written -1; a builder working from them submits as
    player 0 (the build builders write player 255)."""
    gone = [-1] * len(units)
    x, y = rnd.choice([4.5, 17.25]), rnd.choice([6.5, 9.75])
    k = rnd.randrange(14)
    if k == 0:
        p, t = rnd.randint(1, 3), rnd.choice([0, 5, 0x7fff])
        b = rnd.choice([77, -1])
        line = "%d train %d %d %d -1" % (step, p, b, t)
        return line, (None if b < 0 else struct.pack("<BxxxiBxhi", 100, b, p, t, -1))
    if k == 1:
        p, i = rnd.randint(1, 3), rnd.choice([0, -2, 30000])
        return ("%d research %d 77 %d 5" % (step, p, i), struct.pack("<BxxxiBxhi", 101, 77, p, i, 5))
    if k == 2:
        p = rnd.randint(0, 3)
        ids = [rnd.randint(1, 40) for _ in units]
        r = struct.pack("<BBBxffhxxiB3x", 102, len(ids), p, x, y, 0, 9, 0) \
            + b"".join(struct.pack("<i", i) for i in ids)
        return "%d build %d %s 0 %r %r 9" % (step, p, ids_arg(ids), x, y), r
    if k == 3:
        r = struct.pack("<BBBxffhxxiB3x", 102, len(units), 255, x, y, 0, -1, 2) \
            + b"".join(struct.pack("<i", i) for i in gone)
        return "%d build_selection %s 0 %r %r 2" % (step, ids_arg(units), x, y), r
    if k == 4:
        p = rnd.randint(1, 3)
        ends = [rnd.choice([-4, 0, 12, 255, 300]) for _ in range(4)]
        cl = [min(255, max(0, e)) for e in ends]
        ids = [rnd.randint(1, 40) for _ in units]
        r = struct.pack("<BBBBBBBxhxxi", 105, len(ids), p, *cl, 0, 4) + b"".join(struct.pack("<i", i) for i in ids)
        return "%d build_line %d %s 0 %d %d %d %d 4" % (step, p, ids_arg(ids), *ends), r
    if k == 5:
        a, b, res = rnd.randint(0, 3), rnd.randint(0, 3), rnd.choice([0, 1, 3])
        amount, rate = rnd.choice([10.0, 100.0, -5.0]), rnd.choice([0.0, 0.3, 1.0, 2.0])
        r = struct.pack("<BBBBff", 108, a, b, res, amount, rate)
        return "%d tribute_with_fee %d %d %d %r %r" % (step, a, b, res, amount, rate), r
    if k == 6:
        name, idn = rnd.choice([("market_sell", 122), ("market_buy", 123)])
        p, res, lots = rnd.randint(1, 3), rnd.randint(0, 3), rnd.randint(1, 3)
        return ("%d %s %d %d %d -1" % (step, name, p, res, lots), struct.pack("<BBBBi", idn, p, res, lots, -1))
    if k == 7:
        mode, v = rnd.randint(0, 6), rnd.choice([-1, 3])
        r = struct.pack("<BBxxffB3xi", 111, len(units), x, y, mode, v) + b"".join(struct.pack("<i", i) for i in gone)
        return "%d unload %s %r %r %d %d" % (step, ids_arg(units), x, y, mode, v), r
    if k == 8:
        sub, pos, v = rnd.randint(1, 6), rnd.randint(0, 3), rnd.choice([0, 7])
        r = struct.pack("<BBxxiBB2xffi", 117, len(units), -1, sub, pos, x, y, v) \
            + b"".join(struct.pack("<i", i) for i in gone)
        return "%d special_group_order %s %d %d -1 %r %r %d" % (step, ids_arg(units), sub, pos, x, y, v), r
    if k == 9:
        p, o, st = rnd.randint(1, 3), rnd.randint(0, 3), rnd.choice([0, 1, 3])
        r = struct.pack("<BBhhxxfi", 103, 0, p, o, float(st), st)
        return "%d set_diplomacy %d %d %d" % (step, p, o, st), r
    if k == 10:
        p, code = rnd.randint(1, 3), rnd.choice([100, 122, 134])
        r = struct.pack("<BBhhxxff", 103, 6, p, code, x, y)
        return "%d cheat %d %d %r %r" % (step, p, code, x, y), r
    if k == 11:
        p, setting, v = rnd.randint(1, 3), rnd.randint(0, 6), rnd.choice([0, 200, 300])
        r = struct.pack("<BBhh6xi", 103, 11, p, setting, v & 0xFF)
        return "%d ai_setting %d %d %d" % (step, p, setting, v), r
    if k == 12:
        p, c = rnd.randint(1, 3), rnd.randint(0, 5)
        name, code = rnd.choice([("buy_prepaid_stock", 13), ("refund_prepaid_stock", 14)])
        return "%d %s %d %d" % (step, name, p, c), struct.pack("<BBhh10x", 103, code, p, c)
    r = struct.pack("<BBxxff", 107, len(units), x, y) + b"".join(struct.pack("<i", i) for i in gone)
    return "%d attack_ground %s %r %r" % (step, ids_arg(units), x, y), r


# ---------------------------------------------------------------- the script
SENDERS = []  # the model of every script built, in order


def build_script(rnd, with_raw=True, raw_only_bad=False):
    s = Sender()
    lines, expected = [], []
    for step in range(1, STEPS + 1):
        for _ in range(rnd.randint(0, 3)):
            k = rnd.random()
            units = [GONE + rnd.randint(0, 3) for _ in range(rnd.randint(1, 3))]
            x, y = rnd.choice([4.5, 4.25, 5.5, 17.0]), rnd.choice([6.5, 6.75])
            if with_raw and k < 0.45:
                r = raw_record(rnd)
                if raw_only_bad and judge(r) == "ok":
                    continue
                lines.append("%d raw %s" % (step, r.hex()))
                s.submit(r, step)
            elif raw_only_bad:
                continue
            elif k < 0.52:
                line, r = game_line(rnd, step, units)
                lines.append(line)
                if r is not None:
                    s.submit(r, step)
            elif k < 0.55:
                lines.append("%d move %s -1 %r %r" % (step, ids_arg(units), x, y))
                s.cached(3, [-1] * len(units), -1, x, y, step)
            elif k < 0.6:
                lines.append("%d order %s -1 %r %r" % (step, ids_arg(units), x, y))
                s.cached(0, [-1] * len(units), -1, x, y, step)
            elif k < 0.65:
                lines.append("%d stop %s" % (step, ids_arg(units)))
                s.submit(struct.pack("<BB", 1, len(units)) + struct.pack("<i", -1) * len(units), step)
            elif k < 0.7:
                ids = [rnd.randint(1, 50) for _ in units]
                lines.append("%d task_ids 1 %s 7 0 %r %r 1" % (step, ids_arg(ids), x, y))
                s.submit(struct.pack("<BBHiB3xff", 6, 0, 0, 7, len(ids), x, y)
                         + b"".join(struct.pack("<i", i) for i in ids), step)
            elif k < 0.75:
                lines.append("%d group_waypoint %s 3 4" % (step, ids_arg(units)))
                count, body = s.compress([-1] * len(units))
                if s.submit(struct.pack("<BBBBB", 16, 1, count, 3, 4) + body, step):
                    s.sent_flag = 1
            elif k < 0.8:
                xs, ys = [1.5, 9.0][:rnd.randint(1, 2)], [2.5, 3.0]
                ys = ys[:len(xs)]
                lines.append("%d patrol %s %s %s 0" % (step, ids_arg(units), ids_arg(xs), ids_arg(ys)))
                r = bytearray(84 + 4 * len(units))
                r[0], r[1], r[2] = 21, len(units), len(xs)
                for i, (px, py) in enumerate(zip(xs, ys)):
                    r[4 + 4 * i:8 + 4 * i], r[44 + 4 * i:48 + 4 * i] = f32(px), f32(py)
                r[84:] = struct.pack("<i", -1) * len(units)
                s.submit(bytes(r), step)
            elif k < 0.85:
                a = rnd.choice([0, 1, 3])
                lines.append("%d tribute 1 2 %d 25.5" % (step, a))
                s.submit(struct.pack("<BBBBf", 7, 1, 2, a, 25.5), step)
            elif k < 0.92:
                for u in range(rnd.randint(1, 5)):
                    tgt = rnd.choice([7, 7, 8])
                    lines.append("%d queue_unit_ai_order 3 3 %d 706 %d 1 1.5 2.5 0 4 1 0 100"
                                 % (step, 500 + u, tgt))
                    s.pending.append(struct.pack("<BBBBihBxiB3xffffBB2x", 10, 1, 3, 3, 500 + u, 706, 100,
                                                 tgt, 1, 1.5, 2.5, 0.0, 4.0, 1, 0))
                if rnd.random() < 0.7:
                    lines.append("%d flush_unit_ai_orders" % step)
                    s.flush(step)
            else:
                lines.append("%d player_settings 2 1 2 3 4 0.5 1" % step)
                s.submit(struct.pack("<BB2xiiiifB3x", 28, 2, 1, 2, 3, 4, 0.5, 1), step)
        s.pending = []  # the update drops orders queued but not flushed
    SENDERS.append(s)
    return lines, s.out


def traced(out):
    cmds, steps = [], []
    for line in out.splitlines():
        w = line.split()
        if w and w[0] == "cmd":
            if int(w[2]) != len(w[3]) // 2:
                check(False, "trace size matches its bytes: " + line)
            cmds.append((int(w[1]), bytes.fromhex(w[3]), w[4]))
        else:
            steps.append(line)
    return cmds, steps


# The judge assumes what the data file's civilizations always give: attributes 0 to 3 and a master
# type 0 for every player; the generator names no other attribute.
ATTRIBUTES, MASTERS = 4, 1
# The researches of the data file's list (world-run --researches reports it; none answers 0).
RESEARCHES = 1


# A bad line stops the run before any step, naming the line.
code, out, err = run(["1 move 1,2 -1 4 4", "2 stnace 1 0"])
check(code == 1 and out == "" and ":2:" in err and "stnace" in err, "a misspelt command is named, nothing runs")
code, out, err = run(["1 patrol 1 1,2 3 0"])
check(code == 1 and ":1:" in err, "a patrol with more x than y values is refused")
code, out, err = run(["%d stop 1" % (STEPS + 1)])
check(code == 1, "a step beyond the run is refused")

rnd = random.Random(30)
lines, expected = build_script(rnd)
code, out, err = run(lines, ["--trace"])
check(code == 0, "world-run --commands --trace runs (%s)" % err.strip())
cmds, steps = traced(out)
check(len(cmds) == len(expected), "as many records traced (%d) as Python sent (%d)" % (len(cmds), len(expected)))
mism = [(e, c) for e, c in zip(expected, cmds) if e[0] != c[0] or e[1] != c[1]]
check(not mism, "every record is the one Python built, executed at its step"
      + ("" if not mism else ": first differs %r" % (mism[0],)))
verdicts = [(c[2], judge(c[1])) for c in cmds]
raw_count = sum(1 for l in lines if " raw " in l)
wrong = [(c[1].hex(), c[2], judge(c[1])) for c in cmds if c[2] != judge(c[1])]
check(not wrong, "Python's verdicts match on %d records (%d raw lines)" % (len(cmds), raw_count)
      + ("" if not wrong else ": first %r" % (wrong[0],)))
game = [(c[1][0], c[2]) for c in cmds if 100 <= c[1][0] <= 128 and c[1][0] != 113]
check(game and all(v != "skip" for _, v in game), "the %d game records are each ok or bad" % len(game))
check(len({t for t, v in game if v == "ok"}) >= 20 and len({t for t, v in game if v == "bad"}) >= 10,
      "game records of many ids pass and are refused: %s" % sorted({t for t, v in game if v == "ok"}))
kinds = {v for v, _ in verdicts}
check(kinds == {"ok", "bad", "skip"}, "the records were ok, bad and skipped")

code2, out2, _ = run(lines, ["--trace"])
check(code2 == 0 and out2 == out, "two runs print the same")

# Refused and ignored records change nothing the 100-step lines show.
bad_lines, _ = build_script(random.Random(31), raw_only_bad=True)
_, plain, _ = run(None)
code, quiet, err = run(bad_lines)
check(code == 0 and quiet == plain and len(plain.splitlines()) == STEPS // 100,
      "%d refused or ignored records leave the 100-step lines unchanged" % len(bad_lines))
_, mixed, _ = run(lines)
check(mixed.splitlines() == steps, "--trace adds its lines and leaves the 100-step lines alone")

# ---------------------------------------------------------------- the caches' saved block
# The 1,615-byte block a saved game holds: inflated by zlib, read with struct, and matched with the
# caches Python's model of the sender and of the receivers holds after the same run.
def cache_model(cmds):
    receivers = [[0, [0] * 40] for _ in range(9)]
    for _, r, verdict in cmds:
        if verdict != "ok" or r[0] not in (0, 3, 16):
            continue
        p = r[1]
        n, at = (r[2], 5) if r[0] == 16 else (r[8], 20)
        if p == 0 or p >= 9 or n == 255:
            continue
        receivers[p][0] = n
        receivers[p][1][:n] = list(struct.unpack_from("<%di" % n, r, at))
    return receivers


def parse_block(block):
    count, sent = struct.unpack_from("<hi", block, 0)
    ids = list(struct.unpack_from("<40i", block, 6))
    receivers = []
    for p in range(9):
        n = block[166 + 161 * p]
        receivers.append([n, list(struct.unpack_from("<40i", block, 167 + 161 * p))])
    return count, sent, ids, receivers


caches = os.path.join(ARGS.work, "caches.bin")
code, out, err = run(lines, ["--trace", "--caches", caches])
check(code == 0, "world-run --caches writes the block (%s)" % err.strip())
block = zlib.decompress(open(caches, "rb").read(), -15) if code == 0 else b""
check(len(block) == 1615, "the block inflates to 1615 bytes (%d)" % len(block))
if len(block) == 1615:
    count, sent, ids, receivers = parse_block(block)
    sender = SENDERS[0]  # the model that built the script
    check((count, sent, ids[:count]) == (len(sender.cache), sender.sent_flag, sender.cache),
          "the sender's cached list and flag are those of Python's model")
    check(receivers == cache_model(traced(out)[0]),
          "every receiver cache is the list Python's model of the executed records gives")
    again = os.path.join(ARGS.work, "caches-again.bin")
    code, _, err = run(None, ["--load-caches", caches, "--caches", again])
    check(code == 0 and zlib.decompress(open(again, "rb").read(), -15) == block,
          "load then save gives the same bytes (%s)" % err.strip())
    # A block Python made: zlib's stream is read too, and a cached count above 40, a short block and
    # a byte past its end are refused whole.
    for what, body in (("a count of 41", block[:166 + 161] + b"\x29" + block[166 + 161 + 1:]),
                       ("a short block", block[:-1]), ("a byte past the end", block + b"\0")):
        made = os.path.join(ARGS.work, "made.bin")
        c = zlib.compressobj(9, zlib.DEFLATED, -15)
        open(made, "wb").write(c.compress(body) + c.flush())
        code, _, err = run(None, ["--load-caches", made])
        check(code == 1 and "cache" in err, "a block with %s is refused (%s)" % (what, err.strip()))
    c = zlib.compressobj(1, zlib.DEFLATED, -15)
    open(made, "wb").write(c.compress(block) + c.flush())
    code, _, err = run(None, ["--load-caches", made, "--caches", again])
    check(code == 0 and zlib.decompress(open(again, "rb").read(), -15) == block,
          "zlib's own stream of the block loads and saves the same bytes (%s)" % err.strip())

# A person's attribute command adds only where the game allows cheats; a lot of carbon then costs the
# shown price, 100 nova at the base price 1.0.
def stocks(out):
    got = {}
    for line in out.splitlines():
        w = line.split()
        if len(w) == 5 and w[:3] == ["player", "1", "attr"]:
            got[int(w[3])] = float(w[4])
    return got


for cheats, nova in ((1, 50000.0), (0, 0.0)):
    STEPS = 8
    code, out, err = run(["2 add_attribute 1 3 50000", "5 market_buy 1 1 1 -1"],
                         ["--game", "cheats=%d" % cheats, "--attrs", "1,3", "--summary", "x"])
    got = stocks(out)
    check(code == 0 and got == {1: 300.0, 3: nova},
          "cheats %d: 50000 nova %s, one lot of carbon for 100: %s (%s)" %
          (cheats, "added" if cheats else "refused", got, err.strip()))
STEPS = 300

finish("command")
