#!/usr/bin/env python3
"""Model of the generated texture types 4 to 18 of 3D materials, for the engine's tests.

texturemodel.py SOURCE WIDTH HEIGHT DEPTH SIZE OUTPUT
    SOURCE holds the raw picture of a bitmap (WIDTH x HEIGHT pixels of DEPTH 12, 15, 16, 24 or
    32 bits, rows from the top, 16-bit words little-endian, 32-bit pixels as the bytes alpha, red,
    green, blue). OUTPUT.<type> receives, for every type 4 to 18 but the packed 9 and 10, the raw picture of the texture
    of SIZE x SIZE pixels generated from it.

The steps: depth conversions (every conversion reads a pixel's channels and packs them again),
the two-pass resampling resize over 32-bit pictures (means when shrinking, linear steps with a
1/256 threshold when enlarging), error diffusion into 16, 12 and 15 bits from a kept copy, and
the variants (bytes swapped, 16-bit pixels rotated left by one bit, the four bytes of 32-bit
pixels rotated).
"""
import sys

import numpy as np

f32 = np.float32
BYTES = {12: 2, 15: 2, 16: 2, 24: 3, 32: 4}


def unpack(words, depth):
    """Channels (alpha, red, green, blue) of an array of pixels of a depth: int arrays."""
    if depth == 32:
        return [words[..., k].astype(np.int64) for k in range(4)]
    if depth == 24:
        return [np.full(words.shape[:-1], 255, np.int64)] + [words[..., k].astype(np.int64) for k in range(3)]
    w = words.astype(np.int64)
    if depth == 16:
        return [np.full(w.shape, 255, np.int64), (w >> 8) & 0xF8, (w >> 3) & 0xFC, (w << 3) & 0xFF]
    if depth == 15:
        return [np.where(w & 0x8000, 255, 0), (w >> 7) & 0xF8, (w >> 2) & 0xF8, (w << 3) & 0xFF]
    a = (w >> 8) & 0xF0
    a = np.where(a > 0x80, a | 0x0F, a)
    return [a, (w >> 4) & 0xF0, w & 0xF0, (w << 4) & 0xFF]


