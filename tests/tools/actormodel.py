#!/usr/bin/env python3
"""A model of the actors' placement, orientation and two of their collision tests in
single-precision floats (numpy.float32), written from their description: directions, the 2D and
3D transforms, distances, the angles toward a target with their short-way deltas, the camera
follow and target placements, one turning step, the push-apart of two actors and the sight cone.

Usage: actormodel.py tables.bin INPUT OUTPUT
  tables.bin  the math fixtures (tests/math): cosines, sines and the three arctangent tables
  INPUT       one case a line:
    "O ax ay az px py pz size mirror tx ty tz tsize tmirror vx vy vz ix iy iz speed height distance"
       the actor's angles, position, cylinder size and mirrored flag; a target actor's position,
       size and flag; a vector; turning target angles and speed; camera follow height and distance
    "P ax ay az asize amirror aradius amass bx by bz bsize bmirror bradius bmass bfixed"
       the push-apart of actors A and B (bfixed: B does not collide with actors)
    "S ax ay az angy bx by bz dmin dmax anglemax"
       the sight test, cone only, from A with y angle angy toward B
  OUTPUT      one line a case:
    O: "vx vy vz  tx tz  x y z  d3 d2  angx dx angy dy prepx prepy  pangx pdx pangy pdy
        fx fy fz  cax cay  rx ry rz done"
       (getvector3d, transformvector2d of (vx, vz), transformvector3d, the two distances,
       the angles toward the target actor and the actor's prepared angles after it, toward the
       point (vx, vy, vz) from a fresh copy of the actor, camera follow of the target's position,
       camera target from the actor's to the target's position, one turning step)
    P: "result ax az bx bz"
    S: "result"
"""
import math
import sys

import numpy as np

f32 = np.float32
COS = SIN = ARCA = ARCB = ARCC = None


def cos(a):
    return COS[a & 8191]


def sin(a):
    return SIN[a & 8191]


def ftoi(v):
    return int(math.trunc(float(v)))


def arctan(delta):
    m = f32(abs(delta))
    if m <= f32(1):
        r = ARCA[ftoi(m * f32(2048))]
    elif m <= f32(16):
        r = ARCB[ftoi(m * f32(64))]
    elif m <= f32(1024):
        r = ARCC[ftoi(m / f32(4))]
    else:
        r = 2047
    return -r if delta < 0 else r


def argument(dx, dy):
    """The angle of (dx, dy) from the arctangent tables."""
    dx, dy = f32(dx), f32(dy)
    if abs(dx) > abs(dy):
        t = arctan(dy / dx)
        return t if dx > 0 else t + 4096
    if dy == 0:
        return 2048
    t = arctan(dx / dy)
    return 2048 - t if dy > 0 else 6144 - t


def prep(a, b):
    a, b = a & 8191, b & 8191
    if a - b > 4096:
        b += 8192
    elif b - a > 4096:
        a += 8192
    return a, b


def half(size, mirror):
    return f32(0) if mirror else f32(size) * f32(0.5)


def angdelta(ax, ay, dx, dy, dz):
    angx = -argument(np.sqrt(f32(dx * dx) + f32(dz * dz)), dy)
    pax, c = prep(ax, angx)
    deltax = c - pax
    angy = argument(dx, dz) + 2048
    pay, c = prep(ay, angy)
    deltay = c - pay
    return angx, deltax, angy, deltay, pax, pay


def orient(w):
    ax, ay, az = int(w[0]), int(w[1]), int(w[2])
    p = [f32(x) for x in w[3:6]]
    size, mirror = f32(w[6]), int(w[7])
    t = [f32(x) for x in w[8:11]]
    tsize, tmirror = f32(w[11]), int(w[12])
    v = [f32(x) for x in w[13:16]]
    target = [int(x) for x in w[16:19]]
    speed = int(w[19])
    height, distance = f32(w[20]), f32(w[21])
    out = []
    # The facing vector.
    out += [-cos(-ax) * sin(-ay), sin(-ax), -cos(-ax) * cos(-ay)]
    # The 2D transform of (vx, vz).
    out += [-(sin(2048 - ay) * v[0] + sin(-ay) * v[2]), -(cos(2048 - ay) * v[0] + cos(-ay) * v[2])]
    # The 3D transform.
    sx, cx, sy, cy, sz, cz = sin(ax), cos(ax), sin(ay), cos(ay), sin(az), cos(az)
    x, y, z = v
    out += [-(cy * cz * x - (sz * cx + cz * sy * sx) * y + (sz * sx - cz * sy * cx) * z),
            -(-cy * sz * x - (cz * cx - sz * sy * sx) * y + (sz * sy * cx + cz * sx) * z),
            -(sy * x + cy * sx * y + cy * cx * z)]
    # Distances: the actor's reference point is its cylinder's top unless mirrored.
    dx, dz = p[0] - t[0], p[2] - t[2]
    dy = (p[1] - t[1]) + half(size, mirror) - half(tsize, tmirror)
    out.append(np.sqrt(dx * dx + dy * dy + dz * dz))
    dy4 = f32(4) * dy
    out.append(np.sqrt(dx * dx + dy4 * dy4 + dz * dz))
    ints = []
    b = half(size, mirror) - half(tsize, tmirror)
    ints += angdelta(ax, ay, t[0] - p[0], b + (t[1] - p[1]), t[2] - p[2])
    ints += angdelta(ax, ay, v[0] - p[0], half(size, mirror) + (v[1] - p[1]), v[2] - p[2])[:4]
    # Camera follow of the target's position with the actor's angles.
    out2 = [t[0] - cos(ax) * sin(ay) * distance, distance * sin(ax) + t[1] + height, t[2] - cos(ax) * cos(ay) * distance]
    # Camera target from the actor's position toward the target's.
    ddx, ddy, ddz = t[0] - p[0], t[1] - p[1], t[2] - p[2]
    cay = argument(ddx, ddz) + 2048
    length = np.sqrt(ddx * ddx + ddz * ddz)
    cax = argument(ddy, length) - 2048 if length > 0 else (2048 if ddy > 0 else -2048)
    # One turning step.
    angs = [ax, ay, az]
    done = []
    for i in range(3):
        a, c = prep(angs[i], target[i])
        a += speed if c - a >= 0 else -speed
        angs[i] = a
        a2, c2 = prep(a, target[i])
        done.append(abs(a2 - c2) <= speed)
    for i in range(3):
        if done[i]:
            angs[i] = target[i]
    fl = lambda q: '%.9g' % float(q)
    return ' '.join([fl(q) for q in out] + [str(i) for i in ints] +
                    [fl(q) for q in out2] + [str(cax), str(cay)] + [str(a) for a in angs] + [str(int(all(done)))])


