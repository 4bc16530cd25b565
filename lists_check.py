
import struct, zlib
d = zlib.decompress(open("lists.sav", "rb").read(), -15)
pos = 0
def take(fmt):
    global pos
    v = struct.unpack_from("<" + fmt, d, pos)
    pos += struct.calcsize("<" + fmt)
    return v
out = []
for _ in range(2):
    cap, step = take("ii")
    out.append("list %d %d" % (cap, step))
    while True:
        (code,) = take("B")
        if code == 0:
            break
        owner, master, sprite, container = take("Bhhi")
        hp, shield, timer = take("fff")
        state, resting, copy, pending, oid, facet = take("BBBBiB")
        x, y, z = take("fff")
        take("hhhh"); take("hf"); take("BBBB"); take("i")
        (n,) = take("i")
        take("%di" % n)
        take("iB")
        (inst,) = take("B")
        if inst:
            while True:
                (kind,) = take("B")
                if kind == 0:
                    break
                take("hiihB")
                if kind == 2:
                    take("ffhBBBf")
                take("BBB")
        if code == 20:
            take("f")
        out.append("%d %d %d %d %d %d %d %d" % (code, oid, master, container, state, n, int(x * 4), int(y * 4)))
assert pos == len(d), (pos, len(d))
open("lists.txt", "w").write("\n".join(out) + "\n")
