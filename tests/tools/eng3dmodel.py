#!/usr/bin/env python3
"""Models of the 3D engine's clipping and volume tests, for the engine's tests to compare with.

eng3dmodel.py window INPUT OUTPUT
    INPUT: a first line "xmin ymin xmax ymax" (the window, exclusive right and bottom), then one
    triangle a line "x0 y0 x1 y1 x2 y2" in screen pixels. OUTPUT: per triangle the area of its
    intersection with the window (shapely).
eng3dmodel.py depth INPUT OUTPUT
    INPUT: a first line "zmax centerx centery genericfov", then one triangle a line of camera-space
    corners "x0 y0 z0 x1 y1 z1 x2 y2 z2". OUTPUT: per triangle the corners left after clipping
    against z = 1 and z = zmax, walking the edges from corner 0 (numpy), each as "sx sy 1/z".
eng3dmodel.py intersect INPUT OUTPUT
    INPUT: one pair a line: "ss" and two spheres (x y z r), "bb" and two boxes (x y z sx sy sz),
    "sb" and a sphere and a box. OUTPUT: per pair the result 0 outside, 1 partial, 2 the first
    inside the second, 3 the first covering the second.
eng3dmodel.py transform INPUT OUTPUT
    INPUT: runs of points, each opened by a line "T" and the form's parts "rotate translate blend
    project" (0 or 1 each), the nine matrix values, the translation, the blend factor, the centre
    and the field of view; then one point a line "sx sy sz dx dy dz" (the source and the
    destination held before). Values are C99 hexadecimal floats. OUTPUT: per point the destination and the projected point (zeros
    without projection) as the bits of single-precision floats in hexadecimal, "nan" for any
    value that is not a number. Every step is a single-precision operation (numpy float32), in
    the order x' = ((m0 x + m1 y) + m2 z) + px, blended d + b (x' - d), projected with
    k = 1 / (max(z, 1) fov) (a z that is not a number stays one), x' k + cx.
"""
import sys

import numpy as np


def window(lines, out):
    from shapely.geometry import Polygon, box
    xmin, ymin, xmax, ymax = map(float, lines[0].split())
    rect = box(xmin, ymin, xmax, ymax)
    for line in lines[1:]:
        v = list(map(float, line.split()))
        tri = Polygon([(v[0], v[1]), (v[2], v[3]), (v[4], v[5])])
        out.write("%.9g\n" % tri.intersection(rect).area)


def depth(lines, out):
    zmax, cx, cy, fov = map(float, lines[0].split())
    for line in lines[1:]:
        c = np.array(list(map(float, line.split())), dtype=np.float64).reshape(3, 3)
        place = np.where(c[:, 2] < 1.0, -1, np.where(c[:, 2] > zmax, 1, 0))
        corners = []
        for i in range(3):
            a, b = c[i], c[(i + 1) % 3]
            pa, pb = place[i], place[(i + 1) % 3]
            if pa == 0:
                corners.append(a)
            if pa == pb:
                continue
            planes = []
            if pa < 0 or pb < 0:
                planes.append(1.0)
            if pa > 0 or pb > 0:
                planes.append(zmax)
            if len(planes) == 2 and pa > 0:
                planes.reverse()
            for plane in planes:
                t = (plane - a[2]) / (b[2] - a[2])
                p = a + t * (b - a)
                p[2] = plane
                corners.append(p)
        words = []
        for p in corners:
            k = 1.0 / (max(p[2], 1.0) * fov)
            words += ["%.9g" % (cx + p[0] * k), "%.9g" % (cy + p[1] * k), "%.9g" % (1.0 / p[2])]
        out.write(" ".join(words) + "\n")


def boxbox(a, b):
    axes = 3 if a[5] > 0 or b[5] > 0 else 2
    inside = cover = True
    for k in range(axes):
        min0, max0, min1, max1 = a[k] - a[3 + k], a[k] + a[3 + k], b[k] - b[3 + k], b[k] + b[3 + k]
        if min1 > max0 or min0 > max1:
            return 0
        inside = inside and min1 < min0 and max0 < max1
        cover = cover and min0 < min1 and max1 < max0
    return 2 if inside else 3 if cover else 1


