#!/usr/bin/env python3
"""A computer player's saved block checked from outside. The game AI tests write the block of a
computer player after updates, owned units, notifications and a count (raw bytes); Python walks it
field by field with struct: the owned ids, the nine module blocks in their order, the 120-byte
tail (the construction module with a plan of two places), the searches in progress after it (sub-version 2.5),
the answers to attacks in progress (sub-version 2.6: the objects answered since the last update, then those
under attack), the attack-target searches (sub-version 2.7) and the start-steps flag (sub-version 2.8),
checking the values the test put in and that nothing is left over."""
import os
import subprocess

from checks import Reader, arguments, check, finish
from info_module_walk import walk_information
from tac_module_walk import walk_tactical

ARGS = arguments("tests", "work")

GROUPS = [1, 2, 12, 13, 14, 16, 17, 18] + list(range(21, 50))


def text(r):
    n = r.take("i")
    check(0 <= n <= 255, "a name of %d characters fits its field" % n)
    s = r.data[r.pos:r.pos + n]
    r.pos += n
    return s.decode("latin-1")


def plan_item(r):
    """A city plan place: name, type, object id, item id, place and size, skip, reserved, occupied, failures."""
    item = {"name": text(r)}
    item["type"], item["object"], item["id"] = r.take("3i")
    item["place"] = r.take("6f")
    item["skip"], item["reserved"], item["occupied"], item["failures"] = r.take("4i")
    return item


def groups(r):
    return [r.take("i") for _ in range(r.take("i"))]


def walk(body):
    r = Reader(body)
    b = {}
    b["owned"] = [r.take("i") for _ in range(r.take("i"))]
    build = {}
    build["next_id"] = r.take("i")
    build["names"] = [text(r) for _ in range(4)]
    build["recorded"] = r.take("i")
    build["items"] = []
    for _ in range(r.take("i")):
        item = {"name": text(r)}
        item["type"], item["object"], item["id"] = r.take("3i")
        item["place"] = r.take("6f")
        (item["skip"], item["category"], item["in_progress"], item["finished"], item["attempts"],
         item["build_from"], k0, k1, k2, k3, item["built"], item["cap"], item["skip_cycles"]) = r.take("13i")
        item["kept"] = (k0, k1, k2, k3)
        item["permanent_skip"] = r.take("B")
        item["value"] = r.take("i")
        build["items"].append(item)
    build["counts"] = r.take("600i")
    build["total"], build["kept"] = r.take("ii")
    b["build"] = build
    plan_items = r.take("i")
    b["plan"] = text(r)
    b["plan_origin"] = r.take("3f")
    b["plan_map"] = r.take("ii")
    b["plan_items"] = [plan_item(r) for _ in range(plan_items)]
    b["placed"] = [plan_item(r) for _ in range(r.take("i"))]
    b["diplomacy"] = [r.take("iiB") for _ in range(10)]
    b["emotions"] = r.take("6i")
    b["information"] = walk_information(r)
    b["kinds"] = r.take("i")
    s = {}
    s["victory"], s["first"], s["second"], s["second_type"] = r.take("4i")
    s["points"] = [r.take("fffi") for _ in range(2)]
    s["further"] = r.take("ii")
    s["refresh"], s["kept"] = r.take("ii")
    s["name"] = text(r)
    s["to_apply"], s["applied"], s["failed"] = groups(r), groups(r), groups(r)
    s["slot"] = r.take("i")
    b["strategy"] = s
    b["tactical"] = walk_tactical(r)
    b["numbers"] = b["tactical"]["numbers"]
    tail_at = r.pos
    t = {}
    t["counter"], t["kept"], t["tactical_time"] = r.take("3i")
    t["six"] = r.take("6i")
    t["diplomacy_done"], t["delay"] = r.take("ii")
    t["bytes"] = r.data[r.pos:r.pos + 36]
    r.pos += 36
    t["buildings"] = r.take("10i")
    b["tail"] = t
    check(r.pos - tail_at == 120, "the tail is 120 bytes")
    b["search"] = walk_search_state(r)
    b["answered"], b["attacked"] = groups(r), groups(r)
    b["targets"] = walk_target_searches(r)
    b["start_steps"] = r.take("B")
    check(b["start_steps"] in (0, 1), "the start-steps flag is 0 or 1")
    check(r.pos == len(body), "walked to the end of the block (%d of %d bytes)" % (r.pos, len(body)))
    return b


