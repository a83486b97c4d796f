#!/usr/bin/env python3
"""Models of the 3D objects' frame road, bounds and inside tests, for the engine's tests.

obj3dmodel.py sphere INPUT OUTPUT
    One sphere a line: "g cx cy xmin xmaxf ymin ymaxf zmax flag zlimitmin zlimitmax x y z r" (the
    centre in camera space). OUTPUT: "result clipbits" per line (float32 arithmetic), or "?" where
    float64 arithmetic decides otherwise (a case on a boundary).
obj3dmodel.py morph INPUT OUTPUT
    One object a line: "frames points count speed animcount" and the frames' points. OUTPUT: the
    interpolated points.
obj3dmodel.py maps INPUT OUTPUT
    One face point a line: its rotated normal (3), source normal (3), source point (3), absolute
    matrix (9, rows), absolute position (3), camera (3), environment light (3). OUTPUT: envmap u v,
    refmap u v, absmap u v and the lit red green blue.
obj3dmodel.py material INPUT OUTPUT
    "speed previouscount count" a line. OUTPUT: 1 when the texture animation moves on, else 0.
obj3dmodel.py bounds INPUT OUTPUT
    "n x0 y0 z0 ..." a line. OUTPUT: "cx cy cz radius sx sy sz".
obj3dmodel.py hull INPUT OUTPUT
    Points "x y z" a line. OUTPUT: the convex hull's triangles "i j k" wound so that
    (p1 - p0) x (p2 - p1) points outward (scipy).
obj3dmodel.py inside INPUT OUTPUT
    A first line "n", n hull points, then test points. OUTPUT: 1 inside, 0 outside
    (Delaunay.find_simplex >= 0), "?" within 1e-4 of a face plane.
"""
import sys

import numpy as np

f32 = np.float32


def sphere(lines, out):
    def test(v, t):
        g, cx, cy, xmin, xmaxf, ymin, ymaxf, zmax = [t(a) for a in v[:8]]
        flag, zlmin, zlmax = int(v[8]), int(v[9]), int(v[10])
        x, y, z, r = [t(a) for a in v[11:15]]
        one = t(1)
        k = z + r * t(0.5)
        d = k if k >= one else one
        ox, oy = x / (d * g), y / (d * g)
        if flag & 0x200 and k > t(32) * r:
            return "-1 0"
        kt = int(np.trunc(np.float64(k)))
        if zlmin > 16 and zlmin >= kt:
            return "-1 0"
        if zlmax > 16 and zlmax < kt:
            return "-1 0"
        bits = 0
        if z + r <= one:
            return "-1 0"
        if z - r <= one:
            bits |= 0x8000
        if z - r >= zmax:
            return "-1 0"
        if z + r >= zmax:
            bits |= 0x8000
        rp = (x + r) / (d * g) - ox
        sx, sy = ox + cx, oy + cy
        if sx + rp < xmin or sx - rp > xmaxf - one or sy + rp < ymin or sy - rp > ymaxf - one:
            return "-1 0"
        n = z - r
        e = n * g if n >= one else g
        nx, ny, rn = x / e + cx, y / e + cy, (x + r) / e - x / e
        if nx - rn < xmin or nx + rn > xmaxf - one:
            bits |= 0x2000
        if ny - rn < ymin or ny + rn > ymaxf - one:
            bits |= 0x4000
        return "0 %d" % bits

    with np.errstate(all="ignore"):
        for line in lines:
            v = [float(a) for a in line.split()]
            a, b = test(v, f32), test(v, np.float64)
            out.write((a if a == b else "?") + "\n")


def morph(lines, out):
    for line in lines:
        v = line.split()
        frames, points, count, speed, animcount = [int(a) for a in v[:5]]
        data = np.array([float(a) for a in v[5:]], dtype=np.float64).reshape(frames, points, 3)
        w = ((count * speed) & 0xFFFFFFFF) >> 8 & 255
        if frames == 1:
            a = b = 0
        else:
            a = (((animcount * speed) & 0xFFFFFFFF) >> 16) % (frames - 1)
            b = a + 1
        p = data[a] + (w / 256.0) * (data[b] - data[a])
        out.write(" ".join("%.9g" % c for c in p.ravel()) + "\n")


def maps(lines, out):
    for line in lines:
        v = np.array([float(a) for a in line.split()], dtype=np.float64)
        nd, ns, ps, m, ap, cam, light = v[0:3], v[3:6], v[6:9], v[9:18].reshape(3, 3), v[18:21], v[21:24], v[24:27]
        env = (nd[0] * 127 + 127, nd[1] * 127 + 127)
        e = ap + m @ ps - cam
        length = np.linalg.norm(e)
        if length != 0:
            e = e / length
        mn = m @ ns
        t = (e - 2 * np.dot(mn, e) * mn) * 127.5 + 127.5
        ax, ay, az = abs(mn)
        if ay > ax and ay > az:
            ref = (t[0], t[2])
        elif ax >= ay and ax > az:
            ref = (t[2], t[1])
        else:
            ref = (t[0], t[1])
        w = m @ ns
        absm = (w[0] * 127 + 127, 127 - w[1] * 127)
        lit = [int(np.trunc(abs(nd[2] * c))) & 255 for c in light]
        out.write("%.9g %.9g %.9g %.9g %.9g %.9g %d %d %d\n" % (env + ref + absm + tuple(lit)))


def material(lines, out):
    for line in lines:
        speed, previous, count = [int(a) for a in line.split()]
        moves = (((speed * previous) & 0xFFFFFFFF) >> 16) != (((speed * count) & 0xFFFFFFFF) >> 16)
        out.write("%d\n" % moves)


def bounds(lines, out):
    for line in lines:
        v = line.split()
        p = np.array([float(a) for a in v[1:]], dtype=np.float64).reshape(int(v[0]), 3)
        lo, hi = p.min(axis=0), p.max(axis=0)
        h = (hi - lo) / 2
        c = (lo + hi) / 2
        out.write("%.9g %.9g %.9g %.9g %.9g %.9g %.9g\n" % (c[0], c[1], c[2], np.linalg.norm(h), h[0] + 0.5, h[1] + 0.5,
                                                             h[2] + 0.5))


def hull(lines, out):
    from scipy.spatial import ConvexHull
    p = np.array([[float(a) for a in line.split()] for line in lines])
    h = ConvexHull(p)
    centre = p[h.vertices].mean(axis=0)
    for s in h.simplices:
        a, b, c = p[s]
        if np.dot(np.cross(b - a, c - b), a - centre) < 0:
            s = [s[0], s[2], s[1]]
        out.write("%d %d %d\n" % tuple(s))


def inside(lines, out):
    from scipy.spatial import ConvexHull, Delaunay
    n = int(lines[0])
    p = np.array([[float(a) for a in line.split()] for line in lines[1:n + 1]])
    q = np.array([[float(a) for a in line.split()] for line in lines[n + 1:]])
    d = Delaunay(p)
    eq = ConvexHull(p).equations
    inner = d.find_simplex(q) >= 0
    distance = np.abs(q @ eq[:, :3].T + eq[:, 3]).min(axis=1)
    for i in range(len(q)):
        out.write("?\n" if distance[i] < 1e-4 else "%d\n" % inner[i])


def main():
    mode, src, dst = sys.argv[1:4]
    with open(src) as f:
        lines = [line for line in f.read().splitlines() if line.strip()]
    with open(dst, "w") as out:
        {"sphere": sphere, "morph": morph, "maps": maps, "material": material, "bounds": bounds, "hull": hull,
         "inside": inside}[mode](lines, out)


if __name__ == "__main__":
    main()
