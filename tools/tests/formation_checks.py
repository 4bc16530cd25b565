#!/usr/bin/env python3
"""A saved formation checked from outside. The behaviour tests write a formation of seven units with a
Column before its Line layout, a trail, a waypoint, siblings and an extra id through the save stream;
Python inflates the raw DEFLATE body and walks the record field by field with struct; the copy loaded
and saved again is the same bytes. Then world-run with group orders: reruns print the same lines, the
orders change the run, and --orders with --wander is refused."""
import math
import subprocess

from checks import Reader, arguments, behaviour_records, check, finish

ARGS = arguments("tests", "tool", "data", "work")


def parse_body(r):
    b = {}
    for name in ("position", "forward", "up", "right", "next", "tforward", "tup", "tright", "velocity",
                 "acceleration", "spare_a", "spare_b"):
        b[name] = r.vec()
    b["turn"] = r.take("fffff")
    n = r.take("i")
    b["nodes"] = [r.take("iiiiiififiI") for _ in range(n)]
    b["flags"], b["speed"], b["attempts"] = r.take("Ifi")
    return b


def parse_layout(r):
    l = {"type": r.take("i")}
    places = []
    for _ in range(r.take("i")):
        (uid, ox, oy, oz, gx, gy, gz, time, state, row, px, py, pz, assigned, role, in_use,
         kind) = r.take("i6f3i3f4i")
        places.append(dict(unit=uid, offset=(ox, oy, oz), goal=(gx, gy, gz), state=state, row=row,
                           position=(px, py, pz), assigned=assigned, role=role, in_use=in_use, kind=kind))
    l["places"] = places
    l["assigned"], l["columns"], l["rows"], l["mirror"] = r.take("iiii")
    rows = []
    for _ in range(r.take("i")):
        k, index = r.take("ii")
        slots = [r.take("i") for _ in range(k)]
        shortest, depth = r.take("ff")
        rows.append(dict(index=index, slots=slots, depth=depth))
    l["row_list"] = rows
    l["placement"], l["row_count"] = r.take("ii")
    l["forward"] = r.vec()
    return l


def parse_formation(r):
    f = {"body": parse_body(r)}
    f["id"], f["player"], f["stance"], n = r.take("iiii")
    f["members"] = []
    for _ in range(n):
        uid = r.take("i")
        order = r.take("3i4fif3f")
        timer = r.take("f")
        f["members"].append((uid, order, timer))
    f["previous"] = parse_layout(r) if r.take("i") == 1 else None
    f["layout"] = parse_layout(r) if r.take("i") == 1 else None
    f["formed"], f["chosen"], f["state"] = r.take("iiI")
    f["centre"] = r.vec()
    f["sizes"] = r.take("ffffffff")
    tp = r.take("i")
    f["trail"] = [(r.vec(), r.vec(), r.vec(), r.vec()) for _ in range(tp)]
    f["trail_length"], f["trail_max"] = r.take("ff")
    groups = []
    for _ in range(r.take("i")):
        role, c = r.take("ii")
        ids = [r.take("i") for _ in range(c)]
        reserved, largest, spacing, kinds = r.take("iffi")
        kind_ids = r.take("50i")
        kind_counts = r.take("50i")
        groups.append(dict(role=role, ids=ids, spacing=spacing, kinds=kinds, kind_ids=kind_ids[:kinds],
                           kind_counts=kind_counts[:kinds]))
    f["groups"] = groups
    f["waypoints"] = [r.vec() for _ in range(r.take("i"))]
    f["order"], f["target_id"], f["target_kind"] = r.take("iii")
    f["target_point"] = r.take("fif")
    f["target_range"], f["target_radius"] = r.take("ff")
    f["ranged"], f["idle"] = r.take("ii")
    f["delayed"] = [r.take("iiifffi") for _ in range(r.take("i"))]
    f["serial"], f["steady"] = r.take("if")
    f["siblings"] = [r.take("i") for _ in range(r.take("i"))]
    f["extent"] = r.take("f")
    e = r.take("i")
    f["extra"] = [r.take("i") for _ in range(e)] if e > 0 else []
    return f


def main():
    body = behaviour_records(ARGS.tests, "FormationRecords.*", ARGS.work, "formation_first.bin",
                             "formation_second.bin", "formation", "load and save give the same bytes")
    if body is None:
        return
    r = Reader(body)
    f = parse_formation(r)
    check(r.pos == len(body), "the formation record ends the stream")
    b = f["body"]
    check(len(b["nodes"]) == 1 and b["turn"][1] > 3e38, "one empty move node, unlimited turn speed")
    check(all(math.isfinite(v) for vec in (b["forward"], b["up"], b["right"]) for v in vec) and
          abs(sum(v * v for v in b["forward"]) - 1.0) < 1e-5, "a unit orientation frame")
    ids = [m[0] for m in f["members"]]
    check(f["player"] == 1 and len(ids) == 7 and len(set(ids)) == 7, "seven distinct members of player 1")
    check(all(m[1][0] == 0 and m[1][1] == -1 and m[1][2] == -1 for m in f["members"]), "no member order")
    check(f["previous"] is not None and f["previous"]["type"] == 1, "the previous layout is a Column")
    lay = f["layout"]
    check(lay is not None and lay["type"] == 2 and lay["placement"] == 0, "the layout is a Line along the trail")
    held = sorted(p["unit"] for p in lay["places"] if p["unit"] != -1)
    check(held == sorted(ids), "every member holds one place of the Line")
    check(all(0 <= s < len(lay["places"]) for row in lay["row_list"] for s in row["slots"]),
          "row slots name places")
    check(sum(len(row["slots"]) for row in lay["row_list"][:lay["row_count"]]) == 7, "the rows hold seven places")
    roles = {g["role"]: g for g in f["groups"]}
    check(sorted(roles) == [1, 2] and len(roles[2]["ids"]) == 3 and len(roles[1]["ids"]) == 4,
          "a body group of four and a ranged group of three")
    check(sorted(roles[1]["ids"] + roles[2]["ids"]) == sorted(ids), "the groups hold the members")
    check(len(f["trail"]) >= 2 and all(t[0][1] == 0.0 for t in f["trail"]), "a trail of points at height 0")
    check(f["waypoints"] == [(3.5, 0.0, 4.5)], "the queued waypoint")
    check(f["siblings"] == [4, 9] and f["extra"] == [12] and f["serial"] == 77, "siblings, extra id, serial")
    check(f["delayed"] == [] and f["formed"] == 0 and f["order"] == -1 and f["target_id"] == -1,
          "no delayed orders, not formed, no order")
    check(0 <= f["idle"] < 750 + 3000, "the idle phase")


def orders():
    base = [ARGS.tool, "world-run", ARGS.data, "--players", "3", "--size", "64", "--units", "45", "--unit-type", "44",
            "--unit-ai", "--ticks", "500"]
    run = lambda *extra: subprocess.run(base + list(extra), capture_output=True, text=True)
    a, b, plain = run("--orders"), run("--orders"), run()
    check(a.returncode == 0 and a.stdout != "" and a.stdout == b.stdout, "runs with orders repeat their lines")
    lines = a.stdout.splitlines()
    check(len(lines) == 5 and all(len(l.split()) == len(plain.stdout.splitlines()[0].split()) for l in lines),
          "the 100-step lines keep their form")
    check(plain.returncode == 0 and a.stdout != plain.stdout, "the orders change the run")
    bad = run("--orders", "--wander")
    check(bad.returncode == 2 and "--orders" in bad.stderr, "--orders with --wander is refused")


main()
orders()
finish("formation")
