#!/usr/bin/env python3
"""A model of the fast collision meshes' sweep test, for the engine's tests to compare with.

fastcolmodel.py INPUT OUTPUT
    INPUT: a line "nbpoint nbface", nbpoint lines "x y z", nbface lines of nine integers "point0
    point1 point2 link0 link1 link2 sector flag userid"; then one move a line "hint startx starty
    startz endx endy endz". A hint of "carry" takes the face the previous move ended on.
    OUTPUT: one line a move, "result lastface endx endy endz collisionnormx collisionnormz".

The rules, in double precision:
- face test: N = (P1 - P0) x (P2 - P1); a face with N zero contains nothing; for each edge (a, b)
  E = (b - a) x N and the point (x, z) is outside when (x - a)E and (x - b)E (x and z only) are
  both positive; inside when no edge finds it outside.
- start face (hint -1 or outside the faces): among the faces containing the start, the least
  |P0 + P1 + P2 - 3 start|^2, the first on a tie; none: the least of all faces.
- walk (64 moves): the end inside the face: done. Else t_k, the parameter on the line from the
  centroid C (x, z) to the end of its crossing with edge k's line (0 when parallel); the least
  positive t (lower edge on a tie) is the exit; none positive: the fallback. An open exit (link
  not -1, lock bit clear) moves to the link; a blocked one projects the end (3D) on the edge's
  line: 0 <= u <= 1 a collision with normal (b.z - a.z, 0, a.x - b.x), else u clamped to
  -0.25..1.25 and no collision.
- fallback: the nearest edge segment in the plane y = 0 (edge 0 when strictly nearer than both,
  else 1 when no farther than 0 and strictly nearer than 2, else 2); linked and unlocked: stay;
  else onto the segment (3D) with a collision.
- finish: the height of face lastface's plane at (x, z) when N.y is not 0.
"""
import sys


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


class Mesh:
    def __init__(self, points, faces):
        self.points = points
        self.faces = faces

    def corners(self, f):
        face = self.faces[f]
        return [self.points[face[0]], self.points[face[1]], self.points[face[2]]]

    def normal(self, c):
        return cross(sub(c[1], c[0]), sub(c[2], c[1]))

    def contains(self, f, x, z):
        c = self.corners(f)
        n = self.normal(c)
        if n == (0.0, 0.0, 0.0):
            return False
        for k in range(3):
            a, b = c[k], c[(k + 1) % 3]
            e = cross(sub(b, a), n)
            if (x - a[0]) * e[0] + (z - a[2]) * e[2] > 0 and (x - b[0]) * e[0] + (z - b[2]) * e[2] > 0:
                return False
        return True

    def measure(self, f, s):
        c = self.corners(f)
        d = [c[0][i] + c[1][i] + c[2][i] - 3 * s[i] for i in range(3)]
        return dot(d, d)

    def start(self, s):
        inside, anyface = -1, -1
        bi = ba = 0.0
        for f in range(len(self.faces)):
            d = self.measure(f, s)
            if anyface < 0 or d < ba:
                anyface, ba = f, d
            if self.contains(f, s[0], s[2]) and (inside < 0 or d < bi):
                inside, bi = f, d
        return inside if inside >= 0 else anyface

    def height(self, f, x, y, z):
        c = self.corners(f)
        n = self.normal(c)
        if n[1] == 0:
            return y
        return c[0][1] - (n[0] * (x - c[0][0]) + n[2] * (z - c[0][2])) / n[1]


def crossing(cx, cz, ex, ez, a, b):
    ux, uz = ex - cx, ez - cz
    vx, vz = b[0] - a[0], b[2] - a[2]
    den = ux * vz - uz * vx
    if den == 0:
        return 0.0
    wx, wz = a[0] - cx, a[2] - cz
    return (wx * vz - wz * vx) / den


