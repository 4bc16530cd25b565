#!/usr/bin/env python3
"""Fighting units checked from outside. The objects tests write a saved combat unit (as saved, and
after load, relink and save) through the save stream, and a few hundred seeded damage and area-damage
cases. Python inflates the raw DEFLATE bodies, walks the unit record field by field with struct down
to the 14-byte combat block, and recomputes every damage amount and every area-damage selection with
its random draws from an independent float32 model: the engine must match bit for bit."""
import math
import os
import struct
import subprocess
import zlib

from checks import Reader, arguments, check, finish

ARGS = arguments("tests", "work")


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def from_bits(h):
    return struct.unpack("<f", struct.pack("<I", int(h, 16)))[0]


def trunc(v):
    return int(math.trunc(v))


def parse_node(r):
    return r.take("iiiiiififiI")


def parse_actions(r):
    actions = []
    while True:
        kind = r.take("h")
        if kind == 0:
            return actions
        (state, t1, t2, tid, t2id, x, y, z, timer, follow, task, sub) = r.take("BiiiiffffBhB")
        subs = parse_actions(r)
        sprite = r.take("h")
        if kind == 1:
            actions.append(dict(type=kind, state=state, target=t1, x=x, y=y, subs=subs, range=r.take("f")))
        elif kind == 8:
            # The projectile: direction, rise speed and acceleration, distance still to go.
            flight = r.take("ffffff")
            actions.append(dict(type=kind, state=state, target=t1, shooter=t2, x=x, y=y, subs=subs,
                                direction=flight[0:3], rise=flight[3:5], remaining=flight[5]))
        else:
            raise ValueError("unexpected action type %d" % kind)


def parse_combat_unit(r):
    """A combat unit's record: the static level, the sprite instances, the animated, moving, action
    and combat levels."""
    u = {}
    (u["type"], u["owner"], u["master"], u["sprite"], u["container"], u["hp"], u["shield"], _, u["state"], _,
     _, _, u["id"], _, u["x"], u["y"], u["z"]) = r.take("BBhhifffBBBBiBfff")
    r.take("hhhhhf")
    r.take("BBBBi")
    for _ in range(r.take("i")):
        r.take("i")
    r.take("iB")
    if r.take("B"):
        while True:
            kind = r.take("B")
            if kind == 0:
                break
            r.take("hiihB")
            if kind == 2:
                r.take("ffhBBBf")
            r.take("BBB")
    r.take("f")  # animated speed
    r.take("f")
    r.take("fff")
    r.take("ff")
    r.take("iiii")
    r.take("BBB")
    for _ in range(r.take("i")):
        parse_node(r)
    if r.take("i"):
        parse_node(r)
    if r.take("i"):
        r.take("ffffff")
    r.take("fff"), r.take("fff"), r.take("fff")
    r.take("i")
    for _ in range(r.take("i")):
        r.take("fff")
    r.take("i"), r.take("fff"), r.take("i")
    # the action level
    u["reserved"], u["serial"], u["groups"] = r.take("BBh")
    u["actions"] = parse_actions(r)
    # the combat block: 14 bytes
    block_start = r.pos
    (u["r1"], u["r2"], u["r3"], u["reload"], u["joins"], u["footprint"], u["index_size"],
     u["shots"]) = r.take("BBBfBBBi")
    u["block_size"] = r.pos - block_start
    return u


def run_tests():
    env = dict(os.environ, TARNHOLT_COMBAT_RECORDS=ARGS.work)
    p = subprocess.run([ARGS.tests, "--gtest_filter=CombatObject.SavedBlock*:CombatObject.SeededCases*:MissileObject.APrivateType*"],
                       capture_output=True, text=True, env=env)
    check(p.returncode == 0, "the objects tests wrote the records and cases")
    if p.returncode != 0:
        print(p.stdout[-3000:])
    return p.returncode == 0


def records():
    first = open(os.path.join(ARGS.work, "first.bin"), "rb").read()
    second = open(os.path.join(ARGS.work, "second.bin"), "rb").read()
    body = zlib.decompress(first, -15)
    check(zlib.decompress(second, -15) == body, "save, load, relink, save: the same bytes")
    r = Reader(body)
    u = parse_combat_unit(r)
    check(r.pos == len(body), "the combat block ends the record")
    check(u["type"] == 50 and u["block_size"] == 14, "type code 50 and a 14-byte combat block")
    check((u["r1"], u["r2"], u["r3"]) == (0, 0, 0), "reserved bytes 0")
    check((u["reload"], u["joins"], u["footprint"], u["index_size"], u["shots"]) == (0.75, 2, 0, 3, 41),
          "reload timer, joining mode, footprint, index size and shot count")
    check(u["serial"] == 9 and u["groups"] == 0x0104 and u["reserved"] == 0, "order serial and group bits")
    acts = u["actions"]
    check(len(acts) == 1 and acts[0]["type"] == 1 and acts[0]["target"] >= 0 and acts[0]["range"] == 1.0,
          "one move action toward an object")


