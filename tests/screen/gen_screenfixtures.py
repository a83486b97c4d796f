#!/usr/bin/env python3
"""Independent references of the screen tests, written from the rules of the draw types, the
resizes and the conversions, not from the engine's code:

- fixtures/resize.txt: every box zoom and bilinear zoom over a table of sizes, on pictures made by
  the shared xorshift generator; each line gives the output's CRC-32 and, for small outputs, its
  bytes. Bilinear fractions are exact (fractions.Fraction).
- fixtures/scene.txt and fixtures/scene.expect: a program that draws a scene in every draw type
  on the 640 x 480 console screen and prints the checksum of the draw buffer, and the lines it
  must print.

Run from anywhere: python3 tests/screen/gen_screenfixtures.py
"""
import math
import os
import zlib
from fractions import Fraction
from functools import lru_cache

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")


# ------------------------------------------------------------------------------------------------
# Pictures: 16-bit pixels from xorshift32 (x ^= x << 13; x ^= x >> 17; x ^= x << 5), one step per
# pixel, the pixel being bits 8..23 of the state.

def picture(seed, count):
    x = seed & 0xFFFFFFFF
    out = []
    for _ in range(count):
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        out.append((x >> 8) & 0xFFFF)
    return out


def le16(values):
    return b"".join(v.to_bytes(2, "little") for v in values)


# ------------------------------------------------------------------------------------------------
# Box zooms

def platform_table_word(v):
    # 0x00RRGGBB with each channel at the top of its byte.
    return ((v >> 11) << 19) | (((v >> 5) & 63) << 10) | ((v & 31) << 3)


def out16(v):
    return v.to_bytes(2, "little")


def swap(v):
    return ((v & 0xFF) << 8) | (v >> 8)


def p15(v):
    return 0x8000 | ((v >> 6) << 5) | (v & 0x1F)


def p24(v, table):
    if table:
        w = platform_table_word(v)
        return bytes([(w >> 16) & 255, (w >> 8) & 255, w & 255])
    return bytes([(v >> 8) & 0xF8, (v >> 3) & 0xFC, (v << 3) & 0xFF])


def p32(v, table):
    if table:
        return platform_table_word(v).to_bytes(4, "little")
    return bytes([0xFF, (v >> 8) & 0xF8, (v >> 3) & 0xFC, (v << 3) & 0xFF])


BOX = {
    "boxzoom16": lambda v: out16(v),
    "boxzoominvert16": lambda v: out16(swap(v)),
    "boxzoom16to15": lambda v: out16(p15(v)),
    "boxzoominvert16to15": lambda v: out16(swap(p15(v))),
    "boxzoom16to24": lambda v: p24(v, False),
    "boxzoominvert16to24": lambda v: p24(v, False),
    "boxzoom16to32": lambda v: p32(v, False),
    "boxzoominvert16to32": lambda v: p32(v, False),
    "boxzoom16to24table": lambda v: p24(v, True),
    "boxzoom16to32table": lambda v: p32(v, True),
}


def boxzoom(src, sx, sy, dx, dy, pixel):
    stepx = (sx << 16) // dx
    stepy = (sy << 16) // dy
    out = bytearray()
    for i in range(dy):
        row = ((i * stepy) >> 16) * sx
        for j in range(dx):
            out += pixel(src[row + ((j * stepx) >> 16)])
    return bytes(out)


# ------------------------------------------------------------------------------------------------
# Bilinear zooms

def split16(p):
    return [(p >> 8) & 0xF8, (p >> 3) & 0xFC, (p << 3) & 0xFF]


def join16(c):
    return ((c[0] & 0xF8) << 8) | ((c[1] & 0xFC) << 3) | (c[2] >> 3)


def split12(p):
    a = (p >> 8) & 0xF0
    if a > 0x80:
        a |= 0x0F
    return [a, (p >> 4) & 0xF0, p & 0xF0, (p & 0x0F) << 4]


def join12(c):
    return ((c[0] & 0xF0) << 8) | ((c[1] & 0xF0) << 4) | (c[2] & 0xF0) | (c[3] >> 4)


