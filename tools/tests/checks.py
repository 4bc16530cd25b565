"""What the outside checks share: their command line, a line for each check, and the exit status."""
import argparse
import os
import socket
import struct
import subprocess
import sys
import threading
import zlib

import sandbox

FAILED = []


def arguments(*required, flags=()):
    """Parses --NAME VALUE for each required name and --FLAG switches; makes the --work folder, enters
    it, and gives the script a temporary home of its own (sandbox.py)."""
    sandbox.enter()
    p = argparse.ArgumentParser()
    for name in required:
        p.add_argument("--" + name, required=True)
    for name in flags:
        p.add_argument("--" + name, action="store_true")
    args = p.parse_args()
    # Paths given relative to where the script started keep pointing there once it has entered its
    # work folder.
    for name in required:
        value = getattr(args, name)
        if os.path.exists(value):
            setattr(args, name, os.path.abspath(value))
    if getattr(args, "work", None):
        # The script runs in its work folder: whatever a tool writes to its current folder (a network
        # game's save placeholders, say) stays among the script's own files.
        args.work = os.path.abspath(args.work)
        os.makedirs(args.work, exist_ok=True)
        os.chdir(args.work)
    return args


def free_udp_port():
    """A loopback UDP port that is free at the moment of asking."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def communicate_all(procs, timeout, note_kill=False):
    """Waits for each process in turn; once one outlasts the timeout, every one is killed. Answers
    (exit code, standard output, standard error) of each; with note_kill the one that outlasted it
    says so at the end of its standard error. Every process's pipes are read as they fill, all at
    once: a process whose output waited unread would block on its next line (and a network game's
    machines all stall with it)."""
    out = [None] * len(procs)

    def drain(i, p):
        o, e = p.communicate()
        out[i] = [p.returncode, o, e]

    readers = [threading.Thread(target=drain, args=(i, p), daemon=True) for i, p in enumerate(procs)]
    for r in readers:
        r.start()
    for i, r in enumerate(readers):
        r.join(timeout)
        if not r.is_alive():
            continue
        for q in procs:
            if q.poll() is None:
                q.kill()
        r.join()
        if note_kill:
            out[i][2] = (out[i][2] or "") + " (killed after %d s)" % timeout
        break
    for r in readers:
        r.join()
    return [tuple(o) for o in out]


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        FAILED.append(what)


def finish(name):
    """Ends the script: status 1 when any check failed."""
    if FAILED:
        print("%d %s check(s) failed" % (len(FAILED), name))
        sys.exit(1)
    print("all %s checks passed" % name)
    sys.exit(0)


class Reader:
    """Little-endian fields of a record, read in order with struct formats."""

    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, fmt):
        v = struct.unpack_from("<" + fmt, self.data, self.pos)
        self.pos += struct.calcsize("<" + fmt)
        return v if len(v) > 1 else v[0]

    def vec(self):
        return self.take("fff")


def bmp_to_png(bmp, png):
    """An 8-bit BMP file written again as an RGB PNG a reviewer can open; answers its (width, height,
    number of palette colours seen)."""
    with open(bmp, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    bw, bh = struct.unpack_from("<ii", data, 18)
    header, = struct.unpack_from("<I", data, 14)
    palette = [data[14 + header + 4 * i:14 + header + 4 * i + 3][::-1] for i in range(256)]
    stride = (bw + 3) // 4 * 4
    raw, seen = bytearray(), set()
    for y in range(abs(bh)):
        row = bh - 1 - y if bh > 0 else y
        raw.append(0)
        for x in range(bw):
            index = data[offset + row * stride + x]
            seen.add(index)
            raw += palette[index]

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    with open(png, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", bw, abs(bh), 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b""))
    return bw, abs(bh), len(seen)


def behaviour_records(tests, test_filter, work, first, second, what, same):
    """Runs the behaviour tests that write a record twice (saved, then loaded and saved again) as raw
    DEFLATE streams into work; checks both are written and inflate to the same bytes. The body, or
    None when the tests failed."""
    env = dict(os.environ, TARNHOLT_BEHAVIOUR_RECORDS=work)
    p = subprocess.run([tests, "--gtest_filter=" + test_filter], capture_output=True, text=True, env=env)
    check(p.returncode == 0, "the behaviour tests wrote the " + what)
    if p.returncode != 0:
        print(p.stdout[-2000:])
        return None
    body = zlib.decompress(open(os.path.join(work, first), "rb").read(), -15)
    check(zlib.decompress(open(os.path.join(work, second), "rb").read(), -15) == body, same)
    return body
