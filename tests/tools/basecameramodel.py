#!/usr/bin/env python3
"""Model of the level camera's move and follow operations in 32-bit floats, with the cosines and
sines the engine's table gives (passed in, exact).

Input lines:
  move <cx sx cy sy cz sz> <camera x y z> <vector x y z>
  follow <cx sx cy sy> <followed x y z> <height> <distance>
Output: one line per input line, the camera's new x y z ("%.9g")."""
import sys

import numpy as np

f32 = np.float32


def move(c, p, v):
    cx, sx, cy, sy, cz, sz = c
    vx, vy, vz = v
    dx = cy * cz * vx + (sz * cx + cz * sy * sx) * vy + (sz * sx - cz * sy * cx) * vz
    dy = -sz * cy * vx + (cz * cx - sz * sy * sx) * vy + (sz * sy * cx + cz * sx) * vz
    dz = sy * vx - cy * sx * vy + cy * cx * vz
    return p[0] - dx, p[1] - dy, p[2] - dz


def follow(c, p, height, distance):
    cx, sx, cy, sy = c
    return p[0] - cx * (sy * distance), p[1] + height + sx * distance, p[2] + cx * cy * distance


def main():
    out = []
    with np.errstate(all="ignore"), open(sys.argv[1]) as src:
        for line in src:
            w = line.split()
            if not w:
                continue
            n = [f32(float(t)) for t in w[1:]]
            if w[0] == "move":
                r = move(n[0:6], n[6:9], n[9:12])
            else:
                r = follow(n[0:4], n[4:7], n[7], n[8])
            out.append(" ".join("%.9g" % float(f32(x)) for x in r))
    with open(sys.argv[2], "w") as dst:
        dst.write("\n".join(out) + "\n")


main()