def project(p, a, b, segment):
    d = sub(b, a)
    q = dot(d, d)
    if q == 0:
        u = 0.5
    else:
        u = dot(sub(p, a), d) / q
        if segment:
            u = min(max(u, 0.0), 1.0)
    return u, (a[0] + d[0] * u, a[1] + d[1] * u, a[2] + d[2] * u)


def segdist2d(x, z, a, b):
    _, p = project((x, 0.0, z), (a[0], 0.0, a[2]), (b[0], 0.0, b[2]), True)
    return ((x - p[0]) ** 2 + (z - p[2]) ** 2) ** 0.5


def sweep(mesh, hint, s, e):
    if not mesh.faces:
        return 0, hint, e, (0.0, 0.0)
    if hint < 0 or hint >= len(mesh.faces):
        hint = mesh.start(s)
    ex, ey, ez = e
    collision = False
    normal = (0.0, 0.0)
    fallback = False
    moves = 0
    while True:
        face = mesh.faces[hint]
        c = mesh.corners(hint)
        if mesh.contains(hint, ex, ez):
            break
        cx = (c[0][0] + c[1][0] + c[2][0]) / 3
        cz = (c[0][2] + c[1][2] + c[2][2]) / 3
        exit, best = -1, 0.0
        for k in range(3):
            t = crossing(cx, cz, ex, ez, c[k], c[(k + 1) % 3])
            if t > 0 and (exit < 0 or t < best):
                exit, best = k, t
        if exit < 0:
            fallback = True
            break
        link = face[3 + exit]
        if link >= 0 and not (face[7] >> exit) & 1:
            hint = link
            moves += 1
            if moves >= 64:
                break
            continue
        a, b = c[exit], c[(exit + 1) % 3]
        u, p = project((ex, ey, ez), a, b, False)
        if 0 <= u <= 1:
            ex, ey, ez = p
            collision = True
            normal = (b[2] - a[2], a[0] - b[0])
        else:
            u = min(max(u, -0.25), 1.25)
            d = sub(b, a)
            ex, ey, ez = a[0] + d[0] * u, a[1] + d[1] * u, a[2] + d[2] * u
        break
    if fallback:
        face = mesh.faces[hint]
        c = mesh.corners(hint)
        d = [segdist2d(ex, ez, c[k], c[(k + 1) % 3]) for k in range(3)]
        edge = 0 if d[0] < d[1] and d[0] < d[2] else 1 if d[1] <= d[0] and d[1] < d[2] else 2
        if face[3 + edge] < 0 or (face[7] >> edge) & 1:
            a, b = c[edge], c[(edge + 1) % 3]
            _, (ex, ey, ez) = project((ex, ey, ez), a, b, True)
            collision = True
            normal = (b[2] - a[2], a[0] - b[0])
    ey = mesh.height(hint, ex, ey, ez)
    return (1 if collision else 0), hint, (ex, ey, ez), normal


def main():
    if len(sys.argv) != 3:
        sys.stderr.write("usage: fastcolmodel.py INPUT OUTPUT\n")
        return 2
    with open(sys.argv[1]) as f:
        words = f.read().split()
    at = 0
    np_, nf = int(words[0]), int(words[1])
    at = 2
    points = []
    for _ in range(np_):
        points.append((float(words[at]), float(words[at + 1]), float(words[at + 2])))
        at += 3
    faces = []
    for _ in range(nf):
        faces.append([int(w) for w in words[at:at + 9]])
        at += 9
    mesh = Mesh(points, faces)
    out = []
    last = -1
    while at + 7 <= len(words):
        hint = last if words[at] == "carry" else int(words[at])
        v = [float(w) for w in words[at + 1:at + 7]]
        at += 7
        result, last, e, n = sweep(mesh, hint, v[0:3], v[3:6])
        out.append("%d %d %.9g %.9g %.9g %.9g %.9g" % (result, last, e[0], e[1], e[2], n[0], n[1]))
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
