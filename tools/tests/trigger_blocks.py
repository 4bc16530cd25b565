"""Trigger blocks with Python's struct alone: writing them in any version's form, reading them back
(any version, as the game reads them: older forms take their defaults), and a float32 model of the
triggers' once-a-second runs for the conditions and effects whose answers need no world."""
import math
import struct

VERSIONS = (1.0, 1.1, 1.2, 1.3, 1.4, 1.5, 1.6)


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def _text(t):
    if t is None:
        return struct.pack("<i", 0)
    b = t.encode() + b"\0"
    return struct.pack("<i", len(b)) + b


def trigger(conds=(), effects=(), state=1, loop=0, objective=0, order=0, timer=0, desc=None, name=None,
            desc_id=-1):
    """One trigger: conditions and effects as (type, {index: value}) pairs; effects may carry
    "ids", "text" and "sound"."""
    return {"state": state, "loop": loop, "objective": objective, "order": order, "timer": timer,
            "desc": desc, "name": name, "desc_id": desc_id,
            "conds": [(t, dict(p)) for t, p in conds],
            "effects": [(t, dict(p)) for t, p in effects]}


def write(triggers, version=1.6, notice=0):
    """The block in the form of that version (1.1 and older name one object in parameter 4)."""
    out = struct.pack("<d", version)
    if version >= 1.5:
        out += struct.pack("<B", notice)
    out += struct.pack("<i", len(triggers))
    for t in triggers:
        out += struct.pack("<iBiBi", t["state"], t["loop"], t["desc_id"], t["objective"], t["order"])
        if version >= 1.6:
            out += struct.pack("<i", t["timer"])
        out += _text(t["desc"]) + _text(t["name"])
        out += struct.pack("<i", len(t["effects"]))
        for typ, p in t["effects"]:
            params = [-1] * 23
            ids = p.get("ids", [])
            for k, v in p.items():
                if isinstance(k, int):
                    params[k] = v
            if version > 1.1:
                params[4] = len(ids) if ids else -1
            else:
                params[4] = ids[0] if ids else -1
            out += struct.pack("<i", typ)
            if version > 1.0:
                out += struct.pack("<i", 23) + struct.pack("<23i", *params)
            else:
                out += struct.pack("<16i", *params[:16])
            out += _text(p.get("text")) + _text(p.get("sound"))
            if version > 1.1 and ids:
                out += struct.pack("<%di" % len(ids), *ids)
        if version >= 1.3:
            out += struct.pack("<%di" % len(t["effects"]), *range(len(t["effects"])))
        out += struct.pack("<i", len(t["conds"]))
        for typ, p in t["conds"]:
            params = [-1] * 16
            for k, v in p.items():
                params[k] = v
            out += struct.pack("<i", typ)
            if version > 1.0:
                out += struct.pack("<i", 16) + struct.pack("<16i", *params)
            else:
                out += struct.pack("<13i", *params[:13])
        if version >= 1.3:
            out += struct.pack("<%di" % len(t["conds"]), *range(len(t["conds"])))
    if version >= 1.4:
        out += struct.pack("<%di" % len(triggers), *range(len(triggers)))
    return out


def as_read(triggers, version):
    """What the game keeps of triggers written in an older form: no timers before 1.6; from 1.1
    and older an effect keeps its one id (the game drops an id naming no object)."""
    kept = []
    for t in triggers:
        c = dict(t)
        if version < 1.6:
            c["timer"] = 0
        effects = []
        for typ, p in t["effects"]:
            q = dict(p)
            if version <= 1.1 and q.get("ids"):
                q["ids"] = q["ids"][:1]
            if version <= 1.0:
                for k in [k for k in q if isinstance(k, int) and k >= 16]:
                    del q[k]
            effects.append((typ, q))
        c["effects"] = effects
        if version <= 1.0:
            c["conds"] = [(typ, {k: v for k, v in p.items() if k < 13}) for typ, p in t["conds"]]
        kept.append(c)
    return kept


class Reader:
    def __init__(self, data, at=0):
        self.d, self.at = data, at

    def take(self, fmt):
        v = struct.unpack_from("<" + fmt, self.d, self.at)
        self.at += struct.calcsize("<" + fmt)
        return v if len(v) > 1 else v[0]

    def ints(self, n):
        v = list(struct.unpack_from("<%di" % n, self.d, self.at))
        self.at += 4 * n
        return v

    def text(self):
        n = self.take("i")
        if n == 0:
            return None
        b = self.d[self.at:self.at + n]
        self.at += n
        return b.split(b"\0")[0].decode()


