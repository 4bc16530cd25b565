#!/usr/bin/env python3
"""A model of the timeline's graph written from its rules alone: which samples become columns (plain
samples dropped evenly, never an event sample nor the last), each column's x, the players' bands
stacked down the band area (tiny shares two pixels high, the last band ending at the bottom), the
pixels of each column interpolated toward the next column's heights, the civilian and military parts
in the nearest palette colours of the player's two colours, the black age lines, and the frame's
black and white edges. It predicts every pixel of the band area and of the frame edges and compares
them with a picture the panel drew.

Usage: timeline_model.py CASE.txt PICTURE.bmp
CASE.txt: "panel X Y W H", then per player "player COLOUR C0 M0 C1 M1 ..." and optionally
"events TYPE SAMPLE FLAG ..." for the player before it. PICTURE.bmp: the whole render area, 8-bit,
with its palette. Exit status 0 when every predicted pixel agrees."""
import struct
import sys

BAND_RGB = [((103, 148, 203), (13, 31, 119)), ((245, 85, 80), (169, 24, 19)), ((124, 170, 133), (17, 80, 32)),
            ((252, 237, 148), (255, 213, 44)), ((140, 168, 170), (57, 132, 132)), ((120, 102, 152), (37, 28, 81)),
            ((208, 208, 207), (128, 128, 128)), ((232, 182, 129), (251, 159, 31))]


def f32(v):
    """The single-precision value nearest v (the panel works in floats)."""
    return struct.unpack("<f", struct.pack("<f", v))[0]


def read_bmp(path):
    data = open(path, "rb").read()
    assert data[:2] == b"BM", "not a BMP"
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    assert bits == 8, "not 8-bit"
    palette = [tuple(data[54 + 4 * i + k] for k in (2, 1, 0)) for i in range(256)]
    stride = (width + 3) & ~3
    rows = abs(height)
    pixels = []
    for y in range(rows):
        stored = rows - 1 - y if height > 0 else y
        start = offset + stored * stride
        pixels.append(data[start:start + width])
    return palette, pixels


def nearest(palette, rgb):
    best, best_d = 0, None
    for i, (r, g, b) in enumerate(palette):
        d = (r - rgb[0]) ** 2 + (g - rgb[1]) ** 2 + (b - rgb[2]) ** 2
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


def shows(event):
    kind, _, flag = event
    return not (kind in (11, 12) and flag != 1.0)


