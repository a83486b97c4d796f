#!/usr/bin/env python3
"""Model of a world's sector search in 32-bit floats: the hint's root objects by their inside test
(bounding sphere, then the half-space of every fan triangle of every face), the other sectors from
the last to the first, then the hint's bounding spheres, then the nearest bounding sphere (ties to
the sector met first, from the last).

Input lines:
  world                                         starts a world (no sectors)
  sector                                        starts a sector
  box <centre x y z> <half x y z> <sphere>      a root object of the sector: a closed box of six
                                                quads turned outwards, sphere centred on it
  query <hint> <x y z>
Output: one line per query, the sector (-1 for none)."""
import sys

import numpy as np

f32 = np.float32

QUADS = [(4, 5, 7, 6), (0, 2, 3, 1), (1, 3, 7, 5), (0, 4, 6, 2), (2, 6, 7, 3), (0, 1, 5, 4)]


def sub(a, b):
    return (f32(a[0] - b[0]), f32(a[1] - b[1]), f32(a[2] - b[2]))


def cross(a, b):
    return (f32(a[1] * b[2] - a[2] * b[1]), f32(a[2] * b[0] - a[0] * b[2]), f32(a[0] * b[1] - a[1] * b[0]))


def dot(a, b):
    return f32(f32(a[0] * b[0] + a[1] * b[1]) + a[2] * b[2])


def dist(a, b):
    d = sub(a, b)
    return f32(np.sqrt(dot(d, d)))


class Box:
    def __init__(self, c, h, sphere):
        self.centre = tuple(f32(v) for v in c)
        self.sphere = f32(sphere)
        points = []
        for i in range(8):
            local = (f32(h[0] if i & 1 else -h[0]), f32(h[1] if i & 2 else -h[1]), f32(h[2] if i & 4 else -h[2]))
            points.append((f32(self.centre[0] + local[0]), f32(self.centre[1] + local[1]), f32(self.centre[2] + local[2])))
        self.points = points

    def inside(self, t):
        if not dist(t, self.centre) <= self.sphere:
            return False
        for q in QUADS:
            p0 = self.points[q[0]]
            rel = sub(t, p0)
            for k in range(1, 3):
                p1, p2 = self.points[q[k]], self.points[q[k + 1]]
                if dot(cross(sub(p1, p0), sub(p2, p1)), rel) > 0:
                    return False
        return True


def search(sectors, hint, t):
    if hint < 0 or hint >= len(sectors):
        hint = -1
    if hint != -1 and any(b.inside(t) for b in reversed(sectors[hint])):
        return hint
    for i in range(len(sectors) - 1, -1, -1):
        if i != hint and any(b.inside(t) for b in reversed(sectors[i])):
            return i
    if hint != -1 and any(dist(t, b.centre) <= b.sphere for b in sectors[hint]):
        return hint
    chosen, best = -1, f32(0)
    for i in range(len(sectors) - 1, -1, -1):
        for b in reversed(sectors[i]):
            d = dist(t, b.centre)
            if d <= b.sphere and (chosen == -1 or d < best):
                chosen, best = i, d
    return chosen


def main():
    sectors, out = [], []
    with open(sys.argv[1]) as src:
        for line in src:
            w = line.split()
            if not w:
                continue
            if w[0] == 'world':
                sectors = []
            elif w[0] == 'sector':
                sectors.append([])
            elif w[0] == 'box':
                v = [float(x) for x in w[1:]]
                sectors[-1].append(Box(v[0:3], v[3:6], v[6]))
            elif w[0] == 'query':
                t = tuple(f32(float(x)) for x in w[2:5])
                out.append(str(search(sectors, int(w[1]), t)))
    with open(sys.argv[2], 'w') as dst:
        dst.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