def read(data, at=0):
    """Reads a block at data[at:]; (version, notice, triggers, end offset)."""
    r = Reader(data, at)
    version = r.take("d")
    notice = r.take("B") if version >= 1.5 else 0
    triggers = []
    for _ in range(r.take("i")):
        state, loop, desc_id, objective, order = r.take("iBiBi")
        timer = r.take("i") if version >= 1.6 else 0
        desc, name = r.text(), r.text()
        effects = []
        for _ in range(r.take("i")):
            typ = r.take("i")
            k = r.take("i") if version > 1.0 else 16
            params = (r.ints(k) + [-1] * 23)[:23]
            text, sound = r.text(), r.text()
            p = {i: v for i, v in enumerate(params) if v != -1 and i != 4}
            count = params[4]
            if version > 1.1 and count > 0:
                p["ids"] = r.ints(count)
            elif version <= 1.1 and count != -1:
                p["ids"] = [count]
            if text is not None:
                p["text"] = text
            if sound is not None:
                p["sound"] = sound
            effects.append((typ, p))
        if version >= 1.3:
            r.ints(len(effects))
        conds = []
        for _ in range(r.take("i")):
            typ = r.take("i")
            k = r.take("i") if version > 1.0 else 13
            params = r.ints(k)
            conds.append((typ, {i: v for i, v in enumerate(params[:16]) if v != -1}))
        if version >= 1.3:
            r.ints(len(conds))
        triggers.append(trigger(conds, effects, state, loop, objective, order, timer, desc, name, desc_id))
    if version >= 1.4:
        r.ints(len(triggers))
    return version, notice, triggers, r.at


def simulate(triggers, steps, tick=0.1, first_step=1, fraction=0.0, lines=None, notice=0):
    """The triggers' runs from first_step to steps (inclusive), a world step of tick game seconds:
    the trace lines world-run's --trigger-trace prints. Conditions: none or type 10 (timer); every
    other type answers 2 (the trigger fails). Effects 8 and 9 switch triggers; the others only show
    in the trace. The triggers change in place; returns (lines, fraction, objectives notice)."""
    lines = [] if lines is None else lines
    tick, fraction = f32(tick), f32(fraction)
    raised = [notice]

    def set_state(step, i, new):
        if triggers[i]["state"] != new:
            lines.append("trg %d %d %d %d" % (step, i, triggers[i]["state"], new))
            triggers[i]["state"] = new
            if triggers[i]["objective"] == 1:
                raised[0] = 1

    for step in range(first_step, steps + 1):
        fraction = f32(fraction + tick)
        if not fraction > 1.0:
            continue
        w = math.floor(fraction)
        fraction = f32(fraction - w)
        lines.append("trg %d %d" % (step, w))
        for i, t in enumerate(triggers):
            if t["state"] != 1:
                continue
            t["timer"] = min(t["timer"] + w, 2 ** 31 - 1)
            answer = 1
            for typ, p in t["conds"]:
                answer = (1 if t["timer"] >= p.get(7, -1) else 0) if typ == 10 and p.get(7, -1) != -1 else 2
                if answer != 1:
                    break
            if answer == 0:
                continue
            if answer == 2:
                set_state(step, i, 3)
                continue
            for typ, p in t["effects"]:
                lines.append("eff %d %d %d" % (step, i, typ))
                target = p.get(13, -1)
                if typ in (8, 9) and 0 <= target < len(triggers):
                    set_state(step, target, 1 if typ == 8 else 0)
            t["timer"] = 0
            if not t["loop"] and t["state"] != 2:
                set_state(step, i, 2)
    return lines, fraction, raised[0]


if __name__ == "__main__":
    # trigger_blocks.py BLOCK STEPS: the trace lines the model predicts for the block's triggers.
    import sys

    if len(sys.argv) != 3:
        sys.exit("usage: trigger_blocks.py BLOCK STEPS")
    with open(sys.argv[1], "rb") as f:
        _, _, read_triggers, _ = read(f.read())
    print("\n".join(simulate(read_triggers, int(sys.argv[2]))[0]))