def model(case, palette):
    """{(x, y): palette index} of the band area and the frame edges."""
    X, Y, W, Hgt = case["panel"]
    players = case["players"]
    expect = {}
    frame_w, frame_h = W - 55, Hgt - 98

    def fill(x1, y1, x2, y2, colour):
        for yy in range(y1, y2 + 1):
            for xx in range(x1, x2 + 1):
                expect[(xx, yy)] = colour

    # The frame: black top and right edges, white bottom and left edges.
    fill(X + 35, Y + 25, X + frame_w + 34, Y + 25, 0)
    fill(X + frame_w + 34, Y + 25, X + frame_w + 34, Y + frame_h + 25, 0)
    fill(X + 35, Y + frame_h + 21, X + frame_w + 34, Y + frame_h + 25, 255)
    fill(X + 35, Y + 25, X + 39, Y + frame_h + 25, 255)
    left, top0, a, H = X + 40, Y + 26, W - 61, Hgt - 103
    grey = nearest(palette, (100, 100, 100))
    fill(left, top0, left + a - 1, top0 + H - 1, grey)
    if W < 62 or Hgt < 104 or not players:
        return expect
    samples = max(len(p["samples"]) for p in players)
    if samples == 0:
        return expect

    # Columns: every sample when they fit, else plain samples dropped evenly.
    if a // samples >= 1:
        per_column, columns, to_drop, ratio = f32(a / samples), samples, 0, f32(0.0)
    else:
        per_column, columns, to_drop, ratio = f32(1.0), a, samples - a, f32(samples / (samples - a))
    event_at = [False] * samples
    for p in players:
        for e in p["events"]:
            if 0 <= e[1] < samples and shows(e):
                event_at[e[1]] = True
    whole = float(int(ratio))
    fraction = f32(ratio - whole)
    run_length = max(1, int(ratio) - 1)
    fraction_sum, run, dropped = f32(0.0), 0, 0
    used = []
    for s in range(samples):
        if len(used) >= columns:
            break
        is_event, is_last = event_at[s], s == samples - 1
        # The event samples ahead and the last one must keep columns of their own.
        needed = sum(event_at[s + 1:]) + (1 if not is_last and not event_at[samples - 1] else 0)
        use = to_drop == 0 or is_event or dropped >= to_drop or run < run_length
        if not is_event and not is_last and columns - len(used) - 1 < needed:
            use = False
        if is_event or is_last:
            use = True
        if not use:
            dropped += 1
            run = 0
            fraction_sum = f32(fraction_sum + fraction)
            run_length = max(1, int(whole) - 1)
            if fraction_sum >= 1.0:
                run_length += 1
                fraction_sum = f32(fraction_sum - 1.0)
            continue
        run += 1
        used.append(s)
    columns = len(used)
    xs, x, x_fraction = [], left, f32(0.0)
    step, x_part = int(per_column), f32(per_column - int(per_column))
    for _ in used:
        xs.append(x)
        x += step
        x_fraction = f32(x_fraction + x_part)
        if x_fraction >= 1.0:
            x += 1
            x_fraction = f32(x_fraction - 1.0)

    # Bands: (top, height, civilian, player total) per column and row.
    rows = len(players)
    bands = []
    for s in used:
        counts = [p["samples"][s] if s < len(p["samples"]) else (0, 0) for p in players]
        counts = [(max(0, c), max(0, m)) for c, m in counts]
        total = sum(c + m for c, m in counts)
        any_positive = any(c + m > 0 for c, m in counts)
        column, t, fraction_sum = [], 0, f32(0.0)
        for r, (c, m) in enumerate(counts):
            d, e = c + m, 0
            if d > 0 and total > 0:
                f = f32(f32(float(H) * float(d)) / float(total))
                e = int(f)
                if e > 1:
                    fraction_sum = f32(fraction_sum + f32(f - e))
                    if fraction_sum >= 1.0:
                        e += 1
                        fraction_sum = f32(fraction_sum - 1.0)
                else:
                    e = 2
                e = min(e, H - t)
            if r == rows - 1 and any_positive:
                e = H - t
            civilian = 0
            if d > 0 and e > 0:
                civilian = int(f32(f32(f32(c / d) * e) + 0.5))
                civilian = min(max(civilian, 1), e)
            column.append((top0 + t, e, civilian, d))
            t += e
        bands.append(column)

    colours = []
    for p in players:
        index = p["colour"]
        if 0 <= index <= 7:
            colours.append((nearest(palette, BAND_RGB[index][0]), nearest(palette, BAND_RGB[index][1])))
        else:
            white = nearest(palette, (255, 255, 255))
            colours.append((white, white))

    bottom = top0 + H
    for col in range(columns):
        cx = xs[col]
        c = (xs[col + 1] if col + 1 < columns else left + a) - cx
        if c < 1:
            c = 1 if col + 1 == columns else 0
        for j in range(c):
            top, carry = top0, f32(0.0)
            for r in range(rows):
                _, height, civ_height, d = bands[col][r]
                h, civ = f32(float(height)), f32(float(civ_height))
                if per_column > 1.0 and col + 1 < columns and height > 0:
                    _, next_h, next_civ, _ = bands[col + 1][r]
                    nh, sh = f32(float(max(2, next_h))), max(f32(2.0), h)
                    part = f32(j / c)
                    h = f32(sh + f32(part * f32(nh - sh)))
                    civ = f32(civ + f32(part * f32(float(next_civ) - civ)))
                    if next_civ > 0:
                        civ = max(civ, f32(1.0))
                hi = int(h)
                carry = f32(carry + f32(h - hi))
                if carry >= 1.0:
                    hi += 1
                    carry = f32(carry - 1.0)
                if r == rows - 1:
                    hi = bottom - top
                hi = min(max(hi, 0), bottom - top)
                if hi <= 0 or d <= 0:
                    top += max(0, hi)
                    continue
                ch = min(max(int(f32(civ + 0.5)), 0), hi)
                for yy in range(top, top + ch):
                    expect[(cx + j, yy)] = colours[r][0]
                for yy in range(top + ch, top + hi):
                    expect[(cx + j, yy)] = colours[r][1]
                top += hi

    # Age lines (event types 0 to 2) through the player's band at its column.
    for col, s in enumerate(used):
        for r, p in enumerate(players):
            band_top, height, _, _ = bands[col][r]
            for e in p["events"]:
                if e[1] == s and e[0] <= 2 and shows(e) and height > 0:
                    for yy in range(band_top, band_top + height):
                        expect[(xs[col], yy)] = 0
    return expect


def read_case(path):
    case = {"players": []}
    for line in open(path):
        w = line.split()
        if not w:
            continue
        if w[0] == "panel":
            case["panel"] = tuple(int(v) for v in w[1:5])
        elif w[0] == "player":
            values = [int(v) for v in w[2:]]
            case["players"].append({"colour": int(w[1]), "samples": list(zip(values[0::2], values[1::2])),
                                    "events": []})
        elif w[0] == "events":
            v = w[1:]
            case["players"][-1]["events"] = [(int(v[i]), int(v[i + 1]), float(v[i + 2])) for i in range(0, len(v), 3)]
    return case


def main():
    case = read_case(sys.argv[1])
    palette, pixels = read_bmp(sys.argv[2])
    expect = model(case, palette)
    wrong = [(x, y, want, pixels[y][x]) for (x, y), want in sorted(expect.items(), key=lambda k: (k[0][1], k[0][0]))
             if pixels[y][x] != want]
    for x, y, want, got in wrong[:10]:
        print(f"pixel ({x}, {y}): model {want}, picture {got}")
    print(f"{len(expect)} pixels, {len(wrong)} differ")
    return 0 if not wrong else 1


if __name__ == "__main__":
    sys.exit(main())
