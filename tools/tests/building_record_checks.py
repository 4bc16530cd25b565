#!/usr/bin/env python3
"""A saved building read with Python's struct: the building's part after the combat record.

The unit tests write a building (TARNHOLT_BUILDING_RECORDS): building.bin the record, type code 80
first, and building.at the part's offset with the values it holds. The part: full sight, progress, plan
id, colour, kept byte and word, second mark, two counters, the gather point (set, x, y, extra, target id,
target type), placeholder flag, kept float, parent id, four annex ids, aux count, the aux and research
action lists, the queue (capacity, entries, count of entries in use, total), production enabled, the
production action list, the two gate ends, lock, ends to record, close timer, pending mark, passive
flag, ground overlay, the regeneration time and the pending-command marker (sub-version 2.7); nothing
after it.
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


def action_list(rec, at):
    """Walks an action list (actions, then a 0 type); returns the offset after it and the types."""
    types = []
    while True:
        (kind,) = struct.unpack_from("<h", rec, at)
        at += 2
        if kind == 0:
            return at, types
        types.append(kind)
        # state, two targets, two target ids, x, y, z, timer, follow mode, task, sub-action flag
        at += 1 + 4 * 4 + 4 * 4 + 1 + 2 + 1
        at, _ = action_list(rec, at)
        at += 2  # sprite


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--tests", required=True)
    args = a.parse_args()
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, TARNHOLT_BUILDING_RECORDS=work)
        r = subprocess.run([args.tests, "--gtest_filter=Building.RecordForTheOutsideReader"], env=env,
                           capture_output=True, text=True)
        check(r.returncode == 0, "the unit tests wrote the building: " + r.stdout[-300:])
        with open(os.path.join(work, "building.bin"), "rb") as f:
            rec = f.read()
        with open(os.path.join(work, "building.at")) as f:
            at, plan, annex, soldier, total, wall = map(int, f.read().split())
    check(rec[0] == 80, "the record starts with type code 80")
    sight, progress, plan_id, colour, kept_byte, kept_word, mark, c28, spare = struct.unpack_from(
        "<BfiBBiiii", rec, at)
    at += 1 + 4 + 4 + 1 + 1 + 4 + 4 + 4 + 4
    check(sight == 1 and progress == 10.0, "finished: full sight and progress 10 (%d, %r)" % (sight, progress))
    check(plan_id == plan, "the plan id %d" % plan_id)
    gset, gx, gy, extra, gtarget, gtype = struct.unpack_from("<iffiih", rec, at)
    at += 4 * 5 + 2
    check((gset, gx, gy, gtarget, gtype) == (1, 4.5, 6.25, annex, wall), "the gather point %r" % ((gset, gx, gy, gtarget, gtype),))
    placeholder, kept_float, parent = struct.unpack_from("<Bfi", rec, at)
    at += 1 + 4 + 4
    annexes = struct.unpack_from("<4i", rec, at)
    at += 16
    check(placeholder == 0 and parent == -1, "no placeholder, no parent")
    check(annexes == (-1, annex, -1, -1), "the annexes %r" % (annexes,))
    (aux_count,) = struct.unpack_from("<B", rec, at)
    at += 1
    at, aux = action_list(rec, at)
    at, research = action_list(rec, at)
    check(aux == [] and research == [], "no aux actions and no research")
    (capacity,) = struct.unpack_from("<h", rec, at)
    at += 2
    entries = [struct.unpack_from("<hh", rec, at + 4 * i) for i in range(capacity)]
    at += 4 * capacity
    used, queued, enabled = struct.unpack_from("<hhB", rec, at)
    at += 5
    check(capacity == 10 and used == 1 and entries[0] == (soldier, total) and queued == total,
          "the queue: %d entries of %d, %r, total %d" % (used, capacity, entries[:used], queued))
    check(all(e == (0, 0) for e in entries[used:]), "the unused entries are empty")
    check(enabled == 1, "production enabled")
    at, production = action_list(rec, at)
    check(production == [102], "the train action runs: %r" % production)
    end_a = struct.unpack_from("<3i", rec, at)
    end_b = struct.unpack_from("<3i", rec, at + 12)
    locked, record_ends, timer = struct.unpack_from("<iif", rec, at + 24)
    pending, passive, overlay, regen = struct.unpack_from("<BBBf", rec, at + 36)
    at += 36 + 3 + 4
    (marker,) = struct.unpack_from("<i", rec, at)
    at += 4
    check(marker == 1, "a train command on its way: marker %d" % marker)
    check(end_a == (3, 0, 0) and end_b == (0, 9, 0), "the gate ends %r %r" % (end_a, end_b))
    check((locked, record_ends, timer) == (0, 1, 0.25), "unlocked, ends to record, timer 0.25")
    check(pending == 255 and passive == 0 and overlay == 0, "no pending mark, active, no overlay")
    check(at == len(rec), "the record ends with the part (%d of %d bytes)" % (at, len(rec)))
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("building record checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
