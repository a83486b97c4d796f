#!/usr/bin/env python3
"""Checks walked actors' poses against a level's triangles (y grows downward).

Input lines: "R radius size" (the actor's horizontal clearance and cylinder height), "T" and nine
numbers per triangle, then "P frame actor x y z" per pose. For every pose:
- under a floor: a face of the level that is not vertical crosses the actor's axis between 0.01
  below its head and 0.01 above its feet;
- inside a wall: a vertical face lies nearer than the clearance to the axis point at half height.
Writes one line per fault ("floor frame actor" or "wall frame actor distance"), then
"poses N".
"""
import sys

import numpy as np


def main(inpath, outpath):
    tris, poses = [], []
    radius = size = 0.0
    with open(inpath) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "R":
                radius, size = float(w[1]), float(w[2])
            elif w[0] == "T":
                tris.append([float(v) for v in w[1:10]])
            elif w[0] == "P":
                poses.append([float(v) for v in w[1:6]])
    t = np.array(tris, dtype=np.float64).reshape(-1, 3, 3)
    p = np.array(poses, dtype=np.float64).reshape(-1, 5)
    a, b, c = t[:, 0], t[:, 1], t[:, 2]
    n = np.cross(b - a, c - a)
    n /= np.linalg.norm(n, axis=1, keepdims=True)
    vertical = np.abs(n[:, 1]) < 1e-6
    out = []
    # Floors: where the vertical line through (x, z) meets each non-vertical face, by barycentric
    # coordinates on the x-z projection.
    fl = ~vertical
    fa, fb, fc = a[fl], b[fl], c[fl]
    v0 = fb[:, [0, 2]] - fa[:, [0, 2]]
    v1 = fc[:, [0, 2]] - fa[:, [0, 2]]
    den = v0[:, 0] * v1[:, 1] - v1[:, 0] * v0[:, 1]
    for frame, actor, x, y, z in p:
        q = np.array([x, z]) - fa[:, [0, 2]]
        s = (q[:, 0] * v1[:, 1] - v1[:, 0] * q[:, 1]) / den
        u = (v0[:, 0] * q[:, 1] - q[:, 0] * v0[:, 1]) / den
        inside = (s >= -1e-9) & (u >= -1e-9) & (s + u <= 1 + 1e-9)
        h = fa[:, 1] + s * (fb[:, 1] - fa[:, 1]) + u * (fc[:, 1] - fa[:, 1])
        crossed = inside & (h > y - size + 0.01) & (h < y - 0.01)
        if crossed.any():
            out.append("floor %d %d" % (frame, actor))
    # Walls: distance from the axis point at half height to each vertical triangle.
    wa, wb, wc, wn = a[vertical], b[vertical], c[vertical], n[vertical]
    for frame, actor, x, y, z in p:
        d = point_triangles(np.array([x, y - size / 2, z]), wa, wb, wc, wn)
        if len(d) and d.min() < radius:
            out.append("wall %d %d %.4f" % (frame, actor, d.min()))
    out.append("poses %d" % len(p))
    with open(outpath, "w") as f:
        f.write("\n".join(out) + "\n")


def point_triangles(k, a, b, c, n):
    """Distances from k to the triangles abc of unit normals n."""
    d = np.einsum("ij,ij->i", k - a, n)
    f = k - d[:, None] * n
    inside = np.ones(len(a), dtype=bool)
    best = np.full(len(a), np.inf)
    for p, q in ((a, b), (b, c), (c, a)):
        inside &= np.einsum("ij,ij->i", np.cross(q - p, f - p), n) >= -1e-9
        e = q - p
        s = np.clip(np.einsum("ij,ij->i", k - p, e) / np.einsum("ij,ij->i", e, e), 0.0, 1.0)
        best = np.minimum(best, np.linalg.norm(k - (p + s[:, None] * e), axis=1))
    return np.where(inside, np.abs(d), best)


if __name__ == "__main__":
    main(sys.argv[-2], sys.argv[-1])
