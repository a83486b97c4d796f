#!/usr/bin/env python3
"""A model of the event boxes' three tests in single-precision floats (numpy.float32), written
from their description: the trigger test of a segment, the sphere test and the cylinder sweep,
with the collision record and the profiler's collision counts.

Usage: eventboxmodel.py tables.bin cases.bin results.bin
  tables.bin  the math fixtures (tests/math): the float cosines and sines of the 8192 angles
  cases.bin   little-endian records of 29 words: the box (flag, type, collisionid, currentsector,
              pos x y z, size x y z, radius, ang x y z), the query (kind 0 trigger, 1 sphere,
              2 cylinder; id; start x y z; end x y z; radius), then the end and normal the
              caller passes in (x y z, x y z)
  results.bin per case 17 words: result, end x y z, normal x y z, record type, record sector,
              record pos x y z, record normal x y z, collisions, primitives; the record starts as
              type 0, sector -99, pos and normal 0 before each case
"""
import struct
import sys

import numpy as np

f32 = np.float32
ZERO = f32(0.0)
ONE = f32(1.0)
COS = SIN = None


def v(x, y, z):
    return (f32(x), f32(y), f32(z))


def add(a, b):
    return (f32(a[0] + b[0]), f32(a[1] + b[1]), f32(a[2] + b[2]))


def sub(a, b):
    return (f32(a[0] - b[0]), f32(a[1] - b[1]), f32(a[2] - b[2]))


def scaled(a, k):
    return (f32(a[0] * k), f32(a[1] * k), f32(a[2] * k))


def dot(a, b):
    return f32(f32(f32(a[0] * b[0]) + f32(a[1] * b[1])) + f32(a[2] * b[2]))


def sqrt(x):
    return f32(np.sqrt(x)) if x > 0 else ZERO


def dist(a, b):
    d = sub(b, a)
    return sqrt(dot(d, d))


def length(a):
    return sqrt(dot(a, a))


def along(p, t, d):
    return add(p, scaled(d, t))


def distpointsegment(p, p1, p2):
    d = sub(p2, p1)
    q = dot(d, d)
    if q == 0:
        return dist(p, scaled(add(p1, p2), f32(0.5)))
    t = f32(dot(sub(p, p1), d) / q)
    if t < 0:
        return dist(p, p1)
    if t > ONE:
        return dist(p, p2)
    return dist(p, along(p1, t, d))


def projectpointtosegment(p, p1, p2):
    d = sub(p2, p1)
    q = dot(d, d)
    t = f32(0.5)
    if q != 0:
        t = f32(dot(sub(p, p1), d) / q)
        t = ZERO if t < 0 else ONE if t > ONE else t
    return along(p1, t, d)


def lineplane(p1, p2, pos, n):
    """The crossing of the line p1 p2 with the plane (unit normal n): (t, point)."""
    d = sub(p2, p1)
    den = dot(n, d)
    if den == 0:
        return ZERO, p2
    t = f32(-dot(n, sub(p1, pos)) / den)
    return t, along(p1, t, d)


def projectpointtoplane(p, pos, n):
    return lineplane(add(p, n), p, pos, n)[1]


def axes(ang):
    """The images of the unit axes under the rotation by the three angles (x first, then y, z)."""
    cx, sx = COS[ang[0] & 8191], SIN[ang[0] & 8191]
    cy, sy = COS[ang[1] & 8191], SIN[ang[1] & 8191]
    cz, sz = COS[ang[2] & 8191], SIN[ang[2] & 8191]
    sxsy, cxsy = f32(sx * sy), f32(cx * sy)
    r0 = f32(cy * cz)
    r1 = f32(f32(sxsy * cz) + f32(cx * sz))
    r2 = f32(f32(sx * sz) - f32(cxsy * cz))
    r3 = f32(cy * sz)
    r4 = f32(f32(cx * cz) - f32(sxsy * sz))
    r5 = f32(f32(sx * cz) + f32(cxsy * sz))
    r6 = sy
    r7 = f32(sx * cy)
    r8 = f32(cx * cy)
    return ((r0, -r3, r6), (r1, r4, -r7), (r2, r5, r8))


