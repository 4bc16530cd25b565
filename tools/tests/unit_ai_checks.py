#!/usr/bin/env python3
"""Unit actions and unit AIs checked from outside. The behaviour tests write a unit's action list (a
move to an object carrying a move sub-action) and a unit AI record with every list filled and a
waypoint path through the save stream; Python inflates the raw DEFLATE body and walks both records
field by field with struct; the copy loaded, relinked and saved again is the same bytes. Then
world-run with unit AIs: the same seed gives the same lines, another seed other lines, and a bad
stance is refused."""
import math
import subprocess

from checks import Reader, arguments, behaviour_records, check, finish

ARGS = arguments("tool", "tests", "data", "work")


def parse_action_list(r, depth=0):
    actions = []
    while True:
        kind = r.take("h")
        if kind == 0:
            return actions
        (state, t1, t2, tid, t2id, x, y, z, timer, follow, task, sub) = r.take("BiiiiffffBhB")
        subs = parse_action_list(r, depth + 1)
        sprite = r.take("h")
        extra = {}
        if kind == 1:
            extra["range"] = r.take("f")
        else:
            raise ValueError("unexpected action type %d" % kind)
        actions.append(dict(type=kind, state=state, target=t1, target2=t2, target_id=tid, x=x, y=y, z=z,
                            timer=timer, follow=follow, task=task, sub=sub, subs=subs, sprite=sprite, **extra))


def parse_path(r):
    pid, n = r.take("ii")
    points = [r.take("fff") for _ in range(n)]
    length, created, flags, refs, n_objects = r.take("fIIii")
    objects = [r.take("i") for _ in range(n_objects)]
    return dict(id=pid, points=points, length=length, flags=flags, objects=objects)


def parse_unit_ai(r):
    ai = {}
    ai["extra_id"] = r.take("i")
    (ai["order"], ai["parameter"], ai["activity"], ai["target_id"], ai["target_kind"], tx, ty, tz,
     ai["order_range"]) = r.take("iiiiiffff")
    ai["target"] = (tx, ty, tz)
    (ai["prev_activity"], ai["prev_order"], ai["prev_target"], ai["prev_kind"], ai["batch_time"],
     ai["idle_elapsed"], ai["idle_base"], ai["idle_threshold"], ai["path_countdown"], ai["alert_elapsed"],
     ai["alert_threshold"], ai["guard"]) = r.take("iiiiiIIIiIIi")
    ai["sight"] = r.take("f")
    ai["last_position"] = r.take("fffi")
    ai["orders"] = [r.take("iiiiiffff") for _ in range(r.take("i"))]
    ai["notifications"] = [r.take("iiiiii") for _ in range(r.take("i"))]
    ai["pursuers"] = [r.take("i") for _ in range(r.take("i"))]
    ai["attack_hold"], ai["stance"] = r.take("BB")
    ai["anchor"] = r.take("ff")
    ai["since_sighting"] = r.take("f")
    ai["enemies_seen"] = r.take("B")
    ai["watch"] = r.take("i")
    has_path = r.take("i")
    ai["path"] = parse_path(r) if has_path == 1 else None
    ai["path_index"] = r.take("i")
    ai["history"] = [r.take("iiIfffiifff") for _ in range(r.take("i"))]
    ai["think_time"], ai["think_interval"] = r.take("II")
    ai["ignored"] = [r.take("iI") for _ in range(r.take("i"))]
    ai["found_target"] = r.take("i")
    ai["origin"] = r.take("B")
    return ai


def records():
    body = behaviour_records(ARGS.tests, "SavedRecords.*", ARGS.work, "first.bin", "second.bin", "records",
                             "load, relink and save give the same bytes")
    if body is None:
        return
    r = Reader(body)
    actions = parse_action_list(r)
    check(len(actions) == 1, "one action on the unit's list")
    head = actions[0]
    check(head["type"] == 1 and head["range"] == 1.5 and head["target"] == head["target_id"] and
          head["target"] >= 0, "the head moves to an object, its id in both target fields")
    check(head["task"] == -1 and head["sub"] == 0 and head["sprite"] == -1, "no task, not a sub-action")
    check(len(head["subs"]) == 1, "one sub-action")
    sub = head["subs"][0]
    check(sub["type"] == 1 and sub["sub"] == 1 and sub["target"] == -1 and (sub["x"], sub["y"]) == (7.25, 6.5)
          and sub["range"] == 0.5 and sub["subs"] == [], "the sub-action moves to a point and is marked")
    ai = parse_unit_ai(r)
    check(r.pos == len(body), "the unit AI record ends the stream")
    check(ai["extra_id"] == 5 and ai["order"] == 710 and ai["activity"] == 610 and ai["stance"] == 0 and
          ai["origin"] == 2, "order, activity, stance and origin")
    check(ai["target_id"] == head["target"] and ai["target_kind"] == 0, "the target and its kind")
    check(ai["idle_base"] == 3000 and 2250 <= ai["idle_threshold"] <= 3749 and 750 <= ai["think_interval"] <= 1249,
          "timers as drawn at construction")
    check([o[1] for o in ai["orders"]] == [700, 710] and ai["orders"][0][2] == 12, "two queued orders in order")
    check(len(ai["notifications"]) == 1 and ai["notifications"][0][2] == 500, "a queued notification")
    check(ai["pursuers"] == [head["target"]], "the pursuer")
    path = ai["path"]
    check(path is not None and path["id"] == -1 and len(path["points"]) == 3 and path["flags"] == 0x23 and
          len(path["objects"]) == 2 and ai["path_index"] == 2, "the waypoint path")
    if path:
        pts = path["points"]
        length = sum(math.dist(pts[i], pts[i + 1]) for i in range(len(pts) - 1))
        check(abs(length - path["length"]) < 1e-4, "the path's length is its points' length")
    check([h[0] for h in ai["history"]] == [700, 710] and all(h[7] == -1 for h in ai["history"]),
          "history newest first, no target category for class 0")
    check(ai["ignored"] == [(head["target"], 5000)], "the ignored entry")
    check(all(math.isfinite(v) for v in ai["target"] + ai["anchor"]), "finite floats")


def runs():
    base = [ARGS.tool, "world-run", ARGS.data, "--players", "3", "--size", "48", "--units", "15", "--wander",
            "--dump", "--ticks", "400"]

    def run(*extra):
        return subprocess.run(base + list(extra), capture_output=True, text=True)

    a, b, c = run("--unit-ai"), run("--unit-ai"), run("--unit-ai", "--seed", "8")
    check(a.returncode == 0 and a.stdout == b.stdout, "world-run --unit-ai: the same seed, the same lines")
    check(a.stdout != c.stdout, "world-run --unit-ai: another seed, other lines")
    steps = [l for l in a.stdout.splitlines() if len(l.split()) == 6 and l.split()[1].endswith("00")]
    check(len(steps) >= 4, "the 100-step lines keep their form")
    dump = [l.split() for l in a.stdout.splitlines()[4:]]
    check(sum(int(d[4]) for d in dump) > 0, "units with unit AIs arrive where they were ordered")
    s0 = run("--stance", "0")
    check(s0.returncode == 0 and s0.stdout != "", "--stance 0 runs")
    bad = run("--stance", "4")
    check(bad.returncode == 2 and "--stance" in bad.stderr, "--stance 4 is refused")


records()
runs()
finish("unit AI")
