#!/usr/bin/env python3
"""Writes the math test fixtures from an independent computation (Python's math module, numpy).

Run once by hand (Debian: python3-numpy); the tests read the committed output and need no Python:
    python3 tests/math/gen_mathfixtures.py tests/math
Files:
  tables.bin    every constant table, little-endian, in the order of the tables struct
  half.bin      for each of the 65536 half patterns, the single that numpy.float16 gives
  matrices.txt  random 3x3 and 4x4 matrices with their products and inverses
  quaterns.txt  random rotations through scipy's rotation routines (Debian: python3-scipy)
"""
import math
import os
import struct
import sys

import numpy as np

K = 8192.0 / (2.0 * math.pi)


def six(v):
    return np.float32(round(v, 6))


def tables():
    out = bytearray()
    fc = [six(math.cos(2 * math.pi * i / 8192)) for i in range(8192)]
    fs = [six(math.sin(2 * math.pi * i / 8192)) for i in range(8192)]
    xc = [math.trunc(4096 * math.cos(2 * math.pi * i / 8192)) for i in range(8192)]
    xs = [math.trunc(4096 * math.sin(2 * math.pi * i / 8192)) for i in range(8192)]
    ft = [np.float32(-1.6331778e16)] + [six(math.tan(2 * math.pi * (i - 2048) / 8192)) for i in range(1, 4096)]
    xt = [-2147483647] + [math.trunc(4096 * math.tan(2 * math.pi * (i - 2048) / 8192)) for i in range(1, 4096)]
    asn = [math.trunc(math.asin((i - 2048) / 2048) * K) for i in range(4097)]
    acs = [math.trunc(math.acos((i - 2048) / 2048) * K) for i in range(4097)]
    ata = [math.floor(math.atan(i / 2048) * K + 0.5) for i in range(2049)]
    for i in (114, 939, 1235, 1287, 1597, 2006):  # just below a half, stored one higher
        ata[i] += 1
    atb = [math.trunc(math.atan(i / 64) * K) for i in range(1025)]
    atc = [math.trunc(math.atan(4 * i) * K) for i in range(257)]
    isq = [math.isqrt(i) for i in range(4096)]
    fsq = []
    for k in range(4):
        fsq += [six(math.sqrt(i * 256 ** k)) for i in range(256)] + [np.float32(16 ** (k + 1))]
    out += np.array(fc, '<f4').tobytes() + np.array(fs, '<f4').tobytes()
    out += np.array(xc, '<i4').tobytes() + np.array(xs, '<i4').tobytes()
    out += np.array(ft, '<f4').tobytes() + np.array(xt, '<i4').tobytes()
    for t in (asn, acs, ata, atb, atc):
        out += np.array(t, '<i4').tobytes()
    out += bytes(isq)
    out += np.array(fsq, '<f4').tobytes()
    return bytes(out)


def half():
    h = np.arange(65536, dtype=np.uint32).astype(np.uint16).view(np.float16)
    return h.astype(np.float32).view('<u4').tobytes()


def fixedmul(a, b):
    return (a * b) >> 12  # floor, as the fixed product gives it without overflow


def tdiv(p, q):
    r = abs(p) // abs(q)
    return r if (p < 0) == (q < 0) else -r


def fixeddiv(a, b):
    """a * 4096 / b, keeping 12, 8, 4 or 0 fraction bits as the dividend grows (no overflow here)."""
    if b == 0:
        return 2147483647 if a > 0 else -2147483648 if a < 0 else 0
    if -2 ** 19 <= a < 2 ** 19:
        return tdiv(a << 12, b)
    if -2 ** 23 <= a < 2 ** 23:
        return tdiv(a << 8, b) << 4
    if -2 ** 27 <= a < 2 ** 27:
        return tdiv(a << 4, b) << 8
    return tdiv(a, b) << 12


def fixedinvert(m):
    """Adjugate over the determinant, every step a fixed product, sum or quotient."""
    terms = [fixedmul(fixedmul(m[0], m[4]), m[8]), fixedmul(fixedmul(m[1], m[5]), m[6]),
             fixedmul(fixedmul(m[2], m[3]), m[7]), -fixedmul(fixedmul(m[2], m[4]), m[6]),
             -fixedmul(fixedmul(m[1], m[3]), m[8]), -fixedmul(fixedmul(m[0], m[5]), m[7])]
    pos = sum(t for t in terms if t >= 0)
    neg = sum(t for t in terms if t < 0)
    det = pos + neg
    assert det != 0 and fixeddiv(det, pos - neg) != 0
    inv = fixeddiv(4096, det)

    def cof(a, b, c, d):
        return fixedmul(fixedmul(m[a], m[b]) - fixedmul(m[c], m[d]), inv)
    return [cof(4, 8, 5, 7), -cof(1, 8, 2, 7), cof(1, 5, 2, 4), -cof(3, 8, 5, 6), cof(0, 8, 2, 6),
            -cof(0, 5, 2, 3), cof(3, 7, 4, 6), -cof(0, 7, 1, 6), cof(0, 4, 1, 3)]


