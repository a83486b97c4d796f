#!/usr/bin/env python3
"""A model of a scene's camera update from its keys, in single-precision floats (numpy.float32),
written from its description, for the engine's tests to compare with.

Usage: scenecameramodel.py tables.bin INPUT OUTPUT
  tables.bin  the math fixtures (tests/math): the float cosines and sines of the 8192 angles
  INPUT       "speed nbkey", nbkey lines of seven floats (position x, y, z, angles x, y, z in
              8192 units a turn, the unused seventh word), then one query a line:
                "c count"                      the pose at count (the plain update)
                "b oldcount count factor"      the blend by factor of the poses at oldcount and count
  OUTPUT      per query "px py pz m0 ... m8": the camera position and the camera matrix, stored
              row by row.

The key pair and weight at time t: p = t * speed (32-bit wrapping), key (p >> 16) mod nbkey, the
next one (0 after the last), weight ((p >> 8) & 255) / 256. Poses interpolate position by
a + w (b - a) and each angle as two integers (truncated, masked to 0..8191, the lower raised by a
turn when they lie more than half a turn apart) the same way. The pose's angles a, b, c
(truncated toward zero, masked with 0x1fff) give the matrix from the sine and cosine tables:
  -cb cc, sc, -sb cc;
  sb sa + cb sc ca, cc ca, sb sc ca - cb sa;
  -cb sc sa + sb ca, -cc sa, -cb ca - sb sc sa.
"""
import sys

import numpy as np

f32 = np.float32


def trunc(v):
    return int(np.trunc(v))


def interpol(k1, k2, w):
    w = f32(w)
    out = [f32(k1[i] + w * (k2[i] - k1[i])) for i in range(3)]
    for i in range(3, 6):
        a1, a2 = trunc(k1[i]) & 8191, trunc(k2[i]) & 8191
        if a1 - a2 > 4096:
            a2 += 8192
        elif a2 - a1 > 4096:
            a1 += 8192
        out.append(f32(f32(a1) + w * (f32(a2) - f32(a1))))
    out.append(k1[6])
    return out


def pose(keys, speed, t):
    p = (t * speed) & 0xffffffff
    k = (p >> 16) % len(keys)
    n = k + 1 if k + 1 < len(keys) else 0
    return interpol(keys[k], keys[n], f32((p >> 8) & 255) / f32(256))


def matrix(cos, sin, q):
    a, b, c = (trunc(q[3]) & 0x1fff, trunc(q[4]) & 0x1fff, trunc(q[5]) & 0x1fff)
    sa, ca, sb, cb, sc, cc = sin[a], cos[a], sin[b], cos[b], sin[c], cos[c]
    return [-cb * cc, sc, -sb * cc,
            sb * sa + cb * sc * ca, cc * ca, sb * sc * ca - cb * sa,
            -cb * sc * sa + sb * ca, -cc * sa, -cb * ca - sb * sc * sa]


def main():
    if len(sys.argv) != 4:
        sys.exit("usage: scenecameramodel.py tables.bin INPUT OUTPUT")
    tables = np.fromfile(sys.argv[1], dtype='<f4', count=2 * 8192)
    cos, sin = [f32(x) for x in tables[:8192]], [f32(x) for x in tables[8192:]]
    with open(sys.argv[2]) as f:
        lines = [l.split() for l in f if l.strip()]
    speed, nbkey = int(lines[0][0]), int(lines[0][1])
    keys = [[f32(float(v)) for v in l] for l in lines[1:1 + nbkey]]
    with open(sys.argv[3], "w") as out:
        for q in lines[1 + nbkey:]:
            if q[0] == "c":
                p = pose(keys, speed, int(q[1]))
            else:
                p = interpol(pose(keys, speed, int(q[1])), pose(keys, speed, int(q[2])), f32(float(q[3])))
            m = matrix(cos, sin, p)
            out.write(" ".join("%.9g" % v for v in p[:3] + m) + "\n")


if __name__ == "__main__":
    main()
