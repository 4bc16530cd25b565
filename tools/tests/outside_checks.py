#!/usr/bin/env python3
"""Checks the built game folder and tarnholt-tool with programs that are not ours: Python's wave,
struct and zlib modules, sox's soxi and ImageMagick's identify. A missing soxi or identify is noted
and its checks left out, except in CI (CI=true), where it is a failure."""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import wave
import zlib

import sandbox

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def tool(args, stdin=b""):
    p = subprocess.run([ARGS.tool] + args, input=stdin, capture_output=True)
    return p.returncode, p.stdout, p.stderr.decode(errors="replace")


def have(program):
    if shutil.which(program):
        return True
    if os.environ.get("CI") in ("true", "1"):
        check(False, f"{program} is installed (CI needs every outside program)")
    elif program not in MISSING:
        MISSING.add(program)
        print(f"note: {program} is not installed; its checks are left out")
    return False


MISSING = set()


def check_archives():
    data = os.path.join(ARGS.game, "data")
    names = ["sounds.drs", "sounds_x1.drs", "graphics.drs", "graphics_x1.drs", "terrain.drs",
             "terrain_x1.drs", "interfac.drs", "interfac_x1.drs", "gamedata_x1.drs"]
    waves = 0
    for name in names:
        path = os.path.join(data, name)
        check(os.path.exists(path), f"{name} exists")
        code, out, err = tool(["drs-list", path])
        check(code == 0, f"drs-list {name}: {err}")
        # The whole archive in one run, and its first entry once more on its own.
        folder = ARGS.work
        code, _, err = tool(["drs-extract", path, "--all", folder])
        check(code == 0, f"drs-extract {name} --all: {err}")
        for index, line in enumerate(out.decode().splitlines()):
            kind, number, size = line[:4], int(line[5:].split()[0]), int(line.split()[-1])
            target = os.path.join(folder, f"{kind.strip()}-{number}")
            if index == 0:
                alone = target + ".alone"
                code, _, err = tool(["drs-extract", path, kind, str(number), alone])
                check(code == 0, f"drs-extract {name} {kind} {number}: {err}")
                with open(alone, "rb") as a, open(target, "rb") as b:
                    check(a.read() == b.read(), f"{name} {number}: extracted alone as in the whole archive")
            check(os.path.getsize(target) == size, f"{number}: extracted size")
            if kind == "wav ":
                waves += 1
                with wave.open(target, "rb") as w:
                    check(w.getnchannels() == 1 and w.getsampwidth() == 2, f"{number}: mono 16-bit")
                    check(w.getframerate() == 22050, f"{number}: 22050 Hz")
                    check(44 + 2 * w.getnframes() == size, f"{number}: data fills the file after 44 bytes")
                with open(target, "rb") as f:
                    head = f.read(44)
                check(head[0:4] == b"RIFF" and head[8:16] == b"WAVEfmt " and head[36:40] == b"data",
                      f"{number}: canonical header")
                if have("soxi"):
                    p = subprocess.run(["soxi", "-t", target], capture_output=True, text=True)
                    check(p.returncode == 0 and p.stdout.strip() == "wav", f"{number}: soxi reads it")
            if kind == "bina" and number in (53205, 53212, 53213):
                with open(target, "rb") as f:
                    bmp = f.read()
                check(bmp[:2] == b"BM", f"{number}: BMP signature")
                offset, hsize, w, h, planes, bits = struct.unpack_from("<IIiiHH", bmp, 10)
                check(offset == 1078 and hsize == 40 and planes == 1 and bits == 8, f"{number}: 8-bit BMP")
                check(w % 4 == 0 and h > 0, f"{number}: width a multiple of 4")
                check(len(bmp) == 1078 + w * h, f"{number}: size")
                if have("identify"):
                    p = subprocess.run(["identify", "-format", "%w %h", target], capture_output=True, text=True)
                    check(p.stdout.strip() == f"{w} {h}", f"{number}: identify reads {p.stdout!r}")
    check(waves == 70, f"70 sounds, found {waves}")


def check_shapes():
    cursors = os.path.join(ARGS.work, "slp-51000")  # extracted by check_archives
    code, out, err = tool(["slp-info", cursors])
    check(code == 0, f"slp-info of the pointer shape: {err}")
    lines = out.decode().splitlines()
    check(lines[0] == "19" and len(lines) == 20, "the pointer shape has 19 frames")
    index, width, height, hot_x, hot_y = map(int, lines[7].split())
    picture = os.path.join(ARGS.work, "help-pointer.bmp")
    palette = os.path.join(ARGS.game, "palette.pal")
    code, _, err = tool(["slp-render", cursors, "6", picture, "--palette", palette, "--background", "0"])
    check(code == 0, f"slp-render of the help pointer: {err}")
    with open(picture, "rb") as f:
        bmp = f.read()
    offset, _, w, h, _, bits = struct.unpack_from("<IIiiHH", bmp, 10)
    row = (width + 3) // 4 * 4
    check(offset == 1078 and bits == 8 and w == row and h == height, "an 8-bit BMP of the frame's size")
    with open(palette) as f:
        words = f.read().split()
    colours = [tuple(map(int, words[3 + 3 * i: 6 + 3 * i])) for i in range(256)]
    for i in (20, 100, 245):
        b, g, r, _ = bmp[54 + 4 * i: 58 + 4 * i]
        check((r, g, b) == colours[i], f"BMP palette entry {i} is the game palette's")
    # The hot spot of the pointer is its tip: drawn, not background.
    tip = bmp[1078 + (height - 1 - hot_y) * row + hot_x]
    check(tip != 0, "the pointer's tip is drawn at its hot spot")
    if have("identify"):
        p = subprocess.run(["identify", "-format", "%w %h %[type]", picture], capture_output=True, text=True)
        check(p.returncode == 0 and p.stdout.startswith(f"{row} {height}"), f"identify reads {p.stdout!r}")


