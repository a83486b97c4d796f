#!/usr/bin/env python3
"""Model of the level lights' colour animation, with the engine's random generator (its four mix
tables passed in) and cosine table (passed in, exact), and of the lens flare's nine sprites in
32-bit floats.

Input lines:
  tables <t1 x256> <t2 x256> <t3 x256> <t4 x256>      (the generator's mix tables, unsigned)
  cos <8192 values>                                   (the cosine table)
  light <seed> <type> <frequency> <phase> <low r g b> <high r g b> <frames> <t ...>
        one frame per t; prints per frame: "<phase> <r> <g> <b>"
  flare <x> <y> <sizex> <sizey> <R> <H> <L> <r g b> <znear>
        x, y: the camera-space offsets; prints the shader and sprite calls, one per line
        ("shader c m a r g b render" / "sprite x y z sx sy", "%.9g"), or "none"
Output: the lines in input order."""
import sys

import numpy as np

f32 = np.float32
M32 = 0xFFFFFFFF


class Random:
    def __init__(self, tables, seed):
        self.t = tables
        self.seed = seed & M32

    def mix(self, x):
        t1, t2, t3, t4 = self.t
        return ((t1[(x >> 16) & 255] << 24) + (t2[(x >> 8) & 255] << 16) + (t3[x & 255] << 8)
                + t4[(x >> 24) & 255]) & M32

    def next(self):
        self.seed = (self.seed + self.mix(self.seed) + 1) & M32
        return self.seed - (1 << 32) if self.seed & 0x80000000 else self.seed

    def segment(self, lo, hi):
        if hi < lo:
            lo, hi = hi, lo
        rng = (hi - lo + 1) & M32
        r = self.next() & M32
        if rng == 0:
            return (lo + r) & M32
        off = (r & 0x7FFFFFFF) % rng if rng <= 0x80000000 else (r * rng) >> 32
        return lo + off


def blend(low, high, k):
    # Arithmetic shift of a signed product, as the engine's int does.
    return [lo + (((hi - lo) * k) >> 8) for lo, hi in zip(low, high)]


def animate(rnd, cos, typ, f, phase, low, high, colour, times):
    out = []
    for t in times:
        tf = (t * f) & M32
        if typ == 1:
            r = (rnd.next() & 0x7FFFFFFF) >> 20
            if tf > r:
                if phase != 0:
                    phase, colour = 0, list(low)
                else:
                    phase, colour = 1, list(high)
        elif typ == 2:
            r = (rnd.next() & 0x7FFFFFFF) >> 20
            if tf > r:
                colour = blend(low, high, rnd.segment(0, 256))
        elif typ == 3:
            phase = (phase + t) & 0xFFFFFF
            angle = ((phase * f) & M32) >> 8
            k = int(np.abs(cos[angle & 8191]) * f32(256.0))
            colour = blend(low, high, k)
        out.append("%d %d %d %d" % (phase, colour[0], colour[1], colour[2]))
    return out


def g(v):
    return "%.9g" % float(v)


def flare(x, y, sizex, sizey, R, H, L, colour, zn):
    px = f32(256.0) * x / sizex
    py = f32(256.0) * y / sizey
    X, Y = px + f32(128), py + f32(128)
    i = f32(1.0) - f32(np.sqrt(px * px + py * py)) / f32(128.0)
    if i <= 0:
        return ["none"]
    h = f32(128)
    rows = [
        (H, 32, 48, 32, (X - h) * f32(1.5) + h, (Y - h) * f32(1.5) + h, f32(0.25) * R, 14),
        (L, 255, 255, 255, X, Y, R, 14),
        (H, 32, 48, 32, (X - h) * f32(0.75) + h, (Y - h) * f32(0.75) + h, f32(0.5) * R, 14),
        (H, 32, 32, 64, (X + h) * f32(0.5), (Y + h) * f32(0.5), f32(0.5) * R, 14),
        (H, 32, 32, 48, (X - h) * f32(0.25) + h, (Y - h) * f32(0.25) + h, f32(0.25) * R, 14),
        (H, 32, 64, 32, X + (h - X) * f32(1.25), Y + (h - Y) * f32(1.25), f32(0.5) * R, 14),
        (H, 48, 32, 32, X + (h - X) * f32(1.5), Y + (h - Y) * f32(1.5), f32(0.5) * R, 14),
        (H, 64, 32, 32, X + (h - X) * f32(1.75), Y + (h - Y) * f32(1.75), f32(0.75) * R, 14),
    ]
    out = []
    for m, r, gg, b, sx, sy, size, render in rows:
        out.append("shader 0 %d 255 %d %d %d %d" % (m, int(f32(r) * i), int(f32(gg) * i), int(f32(b) * i), render))
        out.append("sprite %s %s %s %s %s" % (g(sx), g(sy), g(zn), g(size), g(size)))
    half = [int(f32(c) * f32(0.5) * i) for c in colour]
    out.append("shader 0 0 255 %d %d %d 4" % (half[0], half[1], half[2]))
    out.append("sprite 128 128 %s 256 256" % g(zn))
    return out


def main():
    tables, cos, out = None, None, []
    with np.errstate(all="ignore"), open(sys.argv[1]) as src:
        for line in src:
            w = line.split()
            if not w:
                continue
            if w[0] == "tables":
                v = [int(t) for t in w[1:]]
                tables = [v[0:256], v[256:512], v[512:768], v[768:1024]]
            elif w[0] == "cos":
                cos = np.array([float(t) for t in w[1:]], dtype=f32)
            elif w[0] == "light":
                seed, typ, f, phase = int(w[1]), int(w[2]), int(w[3]) & M32, int(w[4])
                low = [int(t) for t in w[5:8]]
                high = [int(t) for t in w[8:11]]
                n = int(w[11])
                times = [int(t) & M32 for t in w[12:12 + n]]
                out += animate(Random(tables, seed), cos, typ, f, phase, low, high, [0, 0, 0], times)
            elif w[0] == "flare":
                n = [f32(float(t)) for t in w[1:]]
                out += flare(n[0], n[1], n[2], n[3], n[4], int(w[6]), int(w[7]),
                             [int(w[8]), int(w[9]), int(w[10])], n[10])
    with open(sys.argv[2], "w") as dst:
        dst.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
