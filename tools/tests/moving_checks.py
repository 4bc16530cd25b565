#!/usr/bin/env python3
"""Units that move, checked from outside: world-run saves its units mid-run (--records); Python
inflates the raw DEFLATE body and walks the particle block, the path ring and every unit record field
by field with struct; the twin world's second save is the same bytes; the twin steps on like the
first while the units follow the routes they were saved with."""
import math
import os
import subprocess
import zlib

from checks import Reader, arguments, check, finish

ARGS = arguments("tool", "data", "work")
PLAYERS = 2
UNITS = 6
TICKS = 130
SIDE = 64


def finite(*values):
    return all(math.isfinite(v) for v in values)


def parse_particles(r):
    wheel_time, count = r.take("Ii")
    parts = []
    for _ in range(count):
        start, angle, turns, sprite, x, y, z, flags = r.take("IiihfffB")
        parts.append((start, angle, turns, sprite, x, y, z, flags))
    return wheel_time, parts


def parse_path(r):
    pid, n = r.take("ii")
    points = [r.take("fff") for _ in range(n)]
    length, created, flags, refs, n_objects = r.take("fIIii")
    objects = [r.take("i") for _ in range(n_objects)]
    return pid, points, refs, objects


def parse_node(r):
    return dict(zip(("serial", "link", "mode", "path", "index", "state", "range", "target", "wait",
                     "retries", "flags"), r.take("iiiiiififiI")))


def parse_unit(r):
    """One moving object's record: the static level, the sprite instance list, the animated and
    moving levels."""
    u = {}
    (u["type"], u["owner"], u["master"], u["sprite"], u["container"], u["hp"], u["shield"], u["shield_timer"],
     u["state"], _, _, _, u["id"], u["facet"], u["x"], u["y"], u["z"]) = r.take("BBhhifffBBBBiBfff")
    r.take("hhhhhf")  # screen and ground offsets, resource type and amount
    r.take("BBBBi")   # target holds, damage percent, countdown, ai pending, colour
    groups = r.take("i")
    for _ in range(groups):
        r.take("i")
    r.take("iB")      # formation, outline released
    if r.take("B"):
        while True:
            kind = r.take("B")
            if kind == 0:
                break
            assert kind in (1, 2), kind
            r.take("hiihB")
            if kind == 2:
                r.take("ffhBBBf")
            r.take("BBB")
    u["speed"] = r.take("f")
    u["trail"] = r.take("f")
    u["tick_velocity"] = r.take("fff")
    u["angle"], u["turn_time"] = r.take("ff")
    r.take("iiii")
    u["ordered"], u["waits"], u["on_ground"] = r.take("BBB")
    u["chain"] = [parse_node(r) for _ in range(r.take("i"))]
    u["prepared"] = parse_node(r) if r.take("i") else None
    u["motion"] = r.take("ffffff") if r.take("i") else None
    u["position"], u["heading"], u["side"] = r.take("fff"), r.take("fff"), r.take("fff")
    u["moved"] = r.take("i")
    u["waypoints"] = [r.take("fff") for _ in range(r.take("i"))]
    u["teleport"], u["pending"], u["teleports"] = r.take("i"), r.take("fff"), r.take("i")
    return u


def main():
    records = os.path.join(ARGS.work, "units.bin")
    args = [ARGS.tool, "world-run", ARGS.data, "--players", str(PLAYERS), "--size", str(SIDE), "--units",
            str(UNITS), "--wander", "--ticks", str(TICKS), "--records", records]
    p = subprocess.run(args, capture_output=True, text=True)
    check(p.returncode == 0, f"world-run --records runs: {p.stderr.strip()}")
    if p.returncode != 0:
        return
    with open(records, "rb") as f:
        saved = f.read()
    with open(records + ".again", "rb") as f:
        again = f.read()
    check(saved == again, "saved, loaded into a twin and saved again: the same bytes")
    body = zlib.decompress(saved, -15)
    r = Reader(body)

    wheel_time, parts = parse_particles(r)
    check(wheel_time <= TICKS * 100 and wheel_time % 1000 == 0, "the wheel time is a whole second of the run")
    check(len(parts) > 0, f"the units' steps left particles ({len(parts)})")
    check(all(finite(x, y, z) and 0 <= x < SIDE and 0 <= y < SIDE and sprite >= 0 and flags & 4
              for _, _, _, sprite, x, y, z, flags in parts), "every particle on the map, in use, with a sprite")

    paths = {}
    for _ in range(r.take("i")):
        pid, points, refs, _ = parse_path(r)
        paths[pid] = points
        check(refs >= 0 and all(finite(*pt) for pt in points), f"path {pid}: finite points, references")

    count = r.take("i")
    check(count == PLAYERS * UNITS, f"{count} unit records")
    units = [parse_unit(r) for _ in range(count)]
    check(r.pos == len(body), "the records end where the body ends")
    check([u["id"] for u in units] == sorted(u["id"] for u in units), "units in id order")
    for u in units:
        ok = (u["type"] == 30 and 1 <= u["owner"] <= PLAYERS and u["master"] == 83 and u["state"] == 2 and
              finite(u["x"], u["y"], u["z"], u["angle"], u["trail"]) and 0 <= u["x"] < SIDE and 0 <= u["y"] < SIDE)
        # The position vector holds (x, height, y) of the object.
        ok = ok and u["position"] == (u["x"], u["z"], u["y"])
        ok = ok and all(n["path"] == -1 or n["path"] in paths for n in u["chain"])
        ok = ok and all(0 <= n["index"] < max(1, len(paths.get(n["path"], []))) for n in u["chain"]
                        if n["path"] != -1)
        check(ok, f"unit {u['id']}: its fields read as the level writes them")
    moving = [u for u in units if u["motion"] and u["motion"][2] > 0]
    check(len(moving) > 0, f"saved mid-move: {len(moving)} units with a speed")
    check(any(len(u["chain"]) > 1 for u in units), "a route node in front of an order")

    first = [l.split()[1:] for l in p.stdout.splitlines() if l.startswith("first ")]
    twin = [l.split()[1:] for l in p.stdout.splitlines() if l.startswith("twin ")]
    check(len(first) == 100 and len(twin) == 100, "100 steps of both worlds after the save")
    # Until the next wander orders (step 151) the units follow the routes they were saved with.
    follow = [i for i, line in enumerate(first) if int(line[0]) <= 150]
    check(all(first[i] == twin[i] for i in follow), "the twin steps on like the first world")
    check(len({first[i][1] for i in follow}) == len(follow), "the units moved on every step compared")


