#!/usr/bin/env python3
"""The kill books of world-run's units, read from its "player P attr A V" lines (--attrs).

Attributes: 20 kills, 154 losses, 170 value killed, 152 value lost; 68 + V kills of player V's units,
109 + V value killed of player V's units (V 1 to 8); 135 + A losses to player A's units (A 1 to 8).
Over all players kills equal losses and value killed equals value lost; each player's kills and value
killed are the sums of its per-victim books; each victim's losses to players 1 to 8 add up to its
losses less those to nature. With --expect-kills every player of the run killed and lost units.

    book_checks.py OUTPUT [--expect-kills]   exit 0 when the books hold, else 1 with a line a fault
    book_checks.py --tool T --data D         runs two battles and checks their books, and that a bad
                                             list is refused with exit 2 and one line
"""
import subprocess
import re
import sys

NEEDED = [20, 152, 154, 170] + list(range(69, 77)) + list(range(110, 118)) + list(range(136, 144))


def read_books(text):
    books = {}
    for m in re.finditer(r"^player (\d+) attr (\d+) (\S+)$", text, re.M):
        books.setdefault(int(m.group(1)), {})[int(m.group(2))] = float(m.group(3))
    return books


def faults(books, expect_kills=False):
    out = []
    if not books:
        return ["no attribute lines"]
    for p, b in sorted(books.items()):
        missing = [a for a in NEEDED if a not in b]
        if missing:
            out.append("player %d lacks attributes %s" % (p, missing[:4]))
    if out:
        return out
    total = lambda a: sum(b[a] for b in books.values())
    if total(20) != total(154):
        out.append("kills %g but losses %g over all players" % (total(20), total(154)))
    if total(170) != total(152):
        out.append("value killed %g but value lost %g over all players" % (total(170), total(152)))
    players = [p for p in books if p >= 1]
    for p, b in sorted(books.items()):
        # Kills by victim (players 1 to 8; nature's losses count nowhere).
        if b[20] != sum(b[68 + v] for v in range(1, 9)):
            out.append("player %d kills %g but %g by victim" % (p, b[20], sum(b[68 + v] for v in range(1, 9))))
        if b[170] != sum(b[109 + v] for v in range(1, 9)):
            out.append("player %d value killed %g but %g by victim" % (p, b[170], sum(b[109 + v] for v in range(1, 9))))
        # A victim's losses to each attacker are that attacker's kills of it.
        if p >= 1:
            for a in players:
                if b[135 + a] != books[a][68 + p]:
                    out.append("player %d lost %g to player %d, who killed %g of its units" % (p, b[135 + a], a, books[a][68 + p]))
            to_nature = books.get(0, {}).get(68 + p, 0.0)
            if b[154] != sum(b[135 + a] for a in range(1, 9)) + to_nature:
                out.append("player %d losses %g but %g by attacker" % (p, b[154], sum(b[135 + a] for a in range(1, 9)) + to_nature))
            value_by = sum(books[a][109 + p] for a in books)
            if b[152] != value_by:
                out.append("player %d value lost %g but %g by attacker" % (p, b[152], value_by))
        if expect_kills and p >= 1 and (b[20] < 1 or b[154] < 1):
            out.append("player %d killed %g and lost %g units" % (p, b[20], b[154]))
    return out


def self_test():
    good = {0: {a: 0.0 for a in NEEDED}, 1: {a: 0.0 for a in NEEDED}, 2: {a: 0.0 for a in NEEDED}}
    good[1].update({20: 2, 70: 2, 170: 100, 111: 100, 154: 1, 137: 1, 152: 60})
    good[2].update({20: 1, 69: 1, 170: 60, 110: 60, 154: 2, 136: 2, 152: 100})
    assert faults(good, True) == [], faults(good, True)
    for p, a, v in [(1, 20, 3), (1, 170, 90), (2, 136, 1), (2, 152, 99), (1, 70, 1)]:
        bad = {k: dict(b) for k, b in good.items()}
        bad[p][a] = v
        assert faults(bad), (p, a, v)


ATTRS = "20,152,154,170,69-76,110-117,136-143"


def run_checks(tool, data):
    failures = []
    runs = [["--battle", "--army", "40", "--size", "64", "--ticks", "1200"],
            ["--battle", "--army", "20", "--players", "3", "--size", "72", "--stance", "0", "--ticks", "1000"]]
    for options in runs:
        r = subprocess.run([tool, "world-run", data, *options, "--attrs", ATTRS], capture_output=True, text=True)
        if r.returncode != 0:
            failures.append("world-run %s exited %d: %s" % (" ".join(options), r.returncode, r.stderr.strip()))
            continue
        failures += ["%s: %s" % (" ".join(options), f) for f in faults(read_books(r.stdout), True)]
        # It only appends: the run's other lines are the run's without the list.
        plain = subprocess.run([tool, "world-run", data, *options], capture_output=True, text=True).stdout
        if not r.stdout.startswith(plain) or plain == r.stdout:
            failures.append("%s: --attrs does more than append its lines" % " ".join(options))
    for bad in ["200", "5-3", "x", "", "1,,2", "-1", "3-"]:
        r = subprocess.run([tool, "world-run", data, "--ticks", "10", "--attrs", bad], capture_output=True, text=True)
        if r.returncode != 2 or r.stderr.count("\n") != 1 or "player" in r.stdout:
            failures.append("--attrs %r: exit %d, %d error lines" % (bad, r.returncode, r.stderr.count("\n")))
    return failures


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "--tool" and sys.argv[3] == "--data":
        self_test()
        found = run_checks(sys.argv[2], sys.argv[4])
        for line in found:
            print("FAIL:", line)
        print("book checks passed" if not found else "%d check(s) failed" % len(found))
        sys.exit(1 if found else 0)
    if sys.argv[1:] == ["--self-test"]:
        self_test()
        print("book checks self-test passed")
        sys.exit(0)
    with open(sys.argv[1]) as f:
        found = faults(read_books(f.read()), "--expect-kills" in sys.argv[2:])
    for line in found:
        print(line)
    sys.exit(1 if found else 0)
