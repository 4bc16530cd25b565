"""Walker of a computer player's tactical module block, field by field with struct, and a writer of
hand-made blocks (groups included) for the loader's checks."""
import struct

LISTS_6 = ("soldiers", "spare_1", "boats", "war_boats", "fishing_boats", "trade_boats", "transport_boats",
           "spare_3", "land_traders", "air_units", "spare_2", "air_explore", "air_attack", "air_transports")
LISTS_8 = ("target_players", "friendly_players", "candidates", "tasked")


def ids(r):
    return [r.take("i") for _ in range(r.take("i"))]


def walk_group(r):
    g = {}
    g["id"], g["task_active"] = r.take("ii")
    g["units"] = r.take("40i")
    g["unit_count"], g["wanted"], g["action"], g["target_id"], g["target_type"] = r.take("5i")
    g["target_position"] = r.take("4f")
    g["gather_position"] = r.take("4f")
    g["spare_a"], g["transport_id"], g["transport_type"] = r.take("3i")
    g["type"], g["spare_b"], g["last_busy"] = r.take("3i")
    g["retry"] = r.take("B")
    g["extra_count"] = r.take("i")
    g["extra"] = r.take("20i")
    g["spare_c"], g["last_join"] = r.take("ii")
    g["centre"] = r.take("3f")
    g["flags"] = r.take("I")
    g["unit_times"] = r.take("40i")
    g["random_centre"] = r.take("3f")
    g["random_time"], g["retreat"] = r.take("ii")
    w = {}
    w["id"] = r.take("i")
    w["points"] = [r.take("3f") for _ in range(r.take("i"))]
    w["length"], w["time"], w["flags"], w["references"] = r.take("fIIi")
    w["objects"] = ids(r)
    g["waypoints"] = w
    return g


def walk_tactical(r, gatherers=125):
    """Reads the module's saved block from the reader; a dictionary of its fields."""
    t = {}
    t["civilians"], t["explorers"] = ids(r), ids(r)
    t["gatherer_count"], t["wanted_gatherers"] = r.take("ii")
    t["gatherers"] = [r.take("6i") for _ in range(gatherers)]
    for name in LISTS_6:
        t[name] = ids(r)
    t["numbers"] = [r.take("i") for _ in range(r.take("i"))]
    for name in LISTS_8:
        t[name] = ids(r)
    t["by_resource"], t["wanted_by_resource"], t["resource_order"] = r.take("4i"), r.take("4i"), r.take("4i")
    t["spares_c"] = r.take("8i")
    t["next_group_id"], count = r.take("ii")
    t["groups"] = [walk_group(r) for _ in range(count)]
    t["spares_a"] = r.take("4i")
    t["last_scaling"] = r.take("i")
    t["spares_b"] = r.take("2i")
    t["attack_delay_passed"], t["phase"] = r.take("ii")
    t["build_276"] = r.take("ii")
    t["resume"] = r.take("3i")
    t["spares_d"] = r.take("2i")
    t["last_build"] = r.take("i")
    t["spares_e"] = r.take("3i")
    t["spare_coop"], t["coop_time"] = r.take("ii")
    t["spares_f"] = r.take("12i")
    t["hits"] = r.take("9i")
    t["enemy_near_home"] = r.take("i")
    t["gather_point"] = r.take("3f")
    t["defence"] = r.take("5i")
    return t


def group_bytes(gid, members, group_type=100, action=1, extra=(), retry=0, points=()):
    """A group's stored form with the members, extra targets and waypoints given."""
    units = list(members) + [-1] * (40 - len(members))
    targets = list(extra) + [-1] * (20 - len(extra))
    b = struct.pack("<ii40i", gid, 0, *units)
    b += struct.pack("<5i", len(members), len(members), action, -1, -1)
    b += struct.pack("<4f4f", -1, -1, -1, 0, -1, -1, -1, 0)
    b += struct.pack("<3i", 0, -1, -1)
    b += struct.pack("<3i", group_type, -1, 0)
    b += struct.pack("<B", retry)
    b += struct.pack("<i20i", len(extra), *targets)
    b += struct.pack("<ii3fI", -1, 0, 0, 0, 0, 32)
    b += struct.pack("<40i", *([0] * 40))
    b += struct.pack("<3fii", 0, 0, 0, 0, -1)
    b += struct.pack("<ii", -1, len(points)) + b"".join(struct.pack("<3f", *p) for p in points)
    b += struct.pack("<fIIii", 0, 0, 6, 0, 0)
    return b


def block_bytes(groups=(), numbers=None, gatherers=125, gatherer_count=0, next_group_id=None, phase=0,
                civilians=()):
    """A whole tactical block; groups are group_bytes results with their ids."""
    numbers = [-1] * 242 if numbers is None else numbers
    b = struct.pack("<i", len(civilians)) + b"".join(struct.pack("<i", c) for c in civilians)
    b += struct.pack("<i", 0)
    b += struct.pack("<ii", gatherer_count, 0)
    b += b"".join(struct.pack("<6i", -1, -1, -1, -1, -1, 0) for _ in range(gatherers))
    b += struct.pack("<i", 0) * len(LISTS_6)
    b += struct.pack("<i", len(numbers)) + b"".join(struct.pack("<i", n) for n in numbers)
    b += struct.pack("<i", 0) * len(LISTS_8)
    b += struct.pack("<4i4i4i8i", *([0] * 8 + [0, 1, 2, 3] + [0] * 8))
    ids_ = [g[0] for g in groups]
    b += struct.pack("<ii", (max(ids_) + 1 if ids_ else 0) if next_group_id is None else next_group_id, len(groups))
    b += b"".join(g[1] for g in groups)
    b += struct.pack("<7i", 0, 0, 0, 0, 0, 0, 0)
    b += struct.pack("<ii", 0, phase)
    b += struct.pack("<ii", 0, 0)
    b += struct.pack("<3i", -1, -1, -1)
    b += struct.pack("<6i", 0, 0, 0, 0, 0, 0)
    b += struct.pack("<ii", 0, 0)
    b += struct.pack("<12i", *([0] * 12))
    b += struct.pack("<9i", *([0] * 9))
    b += struct.pack("<i3f5i", 0, 0, 0, 0, 0, 0, 0, 0, 0)
    return b
