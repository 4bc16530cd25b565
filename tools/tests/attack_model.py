#!/usr/bin/env python3
"""Volleys and blasts checked from outside. The game units' tests fire a few hundred seeded volleys
(random class, volley size, projectile count, scatter, launch offsets and facing) and write each
launch: the generator state before it, the volley counter, and the projectiles it made. Python
recomputes, in float32 from the rules of volleys alone, how many projectiles each launch sends and
which random numbers it draws, every extra projectile's scatter, aim point, start point and flight
range, the counter after it and the 0.05-second attack timer: the engine must match bit for bit. The
engine's sine and cosine of the facing and the draws of one missile's own set-up come from the tests.
The tests also set off a few hundred seeded blasts among objects of random owner, kind and defence
level and list every object in the tiles' order with its hit points before and after: the model
picks the objects the blast reaches, rolls for them row by row in that order, and must find the same
objects hit and the generator where the engine left it."""
import math
import os
import struct
import subprocess

from checks import arguments, check, finish

ARGS = arguments("tests", "work")


def f32(v):
    return struct.unpack("<f", struct.pack("<f", v))[0]


def bits(v):
    return struct.pack("<f", v)


class Generator:
    """The one simulation generator: a 32-bit linear congruence, 15 bits out."""

    def __init__(self, state):
        self.state = state

    def next(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF


def launch(case, shots, seed):
    """One launch at an object: (projectiles predicted, total made, shots after, state after, timer)."""
    (cls, volley, scatter_x, scatter_y, divisor, side, forward, height, rx, ry, max_range, count, ux, uy, uz,
     tx, ty, tz, tsize, s, c, _, engine_draws, spawn_draws) = case
    g = Generator(seed)
    timer = 0.0
    first = True
    step = 0
    if volley > 0:
        first = shots == 0
        whole = int(math.trunc(min(max(count, 0.0), float(volley))))
        remaining = min(volley, whole) - shots
        if cls in (32, 49):
            step = remaining
            shots = 0
        else:
            step = 1 + (2 * g.next()) // 32767 if scatter_x > 0.0 or scatter_y > 0.0 else 1
            if step < remaining:
                timer = f32(0.05)
                shots += step
            else:
                step = remaining
                shots = 0
    extra = max(0, step - 1 if first else step)
    flight = f32(f32(f32(math.sqrt(f32(f32(rx * rx) + f32(ry * ry)))) + max_range) + 6.0)
    aim_z = f32(tz + f32(tsize * 0.5))
    predicted = []
    for _ in range(extra):
        dx = f32(f32(f32(f32(float(g.next())) * scatter_x) / 32767.0) - f32(scatter_x * 0.5))
        dy = f32(f32(f32(f32(float(g.next())) * scatter_y) / 32767.0) - f32(scatter_y * 0.5))
        px = f32(f32(tx - f32(s * dx)) + f32(c * dy))
        py = f32(f32(ty + f32(c * dx)) + f32(s * dy))
        a, b, h = side, forward, height
        if divisor > 0.0:
            a, b, h = f32(a + f32(dx / divisor)), f32(b + f32(dy / divisor)), f32(h + f32(0.0 / divisor))
        start = (f32(f32(ux - f32(s * a)) + f32(c * b)), f32(f32(uy + f32(c * a)) + f32(s * b)), f32(uz + h))
        predicted.append(start + (flight, px, py, aim_z))
        for _ in range(spawn_draws):
            g.next()
    made = extra
    if first:
        # The engine's own missile goes last.
        for _ in range(engine_draws):
            g.next()
        made += 1
    return predicted, made, shots, g.state, timer


def blast(head, objects):
    """The objects a blast damages, by id, and the generator's state after it."""
    cx, cy, r = (float.fromhex(w) for w in head[0:3])
    level, accuracy = int(head[3]), int(head[4])
    max_range = float.fromhex(head[5])
    cls, seed = int(head[6]), int(head[7])
    unit, excluded, aimed, width, height = (int(w) for w in head[9:14])
    g = Generator(seed)

    def bound(v, offset, limit):
        return min(max(int(math.trunc(v)) + offset, 0), limit)

    x0, x1 = bound(f32(cx - r), -6, width), bound(f32(cx + r), 6, width)
    y0, y1 = bound(f32(cy - r), -6, height), bound(f32(cy + r), 6, height)
    r2 = f32(r * r)
    reached = []
    # Row by row, and on a tile in its own order.
    for o in sorted(objects, key=lambda o: (o["ty"], o["tx"], o["at"])):
        if not (x0 <= o["tx"] < x1 and y0 <= o["ty"] < y1) or o["id"] in (unit, excluded):
            continue
        if o["defence"] < level:
            continue
        # Owner 1 is the blasting unit's, its only ally; a melee blast spares it.
        if not max_range > 1.0 and o["owner"] == 1:
            continue
        if cls == 35 and o["code"] != 80 and o["id"] != aimed:
            continue
        dx = max(f32(f32(abs(f32(o["x"] - cx))) - o["rx"]), 0.0)
        dy = max(f32(f32(abs(f32(o["y"] - cy))) - o["ry"]), 0.0)
        if r2 > f32(f32(dx * dx) + f32(dy * dy)):
            reached.append(o["id"])
    hit = set()
    for oid in reached:
        if (g.next() * 100) // 32767 <= accuracy:
            hit.add(oid)
    return hit, g.state


def blasts():
    lines = open(os.path.join(ARGS.work, "blasts.txt")).read().splitlines()
    total = bad = draws_bad = hits = 0
    i = 0
    while i < len(lines):
        head = lines[i].split()[1:]
        i += 1
        objects = []
        while i < len(lines) and lines[i].startswith("object "):
            w = lines[i].split()[1:]
            objects.append({"id": int(w[0]), "tx": int(w[1]), "ty": int(w[2]), "x": float.fromhex(w[3]),
                            "y": float.fromhex(w[4]), "rx": float.fromhex(w[5]), "ry": float.fromhex(w[6]),
                            "defence": int(w[7]), "owner": int(w[8]), "code": int(w[9]),
                            "before": float.fromhex(w[10]), "after": float.fromhex(w[11]), "at": len(objects)})
            i += 1
        total += 1
        want, state = blast(head, objects)
        damage = float(int(head[14]))
        got = set()
        for o in objects:
            if o["after"] != o["before"]:
                got.add(o["id"])
                if o["before"] - o["after"] != damage:
                    bad += 1
        hits += len(got)
        if got != want:
            bad += 1
            if bad <= 3:
                print("  blast %d: engine hit %s, model %s" % (total, sorted(got), sorted(want)))
        if state != int(head[8]):
            draws_bad += 1
            if draws_bad <= 3:
                print("  blast %d: engine state %s, model %d" % (total, head[8], state))
    check(total >= 300 and bad == 0 and hits > 300,
          "%d blasts hit the objects the model picks (%d hits), each by its attack" % (total, hits))
    check(draws_bad == 0, "each blast draws once per object it reaches, row by row")


def parse_case(words):
    values = []
    for k, w in enumerate(words):
        values.append(int(w) if k in (0, 1, 22, 23) else float.fromhex(w))
    return values


def main():
    env = dict(os.environ, TARNHOLT_VOLLEY_CASES=ARGS.work)
    os.makedirs(ARGS.work, exist_ok=True)
    p = subprocess.run([ARGS.tests, "--gtest_filter=MorakOrders.Seeded*ForTheOutsideModel"],
                       capture_output=True, text=True, env=env)
    check(p.returncode == 0, "the units' tests wrote the seeded volleys and blasts")
    if p.returncode != 0:
        print(p.stdout[-3000:])
        return
    lines = open(os.path.join(ARGS.work, "volleys.txt")).read().splitlines()
    cases = launches = projectiles = 0
    bad = {"count": 0, "projectile": 0, "counter": 0, "draws": 0, "timer": 0}
    scattered = timed = 0
    case = None
    shots = 0
    i = 0
    while i < len(lines):
        words = lines[i].split()
        i += 1
        if words[0] == "case":
            case = parse_case(words[1:])
            cases += 1
            continue
        # call SEED SHOTS, the missiles made, after SHOTS STATE TIMER
        seed, shots = int(words[1]), int(words[2])
        made = []
        while lines[i].startswith("missile "):
            made.append([float.fromhex(w) for w in lines[i].split()[1:8]])
            i += 1
        after = lines[i].split()
        i += 1
        launches += 1
        predicted, count, shots_after, state_after, timer = launch(case, shots, seed)
        projectiles += len(predicted)
        if case[2] > 0.0 or case[3] > 0.0:
            scattered += 1
        if timer > 0.0:
            timed += 1

        def report(kind, text):
            bad[kind] += 1
            if bad[kind] <= 3:
                print("  launch %d (%s): %s" % (launches, kind, text))

        if len(made) != count:
            report("count", "engine made %d, model %d" % (len(made), count))
            continue
        for k, want in enumerate(predicted):
            got = made[k]
            if any(bits(g) != bits(w) for g, w in zip(got, want)):
                report("projectile", "engine %s, model %s" % (got, want))
        if int(after[1]) != shots_after:
            report("counter", "engine %s, model %d" % (after[1], shots_after))
        if int(after[2]) != state_after:
            report("draws", "engine state %s, model %d" % (after[2], state_after))
        if bits(float.fromhex(after[3])) != bits(timer):
            report("timer", "engine %s, model %r" % (after[3], timer))
    check(cases >= 300 and launches >= 600, "%d shooters fired %d times" % (cases, launches))
    check(bad["count"] == 0, "every launch made the projectiles the volley rules give")
    check(bad["projectile"] == 0 and projectiles > 300,
          "%d extra projectiles: start, aim and flight range as the float32 model" % projectiles)
    check(bad["counter"] == 0, "the volley counter after each launch")
    check(bad["draws"] == 0 and scattered > 100, "the generator ends where the model's draws end")
    check(bad["timer"] == 0 and timed > 20, "the 0.05-second attack timer within a volley (%d launches)" % timed)
    blasts()


main()
finish("attack")