def pack(c, depth):
    """The pixels of a depth from channel arrays (alpha, red, green, blue)."""
    a, r, g, b = [np.asarray(x, np.int64) for x in c]
    if depth == 32:
        return np.stack([a, r, g, b], -1).astype(np.uint8)
    if depth == 24:
        return np.stack([r, g, b], -1).astype(np.uint8)
    if depth == 16:
        w = (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3
    elif depth == 15:
        w = (a & 0x80) << 8 | (r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3
    else:
        w = (a & 0xF0) << 8 | (r & 0xF0) << 4 | g & 0xF0 | b >> 4
    return w.astype(np.uint16)


def pack1(c, depth):
    a, r, g, b = c
    if depth == 16:
        return (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3
    if depth == 15:
        return (a & 0x80) << 8 | (r & 0xF8) << 7 | (g & 0xF8) << 2 | b >> 3
    return (a & 0xF0) << 8 | (r & 0xF0) << 4 | g & 0xF0 | b >> 4


def unpack1(w, depth):
    if depth == 16:
        return [255, (w >> 8) & 0xF8, (w >> 3) & 0xFC, (w << 3) & 0xFF]
    if depth == 15:
        return [255 if w & 0x8000 else 0, (w >> 7) & 0xF8, (w >> 2) & 0xF8, (w << 3) & 0xFF]
    a = (w >> 8) & 0xF0
    return [a | 0x0F if a > 0x80 else a, (w >> 4) & 0xF0, w & 0xF0, (w << 4) & 0xFF]


class Picture:
    def __init__(self, pixels, depth):
        self.pixels, self.depth = pixels, depth

    @property
    def height(self):
        return self.pixels.shape[0]

    @property
    def width(self):
        return self.pixels.shape[1]

    def copy(self):
        return Picture(self.pixels.copy(), self.depth)

    def convert(self, depth):
        if depth != self.depth:
            self.pixels, self.depth = pack(unpack(self.pixels, self.depth), depth), depth


def resampleaxis(c, m):
    """One pass along axis 1 of the channel arrays c (4 x rows x n) to m columns."""
    n = c.shape[2]
    scale = f32(n / m)
    out = np.empty(c.shape[:2] + (m,), np.int64)
    for i in range(m):
        if m < n:
            first = int(i * float(scale))
            count = max(int((i + 1) * float(scale)) - first, 1)
            out[:, :, i] = c[:, :, first:first + count].sum(axis=2) // count
        else:
            p = f32(i * float(scale))
            x0 = int(i * float(scale))
            frac = f32(p - f32(x0))
            c0 = c[:, :, x0]
            if frac >= f32(1.0 / 256):
                c1 = c[:, :, min(x0 + 1, n - 1)]
                out[:, :, i] = np.trunc((c1 - c0).astype(f32) * frac + c0.astype(f32)).astype(np.int64)
            else:
                out[:, :, i] = c0
    return out


def changesize(p, sx, sy):
    if (sx, sy) == (p.width, p.height):
        return
    c = np.stack(unpack(p.pixels, p.depth))
    if sx != p.width:
        c = resampleaxis(c, sx)
    if sy != p.height:
        c = resampleaxis(c.transpose(0, 2, 1), sy).transpose(0, 2, 1)
    p.pixels = pack(c, p.depth)


def dither(p, origin):
    """Floyd-Steinberg from origin into p: red, green and blue errors diffused over a copy of origin."""
    e = np.stack(unpack(origin.pixels, origin.depth), -1).tolist()
    eh, ew = origin.height, origin.width
    out = np.empty((p.height, p.width), np.int64)
    shares = ((1, 0, 7), (-1, 1, 3), (0, 1, 5), (1, 1, 1))
    for y in range(p.height):
        for x in range(p.width):
            pc = e[min(y, eh - 1)][min(x, ew - 1)]
            word = pack1(pc, p.depth)
            out[y, x] = word
            q = unpack1(word, p.depth)
            # The pixel read back replaces the copy's: nothing reads it again.
            if y < eh and x < ew:
                e[y][x] = q
            err = [pc[k] - q[k] for k in (1, 2, 3)]
            if not any(err):
                continue
            for dx, dy, share in shares:
                nx, ny = x + dx, y + dy
                if nx < 0 or nx >= ew or ny >= eh:
                    continue
                c = e[ny][nx]
                for k in (1, 2, 3):
                    v = c[k] + int(err[k - 1] * share / 16)
                    c[k] = 0 if v < 0 else 255 if v > 255 else v
                if origin.depth < 24:  # the copy's own depth keeps what it can hold
                    e[ny][nx] = unpack1(pack1(c, origin.depth), origin.depth)
    p.pixels = out.astype(np.uint16)


def ditherto(p, depth, s, resamplefirst):
    if p.depth == depth and p.width == s and p.height == s:
        return
    if not resamplefirst:
        p.convert(24 if depth == 16 else 32)
    changesize(p, s, s)
    kept = p.copy()
    p.convert(depth)
    dither(p, kept)


def swapbytes(p):
    p.pixels = ((p.pixels << 8) | (p.pixels >> 8)).astype(np.uint16)


def rotateleft(p):
    p.pixels = ((p.pixels << 1) | (p.pixels >> 15)).astype(np.uint16)


def rotatechannels(p):
    p.pixels = np.roll(p.pixels, -1, axis=-1)


def base(source, kind, s, done):
    """The picture of a type before its variant step; types that share the steps share it."""
    steps = {4: (16, False), 11: (16, False), 5: (12, False), 13: (12, False), 12: (12, True), 14: (12, True),
             6: (15, False), 15: (15, False), 16: (15, False), 17: (15, False)}.get(kind, kind)
    if steps not in done:
        p = source.copy()
        if kind in (7, 8, 18):
            p.convert(24 if kind == 7 else 32)
            changesize(p, s, s)
        else:
            ditherto(p, steps[0], s, steps[1])
        done[steps] = p
    return done[steps].copy()


def generate(source, kind, s, done):
    p = base(source, kind, s, done)
    if kind in (11, 13, 16):
        swapbytes(p)
    elif kind in (12, 14):
        p.convert(32)
        rotatechannels(p)
        p.convert(12)
        if kind == 14:
            swapbytes(p)
    elif kind in (15, 17):
        rotateleft(p)
        if kind == 17:
            swapbytes(p)
    elif kind == 18:
        rotatechannels(p)
    return p


def main():
    src, width, height, depth, size, dst = sys.argv[1:7]
    width, height, depth, size = int(width), int(height), int(depth), int(size)
    data = np.fromfile(src, np.uint8)
    if depth in (24, 32):
        pixels = data.reshape(height, width, BYTES[depth])
    else:
        pixels = data.view("<u2").reshape(height, width).astype(np.uint16)
    source = Picture(pixels, depth)
    done = {}
    for kind in (4, 5, 6, 7, 8) + tuple(range(11, 19)):
        p = generate(source, kind, size, done)
        raw = p.pixels.astype("<u2") if p.pixels.dtype == np.uint16 else p.pixels
        raw.tofile("%s.%d" % (dst, kind))


if __name__ == "__main__":
    main()