def check_streams():
    body = bytes((i * 7 + (i >> 8)) & 0xFF for i in range(200000)) + b"tarnholt" * 5000
    packed = os.path.join(ARGS.work, "packed.bin")
    code, _, err = tool(["stream-pack", packed, "--header-hex", "0a0b0c", "--chunk", "1000"], body)
    check(code == 0, f"stream-pack: {err}")
    with open(packed, "rb") as f:
        data = f.read()
    check(data[:3] == b"\x0a\x0b\x0c", "stream-pack writes the raw header first")
    check(zlib.decompress(data[3:], -15) == body, "zlib inflates the body that stream-pack wrote")
    for size, chunk in ((0, None), (1, "1"), (65536, "65536"), (65537, "4096")):
        sample = body[:size]
        args = ["stream-pack", packed] + (["--chunk", chunk] if chunk else [])
        code, _, err = tool(args, sample)
        check(code == 0, f"stream-pack of {size} bytes: {err}")
        with open(packed, "rb") as f:
            check(zlib.decompress(f.read(), -15) == sample, f"zlib inflates a {size}-byte body")
    # The other way: bodies that zlib made, at every level, come back through the game's reader.
    for level in range(10):
        c = zlib.compressobj(level, zlib.DEFLATED, -15)
        made = os.path.join(ARGS.work, f"zlib{level}.bin")
        with open(made, "wb") as f:
            f.write(b"HDR!" + c.compress(body) + c.flush())
        code, out, err = tool(["stream-unpack", made, "--header-size", "4"])
        check(code == 0 and out == body, f"stream-unpack of zlib level {level}: {err}")
    c = zlib.compressobj(6, zlib.DEFLATED, -15)
    whole = c.compress(body) + c.flush()
    cut = os.path.join(ARGS.work, "cut.bin")
    with open(cut, "wb") as f:
        f.write(whole[: len(whole) // 2])
    code, _, err = tool(["stream-unpack", cut])
    check(code != 0 and err.count("\n") == 1, "a truncated body is an error with one line")
    bad = os.path.join(ARGS.work, "bad.bin")
    with open(bad, "wb") as f:
        f.write(b"\x07" + whole[1:])  # a final block of the reserved type 3
    code, _, err = tool(["stream-unpack", bad])
    check(code != 0 and err.count("\n") == 1, "a damaged body is an error with one line")
    code, _, err = tool(["stream-unpack", packed, "--header-size", "999999999"])
    check(code != 0 and "header" in err, "a header longer than the file is an error")


def check_crc():
    path = os.path.join(ARGS.work, "abc.txt")
    with open(path, "wb") as f:
        f.write(b"abc")
    code, out, err = tool(["crc32", path])
    # The game's CRC starts at 0 and is not inverted: zlib's from 0xFFFFFFFF, inverted back.
    expect = zlib.crc32(b"abc", 0xFFFFFFFF) ^ 0xFFFFFFFF
    check(code == 0 and int(out.decode().strip(), 16) == expect == 0xCA6598D0, f"crc32 abc: {out!r} {err}")


# The water terrains of the sample content; every other terrain is ground.
WATER_TERRAINS = (1, 15, 16, 22, 23, 51)


def check_data_file():
    path = os.path.join(ARGS.game, "data", "kolvi_x1.dat")
    with open(path, "rb") as f:
        packed = f.read()
    try:
        body = zlib.decompress(packed, -15)
    except zlib.error as e:
        check(False, f"zlib inflates the main data file: {e}")
        return
    # The frame, read here field by field without the engine's readers.
    at = 0

    def take(fmt):
        nonlocal at
        values = struct.unpack_from("<" + fmt, body, at)
        at += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    check(body[:8] == b"VER 5.9\0", "the data file starts with VER 5.9")
    at = 8
    civs = take("h")
    take("4i")
    rows, columns = take("2h")
    tables = {}  # the factors of tables 0 (land), 1 (water) and 2 (land walkers on random maps)
    if rows > 0 and columns > 0:
        factor_markers = take(f"{rows}i")
        take(f"{rows}i")
        for r, m in enumerate(factor_markers):
            if m and r in (0, 1, 2):
                tables[r] = take(f"{columns}f")
                at += columns * 16
            elif m:
                at += columns * 20
    colours = take("h")
    at += colours * 36
    fields = Fields(body, at)
    check_sound_groups(parse_sound_groups(fields), "the main data file")
    at = fields.pos
    sprites = take("h")
    present = take(f"{sprites}i") if sprites > 0 else ()
    check(sprites == 10285 and all(p in (0, 1) for p in present) and sum(present) > 90,
          f"the sprite table of the sample ruleset: {sprites} slots, {sum(present)} present")
    # The land walkers' table on the random maps' terrains: grass, beach, shallows and ice open; water,
    # deep water, woods and dust closed.
    land = tables.get(2)
    check(land is not None and all(land[t] > 0 for t in (0, 2, 4, 35)) and
          all(land[t] == 0 for t in (1, 10, 22, 49, 54)), "the land walkers' terrain table")
    # The table of the land units (the workers and the other land units, buildings and nature's
    # objects): every water terrain closed, every other of the 55 open, shallows, beaches and woods too.
    walkers = tables.get(0)
    check(walkers is not None and columns == 55 and
          all((walkers[t] == 0) == (t in WATER_TERRAINS) for t in range(columns)), "the land units' terrain table")
    # The water table of the boats and the fish: the water terrains and nothing else.
    water = tables.get(1)
    check(water is not None and all((water[t] > 0) == (t in WATER_TERRAINS) for t in range(columns)),
          "the water terrain table")
    check(civs == 9 and colours == 9 and (rows, columns) == (3, 55),
          f"the section counts: {civs} civilizations, {colours} colours, terrain {rows} x {columns}")
    # The object groups' names stand in the body as the listing gave them.
    check(b"\x05\x00Walls" in body and b"\x05\x00Gates" in body, "the object groups are in the file")

    out = os.path.join(ARGS.work, "rewritten.dat")
    code, _, err = tool(["data-rewrite", path, out])
    with open(out, "rb") as f:
        check(code == 0 and f.read() == packed, f"data-rewrite gives the same bytes: {err}")
    code, _, err = tool(["data-rewrite", os.path.join(ARGS.work, "abc.txt"), out])
    check(code == 1 and err.count("\n") == 1, "a file that is no data file is refused with one line")
    runs = [tool(["world-run", path, "--seed", "7", "--ticks", "2000"]) for _ in range(2)]
    check(runs[0][0] == 0 and runs[0][1] == runs[1][1] and runs[0][1].count(b"\n") == 20,
          "world-run twice with one seed prints the same 20 lines")


def map_run(name, lines):
    script = os.path.join(ARGS.work, name)
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    return tool(["map-run", script])


def inflate(path):
    with open(path, "rb") as f:
        return zlib.decompress(f.read(), -15)


def parse_game_map(d):
    """Walks the saved-game map record field by field; returns (width, height, tile bytes, end)."""
    w, h, zone_maps = struct.unpack_from("<iii", d, 0)
    at = 12
    for _ in range(zone_maps):
        check(d[at:at + 255] == b"\xff" * 255, "zone map reserved bytes are 255")
        at += 255 + 1020
        zones = d[at:at + w * h]
        at += w * h
        (n,) = struct.unpack_from("<i", d, at)
        at += 4 + 4 * n
        (count,) = struct.unpack_from("<i", d, at)
        at += 4
        check(0 < count <= 255 and max(zones) < count, "zone numbers below the zone count")
    at += 2  # all_explored, fog_of_war
    tiles = d[at:at + 2 * w * h]
    at += 2 * w * h
    count, capacity = struct.unpack_from("<ii", d, at)
    at += 8 + 4 * count
    for _ in range(count):
        (points,) = struct.unpack_from("<i", d, at)
        at += 4 + 8 * points
    vw, vh = struct.unpack_from("<ii", d, at)
    check((vw, vh) == (w, h), "the unified visible map has the map's size")
    at += 8 + 4 * vw * vh
    return w, h, tiles, at


def row_width(r):
    return 1 + 4 * (r if r <= 24 else 48 - r)


def canonical_masks():
    covers = [(0, 1), (1, 2), (2, 3), (3, 0)]
    out = []
    for m in range(256):
        if all(not (m & (16 << i)) or not (m & ((1 << a) | (1 << b))) for i, (a, b) in enumerate(covers)):
            out.append(m)
    return out


def check_terrain_data():
    """The terrain view's nine drawing data files, read by their layouts with struct."""
    data = os.path.join(ARGS.game, "data")
    files = {}
    for name in ("TILEEDGE.DAT", "BLKEDGE.DAT", "VIEW_ICM.DAT", "STEMPLET.DAT", "FilterMaps.dat",
                 "LightMaps.dat", "PatternMasks.dat", "blendomatic.dat", "LoqMaps.dat"):
        path = os.path.join(data, name)
        check(os.path.exists(path), f"{name} is in the game's data folder")
        if not os.path.exists(path):
            return
        with open(path, "rb") as f:
            files[name] = f.read()
    check(len(canonical_masks()) == 47, "47 canonical neighbour masks")

    def span_table(b, at):
        rows = set()
        while True:
            if at + 3 > len(b):
                return None
            row, x1, x2 = b[at:at + 3]
            if row == 255:
                return rows
            if x1 > x2 or x2 > 96:
                return None
            rows.add(row)
            at += 3

    def blocks(b, count):
        out, at = [], 0
        for _ in range(count):
            (n,) = struct.unpack_from("<i", b, at)
            out.append(b[at + 4: at + 4 + n])
            at += 4 + n
        check(at <= len(b), "the blocks lie inside their file")
        return out

    templates = []
    for s, blk in enumerate(blocks(files["STEMPLET.DAT"], 17)):
        w, h, hx, hy, size, outline, commands = struct.unpack_from("<7i", blk, 0)
        lr = [struct.unpack_from("<HH", blk, outline + 4 * r) for r in range(h)]
        offs = [struct.unpack_from("<I", blk, commands + 4 * r)[0] for r in range(h)]
        widths = [w - l - r for l, r in lr]
        for r in range(h):
            n = widths[r]
            check(n >= 1 and offs[r] + (1 if n <= 63 else 2) + n + 1 <= size, f"template {s} row {r} fits its area")
        templates.append((w, h, size, widths, offs))
    check(templates[0][1] == 49 and templates[0][3] == [row_width(r) for r in range(49)],
          "the flat template is the 97 x 49 diamond")

    for name, words in (("TILEEDGE.DAT", 2), ("BLKEDGE.DAT", 1)):
        b = files[name]
        for s in range(17):
            (table,) = struct.unpack_from("<I", b, 4 * s)
            for e in range(47):
                for k in range(words):
                    (off,) = struct.unpack_from("<I", b, table + 4 * (words * e + k))
                    if off == 0:
                        check(not (name == "TILEEDGE.DAT" and e == 0 and k == 0), f"{name} slope {s}: whole tile")
                        continue
                    rows = span_table(b, off)
                    check(rows is not None and all(r < templates[s][1] for r in rows),
                          f"{name} slope {s} shape {e}: spans ended by 255 inside the tile")

    # The inverse colour maps against the palette: level 9 is the nearest colour of 10..245, level
    # k the nearest of the colour scaled by (4 + k) / 8.
    with open(os.path.join(ARGS.game, "palette.pal")) as f:
        words = f.read().split()
    colours = [tuple(map(int, words[3 + 3 * i: 6 + 3 * i])) for i in range(256)]

    def nearest(c):
        r, g, b = ((c >> 10) & 31) * 8 + 4, ((c >> 5) & 31) * 8 + 4, (c & 31) * 8 + 4
        return min(range(10, 246), key=lambda i: ((r - colours[i][0]) ** 2 + (g - colours[i][1]) ** 2 +
                                                  (b - colours[i][2]) ** 2, i))
    icm = files["VIEW_ICM.DAT"]
    check(len(icm) == 10 * 32768, "ten inverse colour maps")
    for k in (2, 4, 9):
        scale = 8 if k == 9 else 4 + k
        bad = 0
        for c in range(0, 32768, 331):
            ch = [min(31, ((c >> sh) & 31) * scale // 8) for sh in (10, 5, 0)]
            if icm[k * 32768 + c] != nearest(ch[0] << 10 | ch[1] << 5 | ch[2]):
                bad += 1
        check(bad == 0, f"inverse colour map {k} recomputed from the palette ({bad} differ)")

    flat_size = templates[0][2]
    pixels = 0
    for s, blk in enumerate(blocks(files["FilterMaps.dat"], 17)):
        if not blk:
            continue
        at, ok = 4, True
        for r in range(templates[s][1]):
            n = blk[at]
            at += 1
            ok = ok and n == templates[s][3][r]
            for _ in range(n):
                (e,) = struct.unpack_from("<H", blk, at)
                at += 2
                taps = e & 15
                pixels = max(pixels, (e >> 4) + 1)
                ok = ok and taps >= 1
                for _ in range(taps):
                    v = blk[at] | blk[at + 1] << 8 | blk[at + 2] << 16
                    at += 3
                    ok = ok and (v >> 9) < flat_size
        check(ok and at == len(blk), f"FilterMaps.dat slope {s}: rows of the template, taps inside the flat frame")
    for name, count, top in (("LightMaps.dat", 18, 9), ("PatternMasks.dat", 40, 255)):
        for i, blk in enumerate(blocks(files[name], count)):
            check(not blk or (len(blk) >= pixels and max(blk) <= top), f"{name} block {i} covers the pixels")
    for s, blk in enumerate(blocks(files["LoqMaps.dat"], 17)):
        if not blk:
            continue
        at, ok = 4, True
        for r in range(templates[s][1]):
            (n,) = struct.unpack_from("<I", blk, at)
            at += 4
            ok = ok and (n & 255) == templates[s][3][r]
            for _ in range(n & 255):
                src, level = struct.unpack_from("<HB", blk, at)
                at += 3
                ok = ok and src < flat_size and level <= 8
        check(ok and at == len(blk), f"LoqMaps.dat slope {s}: rows, sources and shade levels")

    b = files["blendomatic.dat"]
    at = 8
    for mode in range(11):
        (n,) = struct.unpack_from("<i", b, at)
        flags = b[at + 4: at + 35]
        check(n == 2353, f"blend mode {mode}: 2353 pixels")
        at += 35 + 4 * n
        for t in range(31):
            if flags[t]:
                check(max(b[at: at + n]) <= 128, f"blend mode {mode} tile {t}: weights 0..128")
                at += n
    check(at == len(b), "blendomatic.dat ends after its eleven modes")


def generator_section(defs, junk):
    """The data-file form of numeric map definitions: (fields 1..9, lands, terrains, objects, elevations) per
    definition; junk fills the pointer slots, the words after each count and the first copy of bytes 4 to 47."""
    out = struct.pack("<ii", len(defs), junk)
    for i, (fields, lands, terrains, objects, elevations) in enumerate(defs):
        first = [v + junk for v in fields] if junk else fields
        out += struct.pack("<i9iii", 100 + i, *first, len(lands), junk)
        out += struct.pack("<iiiiii", len(terrains), junk, len(objects), junk, len(elevations), junk)
    for fields, lands, terrains, objects, elevations in defs:
        out += struct.pack("<9iii", *fields, len(lands), junk)
        out += b"".join(struct.pack("<iB3xiiBB2xiiBB2xiii", *e) for e in lands)
        out += struct.pack("<ii", len(terrains), junk) + b"".join(struct.pack("<6i", *e) for e in terrains)
        out += struct.pack("<ii", len(objects), junk)
        out += b"".join(struct.pack("<iiBB2x8i", *e) for e in objects)
        out += struct.pack("<ii", len(elevations), junk) + b"".join(struct.pack("<6i", *e) for e in elevations)
    return out


def check_generator_section(block):
    """A generator section made here with struct is read by map-run's load and written back the same."""
    work = ARGS.work
    defs = [([8, 8, 8, 8, 20, 12, 1, 30, 0],
             [(1, 0, 8, 6, 0, 2, 0, 0, 100, 2, 13, 20, 8), (-3, 255, -1, 2, 7, 1, 40, 41, 50, 0, -1, 0, 8)],
             [(10, 10, 6, 2, 0, 20)], [(109, -1, 0, 0, 1, 0, 1, 3, -1, 1, -1, 2), (53, 1, 2, 1, 4, 1, 3, 2, 0, -2, 5, 9)],
             [(100, 1, 10, 2, 0, 0), (80, 2, 8, 1, 1, 0)]),
            ([0] * 9, [], [], [], []),
            ([1, 2, 3, 4, 5, 6, 7, 8, 0], [(2, 3, 4, 5, 6, 0, 0, 0, 9, 1, 7, 8, 8)], [], [], [(1, 2, 3, 4, 5, 6)])]
    clean = generator_section(defs, 0)
    for name, section in (("clean", clean), ("junk", generator_section(defs, 0x5A5A5A5A))):
        src, again = (os.path.join(work, f"gen_{name}{k}.map") for k in ("", "2"))
        with open(src, "wb") as f:
            packer = zlib.compressobj(9, zlib.DEFLATED, -15)
            f.write(packer.compress(block + section) + packer.flush())
        code, _, err = map_run(f"gen_{name}.txt", ["new_map 20 14 1", "load " + src, "save " + again])
        check(code == 0, f"map-run reads the {name} generator section: {err}")
        # Pointer slots and the words after the counts carry no meaning: they come back as 0, and the
        # second copy of each definition's fields stands in both places.
        check(inflate(again) == block + clean, f"the {name} generator section comes back as written")
    # A count beyond the file is refused, not read past.
    cut = os.path.join(work, "gen_cut.map")
    with open(cut, "wb") as f:
        packer = zlib.compressobj(9, zlib.DEFLATED, -15)
        f.write(packer.compress(block + clean[:-30]) + packer.flush())
    code, _, _ = map_run("gen_cut.txt", ["new_map 20 14 1", "load " + cut])
    check(code != 0, "a generator section cut short is refused")


def check_map_records():
    work = ARGS.work
    files = {k: os.path.join(work, k + ".map") for k in ("block", "game", "scenario", "game2", "scenario2",
                                                         "block2", "seed_a", "seed_b", "seed_c")}
    code, out, err = map_run("map1.txt", [
        "new_map 20 14 1", "paint_elevation 6 6 0 2", "compute_tile_shape 5 6", "compute_tile_shape 5 5",
        "paint_terrain_line 0 10 19 10 1 1", "get_zone 0 0", "get_zone 3 10", "get_zone 0 13",
        "add_sight 1 4 4 3 0 1", "get_visibility 1 4 4", "get_visibility 2 4 4", "remove_sight 1 4 4 3 0 1",
        "get_visibility 1 4 4", "get_visibility 1 15 12", "mark_footprint 10 3 9 2 11 4",
        "save " + files["block"], "save_game_map " + files["game"], "save_scenario_map " + files["scenario"],
        "load_game_map " + files["game"], "save_game_map " + files["game2"],
        "load_scenario_map " + files["scenario"], "save_scenario_map " + files["scenario2"],
        "load " + files["block"], "save " + files["block2"]])
    check(code == 0, f"map-run: {err}")
    check(out.decode().split() == ["8", "12", "0", "1", "2", "37", "15", "0", "128", "0"], f"map-run answers: {out}")

    block = inflate(files["block"])
    check(len(block) == 49640 + 8, "the data-file section is the 49,640-byte block and an empty generator")
    w, h = struct.unpack_from("<ii", block, 8)
    check((w, h) == (20, 14), "block size fields")
    check(struct.unpack_from("<ff", block, 48932) == (20.0, 14.0), "block float sizes")
    check(struct.unpack_from("<hhhhhhh", block, 48948) == (55, 0, 0, 96, 48, 24, 48), "block counts and tile sizes")
    check(struct.unpack_from("<hhh", block, 24) == (96, 48, 0), "tile size of slope shape 0")
    check(struct.unpack_from("<hhh", block, 24 + 6 * 2) == (96, 72, 12), "tile size of slope shape 2")
    check(block[140] == 1 and struct.unpack_from("<i", block, 140 + 48)[0] == 0, "terrain 0 enabled, priority 0")
    check(struct.unpack_from("<ii", block, 49640) == (0, 0), "no generator definitions")
    check(inflate(files["block2"]) == block, "the block rewrites byte for byte after reading")
    check_generator_section(block[:49640])

    game = inflate(files["game"])
    gw, gh, tiles, end = parse_game_map(game)
    check((gw, gh) == (20, 14) and end == len(game), "the saved-game map record parses to its end")
    check(tiles[2 * (10 * 20 + 3)] == 1 and all(tiles[i] < 55 and tiles[i + 1] <= 8 for i in range(0, len(tiles), 2)),
          "tile terrain and elevation")
    check(tiles[2 * (6 * 20 + 6) + 1] == 2, "the raised tile's level")
    check(inflate(files["game2"]) == game, "the saved-game map rewrites byte for byte after reading")

    scenario = inflate(files["scenario"])
    check(struct.unpack_from("<ii", scenario, 0) == (20, 14) and len(scenario) == 8 + 3 * 20 * 14,
          "the scenario map record")
    check(all(scenario[8 + 3 * i + 2] == 0 for i in range(20 * 14)), "the scenario's third byte is zero")
    check(inflate(files["scenario2"]) == scenario, "the scenario map rewrites byte for byte after reading")

    # One seed gives identical records on every run; another seed another map.
    for key, seed in (("seed_a", 7), ("seed_b", 7), ("seed_c", 8)):
        code, _, err = map_run(f"{key}.txt", ["new_map 40 30 1", f"seed {seed}", "save_game_map " + files[key]])
        check(code == 0, f"map-run seed {seed}: {err}")
    check(inflate(files["seed_a"]) == inflate(files["seed_b"]), "one seed gives identical records")
    check(inflate(files["seed_a"]) != inflate(files["seed_c"]), "another seed gives another map")

    # A player's visible map and visible object lists, inside the player's saved record.
    vis, vis2, lists, lists2 = (os.path.join(work, n) for n in ("vis.rec", "vis2.rec", "lists.rec", "lists2.rec"))
    code, out, err = map_run("vis.txt", [
        "new_map 12 10 1", "add_sight 3 5 5 2 0 0", "add_sight 3 5 6 2 0 0", "remove_sight 3 5 6 2 0 0",
        "save_visible_map 3 " + vis, "load_visible_map " + vis, "save_visible_map 3 " + vis2,
        "save_visible_object_lists 3 " + lists, "load_visible_object_lists 3 " + lists,
        "save_visible_object_lists 3 " + lists2])
    check(code == 0, f"map-run visible records: {err}")
    v = inflate(vis)
    w, h, explored, number = struct.unpack_from("<iiih", v, 0)
    counts = v[14:]
    check((w, h, number) == (12, 10, 3) and len(counts) == w * h, "the visible map record's layout")
    check(counts[5 * 12 + 5] == 1 and counts[0] == 255, "visible map counts")
    check(explored == sum(1 for c in counts if c < 250), "the explored count matches the counts")
    check(inflate(vis2) == v, "the visible map rewrites byte for byte after reading")
    l = inflate(lists)
    (n,) = struct.unpack_from("<i", l, 0)
    pairs = struct.unpack_from("<" + "i" * (2 * n), l, 4)
    check(n == 5 and pairs == (64, 0) * 5 and len(l) == 4 + 8 * n, "the visible object lists record")
    check(inflate(lists2) == l, "the visible object lists rewrite byte for byte after reading")

    for lines, line in ((["new_map 4 4 1", "paint_terrain 1 1 0 77"], 2), (["new_map 256 4 1"], 1),
                        (["new_map 4 4 1", "frobnicate 1"], 2), (["new_map 4 4 1", "get_zone 1 x"], 2),
                        (["new_map 4 4 1", "get_visibility 16 1 1"], 2)):
        code, out, err = map_run("bad.txt", lines)
        check(code == 1 and err.count("\n") == 1 and f"line {line}:" in err, f"map-run refuses {lines}: {err}")


class Fields:
    """Little-endian fields read in order from a byte string, with the read position."""

    def __init__(self, data, pos=0):
        self.data, self.pos = data, pos

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.data, self.pos)
        self.pos += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    def text(self, n):
        raw = self.data[self.pos:self.pos + n]
        self.pos += n
        return raw.split(b"\0")[0].decode("latin-1")


def parse_sound_groups(r):
    """The sound groups: a count, then per group a 10-byte header (id, reserved, item count, unload
    time) and 37-byte items (file name, 'wav ' number, chance, two filters)."""
    groups = []
    for index in range(r.take("h")):
        group_id, _, count, _ = r.take("hhhI")
        check(group_id == index, f"sound group {index}: its id {group_id} is its place")
        groups.append([(r.text(27),) + r.take("ihhh") for _ in range(count)])
    return groups


def check_sound_groups(groups, where):
    """The units' and buildings' groups: every item a sound of sounds.drs under its own name, for any
    civilization, and each group's chances covering every pick."""
    check(len(groups) == 12, f"{where}: twelve sound groups, found {len(groups)}")
    code, out, err = tool(["drs-list", os.path.join(ARGS.game, "data", "sounds.drs")])
    listed = {int(line[5:].split()[0]) for line in out.decode().splitlines() if line.startswith("wav")}
    for index, items in enumerate(groups):
        check(len(items) > 0 and sum(i[2] for i in items) == 100, f"{where}: group {index} chances add up to 100")
        for name, number, _, filter1, filter2 in items:
            check(number in listed and name.endswith(".wav"), f"{where}: group {index} item {name} is wav {number}")
            check(filter1 == -1 and filter2 == -1, f"{where}: group {index} item {name} plays for everyone")


def parse_master_type(r, code):
    """One master type record behind its type code, level by level as the data file lays them out."""
    t = {"code": code}
    name_length, t["id"], _, _, t["class"] = r.take("hhhhh")
    t["sprites"] = r.take("4h")
    r.take("B")
    t["hit_points"] = r.take("h")
    level = r.take("fB3fhhhBBhBhBB4h2fBB")
    t["garrison"], t["damage_sound"], t["flags"] = level[1], level[6], level[8]
    t["terrain_table"] = r.take("h")
    t["abilities"] = r.take("Bhf5BfB3i4B3BI2B3f")[20]
    for _ in range(3):
        r.take("hfB")
    damage = r.take("B")
    for _ in range(damage):
        r.take("hhB")
    t["selection_sound"], t["dying_sound"], _, _ = r.take("hhBB")
    t["name"] = r.text(name_length)
    second = r.take("h")
    r.text(second)
    t["unit_line"], _, t["base_id"], t["current_id"] = r.take("hBhh")
    if code in (20, 25, 30, 40, 50, 60, 70, 80):
        t["speed"] = r.take("f")
    if code in (30, 40, 50, 60, 70, 80):
        r.take("hhfBhBfB5f")
    if code in (40, 50, 60, 70, 80):
        r.take("hffhhBhhB")
    if code in (50, 60, 70, 80):
        r.take("h")
        t["attacks"] = [r.take("hh") for _ in range(r.take("h"))]
        t["armours"] = [r.take("hh") for _ in range(r.take("h"))]
        r.take("hfffhhBh3fBffhhhff")
    if code == 60:
        r.take("5Bf")
    if code in (70, 80):
        t["costs"] = [r.take("hhBB") for _ in range(3)]
        t["train_time"] = r.take("h")
        r.take("hBffBBifBfffiiBh")
    if code == 80:
        r.take("hhBhBhhhhB")
        t["annexes"] = [r.take("hff") for _ in range(4)]
        r.take("hhhhBffh6s")
    return t


def parse_effects(r):
    """The effect table: a 32-bit count, 31-byte names, 11-byte commands."""
    effects = []
    for _ in range(max(0, r.take("i"))):
        name = r.text(31)
        effects.append((name, [r.take("Bhhhf") for _ in range(r.take("h"))]))
    return effects


def parse_researches(r):
    """The research list framed by marker bytes 11: a 60-byte fixed part and two names per record."""
    check(r.take("B") == 11, "research section opens with marker 11")
    researches = []
    for _ in range(max(0, r.take("h"))):
        start = r.pos
        res = {"prerequisites": r.take("6h")}
        res["costs"] = [r.take("hhB") for _ in range(3)]
        (res["required"], res["civ"], res["kept"], res["location"], res["name_id"], res["button_id"],
         res["time"], res["effect"], res["flags"], res["icon"]) = r.take("10h")
        res["slot"] = r.take("B")
        r.take("3i")
        check(r.pos - start == 60, "a 60-byte fixed research record")
        res["name"] = r.text(r.take("h"))
        res["second"] = r.text(r.take("h"))
        researches.append(res)
    check(r.take("B") == 11, "research section closes with marker 11")
    return researches


def parse_tech_tree(r):
    """The tech tree: counts, then ages, buildings, units and researches field by field."""
    ages_n, buildings_n, units_n, researches_n, _ = r.take("BBhBi")

    def ids():
        n = r.take("B")
        return list(r.take(f"{n}i")) if n > 1 else ([r.take("i")] if n == 1 else [])

    def prerequisites():
        count = r.take("i")
        pre_ids, kinds = r.take("20i"), r.take("20i")
        check(0 <= count <= 20, f"prerequisite count {count} within 0..20")
        return list(zip(pre_ids[:count], kinds[:count]))

    tree = {"ages": {}, "buildings": {}, "units": {}, "researches": {}}
    for _ in range(ages_n):
        age_id, state = r.take("iB")
        lists = (ids(), ids(), ids())
        pre = prerequisites()
        r.take("B20s20sBi")
        tree["ages"][age_id] = (state, lists, pre)
    for _ in range(buildings_n):
        b_id, state = r.take("iB")
        lists = (ids(), ids(), ids())
        pre = prerequisites()
        depth = r.take("B")
        items, roots = r.take("5s"), r.take("5s")
        kind, _value = r.take("ii")
        tree["buildings"][b_id] = {"state": state, "lists": lists, "pre": pre, "depth": depth, "kind": kind,
                                   "items": list(items), "roots": list(roots)}
    for _ in range(units_n):
        u_id, state, building = r.take("iBi")
        pre = prerequisites()
        column = r.take("i")
        followers = ids()
        row, research, kind, _value = r.take("iiii")
        tree["units"][u_id] = {"state": state, "building": building, "column": column, "row": row, "kind": kind}
    for _ in range(researches_n):
        t_id, state, building = r.take("iBi")
        ids(), ids()
        followers = ids()
        pre = prerequisites()
        column, row, kind = r.take("iii")
        tree["researches"][t_id] = {"state": state, "building": building, "column": column, "row": row,
                                    "kind": kind, "pre": pre}
    return tree


def check_research_content(effects, researches, tree, civs):
    """The ruleset's research side: every fixed research id, its role, and a tree the screen can draw."""
    check(len(researches) == 593, f"researches 0 to 592: {len(researches)}")
    fixed = {0, 1, 2, 3, 4, 5, 30, 34, 35, 36, 37, 39, 59, 60, 61, 62, 63, 88, 447, 498, 499, 588, 589, 590, 591,
             592} | set(range(478, 485))
    for i, res in enumerate(researches):
        if i in fixed:
            check(not res["name"].startswith("Unused"), f"research {i} is a real research")
            check(-1 <= res["effect"] < len(effects), f"research {i}: effect {res['effect']} in the table")
        else:
            # Never reachable: a required count that an empty prerequisite list cannot meet.
            check(res["required"] > 0 and all(p == -1 for p in res["prerequisites"]), f"research {i} unused")
    for age in (1, 2, 3):
        check(researches[age]["location"] == 109 and researches[age]["prerequisites"][0] == age - 1,
              f"age advance {age} at 109 after {age - 1}")
    check(researches[0]["time"] == 0 and researches[0]["required"] == 0, "research 0 completes at once")
    for c, rid in enumerate([5, 34, 36, 35, 88, 37, 498, 499], start=1):
        check(researches[rid]["civ"] == c and researches[rid]["location"] == 87, f"unique research {rid} of civ {c}")
        check(civs[c][3][3] == rid, f"civ {c} names its unique research {rid}")
    for rid, building in {447: 196, 478: 79, 479: 236, 480: 234, 481: 235, 482: 117, 483: 155, 484: 195}.items():
        cmds = effects[researches[rid]["effect"]][1]
        check(any(c[0] == 2 and c[1] == building and c[2] == 1 for c in cmds), f"research {rid} enables {building}")
    check(researches[62]["costs"][0][2] == 1, "research 62 has a cost to scale")
    check(1 in tree["ages"] and 109 in tree["buildings"], "the tech tree has age 1 and building 109")
    check(not ({0, 2, 3} & set(tree["researches"])), "researches 0, 2 and 3 are not placed in the tree")
    check(all(s == 2 for s, *_ in tree["ages"].values()), "every age node starts available")
    check(tree["buildings"][109]["depth"] == 1 and tree["buildings"][12]["depth"] == 2, "building depths")
    check(tree["buildings"][49]["kind"] == 6 and tree["buildings"][109]["kind"] == 5, "building display kinds")
    check(all(r["column"] > 0 and r["kind"] == 4 for r in tree["researches"].values()), "researches laid out")
    check(all(u["column"] > 0 for u in tree["units"].values()), "units laid out")


def check_saved_research():
    """A player's saved research state and tech tree copy, walked by struct after zlib inflates them."""
    out = os.path.join(ARGS.work, "research.sav")
    code, _, err = tool(["research-save", os.path.join(ARGS.game, "data", "kolvi_x1.dat"), out])
    check(code == 0, f"research-save: {err}")
    if code != 0:
        return
    r = Fields(inflate(out))
    check(r.take("B") == 11, "research state opens with marker 11")
    states = [r.take("fhhhhh") for _ in range(r.take("h"))]
    check(r.take("B") == 11, "research state closes with marker 11")
    check(len(states) == 593, f"one state per research: {len(states)}")
    state = {i: s[1] for i, s in enumerate(states)}
    check(all(-1 <= v <= 3 for v in state.values()), "states within -1..3")
    check(state[0] == 3 and state[1] == 3 and state[59] == 3 and state[60] == 3, "ages 1 and 2 and their markers done")
    check(state[2] == 1 and state[478] == 1, "the third age and the tower research are available")
    check(state[34] == -1 and state[5] == 0, "another civilization's unique research disabled, its own waiting")
    check(state[6] == 0 and state[588] == 0, "unused and cheat researches never become available")
    tree = parse_tech_tree(r)
    check(r.pos == len(r.data), "the state and the tree fill the file")
    check(tree["researches"][1]["state"] == 5 and tree["researches"][478]["state"] == 2,
          "the tree shows age 2 had and the tower research open")


def check_definitions():
    """The definitions' sections, inflated by zlib and laid out by struct, independently of the engine."""
    path = os.path.join(ARGS.game, "data", "definitions.dat")
    with open(path, "rb") as f:
        body = zlib.decompressobj(-15).decompress(f.read())
    r = Fields(body)
    check_sound_groups(parse_sound_groups(r), "definitions.dat")
    # The sprite section: size, presence words, 94-byte records with their deltas and angle sounds.
    size = r.take("h")
    present = [r.take("I") != 0 for _ in range(size)]
    sprites = {}
    for slot in range(size):
        if not present[slot]:
            continue
        start = r.pos
        name, file_name = r.text(25), r.text(25)
        resource, _, _, layer, _, hit_mode = r.take("iBBBhB")
        r.take("4h")
        deltas, _, has_sounds, frames, angles = r.take("hhBhh")
        r.take("3fB")
        sprite_id, mirror, _ = r.take("hBB")
        check(r.pos - start == 94, f"sprite {slot}: a 94-byte fixed record")
        check(sprite_id == slot, f"sprite {slot}: its id {sprite_id} is its slot")
        if angles > 0 and mirror:
            check(mirror == (angles >> 2) + (angles >> 1), f"sprite {slot}: mirror threshold")
        r.pos += 16 * deltas + (12 * angles if has_sounds else 0)
        sprites[slot] = (name, file_name, resource, layer, hit_mode, frames, angles)
    check(size > 10284 and 10284 in sprites and 19 in sprites, "the sprite table reaches 10284 and holds 19")
    effects = parse_effects(r)
    # Every sprite with a shape names a slp resource of the graphics archive.
    code, out, err = tool(["drs-list", os.path.join(ARGS.game, "data", "graphics.drs")])
    listed = {int(line[5:].split()[0]) for line in out.decode().splitlines() if line.startswith("slp")}
    for slot, (name, _, resource, *_rest) in sprites.items():
        if name:
            check(resource in listed, f"sprite {slot} ({name}): slp {resource} is in graphics.drs")
    # The task list section: slot count, presence bytes, 59-byte tasks.
    slots = r.take("i")
    lists = {}
    for slot in range(slots):
        if r.take("B"):
            count = r.take("h")
            tasks = []
            for _ in range(count):
                kind = r.take("h")
                tasks.append(r.take("hBhhhhhhhhfffBfBBhhBBB6h"))
                check(kind == 1, f"task list {slot}: every task has kind 1")
            lists[slot] = tasks
    check(83 in lists and any(t[2] == 5 for t in lists[83]), "the worker has gather tasks")
    # The civilizations, each led by its kind byte.
    civ_count = r.take("h")
    check(civ_count == 9, f"nine civilizations (nature and eight): {civ_count}")
    civs = []
    for index in range(civ_count):
        kind = r.take("B")
        name = r.text(20)
        attribute_count, effect, team_effect = r.take("hhh")
        r.text(20)
        unique = r.take("4h")
        r.take(f"{attribute_count}f")
        culture, type_count = r.take("Bh")
        present = [r.take("I") != 0 for _ in range(type_count)]
        types = {}
        for slot in range(type_count):
            if present[slot]:
                types[slot] = parse_master_type(r, r.take("B"))
                t = types[slot]
                check(t["id"] == slot and t["base_id"] == slot, f"civ {index} type {slot}: ids are its slot")
        civs.append((kind, name, culture, unique, types))
        check(kind == 1, f"civ {index} ({name}): the game's kind 1")
        # Units and buildings speak through the groups: soldiers 0/2, workers, traders and fishing
        # boats 1/3, animals 5/6, each hit by 4; buildings 7/8/9; kaldrites say nothing.
        for slot, t in types.items():
            if t["code"] not in (70, 80):
                continue
            if t["code"] == 80:
                want = (7, 8, 9)
            elif t["class"] == 28:
                want = (-1, -1, -1)
            elif t["class"] == 4:
                want = (5, 6, 4)
            elif t["class"] in (14, 45, 58):
                want = (1, 3, 4)
            else:
                want = (0, 2, 4)
            got = (t["selection_sound"], t["dying_sound"], t["damage_sound"])
            check(got == want, f"civ {index} type {slot} ({t['name']}): sounds {got}, wanted {want}")
    researches = parse_researches(r)
    settings = r.take("7i")
    check(settings[0] > 0, f"statistics interval {settings[0]} is positive")
    tree = parse_tech_tree(r)
    # The optional last section: the overlays finished class-18 buildings show on marked ground, "BOV1",
    # a count and (civilization, type index, sprite id) per entry.
    if r.pos < len(body):
        check(body[r.pos:r.pos + 4] == b"BOV1", "the section after the tech tree is the building overlays")
        r.pos += 4
        n = r.take("i")
        overlays = [r.take("3h") for _ in range(n)]
        check(n > 0 and all(e[0] >= 0 and e[1] >= 0 and e[2] >= 0 for e in overlays),
              f"{n} building overlays name civilizations, types and sprites")
    check(r.pos == len(body), f"the sections fill the body exactly ({r.pos} of {len(body)})")
    check_research_content(effects, researches, tree, civs)
    unique_units = [359, 361, 376, 370, 289, 378, 1043, 1047]
    for index in range(1, civ_count):
        kind, name, culture, unique, types = civs[index]
        check(culture == index, f"civ {index}: culture {culture}")
        check(unique[0] == unique_units[index - 1], f"civ {index}: unique unit {unique[0]}")
        centre, worker = types.get(109), types.get(83)
        check(centre and centre["code"] == 80 and centre["name"] == "Command-Center", f"civ {index}: 109")
        check(worker and worker["code"] == 70 and worker["class"] == 58, f"civ {index}: worker 83 of class 58")
        # A class-58 standing sprite names its graphics set with its last character.
        stand = sprites.get(worker["sprites"][0]) if worker else None
        check(stand and stand[0][-1] in "12345678", f"civ {index}: the worker's standing sprite name")
        check(243 in types and types[243]["code"] == 25, f"civ {index}: the fog copy type 243")
        for drop in (68, 562, 584, 323, 109):
            check(drop in types, f"civ {index}: drop site {drop}")
        # Boats (the galleys, the barges, the fishing boat) take the water table, every other unit the land's.
        units = [t for t in types.values() if t["code"] == 70]
        boat = lambda t: t["name"].endswith(("-Galley", "-Barge")) or t["name"] == "Fishing-Boat"
        wrong = sorted(t["id"] for t in units if t["terrain_table"] != (1 if boat(t) else 0))
        check(not wrong and any(boat(t) for t in units), f"civ {index}: boats on the water table, other units on the "
              f"land table ({len(units)} units, not so: {wrong})")
        # The water flag (abilities value 2) files boats as boats for the computer players and the
        # loading rules; a barge must hold passengers to carry an army over the sea.
        wrong = sorted(t["id"] for t in units if bool(t["abilities"] & 2) != boat(t))
        check(not wrong, f"civ {index}: the water flag on boats alone (not so: {wrong})")
        # The flags byte's water value too: the computer players' target and site searches read it, and a
        # land army must not take a boat for its target.
        wrong = sorted(t["id"] for t in units if bool(t["flags"] & 2) != boat(t))
        check(not wrong, f"civ {index}: the flags byte's water value on boats alone (not so: {wrong})")
        empty = sorted(t["id"] for t in units if t["name"].endswith("-Barge") and t["garrison"] < 1)
        check(not empty, f"civ {index}: barges hold passengers (not so: {empty})")
        # The land soldiers that fill attack groups and the workers (class 58, carried to resources and
        # building sites over the sea) board a barge: an enter task on class 17 in their task lists and
        # in no other's (boats and buildings stay afloat or ashore).
        fighters = {32, 33, 34, 35, 36, 44, 47, 49, 50, 52, 53, 54, 55, 56, 57, 58}
        boarding = {slot for slot, tasks in lists.items() if any(t[2] == 3 and t[3] == 17 for t in tasks)}
        wrong = sorted(slot for slot, t in types.items() if lists.get(slot) and
                       (slot in boarding) != (t["code"] == 70 and t["class"] in fighters))
        check(boarding and not wrong, f"civ {index}: the land soldiers and workers alone may board a barge (not so: {wrong})")


def main():
    global ARGS
    sandbox.enter()
    p = argparse.ArgumentParser()
    p.add_argument("--tool", required=True)
    p.add_argument("--game", required=True)
    p.add_argument("--work", required=True)
    ARGS = p.parse_args()
    os.makedirs(ARGS.work, exist_ok=True)
    check_archives()
    check_shapes()
    check_streams()
    check_crc()
    check_data_file()
    check_map_records()
    check_terrain_data()
    check_definitions()
    check_saved_research()
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("all outside checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
