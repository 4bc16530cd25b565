"""Walkers of a computer player's information module: its saved block and its learning file, field by
field with struct, and a writer of learning files."""
import struct
import zlib

SEEN = "ihhBBBBhiBfffIi"  # 39 bytes
EVENT = "i8BhBBIi"  # 24 bytes
SITE23 = "iBBBiBBBBii"
SITE24 = "iBBBBiBBBBii"
NOTE = "ifffiiIifff"  # 44 bytes


def ids(r):
    return [r.take("i") for _ in range(r.take("i"))]


def walk_information(r):
    """Reads the module's saved block from the reader; a dictionary of its fields."""
    m = {}
    m["doctrine"], m["random"] = r.take("ii")
    m["goals"] = r.take("75i")
    tribute = r.take("64i")
    m["tribute_total"] = [[tribute[(p * 4 + c) * 2] for c in range(4)] for p in range(8)]
    m["tribute_memory"] = [[tribute[(p * 4 + c) * 2 + 1] for c in range(4)] for p in range(8)]
    m["resource_types"] = [ids(r) for _ in range(4)]
    m["map"] = r.take("ii")
    m["reserved"] = r.take("i")
    m["seen"] = [r.take(SEEN) for _ in range(r.take("i"))]
    m["placements"] = [r.take("iBBBB") for _ in range(r.take("i"))]
    m["walls"] = []
    for _ in range(2):
        head = r.take("9i")
        segments = [r.take("10i") for _ in range(head[1])]
        m["walls"].append({"enabled": head[0], "gates": head[2], "completed": head[3], "total": head[4],
                           "unexplored": head[5], "missing": head[6], "position": head[7], "segments": segments})
    m["events"] = [r.take(EVENT) for _ in range(r.take("i"))]
    m["lists"] = [ids(r) for _ in range(6)]
    m["own_types"] = r.take("1600i")
    m["own_buildings"] = r.take("i")
    w, h, ox, oy, limit = r.take("iiiiB")
    m["explore"] = (w, h, ox, oy, limit, r.data[r.pos:r.pos + w * h])
    r.pos += w * h
    m["placements_last"] = r.take("4i")
    m["learning_flag"] = r.take("i")
    n = r.take("i")
    m["learning_name"] = r.data[r.pos:r.pos + n].decode("latin-1")
    r.pos += n
    m["sectors"] = r.take("48i")
    caps, counts = r.take("4i"), r.take("4i")
    m["sites"] = [[r.take(SITE23) for _ in range(caps[k])][:counts[k]] for k in range(4)]
    m["site_capacity"] = caps
    m["reserved_tables"] = r.take("16i")
    m["min_drop"], m["closest"] = r.take("4i"), r.take("4i")
    m["forest"] = r.take("i")
    m["flags_a"], m["flags_b"] = r.take("9B"), r.take("9B")
    m["forage_too_far"] = r.take("i")
    m["found"] = r.take("4i")
    m["recount_time"] = r.take("I")
    m["categories"] = r.take("696i")
    m["player_counts"] = r.take("24i")
    m["times"] = r.take("II")
    m["notes"] = [r.take(NOTE) for _ in range(r.take("i"))]
    return m


def walk_learning(body, reader):
    """A learning file's inflated body: map size, events, seen records, sites, special and defend ids."""
    r = reader(body)
    f = {"map": r.take("ii")}
    f["events"] = [r.take(EVENT) for _ in range(r.take("i"))]
    f["seen"] = [r.take(SEEN) for _ in range(r.take("i"))]
    f["sites"] = []
    for _ in range(4):
        cap, count = r.take("ii")
        f["sites"].append(([r.take(SITE24) for _ in range(cap)], count))
    f["special"], f["defend"] = ids(r), ids(r)
    f["end"] = r.pos == len(body)
    return f


def learning_file(width, height, events, seen, sites, special, defend):
    """A learning file's bytes (raw DEFLATE) from its records: sites is four (capacity, records) pairs."""
    out = struct.pack("<ii", width, height)
    out += struct.pack("<i", len(events)) + b"".join(struct.pack("<" + EVENT, *e) for e in events)
    out += struct.pack("<i", len(seen)) + b"".join(struct.pack("<" + SEEN, *s) for s in seen)
    for cap, records in sites:
        free = (-1, 0, 0, 0, 0, 255, 0, 0, 255, 255, -1, -1)
        out += struct.pack("<ii", cap, len(records))
        for i in range(cap):
            out += struct.pack("<" + SITE24, *(records[i] if i < len(records) else free))
    for lst in (special, defend):
        out += struct.pack("<i", len(lst)) + b"".join(struct.pack("<i", v) for v in lst)
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    return c.compress(out) + c.flush()