def pushapart(w):
    a = [f32(x) for x in w[0:3]]
    asize, amirror, aradius, amass = f32(w[3]), int(w[4]), f32(w[5]), f32(w[6])
    b = [f32(x) for x in w[7:10]]
    bsize, bmirror, bradius, bmass, bfixed = f32(w[10]), int(w[11]), f32(w[12]), f32(w[13]), int(w[14])
    fl = lambda q: '%.9g' % float(q)
    unchanged = '0 %s %s %s %s' % (fl(a[0]), fl(a[2]), fl(b[0]), fl(b[2]))
    dy = b[1] - a[1]
    both = asize + bsize
    if dy > 0:
        if dy > (both if bmirror else bsize):
            return unchanged
    elif -dy > (both if amirror else asize):
        return unchanged
    dx, dz = b[0] - a[0], b[2] - a[2]
    dist = np.sqrt(dx * dx + dz * dz)
    ux, uz = (dx / dist, dz / dist) if dist > 0 else (f32(1), f32(0))
    pen = aradius + bradius - dist
    if pen <= 0:
        return unchanged
    if bfixed:
        sa, sb = f32(1), f32(0)
    elif amass == bmass:
        sa = sb = f32(0.5)
    elif amass == 0:
        sa, sb = f32(0), f32(1)
    elif bmass == 0:
        sa, sb = f32(1), f32(0)
    else:
        sa, sb = amass / (amass + bmass), bmass / (amass + bmass)
    return '1 %s %s %s %s' % (fl(a[0] - ux * pen * sa), fl(a[2] - uz * pen * sa), fl(b[0] + ux * pen * sb),
                              fl(b[2] + uz * pen * sb))


def sight(w):
    a = [f32(x) for x in w[0:3]]
    angy = int(w[3])
    b = [f32(x) for x in w[4:7]]
    dmin, dmax, anglemax = f32(w[7]), f32(w[8]), int(w[9])
    dx, dy, dz = a[0] - b[0], f32(4) * (a[1] - b[1]), a[2] - b[2]
    total = dx * dx + dy * dy + dz * dz
    if dmin * dmin > total:
        return '1'
    if total > dmax * dmax:
        return '0'
    direction, facing = prep(argument(b[0] - a[0], b[2] - a[2]) + 2048, angy)
    return '1' if abs(direction - facing) < anglemax else '0'


def main():
    global COS, SIN, ARCA, ARCB, ARCC
    with np.errstate(all='ignore'):
        data = open(sys.argv[1], 'rb').read()
        at = 0

        def take(dtype, n):
            nonlocal at
            v = np.frombuffer(data, dtype=dtype, count=n, offset=at)
            at += n * np.dtype(dtype).itemsize
            return v

        COS, SIN = [f32(x) for x in take('<f4', 8192)], [f32(x) for x in take('<f4', 8192)]
        take('<i4', 8192), take('<i4', 8192), take('<f4', 4096), take('<i4', 4096)
        take('<i4', 4097), take('<i4', 4097)
        ARCA, ARCB, ARCC = [int(x) for x in take('<i4', 2049)], [int(x) for x in take('<i4', 1025)], [
            int(x) for x in take('<i4', 257)]
        lines = []
        for line in open(sys.argv[2]):
            w = line.split()
            if not w:
                continue
            if w[0] == 'O':
                lines.append(orient(w[1:]))
            elif w[0] == 'P':
                lines.append(pushapart(w[1:]))
            elif w[0] == 'S':
                lines.append(sight(w[1:]))
            else:
                sys.exit('actormodel.py: unknown case "%s"' % w[0])
        with open(sys.argv[3], 'w') as out:
            out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