class Frame:
    def __init__(self, box):
        self.pos = box['pos']
        self.axis = axes(box['ang'])

    def into(self, p):
        d = sub(p, self.pos)
        out = []
        for k in range(3):
            a = self.axis[k]
            out.append(f32(f32(f32(self.pos[k] + f32(d[0] * a[0])) + f32(d[1] * a[1])) + f32(d[2] * a[2])))
        return tuple(out)

    def direction(self, n):
        a0, a1, a2 = self.axis
        return tuple(f32(f32(f32(n[0] * a0[k]) + f32(n[1] * a1[k])) + f32(n[2] * a2[k])) for k in range(3))

    def out(self, q):
        return add(self.pos, self.direction(sub(q, self.pos)))


EDGES = [((-1, -1, -1), (1, -1, -1)), ((1, -1, -1), (1, 1, -1)), ((1, 1, -1), (-1, 1, -1)),
         ((-1, 1, -1), (-1, -1, -1)), ((-1, -1, 1), (1, -1, 1)), ((1, -1, 1), (1, 1, 1)),
         ((1, 1, 1), (-1, 1, 1)), ((-1, 1, 1), (-1, -1, 1)), ((-1, -1, -1), (-1, -1, 1)),
         ((1, -1, -1), (1, -1, 1)), ((1, 1, -1), (1, 1, 1)), ((-1, 1, -1), (-1, 1, 1))]
FACES = [(0, -1), (0, 1), (2, -1), (2, 1), (1, -1), (1, 1)]


def corner(s, pos, size):
    return tuple(f32(pos[k] + f32(f32(s[k]) * size[k])) for k in range(3))


def facepoint(face, pos, size):
    p = list(pos)
    p[face[0]] = f32(p[face[0]] + f32(f32(face[1]) * size[face[0]]))
    return tuple(p)


def facenormal(face):
    n = [ZERO, ZERO, ZERO]
    n[face[0]] = f32(face[1])
    return tuple(n)


def insideface(p, pos, size, axis):
    for a in range(3):
        if a != axis and not (p[a] > f32(pos[a] - size[a]) and p[a] < f32(pos[a] + size[a])):
            return False
    return True


class State:
    def __init__(self):
        self.record = [0, -99, v(0, 0, 0), v(0, 0, 0)]
        self.collisions = 0
        self.primitives = 0

    def write(self, box, contact, normal):
        self.record = [2, box['sector'], contact, normal]


def sphere(s, box, start, r):
    """The sphere test past its enabled and id checks: (hit, end, normal)."""
    s.collisions += 1
    pos = box['pos']
    bound = f32(r + box['radius'])
    d = dist(pos, start)
    if d >= bound:
        return 0, start, v(0, -1, 0)
    if box['type'] != 0:
        s.primitives += 1
        n = v(1, 0, 0) if d == 0 else scaled(sub(start, pos), f32(ONE / d))
        s.write(box, add(pos, scaled(n, box['radius'])), n)
        return 1, add(pos, scaled(n, bound)), n
    s.primitives += 6
    f = Frame(box)
    c, n, contact, hit = f.into(start), v(0, -1, 0), v(0, 0, 0), False
    size = box['size']
    for e in EDGES:
        p = projectpointtosegment(c, corner(e[0], pos, size), corner(e[1], pos, size))
        away = sub(c, p)
        l = length(away)
        if not l < r:
            continue
        n = v(1, 0, 0) if l == 0 else scaled(away, f32(ONE / l))
        c, contact, hit = add(p, scaled(n, r)), p, True
    for face in FACES:
        q, fn = facepoint(face, pos, size), facenormal(face)
        p = projectpointtoplane(c, q, fn)
        if not length(sub(c, p)) < r or not insideface(p, pos, size, face[0]):
            continue
        c, n, contact, hit = add(p, scaled(fn, r)), fn, p, True
    if not hit:
        return 0, start, v(0, -1, 0)
    normal = f.direction(n)
    s.write(box, f.out(contact), normal)
    return 1, f.out(c), normal