def walk_search_state(r):
    """The town threats' time and lists, then the building-site search in progress: 0 none, 1 one
    whose grid was repainted since, 2 one followed by the 255 x 255 grid it painted."""
    s = {"threat_time": r.take("I")}
    s["threats"] = [groups(r) for _ in range(3)]
    s["site_search"] = r.take("i")
    check(s["site_search"] in (0, 1, 2), "the site search kind is 0, 1 or 2")
    if s["site_search"]:
        s["item"], s["type"] = r.take("ii")
        s["size"] = r.take("f")
        s["name"] = text(r)
        s["state"] = r.take("7i")
        s["plan_type"] = r.take("i")
        s["plan_name"] = text(r)
        s["plan_place"] = r.take("6f")
        s["rest"] = r.take("6i4i4i6i")
        if s["site_search"] == 2:
            w, h, ox, oy, limit = r.take("iiiiB")
            check((w, h, ox, oy) == (255, 255, 0, 0), "the placement grid is 255 x 255 at the origin")
            r.pos += w * h
    return s


CANDIDATE = "iiBBBhhii8f"  # 55 bytes


def walk_target_searches(r):
    """The attack-target searches: the air-group phases' walk positions, each group's search (id,
    flags, resume index, extra targets, held by the table), then the table when one search is held:
    six statistics, the candidates, the order, the avoid areas."""
    s = {"walks": r.take("ii"), "searches": []}
    for _ in range(r.take("i")):
        group, flags, resume = r.take("3i")
        extras = groups(r)
        held = r.take("i")
        check(held in (0, 1), "a target search's held flag is 0 or 1")
        s["searches"].append({"group": group, "flags": flags, "resume": resume, "extras": extras, "held": held})
    s["table"] = r.take("i")
    check(s["table"] == sum(x["held"] for x in s["searches"]), "the table is there exactly when a search is held")
    if s["table"]:
        t = {"stats": r.take("6f")}
        t["candidates"] = [r.take(CANDIDATE) for _ in range(r.take("i"))]
        t["order"] = groups(r)
        check(sorted(t["order"]) == sorted(set(t["order"])) and all(0 <= k < len(t["candidates"]) for k in t["order"]),
              "the order names each candidate at most once")
        t["avoid"] = [r.take("4i") for _ in range(r.take("i"))]
        s["table_block"] = t
    return s


