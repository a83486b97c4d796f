#!/usr/bin/env python3
"""The 3D point under a material cursor, worked in double precision with numpy.

Reads lines "pose W H cx cy px py pz ax ay az xmin xmax ymin ymax fov" (screen size, cursor
position in 1/256 of the screen, camera position and angles in 8192 units a turn, the 3D clipping
window and the field of view) and writes for each "far x y z near x y z": the camera's ray through
the cursor's screen point at depth 32768 (the end of the cylinder test) and at depth 1 (the result
without a hit).

Usage: cursormodel.py INPUT OUTPUT
"""
import sys

import numpy as np


def trig(a):
    t = 2.0 * np.pi * (int(a) & 8191) / 8192.0
    return np.sin(t), np.cos(t)


def rotation(ax, ay, az):
    """Rows give the rotated x, y and z: the point turns about x, then y, then z."""
    sx, cx = trig(ax)
    sy, cy = trig(ay)
    sz, cz = trig(az)
    return np.array([
        [cy * cz, sx * sy * cz + cx * sz, sx * sz - cx * sy * cz],
        [-cy * sz, cx * cz - sx * sy * sz, sx * cz + cx * sy * sz],
        [sy, -sx * cy, cx * cy],
    ])


def unproject(pos, ang, x, y, depth, window, fov):
    """The world point the camera shows at screen point (x, y) and that depth."""
    xmin, xmax, ymin, ymax = window
    focal = 2.0 * np.tan(np.pi * fov / 8192.0) / (ymax + 1 - ymin)
    sx, cx = trig(ang[0])
    sy, cy = trig(ang[1])
    ahead = np.array([sy * cx, -sx, -cy * cx])
    r = rotation(*ang)
    u = -(x - (xmin + xmax) * 0.5) * depth * focal
    v = (y - (ymin + ymax) * 0.5) * depth * focal
    return np.asarray(pos) + depth * ahead + r @ np.array([u, 0.0, 0.0]) + r @ np.array([0.0, v, 0.0])


def main():
    with open(sys.argv[1]) as source, open(sys.argv[2], "w") as out:
        for line in source:
            w = line.split()
            if not w or w[0] != "pose":
                continue
            width, height = int(w[1]), int(w[2])
            cursor = (float(w[3]), float(w[4]))
            pos = [float(v) for v in w[5:8]]
            ang = [int(v) for v in w[8:11]]
            window = [int(v) for v in w[11:15]]
            fov = int(w[15])
            x, y = width * cursor[0] / 256.0, height * cursor[1] / 256.0
            far = unproject(pos, ang, x, y, 32768.0, window, fov)
            near = unproject(pos, ang, x, y, 1.0, window, fov)
            out.write("far %.9g %.9g %.9g near %.9g %.9g %.9g\n" % (*far, *near))


if __name__ == "__main__":
    main()
