#!/usr/bin/env python3
"""A model of the projectiles' flight in single-precision floats (numpy.float32), written from its
description, in a closed box room (inside faces, axis-aligned): straight flight along a fixed unit
direction, ballistic flight along arcs y = start + e * (e * gravity - vertical speed) with e the
arc's milliseconds before the frame adds its own, the horizontal move speed * t along the
direction, and the bounces: a floor (normal pointing up, y growing downward) loses speed / speed
energy lost and vertical speed / gravity energy lost and starts a new arc 0.01 above the contact, a
ceiling stops the vertical speed and starts a new arc 0.01 below, a wall reflects the direction
and loses speed / speed energy lost (a divisor of 0 loses nothing). A straight projectile ends at
its first contact. The world's test stops a move of radius 1 one radius back along the move from
where the move, run on by the radius, first crosses a face.

Usage: projectilemodel.py INPUT OUTPUT
  INPUT   "R hx hy hz" the room's half sizes around the origin, then per shot
          "S kind x y z dx dy dz speed vspeed gravity speedlost gravitylost life" (kind 0 straight,
          1 ballistic; the direction of a straight shot is 3D, of a ballistic one (dx, dz))
          followed by "F t" frames.
  OUTPUT  per frame "x y z speed vspeed state" (state 0 flying, 1 ended by a hit, 2 ended by age)
          and, per bounce, a line "B volume" before it (the rebound sound's volume, 0 none).
"""
import sys

import numpy as np

f32 = np.float32


def sweep(room, s, e):
    """The corrected end and the normal of the first contact of the move s -> e, or None."""
    d = np.array([float(e[i]) - float(s[i]) for i in range(3)])
    length = float(np.sqrt(float(d[0]) ** 2 + float(d[1]) ** 2 + float(d[2]) ** 2))
    if length == 0:
        return None
    u = d / length
    best = None
    for axis in range(3):
        for side in (-1, 1):
            if u[axis] * side <= 0:
                continue
            dist = (side * room[axis] - float(s[axis])) / float(u[axis])
            if dist <= length + 1.0 and (best is None or dist < best[0]):
                best = (dist, [-float(u[0]), -float(u[1]), -float(u[2])])
    if best is None:
        return None
    end = np.array([float(s[i]) + (best[0] - 1.0) * float(u[i]) for i in range(3)], dtype=f32)
    return end, best[1]


def lost(value, divisor):
    return f32(0) if divisor == 0 else f32(value / divisor)


def main():
    with open(sys.argv[1]) as f:
        lines = [l.split() for l in f if l.strip()]
    out = []
    room = None
    for w in lines:
        if w[0] == 'R':
            room = [float(v) for v in w[1:4]]
        elif w[0] == 'S':
            kind = int(w[1])
            pos = np.array([f32(v) for v in w[2:5]], dtype=f32)
            dx, dy, dz, speed, vspeed, gravity, speedlost, gravitylost = (f32(v) for v in w[5:13])
            life = int(w[13])
            start, elapsed, age, state = pos[1], 0, 0, 0
        elif w[0] == 'F':
            t = int(w[1])
            if state == 0:
                age += t
                if age > life:
                    state = 2
            if state == 0:
                before = pos.copy()
                if kind == 0:
                    step = f32(f32(t) * speed)
                    pos = np.array([pos[0] + f32(step * dx), pos[1] + f32(step * dy), pos[2] + f32(step * dz)], dtype=f32)
                    hit = sweep(room, before, pos)
                    if hit:
                        pos, state = hit[0], 1
                else:
                    step = f32(f32(t) * speed)
                    e = f32(elapsed)
                    y = f32(start + f32(f32(f32(e * gravity) - vspeed) * e))
                    elapsed += t
                    pos = np.array([pos[0] + f32(step * dx), y, pos[2] + f32(step * dz)], dtype=f32)
                    hit = sweep(room, before, pos)
                    if hit:
                        pos, (nx, ny, nz) = hit
                        if abs(ny) > abs(nx) and abs(ny) > abs(nz):
                            if ny < 0:
                                speed = f32(speed - lost(speed, speedlost))
                                vspeed = f32(vspeed - lost(vspeed, gravitylost))
                                start = f32(pos[1] - f32(0.01))
                            else:
                                vspeed = f32(0)
                                start = f32(pos[1] + f32(0.01))
                            elapsed = 0
                        else:
                            dot = f32(2) * f32(dx * f32(nx) + dz * f32(nz))
                            dx, dz = f32(dx - f32(f32(nx) * dot)), f32(dz - f32(f32(nz) * dot))
                            speed = f32(speed - lost(speed, speedlost))
                        v = f32(speed * f32(3000))
                        out.append('B %d' % (int(v) if v > 20 else 0))
            out.append('%.9g %.9g %.9g %.9g %.9g %d' % (pos[0], pos[1], pos[2], speed, vspeed, state))
    with open(sys.argv[2], 'w') as f:
        f.write('\n'.join(out) + '\n')


main()