def main():
    env = dict(os.environ, TARNHOLT_AI_RECORDS=ARGS.work)
    p = subprocess.run([ARGS.tests, "--gtest_filter=MorakPlayerAI.SavedBlockRoundTripsAndRefusesDamage"],
                       capture_output=True, text=True, env=env)
    check(p.returncode == 0, "the game AI tests wrote the computer player's block")
    if p.returncode != 0:
        print(p.stdout[-2000:])
        return
    for name in ("computer_player.bin", "computer_player_again.bin"):
        body = open(os.path.join(ARGS.work, name), "rb").read()
        b = walk(body)
        check(b["owned"] == [40, 41], "%s: the owned ids in the order they came" % name)
        build = b["build"]
        check(build["next_id"] == 1 and build["names"] == ["", "None", "None", "None"] and build["recorded"] == -1,
              "%s: the build list's next id and names" % name)
        items = build["items"]
        check(len(items) == 1 and items[0]["name"] == "building 30" and
              (items[0]["type"], items[0]["object"], items[0]["id"]) == (30, -1, 0),
              "%s: notification 9's item of type 30" % name)
        if items:
            i = items[0]
            check(i["place"] == (-1.0, -1.0, -1.0, 3.0, 3.0, 1.0), "%s: the item's unplaced position, its size" % name)
            check((i["category"], i["cap"], i["build_from"], i["value"], i["attempts"], i["finished"]) ==
                  (0, 1, -1, 4, 0, 0) and i["kept"] == (-1, -1, -1, 0), "%s: the item's counters" % name)
        check(build["counts"][30] == 1 and sum(build["counts"]) == 1 and build["total"] == 1,
              "%s: type 30 counted once" % name)
        check(b["plan"] == "walker" and b["plan_origin"] == (8.0, 8.0, 0.0) and b["plan_map"] == (16, 16),
              "%s: the plan's name, origin and map" % name)
        check([(p["name"], p["type"], p["place"][:2], p["failures"]) for p in b["plan_items"]] ==
              [("House", 70, (10.0, 8.0), 3), ("Any", -1, (6.5, 9.0), 0)] and b["placed"] == [],
              "%s: the plan's two places moved onto the origin, nothing placed" % name)
        check(b["diplomacy"][1] == (100, 49, 0), "%s: notification 6 made player 1 hostile, flag clear" % name)
        check(all(d == (49, 49, 1) for i, d in enumerate(b["diplomacy"]) if i not in (1, 3)),
              "%s: the other attitudes as made" % name)
        check(b["emotions"] == (100, 10, 0, 10, 10, 70), "%s: personality preset 0" % name)
        m = b["information"]
        check(m["map"] == (16, 16), "%s: the information module's map size" % name)
        check(all(not w["segments"] and w["enabled"] == 0 and w["completed"] == 100 for w in m["walls"]),
              "%s: no wall lines on a map without the nature player's map; an empty line reads complete" % name)
        total, memory = m["tribute_total"], m["tribute_memory"]
        check(total[2][3] == 5 and memory[2][3] == 5 and sum(map(sum, total)) == 5 and sum(map(sum, memory)) == 5,
              "%s: the tribute went to both tables of player 3, carbon" % name)
        check(m["doctrine"] == -1 and m["random"] == -1 and m["goals"] == (-1,) * 75,
              "%s: doctrine, random number and goals unset" % name)
        check(len(m["seen"]) == 500 and len(m["placements"]) == 200 and len(m["events"]) == 25,
              "%s: 500 seen records, 200 placement records, 25 events" % name)
        check(all(s[0] == -1 and s[1] == -1 and s[2] == -1 and s[13] == 0xFFFFFFFF for s in m["seen"]),
              "%s: free seen records: id, type, class and time -1" % name)
        check(m["explore"][:5] == (255, 255, 0, 0, 0) and len(m["explore"][5]) == 255 * 255,
              "%s: the 255 x 255 exploration map" % name)
        check(m["reserved_tables"] == (0, 1, 1, 1) * 4 and m["min_drop"] == (-1,) * 4 and m["closest"] == (-1,) * 4,
              "%s: reserved tables, no drop-site distances" % name)
        check(m["learning_flag"] == 0 and m["learning_name"] == "" and m["notes"] == [],
              "%s: no learning file, no attack notes" % name)
        check(b["kinds"] == 4, "%s: four resource kinds" % name)
        s = b["strategy"]
        check(s["victory"] == 11 and s["refresh"] == 0, "%s: victory type 11 (no condition), refreshed" % name)
        check(s["name"] == "test", "%s: the script's display name" % name)
        check(s["to_apply"] == GROUPS and s["applied"] == GROUPS and s["failed"] == [],
              "%s: every group applied, in order" % name)
        check(s["slot"] == 0, "%s: the first rule set of the store" % name)
        check(b["numbers"][2] == 66 and b["numbers"][217] == 1 and b["numbers"][7] == -1,
              "%s: strategic numbers: a default, 217 set by notification 7, one of no group unset" % name)
        tac = b["tactical"]
        check(len(tac["numbers"]) == 242, "%s: 242 strategic numbers" % name)
        check(tac["gatherer_count"] == 0 and all(g == (-1, -1, -1, -1, -1, 0) for g in tac["gatherers"]),
              "%s: 125 free gatherer entries" % name)
        check(tac["groups"] == [] and 0 <= tac["phase"] <= 23 and tac["resource_order"] == (0, 1, 2, 3),
              "%s: no groups, a phase of the cycle, the resources in their first order" % name)
        check(tac["tasked"] == [] and all(v == 0 for v in tac["spares_a"] + tac["spares_c"] + tac["spares_f"]),
              "%s: no unit tasked between updates; spares zero" % name)
        t = b["tail"]
        check(t["counter"] == 10, "%s: rule counter 3 + 7 updates" % name)
        check(t["diplomacy_done"] == 0 and t["delay"] == 900, "%s: no start diplomacy yet; the delay" % name)
        check(t["six"] == (0,) * 6 and t["bytes"] == bytes(36) and t["kept"] == 0, "%s: kept values zero" % name)
        check(t["buildings"] == (-1,) * 10, "%s: no building chosen" % name)
        check(b["targets"] == {"walks": (-1, -1), "searches": [], "table": 0},
              "%s: no target search, the air phases' walks at their start" % name)