def segmentdistance(p, a, b):
    d = b - a
    length = np.dot(d, d)
    t = 0.5 if length == 0 else min(max(np.dot(p - a, d) / length, 0.0), 1.0)
    return np.linalg.norm(p - (a + t * d))


def spherebox(s, b):
    c, r = np.array(s[:3]), s[3]
    centre, size = np.array(b[:3]), np.array(b[3:])
    if np.linalg.norm(c - centre) > np.linalg.norm(size) + r:
        return 0
    x, y, z = centre
    sx, sy, sz = size
    rect = [(x - sx, y - sy), (x + sx, y - sy), (x + sx, y + sy), (x - sx, y + sy)]
    edges = []
    for zz in (z + sz, z - sz):
        for i in range(4):
            edges.append(((rect[i][0], rect[i][1], zz), (rect[(i + 1) % 4][0], rect[(i + 1) % 4][1], zz)))
    if sz > 0:
        for i in range(4):
            edges.append(((rect[i][0], rect[i][1], z + sz), (rect[i][0], rect[i][1], z - sz)))
    for a, e in edges:
        if segmentdistance(c, np.array(a), np.array(e)) < r:
            return 1
    return boxbox([s[0], s[1], s[2], r, r, r], b)


def intersect(lines, out):
    for line in lines:
        words = line.split()
        v = list(map(float, words[1:]))
        if words[0] == "ss":
            d = np.linalg.norm(np.array(v[4:7]) - np.array(v[0:3]))
            r0, r1 = v[3], v[7]
            result = 0 if d > r0 + r1 else 2 if r1 > d + r0 else 3 if r0 > d + r1 else 1
        elif words[0] == "bb":
            result = boxbox(v[0:6], v[6:12])
        else:
            result = spherebox(v[0:4], v[4:10])
        out.write("%d\n" % result)


def transform(lines, out):
    f32 = np.float32

    def bits(x):
        return "nan" if np.isnan(x) else "%08x" % int(np.array([x], dtype=np.float32).view(np.uint32)[0])

    with np.errstate(all="ignore"):
        for line in lines:
            if line.startswith("T"):
                head = line.split()[1:]
                rotate, translate, blend, project = (int(w) for w in head[0:4])
                v = [f32(float.fromhex(w)) for w in head[4:]]
                identity = [f32(1), f32(0), f32(0), f32(0), f32(1), f32(0), f32(0), f32(0), f32(1)]
                m = v[0:9] if rotate else identity
                p = v[9:12] if translate else [f32(0)] * 3
                b, cx, cy, fov = v[12:16]
                continue
            s = [f32(float.fromhex(w)) for w in line.split()]
            d = []
            for r in range(3):
                d.append(f32(f32(f32(m[3 * r] * s[0]) + f32(m[3 * r + 1] * s[1])) + f32(m[3 * r + 2] * s[2])) + p[r])
            if blend:
                d = [f32(s[3 + r] + f32(b * f32(d[r] - s[3 + r]))) for r in range(3)]
            q = [f32(0)] * 3
            if project:
                zc = f32(1) if d[2] < f32(1) else d[2]
                k = f32(f32(1) / f32(zc * fov))
                q = [f32(f32(d[0] * k) + cx), f32(f32(d[1] * k) + cy), d[2]]
            out.write(" ".join(bits(x) for x in d + q) + "\n")


def main():
    mode, source, target = sys.argv[1:4]
    with open(source) as f:
        lines = [line for line in f.read().splitlines() if line.strip()]
    with open(target, "w") as out:
        {"window": window, "depth": depth, "intersect": intersect, "transform": transform}[mode](lines, out)


if __name__ == "__main__":
    main()