TRAIL_SPRITE = 149  # the dust of the riders' trail type
TRAIL_SPACING = 0.6
FLAG_KEEP_Z = 64


def riders():
    """The sample riders leave a trail: dust marks laid every 0.6 tiles along their way (the workers lay
    none), each kept at the height it was laid at; the distance towards the next mark is saved."""
    marks = {}
    for unit_type in (83, 89):
        records = os.path.join(ARGS.work, "trail-%d.bin" % unit_type)
        args = [ARGS.tool, "world-run", ARGS.data, "--players", str(PLAYERS), "--size", str(SIDE), "--units",
                str(UNITS), "--unit-type", str(unit_type), "--wander", "--ticks", str(TICKS), "--records", records]
        p = subprocess.run(args, capture_output=True, text=True)
        check(p.returncode == 0, f"world-run --unit-type {unit_type} --records runs: {p.stderr.strip()}")
        if p.returncode != 0:
            return
        with open(records, "rb") as f:
            r = Reader(zlib.decompress(f.read(), -15))
        _, parts = parse_particles(r)
        marks[unit_type] = [pt for pt in parts if pt[7] & FLAG_KEEP_Z]
        for _ in range(r.take("i")):
            parse_path(r)
        units = [parse_unit(r) for _ in range(r.take("i"))]
        check(all(u["master"] == unit_type for u in units), f"type {unit_type}: every unit of the type")
        if unit_type == 89:
            check(all(0.0 <= u["trail"] < TRAIL_SPACING for u in units),
                  "each rider's distance towards its next mark lies within the spacing")
            check(any(u["trail"] > 0.0 for u in units), "a rider saved between two marks")
    check(marks[83] == [], "workers lay no trail")
    trail = marks.get(89, [])
    check(len(trail) >= 20, f"the riders' trail marks ({len(trail)})")
    check(all(sprite == TRAIL_SPRITE and 0 <= x < SIDE and 0 <= y < SIDE and finite(z)
              for _, _, _, sprite, x, y, z, _ in trail), "every mark of dust, on the map")
    # A mark is laid where a step starts once the way since the last one reaches the spacing, so the
    # marks of one stretch lie the spacing apart give or take one step (0.14 tiles at 1.4 tiles a second).
    spaced = 0
    for i, a in enumerate(trail):
        nearest = min((math.hypot(a[4] - b[4], a[5] - b[5]) for j, b in enumerate(trail) if j != i), default=0)
        spaced += abs(nearest - TRAIL_SPACING) <= 0.15
    check(spaced * 2 > len(trail), f"marks one spacing apart ({spaced} of {len(trail)})")


def on_land():
    """Workers on random maps with water keep to the ground: world-run plays the game's new game on a
    map type's script (rivers with fords of shallows, islands, a coast) and wanders the units; at its
    end it refuses a unit off the map or on a terrain its type's table closes (the sample's water),
    so each run, stopped at several steps, must end well with every unit listed."""
    for map_type, seed, players in ((25, 11, 4), (11, 8, 2), (13, 3, 3)):
        for ticks in (150, 600):
            tag = f"map type {map_type} seed {seed}, {ticks} steps"
            args = [ARGS.tool, "world-run", ARGS.data, "--random-map", str(map_type), "--seed", str(seed), "--players",
                    str(players), "--units", "10", "--wander", "--dump", "--ticks", str(ticks)]
            p = subprocess.run(args, capture_output=True, text=True)
            check(p.returncode == 0, f"{tag}: every unit ends on ground: {p.stderr.strip()}")
            listed = [l.split() for l in p.stdout.splitlines()[1 + ticks // 100:]]
            # The run's units (id x y facing arrivals failures), then the script's start units (with "hp"),
            units = [u for u in listed if len(u) == 6]
            crew = [u for u in listed if len(u) == 8 and u[4] == "hp"]
            # Then the buildings, one line each.
            buildings = [u for u in listed if len(u) == 13 and u[0] == "building"]
            check(len(units) == 10 * players and len(crew) > 0 and
                  len(units) + len(crew) + len(buildings) == len(listed),
                  f"{tag}: {len(units)} units and {len(crew)} start units listed")
            if ticks == 600:
                check(sum(int(u[4]) for u in units) > 0, f"{tag}: units arrived")


main()
riders()
on_land()
finish("moving")