def missile_records():
    first = open(os.path.join(ARGS.work, "missile_first.bin"), "rb").read()
    second = open(os.path.join(ARGS.work, "missile_second.bin"), "rb").read()
    body = zlib.decompress(first, -15)
    check(zlib.decompress(second, -15) == body, "a missile with its private type: save, load, relink, save alike")
    r = Reader(body)
    u = parse_combat_unit(r)
    flight, launcher, own = r.take("fiB")
    acts = u["actions"]
    check(len(acts) == 1 and acts[0]["type"] == 8 and acts[0]["state"] == 4 and acts[0]["target"] >= 0
          and acts[0]["shooter"] == launcher and not acts[0]["subs"], "one projectile action in flight")
    dx, dy, dz = acts[0]["direction"]
    check(abs(math.sqrt(dx * dx + dy * dy + dz * dz) - 1.0) < 1e-5 and dx > 0.9 and acts[0]["remaining"] > 3.0,
          "its direction is a unit vector toward the target, its distance still to fly")
    check(u["type"] == 60 and u["block_size"] == 14 and u["shots"] == 1, "type code 60, its combat block, shot 1")
    check(abs(flight - (math.sqrt(0.125) + 7.0)) < 1e-5 and launcher >= 0 and own == 1,
          "flight distance, launcher and the own-type byte")
    code, name_length, type_id = r.take("Bhh")
    check(code == 60 and name_length == 0 and type_id == 12, "the private type's record: code 60, id 12")
    flight_mode, leads, hit_mode, after_hit, spare, arc = struct.unpack_from("<BBBBBf", body, len(body) - 9)
    check(math.isfinite(arc) and len(body) - r.pos > 9, "the private type's record runs to the missile fields")


def damage_model(words):
    mult = from_bits(words[0])
    default_armor, table, terrain = int(words[1]), int(words[2]), int(words[3])
    row_value = from_bits(words[4])
    n = int(words[5])
    armors = [(int(words[6 + 2 * i]), int(words[7 + 2 * i])) for i in range(n)]
    at = 6 + 2 * n
    m = int(words[at])
    attacks = [(int(words[at + 1 + 2 * i]), int(words[at + 2 + 2 * i])) for i in range(m)]
    got = from_bits(words[at + 1 + 2 * m])
    tables = [[1.0, row_value], []]
    factor = 1.0
    if 0 <= table < len(tables) and terrain < len(tables[table]):
        v = f32(tables[table][terrain])
        if v > 1.0:
            factor = v
    if not attacks:
        return got, 0.0
    total = 0.0
    for kind, amount in attacks:
        armour = default_armor
        for c, a in armors:
            if c == kind:
                armour = a
        value = f32(f32(float(amount - armour) * factor) * mult)
        if value > 0.0:
            total = f32(total + value)
    return got, (1.0 if total < 1.0 else total)


def blast_model(head, objects, side=24):
    cx, cy, r = from_bits(head[0]), from_bits(head[1]), from_bits(head[2])
    level, accuracy, seed, end_state = int(head[3]), int(head[4]), int(head[5]), int(head[6], 16)
    x0 = max(0, trunc(f32(cx - r)) - 2)
    x1 = min(side, trunc(f32(cx + r)) + 2)
    y0 = max(0, trunc(f32(cy - r)) - 2)
    y1 = min(side, trunc(f32(cy + r)) + 2)
    r2 = f32(r * r)
    state = seed
    expected = []
    for o in objects:
        tx, ty, ox, oy, sx, sy, defence, role, hit = o
        if not (x0 <= tx < x1 and y0 <= ty < y1) or role != 0 or defence < level:
            expected.append(0)
            continue
        dx, dy = f32(abs(f32(ox - cx))), f32(abs(f32(oy - cy)))
        dx = f32(dx - sx) if dx > sx else 0.0
        dy = f32(dy - sy) if dy > sy else 0.0
        if not f32(f32(dx * dx) + f32(dy * dy)) < r2:
            expected.append(0)
            continue
        state = (state * 214013 + 2531011) & 0xFFFFFFFF
        roll = ((state >> 16) & 0x7FFF) * 100 // 32767
        expected.append(1 if roll <= accuracy else 0)
    return [o[8] for o in objects], expected, state == end_state


def cases():
    lines = open(os.path.join(ARGS.work, "cases.txt")).read().splitlines()
    damage_total = damage_bad = blast_total = blast_bad = draws_bad = hits = 0
    i = 0
    while i < len(lines):
        words = lines[i].split()
        i += 1
        if words[0] == "damage":
            damage_total += 1
            got, want = damage_model(words[1:])
            if struct.pack("<f", got) != struct.pack("<f", want):
                damage_bad += 1
                if damage_bad <= 3:
                    print("  damage case %d: engine %r, model %r" % (damage_total, got, want))
        elif words[0] == "blast":
            objects = []
            while i < len(lines) and lines[i].startswith("object "):
                w = lines[i].split()[1:]
                objects.append((int(w[0]), int(w[1]), from_bits(w[2]), from_bits(w[3]), from_bits(w[4]),
                                from_bits(w[5]), int(w[6]), int(w[7]), int(w[8])))
                i += 1
            blast_total += 1
            got, want, draws_ok = blast_model(words[1:], objects)
            hits += sum(got)
            if got != want:
                blast_bad += 1
                if blast_bad <= 3:
                    print("  blast case %d: engine %s, model %s" % (blast_total, got, want))
            if not draws_ok:
                draws_bad += 1
    check(damage_total >= 300 and damage_bad == 0, "%d damage amounts match the float32 model" % damage_total)
    check(blast_total >= 300 and blast_bad == 0, "%d area-damage selections match the model" % blast_total)
    check(draws_bad == 0, "the generator ends where the model's draws end")
    check(hits > 300, "the blasts hit something (%d hits)" % hits)


if run_tests():
    records()
    missile_records()
    cases()
finish("combat")