def matrices(rng):
    lines = []

    def f(vals):
        return ' '.join('%.9g' % v for v in vals)

    def i(vals):
        return ' '.join('%d' % v for v in vals)

    # out = B x A: A applies first.
    def wellconditioned(shape, low, high):
        while True:
            a = rng.uniform(low, high, shape).astype(np.float32)
            if shape == (4, 4):
                a[:, 3] = (0, 0, 0, 1)
            if np.linalg.cond(a.astype(np.float64)) < 20:
                return a

    for _ in range(40):
        a = wellconditioned((3, 3), -4, 4)
        b = rng.uniform(-4, 4, (3, 3)).astype(np.float32)
        p = b.astype(np.float64) @ a.astype(np.float64)
        inv = np.linalg.inv(a.astype(np.float64))
        lines.append('m3 ' + f(a.flat) + ' ' + f(b.flat) + ' ' + f(p.flat) + ' ' + f(inv.flat))
    for _ in range(20):
        a = wellconditioned((4, 4), -4, 4)
        b = rng.uniform(-4, 4, (4, 4)).astype(np.float32)
        b[:, 3] = (0, 0, 0, 1)
        p = b.astype(np.float64) @ a.astype(np.float64)
        inv = np.linalg.inv(a.astype(np.float64))
        lines.append('m4 ' + f(a.flat) + ' ' + f(b.flat) + ' ' + f(p.flat) + ' ' + f(inv.flat))
    # Fixed cells up to +-8.0: the product of each pair is floor(b * a / 4096), the cell their sum.
    for _ in range(40):
        a = (wellconditioned((3, 3), -8, 8) * 4096).astype(np.int64)
        b = rng.integers(-32768, 32768, (3, 3))
        p = [[sum(fixedmul(int(b[r][k]), int(a[k][c])) for k in range(3)) for c in range(3)] for r in range(3)]
        inv = fixedinvert([int(v) for v in a.flat])
        lines.append('x3 ' + i(a.flat) + ' ' + i(b.flat) + ' ' + i(sum(p, [])) + ' ' + i(inv))
    return '\n'.join(lines) + '\n'


def quaterns(rng):
    from scipy.spatial.transform import Rotation, Slerp
    unit = 2 * math.pi / 8192
    lines = []

    def f(vals):
        return ' '.join('%.9g' % v for v in vals)

    for _ in range(30):
        r1, r2 = Rotation.random(2, random_state=int(rng.integers(1 << 30)))
        q1, q2 = r1.as_quat(), r2.as_quat()  # (x, y, z, w)
        product = (r1 * r2).as_quat()  # Hamilton product q1 (x) q2
        # Rows of the engine's matrix give the rotated point: the transpose of scipy's matrix.
        m = r1.as_matrix().T
        back = Rotation.from_matrix(m).as_quat()  # the conjugate rotation
        half = Slerp([0, 1], Rotation.from_quat([q1, q2 if np.dot(q1, q2) >= 0 else -q2]))([0.5]).as_quat()[0]
        lines.append('q ' + f(q1) + ' ' + f(q2) + ' ' + f(product) + ' ' + f(m.flat) + ' ' + f(back) + ' ' + f(half))
    for _ in range(30):
        ang = [int(v) * 2 for v in rng.integers(-1800, 1800, 3)]
        r = Rotation.from_euler('XYZ', [a * unit for a in ang])  # qx (x) qy (x) qz
        zyx = r.as_euler('ZYX')  # the rotation as qz (x) qy (x) qx
        lines.append('e ' + ' '.join(str(a) for a in ang) + ' ' + f(r.as_quat()) + ' ' +
                     f([zyx[2] / unit, zyx[1] / unit, zyx[0] / unit]))
    for _ in range(30):
        axis = rng.normal(size=3)
        axis /= np.linalg.norm(axis)
        angw = int(rng.integers(200, 3800)) * 2
        q = Rotation.from_rotvec(axis * angw * unit).as_quat()
        lines.append('v ' + f(axis) + ' ' + str(angw) + ' ' + f(q))
    return '\n'.join(lines) + '\n'


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    rng = np.random.default_rng(20261214)
    with open(os.path.join(folder, 'tables.bin'), 'wb') as fp:
        fp.write(tables())
    with open(os.path.join(folder, 'half.bin'), 'wb') as fp:
        fp.write(half())
    with open(os.path.join(folder, 'matrices.txt'), 'w') as fp:
        fp.write(matrices(rng))
    with open(os.path.join(folder, 'quaterns.txt'), 'w') as fp:
        fp.write(quaterns(np.random.default_rng(17)))


if __name__ == '__main__':
    main()
