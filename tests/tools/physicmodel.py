#!/usr/bin/env python3
"""A model of a physics body's step in single-precision floats (numpy.float32), written from its
description: the body of a hidden actor over a flat floor, no other actor near. On the ground the
body follows the floor and its horizontal velocity decays by 99/100 a millisecond (cut below 0.001);
more than -heightoffset above the floor it falls from rest along start + e * (e * gravity - speed),
e the fall's milliseconds before the step adds the frame's (the step that finds the drop is the
fall's first, which leaves y where it was), lands on the floor (last fall height =
start - floor) and its velocity decays by 99.7/100 a millisecond in the air (cut below 0.01).

Usage: physicmodel.py INPUT OUTPUT
  INPUT   "B x y z floor firstfloor heightoffset gravity" starts a body at (x, y, z); the floor the
          first step sees is firstfloor (the ground of the actor's last collision test), then floor.
          "V vx vz" sets the current velocity, "G gravity" the gravity, before the next frame;
          "F t" runs one frame of t milliseconds.
  OUTPUT  per frame "x y z falling lastfallheight vx vz fallelapsed".
"""
import sys

import numpy as np

f32 = np.float32


def slide(cur, keep, t, cut):
    total = f32(0)
    for _ in range(t):
        cur = f32(f32(cur * keep) / f32(100))
        total = f32(total + cur)
    if -cut < cur < cut:
        cur = f32(0)
    return cur, total


def main():
    out = []
    with open(sys.argv[1]) as f:
        lines = [l.split() for l in f if l.strip()]
    for w in lines:
        if w[0] == 'B':
            x, y, z, floor, seen, offset, g = (f32(v) for v in w[1:8])
            falling, start, speed, elapsed, last = False, f32(0), f32(0), 0, f32(0)
            v = [f32(0), f32(0)]
        elif w[0] == 'V':
            v = [f32(w[1]), f32(w[2])]
        elif w[0] == 'G':
            g = f32(w[1])
        elif w[0] == 'F':
            t = int(w[1])
            if not falling and f32(seen + offset) > y:
                falling, speed, start, elapsed = True, f32(0), y, 0
            if not falling:
                y = seen
                keep, cut = f32(99), f32(0.001)
            else:
                e = f32(elapsed)
                ny = f32(start + f32(f32(f32(g * e) - speed) * e))
                elapsed += t
                if ny >= seen:
                    y, falling, last = seen, False, f32(start - seen)
                else:
                    y = ny
                keep, cut = f32(99.7), f32(0.01)
            v[0], dx = slide(v[0], keep, t, cut)
            v[1], dz = slide(v[1], keep, t, cut)
            x, z = f32(x + dx), f32(z + dz)
            seen = floor
            out.append('%.9g %.9g %.9g %d %.9g %.9g %.9g %d' % (x, y, z, falling, last, v[0], v[1], elapsed))
    with open(sys.argv[2], 'w') as f:
        f.write('\n'.join(out) + '\n')


main()
