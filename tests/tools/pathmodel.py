#!/usr/bin/env python3
"""Models of the paths' and path-finding graphs' queries, for the engine's tests to compare with.

pathmodel.py currentkey INPUT OUTPUT
    INPUT: one case a line "speed count nbkey" then nbkey keys of seven floats. OUTPUT: the key
    at the count, "x y z angx angy angz", in single precision as the engine computes it: the key
    position speed x count / 65536, its floor taken around the loop, the fraction between that
    key and the next (key 0 after the last), each angle pair brought within half a turn.
pathmodel.py distance INPUT OUTPUT
    INPUT: "x y z nbkey" then nbkey positions. OUTPUT: "distance segment x y z": the nearest point
    of the segments between consecutive keys (the lower segment on a tie).
pathmodel.py sphere INPUT OUTPUT
    INPUT: "x y z radius nbkey" then nbkey positions. OUTPUT: "hit x y z nx ny nz": each segment a
    vertical wall; a wall whose trace lies nearer the centre (in the horizontal plane) than the
    radius puts the end radius in front of its plane, on its normal's side (z_i - z_i+1, 0,
    x_i+1 - x_i); the last wall touched gives the end.
pathmodel.py nearest INPUT OUTPUT
    INPUT: a first line "nbnode" then per node "x y z radius"; then one query a line "flat x y z"
    and, when a world hides nodes, a word of one character a node, 1 visible and 0 hidden. OUTPUT:
    per query "node radius
    distance": the first node in order ranking strictly better than the best so far (squared
    distance, or dx^2 + dz^2 + 4 dy^2 when flat is 1) among the visible ones; the search stops at
    a node that becomes the best within its own radius of the point; -1 0 0 when none.
pathmodel.py nearestall INPUT OUTPUT
    The same without the stop: the best ranking visible node of all (the search through an
    octree).
"""
import math
import sys

import numpy as np

f32 = np.float32


def floats(words):
    return [f32(float(w)) for w in words]


def currentkey(lines, out):
    for line in lines:
        v = line.split()
        speed, count, n = int(v[0]), f32(float(v[1])), int(v[2])
        keys = np.array(floats(v[3:3 + 7 * n]), dtype=np.float32).reshape(n, 7) if n else None
        if n == 0:
            out.write("0 0 0 0 0 0\n")
            continue
        p = f32(f32(speed) * count) / f32(65536)
        if np.isfinite(p):
            whole = math.floor(float(p))
            t = f32(p - f32(whole))
        else:
            whole, t = 0.0, f32(0)
        m = math.fmod(whole, n)
        if m < 0:
            m += n
        k = int(m)
        if k >= n:
            k = 0
        nxt = k + 1 if k + 1 < n else 0
        a, b = keys[k], keys[nxt]
        result = []
        for i in range(3):
            result.append(f32(a[i] + f32(f32(b[i] - a[i]) * t)))
        angles = []
        for i in range(3, 6):
            a1, a2 = int(a[i]) & 8191, int(b[i]) & 8191
            if a1 - a2 > 4096:
                a2 += 8192
            elif a2 - a1 > 4096:
                a1 += 8192
            fa, fb = f32(a1), f32(a2)
            angles.append(int(f32(fa + f32(f32(fb - fa) * t))))
        out.write("%.9g %.9g %.9g %d %d %d\n" % (result[0], result[1], result[2], angles[0], angles[1], angles[2]))


def nearestonsegment(p, a, b):
    d = b - a
    dd = float(np.dot(d, d))
    t = 0.5 if dd == 0 else min(1.0, max(0.0, float(np.dot(p - a, d)) / dd))
    return a + t * d


def distance(lines, out):
    for line in lines:
        v = [float(w) for w in line.split()]
        p, n = np.array(v[0:3]), int(v[3])
        keys = np.array(v[4:4 + 3 * n]).reshape(n, 3) if n else None
        if n < 2:
            out.write("0 0 %.9g %.9g %.9g\n" % (p[0], p[1], p[2]))
            continue
        best = None
        for i in range(n - 1):
            q = nearestonsegment(p, keys[i], keys[i + 1])
            d = float(np.linalg.norm(q - p))
            if best is None or d < best[0]:
                best = (d, i, q)
        out.write("%.9g %d %.9g %.9g %.9g\n" % (best[0], best[1], best[2][0], best[2][1], best[2][2]))


def sphere(lines, out):
    for line in lines:
        v = [float(w) for w in line.split()]
        s, radius, n = np.array(v[0:3]), v[3], int(v[4])
        keys = np.array(v[5:5 + 3 * n]).reshape(n, 3) if n else None
        hit, end, normal = 0, s.copy(), np.array([0.0, -1.0, 0.0])
        for i in range(n - 1):
            a, b = keys[i], keys[i + 1]
            flat = np.array([s[0], 0.0, s[2]])
            q = nearestonsegment(flat, np.array([a[0], 0.0, a[2]]), np.array([b[0], 0.0, b[2]]))
            if np.linalg.norm(q - flat) >= radius:
                continue
            w = np.array([a[2] - b[2], 0.0, b[0] - a[0]])
            length = np.linalg.norm(w)
            if length > 0:
                w = w / length
            end = s - np.dot(s - a, w) * w + radius * w
            hit, normal = 1, w
        out.write("%d %.9g %.9g %.9g %.9g %.9g %.9g\n" % (hit, end[0], end[1], end[2], normal[0], normal[1], normal[2]))


def nearest(lines, out, stop=True):
    v = lines[0].split()
    n = int(v[0])
    nodes = np.array(v[1:1 + 4 * n], dtype=np.float64).reshape(n, 4)
    for line in lines[1:]:
        v = line.split()
        flat = int(v[0])
        q = np.array(v[1:4], dtype=np.float64)
        visible = v[4] if len(v) > 4 else "1" * n
        d = nodes[:, 0:3] - q
        if flat:
            ranks = d[:, 0] ** 2 + d[:, 2] ** 2 + 4 * d[:, 1] ** 2
        else:
            ranks = (d ** 2).sum(axis=1)
        lengths = np.sqrt((d ** 2).sum(axis=1))
        best, bestrank = -1, 0.0
        for i in range(n):
            rank = ranks[i]
            if best >= 0 and not rank < bestrank:
                continue
            if visible[i] == "0":
                continue
            best, bestrank = i, rank
            if stop and lengths[i] < nodes[i, 3]:
                break
        if best < 0:
            out.write("-1 0 0\n")
        else:
            out.write("%d %.9g %.9g\n" % (best, nodes[best, 3], lengths[best]))


def main():
    mode, source, target = sys.argv[1:4]
    with open(source) as fp:
        lines = [line for line in fp.read().splitlines() if line.strip()]
    with open(target, "w") as out:
        {"currentkey": currentkey, "distance": distance, "sphere": sphere, "nearest": nearest,
     "nearestall": lambda lines, out: nearest(lines, out, False)}[mode](lines, out)


if __name__ == "__main__":
    main()
