"""The mini-map's geometry from its rules, shared by the engine's and the game's picture models: the
frame picture's runs of colour 255, the map's diagonals spread over them, a tile's pixel, the terrain
block of a tile and the view's outline, all in single-precision arithmetic as the code computes them."""
import struct


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def round_up(v):
    t = int(v)
    return t if float(t) == v else t + 1


def read_bmp(path):
    """Width, height and the top-down rows of an 8-bit BMP stored either way."""
    with open(path, "rb") as f:
        b = f.read()
    off = struct.unpack_from("<I", b, 10)[0]
    w, h = struct.unpack_from("<ii", b, 18)
    assert struct.unpack_from("<H", b, 28)[0] == 8, path + ": not 8-bit"
    row = (w + 3) & ~3
    rows = []
    for y in range(abs(h)):
        stored = y if h < 0 else abs(h) - 1 - y
        rows.append(bytearray(b[off + stored * row: off + stored * row + w]))
    return w, abs(h), rows


def fill(buf, bw, bh, x1, y1, x2, y2, colour):
    for y in range(max(y1, 0), min(y2, bh - 1) + 1):
        for x in range(max(x1, 0), min(x2, bw - 1) + 1):
            buf[y][x] = colour


def tile_visibility(tiles, all_explored, fog, c, r):
    """15 seen, 128 explored, 0 neither, from a tile's (terrain, slope, seen, explored) entry and the
    map's explore-all and fog switches."""
    if all_explored and not fog:
        return 15
    seen, explored = tiles[(c, r)][2:4]
    v = 15 if seen else 128 if explored else 0
    if v == 0 and all_explored:
        v = 128
    if v == 128 and not fog:
        v = 15
    return v


class Geometry:
    """The runs of a frame picture and the diagonals of a W x H map over them, for a panel at PX, PY."""

    def __init__(self, frame_path, W, H, PX, PY):
        _, _, frame = read_bmp(frame_path)
        self.W, self.H, self.PX, self.PY = W, H, PX, PY
        self.runs = []
        self.first = -1
        for y, r in enumerate(frame):
            if 255 not in r:
                continue
            x = r.index(255)
            e = x
            while e < len(r) and r[e] == 255:
                e += 1
            self.runs.append([x, e - x, 0])
            if self.first < 0:
                self.first = y
        R = len(self.runs)
        N = W + H - 1
        f = f32(N / R)
        pos = f32(f / 2) if N > R else 0.0
        diag = [None] * N
        sum_p = 0.0
        for i, run in enumerate(self.runs):
            u = run[1]
            t = min(int(pos), N - 1)
            run[2] = t
            w = min(t + 1, H) if t < W else min(W, W + H - 1 - t)
            C = f32(w / u)
            D = f32(1 / C)
            diag[t] = {"row": i, "filled": True, "C": C, "D": D, "E": round_up(D), "p": f32(u / w), "w": w}
            sum_p = f32(sum_p + diag[t]["p"])
            pos = f32(pos + f)
        self.rows_per_tile = round_up(f32(1 / f))
        self.avg_p = f32(sum_p / R)
        self.rows_per_diag = f32(R / N)
        last = next(d for d in diag if d)
        for t in range(N):
            if diag[t] and diag[t]["filled"]:
                last = diag[t]
            else:
                diag[t] = dict(last, filled=False)
        self.diag = diag

    def tile_pixel(self, c, r):
        d = self.diag[r - c + self.W - 1]
        return (self.PX + self.runs[d["row"]][0] + int(f32(min(c, r) * d["p"])),
                self.PY + self.first + d["row"])

    def block(self, c, r):
        """The tile's block in the image (x, y, width, height), or None when its diagonal was not filled
        directly or another tile already took its pixel."""
        d = self.diag[r - c + self.W - 1]
        if not d["filled"]:
            return None
        p, k = d["p"], min(c, r)
        if p >= 1:
            dx = int(f32(d["D"] * k))
        else:
            pk = f32(p * k)
            dx = int(pk)
            if f32(pk - dx) >= p:
                return None
        return self.runs[d["row"]][0] + dx, d["row"] + self.first, d["E"], self.rows_per_tile

    def draw_view_frame(self, screen, sw, sh, view_x, view_y, across, down):
        vx, vy = int(view_x), int(view_y)
        if not (0 <= view_x and 0 <= view_y and vx < self.W and vy < self.H):
            return
        cx, cy = self.tile_pixel(vx, vy)
        half = across // 2
        left = int(f32(cx - f32(half * self.avg_p)))
        top = int(f32(cy - f32(down * self.rows_per_diag)))
        right = int(f32(cx + f32((half + 2) * self.avg_p)))
        bottom = int(f32(cy + f32((down + 4) * self.rows_per_diag)))
        for i, (start, length, _) in enumerate(self.runs):
            py = self.PY + self.first + i
            if py < top or py > bottom:
                continue
            s, e = self.PX + start, self.PX + start + length - 1
            if py in (top, bottom):
                a, b = max(left, s), min(right, e)
                if a <= b:
                    fill(screen, sw, sh, a, py, b, py, 255)
                    fill(screen, sw, sh, a + 1, py + 1, b + 1, py + 1, 0)
            else:
                for ex in (left, right):
                    if s <= ex <= e:
                        fill(screen, sw, sh, ex, py, ex, py, 255)
                        fill(screen, sw, sh, ex + 1, py + 1, ex + 1, py + 1, 0)
