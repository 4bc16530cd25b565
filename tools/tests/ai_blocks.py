#!/usr/bin/env python3
"""The computer players' rule store and shared script state as a saved game holds them, read and
written with Python's struct alone.

    ai_blocks.py FILE          walks the store block then the state block of FILE (an ai-check --store
                               file) and prints "rules N strings S state V vocabulary W" for the
                               first rule set in use; exit 1 with the reason when the bytes do not
                               walk.
    ai_blocks.py --saved FILE  the same for a saved game of sub-version 1.9 to 2.8 (its raw DEFLATE stream):
                               "flag 0", or "flag 1 " and the blocks' line.
"""
import struct
import sys
import zlib

RULE = 592
STATE_014 = 5800


class Bad(Exception):
    pass


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def walk_store(b, at=0):
    """Returns (offset after the store, dict) or raises Bad."""
    def need(n):
        if at + n > len(b):
            raise Bad("store cut short at %d" % at)
    store = {"strings": [], "sets": [], "names": []}
    need(8)
    cap, count = struct.unpack_from("<HH", b, at)
    at += 8
    if count > cap:
        raise Bad("more strings than room")
    for _ in range(count):
        need(4)
        (n,) = struct.unpack_from("<i", b, at)
        at += 4
        if not 0 <= n <= 255:
            raise Bad("string length %d" % n)
        need(n)
        store["strings"].append(b[at:at + n])
        at += n
    need(6)
    store["facts"], store["actions"], slots = struct.unpack_from("<HHH", b, at)
    at += 6
    for slot in range(slots):
        need(16)
        used, index, rcap, rcount = struct.unpack_from("<iiHH", b, at)
        at += 16
        rules = []
        if used:
            if index != slot or rcount > rcap:
                raise Bad("slot %d record" % slot)
            need(rcount * RULE)
            for i in range(rcount):
                rules.append(decode_rule(b[at:at + RULE], i))
                at += RULE
        store["sets"].append({"used": used, "index": index, "capacity": rcap, "rules": rules})
    for slot in range(slots):
        need(8)
        ncap, ncount = struct.unpack_from("<HH", b, at)
        at += 8
        heads = []
        if store["sets"][slot]["used"]:
            need(2 * ncount)
            heads = list(struct.unpack_from("<%dh" % ncount, b, at))
            at += 2 * ncount
            for h in heads:
                if not -1 <= h < len(store["sets"][slot]["rules"]):
                    raise Bad("chain head %d" % h)
        store["names"].append({"capacity": ncap, "heads": heads})
    return at, store


def decode_rule(r, i):
    used, active, index, nxt, conds, total = struct.unpack_from("<iihhBB", r, 0)
    if used != 1 or index != i or not -1 <= nxt < i or conds > total or total > 24:
        raise Bad("rule %d header" % i)
    elements = []
    for e in range(24):
        kind, ident = struct.unpack_from("<ih", r, 16 + 24 * e)
        params = struct.unpack_from("<4i", r, 16 + 24 * e + 8)
        if not 0 <= kind <= 5:
            raise Bad("rule %d element %d kind %d" % (i, e, kind))
        elements.append((kind, ident, params))
    return {"active": active, "next": nxt, "conditions": conds, "total": total, "elements": elements}


def walk_state(b, at):
    """Returns (offset after the block, dict)."""
    if at + 8 > len(b):
        raise Bad("state cut short")
    state, vocabulary = struct.unpack_from("<ff", b, at)
    if state != state or vocabulary != vocabulary or abs(state) == float("inf") or abs(vocabulary) == float("inf"):
        raise Bad("versions that are no number")
    at += 8
    s = {"state": state, "vocabulary": vocabulary}
    parts = [("settings", f32(0.14), "<8i", 32), ("timers", f32(0.12), "<160i", 640), ("goals", f32(0.09), "<256i", 1024),
             ("signals", f32(0.08), "<256i", 1024), ("events", f32(0.08), "<256i", 1024), ("taunts", f32(0.08), "2048s", 2048)]
    for name, gate, form, size in parts:
        if state >= gate:
            if at + size > len(b):
                raise Bad("state cut short in its %s" % name)
            s[name] = struct.unpack_from(form, b, at)
            if name == "taunts":
                s[name] = s[name][0]
            at += size
    return at, s


def state_block(version, vocabulary, settings, timers, goals, signals, events, taunts):
    """A state block of that version, with the parts it holds."""
    out = struct.pack("<ff", version, vocabulary)
    v = f32(version)
    if v >= f32(0.14):
        out += struct.pack("<8i", *settings)
    if v >= f32(0.12):
        out += struct.pack("<160i", *timers)
    if v >= f32(0.09):
        out += struct.pack("<256i", *goals)
    if v >= f32(0.08):
        out += struct.pack("<256i", *signals) + struct.pack("<256i", *events) + bytes(taunts)
    return out


def main():
    saved = len(sys.argv) == 3 and sys.argv[1] == "--saved"
    if len(sys.argv) != 2 and not saved:
        print(__doc__.strip())
        return 2
    b = open(sys.argv[-1], "rb").read()
    prefix, start = "", 0
    try:
        if saved:
            try:
                b = zlib.decompressobj(-15).decompress(b)
            except zlib.error as e:
                raise Bad("no raw DEFLATE stream: %s" % e)
            versions = (f32(1.9), f32(2.0), f32(2.1), f32(2.2), f32(2.3), f32(2.4), f32(2.5), f32(2.6), f32(2.7), f32(2.8))
            if len(b) < 16 or b[:8] != b"VER 9.4\0" or struct.unpack_from("<f", b, 8)[0] not in versions:
                raise Bad("no saved game of sub-version 1.9 to 2.8")
            (flag,) = struct.unpack_from("<i", b, 12)
            if flag == 0:
                print("flag 0")
                return 0
            if flag != 1:
                raise Bad("flag %d" % flag)
            prefix, start = "flag 1 ", 16
        at, store = walk_store(b, start)
        end, state = walk_state(b, at)
        if not saved and end != len(b):
            raise Bad("%d bytes after the state block" % (len(b) - end))
        if end - at != STATE_014 and state["state"] == f32(0.14):
            raise Bad("a 0.14 state block of %d bytes" % (end - at))
    except Bad as e:
        print("ai_blocks: %s" % e)
        return 1
    used = [s for s in store["sets"] if s["used"]]
    print("%srules %d strings %d state %.2f vocabulary %.2f" % (prefix, len(used[0]["rules"]) if used else 0,
                                                              len(store["strings"]), state["state"],
                                                              state["vocabulary"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