def enabled(box):
    return box['flag'] & 1


def trigger(s, box, p0, p1, r):
    if not enabled(box) or box['collisionid'] != 0:
        return 0
    s.collisions += 1
    pos = box['pos']
    d = distpointsegment(pos, p0, p1)
    if box['type'] != 0:
        return 1 if d <= f32(r + box['radius']) else 0
    if d > box['radius']:
        return 0
    f = Frame(box)
    q = projectpointtosegment(pos, f.into(p0), f.into(p1))
    for k in range(3):
        lo = f32(f32(pos[k] - box['size'][k]) - r)
        hi = f32(f32(pos[k] + box['size'][k]) + r)
        if q[k] < lo or q[k] > hi:
            return 0
    return 1


def cylinder(s, box, qid, start, end, r):
    if not enabled(box) or not (qid & box['collisionid']):
        return 0, end, v(0, -1, 0)
    s.collisions += 1
    pos = box['pos']
    d = distpointsegment(pos, start, end)
    if d >= f32(r + box['radius']):
        return 0, end, v(0, -1, 0)
    if box['type'] != 0:
        s.primitives += 1
        p = projectpointtosegment(pos, start, end)
        away = sub(p, pos)
        l = length(away)
        n = v(1, 0, 0) if l == 0 else scaled(away, f32(ONE / l))
        s.write(box, add(pos, scaled(n, box['radius'])), n)
        return 1, add(pos, scaled(n, f32(r + box['radius']))), n
    s.primitives += 6
    f = Frame(box)
    a, b, n, result = f.into(start), f.into(end), v(0, -1, 0), 0
    for face in FACES:
        q, fn = facepoint(face, pos, box['size']), facenormal(face)
        t, x = lineplane(a, b, q, fn)
        if not (t > 0 and t < ONE) or not insideface(x, pos, box['size'], face[0]):
            continue
        b, n, result = x, fn, 1
    e, normal = end, v(0, -1, 0)
    if result:
        e, normal = f.out(b), f.direction(n)
    s.write(box, e, normal)
    hit, pushed, _ = sphere(s, box, e, r)
    return result, pushed if hit else e, normal


def main():
    global COS, SIN
    tables = np.fromfile(sys.argv[1], dtype='<f4', count=2 * 8192)
    COS, SIN = [f32(x) for x in tables[:8192]], [f32(x) for x in tables[8192:]]
    data = open(sys.argv[2], 'rb').read()
    out = bytearray()
    fmt = '<4i7f3i2i7f6f'
    size = struct.calcsize(fmt)
    for at in range(0, len(data), size):
        w = struct.unpack_from(fmt, data, at)
        box = {'flag': w[0], 'type': w[1], 'collisionid': w[2], 'sector': w[3], 'pos': v(*w[4:7]),
               'size': v(*w[7:10]), 'radius': f32(w[10]), 'ang': w[11:14]}
        kind, qid = w[14], w[15]
        start, end, r = v(*w[16:19]), v(*w[19:22]), f32(w[22])
        innormal = v(*w[26:29])
        s = State()
        normal = innormal
        if kind == 0:
            result = trigger(s, box, start, end, r)
        elif kind == 1:
            if enabled(box) and (qid & box['collisionid']):
                result, end, normal = sphere(s, box, start, r)
            else:
                result, end, normal = 0, start, v(0, -1, 0)
        else:
            result, end, normal = cylinder(s, box, qid, start, end, r)
        rec = s.record
        out += struct.pack('<i3f3f2i3f3f2i', result, *end, *normal, rec[0], rec[1], *rec[2], *rec[3],
                           s.collisions, s.primitives)
    open(sys.argv[3], 'wb').write(out)


if __name__ == '__main__':
    main()
