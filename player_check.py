
import struct, zlib
d = zlib.decompress(open("player.sav", "rb").read(), -15)
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from("<" + fmt, d, pos)
    pos += struct.calcsize("<" + fmt)
    return v
def marker():
    (m,) = take("B")
    assert m == 11, (m, pos)
out = []
players = int(open("players.txt").read())
# The engine's block.
(ptype,) = take("B")
marker()
take("%dB" % players)
take("9i"); take("i"); take("B")
(l,) = take("h")
name = d[pos:pos + l - 1].decode(); pos += l
take("B"); (na,) = take("i"); take("B"); take("%df" % na)
marker()
take("ff"); (h,) = take("i"); take("%df" % (2 * max(h, 0)))
take("hh"); take("BBBB"); marker(); take("B"); marker()
take("ii"); take("1600h"); take("100h"); take("1600h"); take("100h"); take("4h")
take("iiiiifi"); take("12f"); take("8f"); take("ii"); take("B")
(s,) = take("i")
if s > 0:
    take("ii"); take("%di" % s)
marker()
out.append("type %d players %d name %s attributes %d" % (ptype, players, name, na))
# The game layer's block.
marker()
(t2,) = take("B"); assert t2 == ptype
a0, lone, a1, a2, ba = take("iiiiB")
b = take("iii"); (bb,) = take("B"); c = take("ii")
marker()
value, acc = take("if")
out.append("reserved %d %d %d %d %d %d %d %d %d %d %d value %d accumulator %g" % ((a0, lone, a1, a2, ba) + b + (bb,) + c + (value, acc)))
(has_research,) = take("B")
if has_research:
    marker()
    (count,) = take("h")
    for _ in range(count):
        take("fhhhhh")
    marker()
    out.append("research %d" % count)
marker()
(w0,) = take("i")
(has_history,) = take("B")
assert has_history == 0
marker()
t0, t1 = take("ff")
out.append("timers %g %g" % (t0, t1))
marker()
for n in range(9):
    dv, tb, tc = take("BBB")
    seq, sender, gtime, reply = take("BBiB")
    take("7B")
    (v16,) = take("i")
    (tl,) = take("B")
    assert tl < 100
    pos += tl
    (state,) = take("B")
    out.append("player %d %d %d %d seq %d from %d time %d value %d state %d text %d" % (n, dv, tb, tc, seq, sender, gtime, v16, state, tl))
(heir,) = take("h")
marker()
fin = take("20B"); tak = take("20B")
out.append("heir %d finished %s taken %s" % (heir, " ".join(str(i) for i, f in enumerate(fin) if f), " ".join(str(i) for i, f in enumerate(tak) if f)))
marker()
after_gates = take("7i")
lot, rf, p0, p1 = take("ifii")
toggle, ai0, ai1 = take("BBB")
gates, prepaid, nob = take("iii")
out.append("lot %d pair %d %d toggle %d ai %d %d gates %d prepaid %d no-building %d" % (lot, p0, p1, toggle, ai0, ai1, gates, prepaid, nob))
rest = take("8i") + take("9i")
words = [w0] + [0] * 17
for i, v in zip([1, 3, 4, 5, 6, 8, 2, 7], rest[:8]):
    words[i] = v
words[9:] = rest[8:]
out.append("words " + " ".join(str(v) for v in words))
(has_tree,) = take("B")
if has_tree:
    ages, buildings, units, researches = take("BBhB")
    assert (ages, buildings, units, researches) == (0, 0, 0, 0), "a tree with nodes"
    take("i")
out.append("tree %d" % has_tree)
marker()
if ptype == 3:
    (flag,) = take("i")
    assert flag == 0
marker()
assert pos == len(d), (pos, len(d))
out.append("end")
open("player.txt", "w").write("\n".join(out) + "\n")
