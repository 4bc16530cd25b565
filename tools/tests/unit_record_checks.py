#!/usr/bin/env python3
"""Saved game units read with Python's struct: the game part after the engine record.

The unit tests write units (TARNHOLT_UNIT_RECORDS): NAME.bin the record, type code 70 first, and NAME.at
the game part's offset and the values it holds. Without a private master type or a unit AI the part is
61 bytes; with a unit AI its last 31 bytes follow the AI's record; a private master type starts with
its type code, 70 or 80, right after the three flag bytes.
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def tail(rec):
    """The 31 bytes after the unit AI: remembered level, ids, point, activity, regeneration, workers."""
    level, target, x, y, action_target, target_class, activity, regen, builders, healers = struct.unpack(
        "<BiffiiifBB", rec[-31:])
    return dict(level=level, target=target, x=x, y=y, action_target=action_target, target_class=target_class,
                activity=activity, regen=regen, builders=builders, healers=healers)


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--tests", required=True)
    args = a.parse_args()
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, TARNHOLT_UNIT_RECORDS=work)
        r = subprocess.run([args.tests, "--gtest_filter=MorakUnit.RecordsForTheOutsideReader"], env=env,
                           capture_output=True, text=True)
        check(r.returncode == 0, "the unit tests wrote their records: " + r.stdout[-300:])
        units = {}
        for name in ["plain", "ai", "private", "holder"]:
            with open(os.path.join(work, name + ".bin"), "rb") as f:
                rec = f.read()
            with open(os.path.join(work, name + ".at")) as f:
                v = f.read().split()
            units[name] = (rec, int(v[0]), v)
    for name, (rec, at, v) in units.items():
        check(rec[0] == 70, "%s: the record starts with type code 70" % name)
        shots, overlay, private = struct.unpack_from("<BBB", rec, at)
        check(overlay in (0, 1) and private in (0, 1), "%s: flags 0 or 1" % name)
        has_ai = v[9] == "1"
        t = tail(rec)
        check(t["target"] == int(v[3]) and t["x"] == float(v[4]) and t["y"] == float(v[5]),
              "%s: remembered target and point %s" % (name, t))
        check(t["activity"] == int(v[6]) and t["regen"] == float(v[7]) and t["builders"] == int(v[8]),
              "%s: remembered activity, regeneration time and builders %s" % (name, t))
        if private:
            check(rec[at + 3] in (70, 80), "%s: the private master type starts with code 70 or 80" % name)
            continue
        stock = struct.unpack_from("<6h", rec, at + 3)
        attr65, countdown, freeze, load, ai_flag = struct.unpack_from("<hiiBi", rec, at + 15)
        check(stock == (0,) * 6, "%s: no resource stock" % name)
        check(attr65 == int(v[1]) and freeze == int(v[2]), "%s: attribute 65 x 1000 %d, freeze %d" % (name, attr65, freeze))
        check(ai_flag == (1 if has_ai else 0), "%s: the unit AI flag %d" % (name, ai_flag))
        if not has_ai:
            check(len(rec) - at == 61, "%s: 61 bytes of game part, not %d" % (name, len(rec) - at))
        if name == "holder":
            check(load == 0, "holder: its rider holds nothing, so no load beyond the rider")
    check(units["plain"][2][1] == "1235", "attribute 65 of 1.2345 is saved as 1235")
    check(len(units["ai"][0]) - units["ai"][1] > 61 + 100, "a unit AI's record lies between the parts")
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("unit record checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