FORMATS = {16: (split16, join16), 12: (split12, join12)}

# Thresholds of the enlarging passes: the single-precision number 0x3B820821 horizontally, 1/256
# vertically.
THRESHOLD_X = Fraction(0x820821, 2 ** 31)
THRESHOLD_Y = Fraction(1, 256)
assert THRESHOLD_X == Fraction(8521761, 2 ** 31)


@lru_cache(maxsize=None)
def lerp(c, c2, t):
    return math.floor(c + (c2 - c) * t)


def resample(line, dst, threshold, fmt):
    """One line of pixels to dst pixels."""
    split, join = FORMATS[fmt]
    src = len(line)
    ratio = Fraction(src, dst)
    out = []
    if dst < src:
        for i in range(1, dst + 1):
            x0 = math.floor((i - 1) * ratio)
            n = max(1, math.floor(i * ratio) - x0)
            sums = [0] * len(split(0))
            for k in range(n):
                for c, v in enumerate(split(line[x0 + k])):
                    sums[c] += v
            if n != 1:
                sums = [s // n for s in sums]
            out.append(join(sums))
        return out
    for i in range(dst):
        f = i * ratio
        x = math.floor(f)
        t = f - x
        a = split(line[x])
        if t >= threshold and x + 1 < src:
            b = split(line[x + 1])
            a = [lerp(a[c], b[c], t) for c in range(len(a))]
        out.append(join(a))
    return out


def passx(pic, sx, sy, dx, fmt):
    if dx == sx:
        return list(pic)
    out = []
    for y in range(sy):
        out += resample(pic[y * sx:(y + 1) * sx], dx, THRESHOLD_X, fmt)
    return out


def passy(pic, sx, sy, dy, fmt):
    if dy == sy:
        return list(pic)
    cols = [resample(pic[x::sx], dy, THRESHOLD_Y, fmt) for x in range(sx)]
    return [cols[x][y] for y in range(dy) for x in range(sx)]


def both(pic, sx, sy, dx, dy, fmt):
    if dx == sx:
        return passy(pic, sx, sy, dy, fmt)
    if dy == sy:
        return passx(pic, sx, sy, dx, fmt)
    return passy(passx(pic, sx, sy, dx, fmt), dx, sy, dy, fmt)


SIZES = [
    (1, 1, 7, 7),
    (7, 7, 1, 1),
    (3, 5, 1000, 7),
    (5, 3, 7, 1000),
    (5, 3, 13, 2),
    (4, 4, 2, 2),
    (2, 1, 5, 1),
    (13, 11, 13, 11),
    (640, 480, 320, 200),
    (640, 480, 1024, 768),
    (640, 480, 640, 200),
    (640, 480, 1024, 480),
]


def write_resize():
    lines = ["# operation srcsizex srcsizey dstsizex dstsizey seed crc32 [output bytes in hex]"]
    for n, (sx, sy, dx, dy) in enumerate(SIZES):
        seed = 0x1234567 + 977 * n
        pic = picture(seed, sx * sy)
        outputs = []
        for name, pixel in BOX.items():
            outputs.append((name, boxzoom(pic, sx, sy, dx, dy, pixel)))
        for fmt in (16, 12):
            outputs.append(("bilinearzoomx%d" % fmt, le16(passx(pic, sx, sy, dx, fmt))))
            outputs.append(("bilinearzoomy%d" % fmt, le16(passy(pic, sx, sy, dy, fmt))))
            outputs.append(("bilinearzoom%d" % fmt, le16(both(pic, sx, sy, dx, dy, fmt))))
        for name, data in outputs:
            text = "%s %d %d %d %d %d %08x" % (name, sx, sy, dx, dy, seed, zlib.crc32(data))
            if len(data) <= 2048:
                text += " " + data.hex()
            lines.append(text)
    with open(os.path.join(FIXTURES, "resize.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


# ------------------------------------------------------------------------------------------------
# Drawing: the twelve draw types on a 640 x 480 RGB565 draw buffer.

W, H = 640, 480
THEME = {1: (255, 64, 64, 64), 2: (255, 112, 112, 112), 3: (255, 192, 192, 192)}


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else v


def primitive_factor(f):
    if f < 0:
        return 0
    if f <= 192:
        return f
    return min(f, 255) + 1


def unpack(p):
    return [(p >> 8) & 0xF8, (p >> 3) & 0xFC, (p << 3) & 0xFF]


def pack(c):
    return ((c[0] & 0xF8) << 8) | ((c[1] & 0xFC) << 3) | (c[2] >> 3)


class Screen:
    def __init__(self):
        self.buf = [0] * (W * H)

    def paint(self, shape, alpha, rgb, drawtype, fa, fr, fg, fb):
        """A function from a destination pixel to the new one, or None (nothing written)."""
        if not 0 <= drawtype <= 11:
            if shape:
                return None
            drawtype = 0
        if shape and drawtype % 2 == 1 and fr >= 254 and fg >= 254 and fb >= 254:
            drawtype -= 1
        a = clamp(alpha)
        s = [clamp(v) for v in rgb]
        f = [primitive_factor(v) for v in (fr, fg, fb)]
        t = [(s[i] * f[i]) >> 8 for i in range(3)]
        w = (a * primitive_factor(fa)) >> 8
        if w >= 193:
            w += 1
        src = t if drawtype % 2 == 1 else s

        def channels(op):
            return lambda p: pack([op(d, i) for i, d in enumerate(unpack(p))])

        kind = drawtype // 2
        if kind == 0:
            return channels(lambda d, i: src[i])
        if kind == 1:
            return channels(lambda d, i: min(255, d + src[i]))
        if kind == 2:
            return channels(lambda d, i: max(0, d - src[i]))
        if kind == 3:
            if drawtype == 7 and not shape:
                return channels(lambda d, i: min(255, (d * s[i] * f[i]) >> 15))
            return channels(lambda d, i: min(255, (d * src[i]) >> 7))
        if kind == 4:
            return channels(lambda d, i: src[i]) if a >= 128 else None
        # Python's >> floors like the arithmetic shift.
        return channels(lambda d, i: d + (((src[i] - d) * w) >> 8))

    def put(self, x, y, fn):
        if fn and 0 <= x < W and 0 <= y < H:
            self.buf[y * W + x] = fn(self.buf[y * W + x])

    def drawpixel(self, x, y, alpha, r, g, b, t, fa, fr, fg, fb):
        self.put(x, y, self.paint(False, alpha, (r, g, b), t, fa, fr, fg, fb))

    @staticmethod
    def div(a, b):
        q = abs(a) // abs(b)
        return q if (a < 0) == (b < 0) else -q

    def line(self, x1, y1, x2, y2, fn):
        if fn is None:
            return
        div = self.div
        if y1 > y2:
            x1, y1, x2, y2 = x2, y2, x1, y1
        if y2 < 0 or y1 >= H:
            return
        if y1 < 0:
            x1 = x1 + div((x1 - x2) * y1, y2 - y1)
            y1 = 0
        if y2 >= H:
            x2 = x1 + div((H - 1 - y1) * (x2 - x1), y2 - y1)
            y2 = H - 1
        if x1 < 0:
            if x2 < 0:
                return
            y1 = y1 + div((y1 - y2) * x1, x2 - x1)
            x1 = 0
        elif x2 < 0:
            y2 = y2 + div((y1 - y2) * x2, x2 - x1)
            x2 = 0
        if x1 >= W:
            if x2 >= W:
                return
            y1 = y2 + div((W - 1 - x2) * (y2 - y1), x2 - x1)
            x1 = W - 1
        elif x2 >= W:
            y2 = y1 + div((W - 1 - x1) * (y2 - y1), x2 - x1)
            x2 = W - 1
        n = max(abs(x2 - x1), abs(y2 - y1))
        count = n + 1
        stepx = div((x2 - x1) * 4096, count)
        stepy = div((y2 - y1) * 4096, count)
        fx, fy = x1 * 4096, y1 * 4096
        seen = set()
        for _ in range(count):
            pos = (fx >> 12, fy >> 12)
            # Each pixel of a line is blended once.
            if pos not in seen:
                seen.add(pos)
                self.put(pos[0], pos[1], fn)
            fx += stepx
            fy += stepy

    def drawline(self, x1, y1, x2, y2, alpha, r, g, b, t, fa, fr, fg, fb):
        self.line(x1, y1, x2, y2, self.paint(True, alpha, (r, g, b), t, fa, fr, fg, fb))

    def drawsquare(self, sx, sy, w, h, alpha, r, g, b, t, fa, fr, fg, fb):
        ex, ey = sx + w, sy + h
        if t in (-1, -2):
            theme = {k: self.paint(True, v[0], v[1:], 0, 255, 255, 255, 255) for k, v in THEME.items()}
            first, second = (theme[3], theme[1]) if t == -1 else (theme[1], theme[3])
            self.line(sx, sy, ex, sy, first)
            self.line(ex, sy, ex, ey, second)
            self.line(ex, ey, sx, ey, second)
            self.line(sx, ey, sx, sy, first)
            self.put(ex, sy, theme[2])
            self.put(sx, ey, theme[2])
            return
        fn = self.paint(True, alpha, (r, g, b), t, fa, fr, fg, fb)
        self.line(sx, sy, ex, sy, fn)
        self.line(ex, sy, ex, ey, fn)
        self.line(ex, ey, sx, ey, fn)
        self.line(sx, ey, sx, sy, fn)

    def drawbox(self, sx, sy, w, h, alpha, r, g, b, t, fa, fr, fg, fb):
        x0, x1 = sorted((sx, sx + w))
        y0, y1 = sorted((sy, sy + h))
        x0, y0, x1, y1 = max(x0, 0), max(y0, 0), min(x1, W), min(y1, H)
        fn = self.paint(True, alpha, (r, g, b), t, fa, fr, fg, fb)
        if fn is None:
            return
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.buf[y * W + x] = fn(self.buf[y * W + x])

    def setpixel(self, x, y, r, g, b):
        if 0 <= x < W and 0 <= y < H:
            self.buf[y * W + x] = (((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3)) & 0xFFFF

    def setpixel16(self, x, y, c):
        if 0 <= x < W and 0 <= y < H:
            self.buf[y * W + x] = c & 0xFFFF

    def getpixel16(self, x, y):
        return self.buf[min(max(y, 0), H - 1) * W + min(max(x, 0), W - 1)]


def scene_calls():
    calls = []
    # A background of stripes to blend over.
    for i in range(8):
        calls.append(("drawbox", 0, i * 60, W, 60, 255, 30 * i, 255 - 30 * i, 90 + 20 * i, 0, 255, 255, 255, 255))
    # A box per draw type, twice: plain factors and full factors.
    for t in range(12):
        calls.append(("drawbox", 10 + t * 52, 20, 44, 70, 90 + 14 * t, 40 + 17 * t, 220 - 15 * t, 60 + 13 * t,
                      t, 150 + 9 * t, 230 - 6 * t, 100 + 12 * t, 200 + 5 * t))
        calls.append(("drawbox", 10 + t * 52, 100, 44, 70, 255, 200 - 9 * t, 70 + 11 * t, 180, t, 128, 255, 254,
                      255))
    # Negative sizes, clipping and a type outside the table.
    calls.append(("drawbox", 630, 470, -50, -40, 255, 250, 10, 10, 2, 255, 255, 255, 255))
    calls.append(("drawbox", -30, 200, 90, 40, 255, 10, 250, 10, 10, 100, 255, 255, 255))
    calls.append(("drawbox", 300, 200, 40, 40, 255, 255, 255, 255, 12, 255, 255, 255, 255))
    # Lines in every type, some through the edges.
    for t in range(12):
        calls.append(("drawline", 5 + 40 * t, 180, 60 + 45 * t, 290, 200, 250 - 20 * t, 30 + 18 * t, 140, t,
                      180, 210, 90, 254))
    calls.append(("drawline", -50, -30, 700, 500, 255, 255, 255, 0, 2, 255, 255, 255, 255))
    calls.append(("drawline", 639, 0, 0, 479, 255, 0, 255, 255, 10, 128, 255, 255, 255))
    calls.append(("drawline", 320, -1000, 321, 2000, 255, 255, 0, 255, 0, 255, 255, 255, 255))
    calls.append(("drawline", 100, 400, 500, 400, 255, 60, 60, 60, 3, 255, 200, 100, 50))
    # Frames: raised, sunken, and outlines in blending types.
    calls.append(("drawsquare", 40, 320, 120, 60, 0, 0, 0, 0, -1, 0, 0, 0, 0))
    calls.append(("drawsquare", 200, 320, 120, 60, 0, 0, 0, 0, -2, 0, 0, 0, 0))
    calls.append(("drawsquare", 360, 320, 60, 40, 255, 100, 50, 25, 2, 255, 255, 255, 255))
    calls.append(("drawsquare", 460, 320, -60, 50, 200, 255, 128, 0, 11, 160, 128, 255, 200))
    # Pixels: every type, the gourmul pixel form, off-screen ones, and the raw writes.
    for t in range(13):
        calls.append(("drawpixel", 100 + 3 * t, 450, 220, 100 + 10 * t, 80, 60, t, 200, 254, 0, 255))
    calls.append(("drawpixel", -1, 0, 255, 255, 255, 255, 0, 255, 255, 255, 255))
    calls.append(("drawpixel", 640, 0, 255, 255, 255, 255, 0, 255, 255, 255, 255))
    calls.append(("setpixel", 600, 450, 255, 255, 255))
    calls.append(("setpixel16", 601, 450, 0x1234))
    calls.append(("setpixel", 640, 450, 255, 255, 255))
    return calls


def write_scene():
    screen = Screen()
    program = [
        "; Draws a scene in every draw type on the console screen and prints the checksum of the",
        "; draw buffer and two pixels read back. Made by gen_screenfixtures.py with its reference.",
        "class scene",
        "import morvelanvk",
        "var buffer void 0",
        "var size int 0",
        "var red int 0",
        "var green int 0",
        "var blue int 0",
        "main:",
        "  callcfunction vk_screen_clear",
    ]
    for call in scene_calls():
        getattr(screen, call[0])(*call[1:])
        program.append("  callcfunction vk_screen_%s, %s" % (call[0], ", ".join(str(v) for v in call[1:])))
    data = le16(screen.buf)
    register = zlib.crc32(data) ^ 0xFFFFFFFF
    signed = register - (1 << 32) if register >= 1 << 31 else register
    program += [
        "  callcfunction vk_screen_getbuffer",
        "  mov buffer, $a0",
        "  callcfunction vk_screen_getsize",
        "  mov size, $d0",
        "  callcfunction vk_dsp_getcrc, -1, buffer, size",
        '  callcfunction vk_driver_printint, "scene crc", $d0',
        "  callcfunction vk_screen_getpixel16, 601, 450",
        '  callcfunction vk_driver_printint, "pixel16", $d0',
        "  callcfunction vk_screen_getpixel, 20, 30, red, green, blue",
        '  callcfunction vk_driver_printint, "red", red',
        '  callcfunction vk_driver_printint, "green", green',
        '  callcfunction vk_driver_printint, "blue", blue',
        "  end",
    ]
    p = screen.getpixel16(20, 30)
    expect = ["scene crc: %d" % signed, "pixel16: %d" % screen.getpixel16(601, 450),
              "red: %d" % ((p >> 8) & 0xF8), "green: %d" % ((p >> 3) & 0xFC), "blue: %d" % ((p << 3) & 0xFF)]
    with open(os.path.join(FIXTURES, "scene.txt"), "w") as f:
        f.write("\n".join(program) + "\n")
    with open(os.path.join(FIXTURES, "scene.expect"), "w") as f:
        f.write("\n".join(expect) + "\n")


if __name__ == "__main__":
    os.makedirs(FIXTURES, exist_ok=True)
    write_scene()
    write_resize()