def tactical_checks():
    """The tactical module's block with groups, written by the game AI tests, walked to its end."""
    env = dict(os.environ, TARNHOLT_AI_RECORDS=ARGS.work)
    p = subprocess.run([ARGS.tests, "--gtest_filter=MorakTacAIModule.SavedBlockWithGroupsRoundTripsByteForByte"],
                       capture_output=True, text=True, env=env)
    check(p.returncode == 0, "the game AI tests wrote the tactical block")
    if p.returncode != 0:
        return
    body = open(os.path.join(ARGS.work, "tactical_block.bin"), "rb").read()
    r = Reader(body)
    t = walk_tactical(r)
    check(r.pos == len(body), "tactical: walked to the end of the block (%d of %d bytes)" % (r.pos, len(body)))
    check(t["numbers"][2] == 6 and t["numbers"][20] == 50 and t["numbers"][230] == 30 and t["numbers"][43] == 1,
          "tactical: numbers as set, 20 held at 50, 230 at 30, 43 at 1")
    check(t["gatherer_count"] == 2 and t["gatherers"][0][:2] == (70, 2) and t["gatherers"][1][:2] == (71, 0) and
          t["gatherers"][2] == (-1, -1, -1, -1, -1, 0), "tactical: two gatherers packed at the front")
    check(t["by_resource"] == (1, 0, 1, 0), "tactical: gatherers counted by resource")
    check(t["next_group_id"] == 2 and [g["id"] for g in t["groups"]] == [0, 1], "tactical: groups 0 and 1 in order")
    a, b = t["groups"]
    check(a["type"] == 100 and a["unit_count"] == 40 and a["units"] == tuple(range(100, 140)) and a["retry"] == 255,
          "tactical: a full LandAttack group, retry count one byte at 255")
    check(a["extra_count"] == 1 and a["extra"][0] == 900 and a["extra"][1:] == (-1,) * 19,
          "tactical: one extra target")
    check(a["gather_position"][0] == 3.5 and a["waypoints"]["points"] == [(4.0, 0.0, 5.0)],
          "tactical: gather position and one waypoint")
    check(b["type"] == 105 and b["units"][:2] == (300, -1) and b["flags"] == 72 and b["last_join"] == 7000,
          "tactical: a BoatFish group of one, its flags and join time")
    check(a["target_id"] == -1 and a["retreat"] == -1 and a["spare_b"] == -1 and a["spare_c"] == -1,
          "tactical: unset target, retreat size and spares as made")


def target_search_checks():
    """A computer player's block saved with an attack-target search stopped half-way: the group's
    search, held by the table, resumes at its sixth candidate of twelve, all in the order."""
    env = dict(os.environ, TARNHOLT_AI_RECORDS=ARGS.work)
    p = subprocess.run([ARGS.tests, "--gtest_filter=InfTargets.SavedSearchInProgressGoesOnAsTheUnbrokenOne"],
                       capture_output=True, text=True, env=env)
    check(p.returncode == 0, "the game AI tests wrote a block with a target search in progress")
    if p.returncode != 0:
        print(p.stdout[-2000:])
        return
    b = walk(open(os.path.join(ARGS.work, "target_search.bin"), "rb").read())
    s = b["targets"]
    check([(x["group"], x["flags"] & 64, x["resume"], x["extras"], x["held"]) for x in s["searches"]] ==
          [(7, 64, 5, [], 1)], "targets: group 7's search, running, held, resuming at 5")
    t = s.get("table_block")
    check(t is not None and len(t["candidates"]) == 12 and sorted(t["order"]) == list(range(12)) and t["avoid"] == [],
          "targets: twelve candidates, all in the order, no avoid areas")
    if t:
        kmin, kmax, tmin, tmax, dmin, dmax = t["stats"]
        check(kmin <= kmax and tmin <= tmax and dmin <= dmax, "targets: each statistic's minimum below its maximum")
        ids = [t["candidates"][k][0] for k in t["order"]]
        check(len(set(ids)) == 12, "targets: twelve objects")
        distances = [t["candidates"][k][11] for k in t["order"]]
        check(distances == sorted(distances), "targets: of equal kinds the nearer first")


main()
tactical_checks()
target_search_checks()
finish("computer player block")
