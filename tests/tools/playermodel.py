#!/usr/bin/env python3
"""A model of the player's frame step in single-precision floats (numpy.float32), written from its
description: the inputs' flag word, floor following and falls, the standard, jump-start, jump and
jump-end states (no fight, fire, messages or animation events), the turn of the heading, the
movement turned by the actor's heading, the per-millisecond 99/100 smoothing with its sums and
the 0.001 cut. Nothing is hit; every floor lies at y = 0, or, with a ledge, at its top's y where
z is above its edge (the floor of a frame is the one under the position the frame before left).

Usage: playermodel.py tables.bin INPUT OUTPUT
  tables.bin  the math fixtures (tests/math): the float cosines and sines of the 8192 angles
  INPUT       first "S speedwalk speedwalkdown speedwalkleft speedwalkright speedrun speedrundown
              speedrunleft speedrunright speedrot jumpsize gravity colposition x y z floor angy",
              then, for a ledge, "L edge top", then per frame "F t up down left right turnx turny
              run jump fire [event]", the event the animation hands the frame (4: the animation
              wrapped; 0 when left out)
  OUTPUT      per frame "x y z angy flag state" after the frame
"""
import sys

import numpy as np

f32 = np.float32
COS = SIN = None


def turn(t, key, speedrot):
    # trunc(t * (key * speedrot) / 256), the products in floats
    return int(f32(f32(f32(t) * f32(f32(key) * speedrot)) / f32(256.0)))


def transform(ang, x, z):
    sa, sb = SIN[(2048 - ang) & 8191], SIN[(-ang) & 8191]
    ca, cb = COS[(2048 - ang) & 8191], COS[(-ang) & 8191]
    return -f32(f32(sa * x) + f32(sb * z)), -f32(f32(ca * x) + f32(cb * z))


def main():
    global COS, SIN
    tables = np.fromfile(sys.argv[1], dtype='<f4', count=2 * 8192)
    COS, SIN = [f32(x) for x in tables[:8192]], [f32(x) for x in tables[8192:]]
    lines = [l.split() for l in open(sys.argv[2]).read().split('\n') if l.strip()]
    s = [f32(float(v)) for v in lines[0][1:]]
    ledge = None
    if lines[1][0] == 'L':
        ledge = (f32(float(lines[1][1])), f32(float(lines[1][2])))
        del lines[1]
    walk, walkdown, walkleft, walkright, run, rundown, runleft, runright = s[0:8]
    speedrot, jumpsize, gravity, colposition = s[8:12]
    x, y, z, floor = s[12:16]
    angy = int(lines[0][17])
    vx = vz = f32(0)
    state, count = 0, 0
    level = speed = f32(0)
    out = open(sys.argv[3], 'w')
    for line in lines[1:]:
        t, up, down, left, right, turnx, turny, krun, kjump, kfire = [int(v) for v in line[1:11]]
        event = int(line[11]) if len(line) > 11 else 0
        flag = (1 if up or down or left or right else 0) | (2 if krun else 0)
        wx = wz = f32(0)  # the automaton's frame clears the wish
        actorang = angy
        if state not in (1, 2):
            if f32(floor + colposition) > y:
                state, count, level, speed = 2, 0, y, f32(0)
            else:
                y = floor

        def movement():
            mx = mz = f32(0)
            if up:
                mz = f32(mz + (run if krun else walk))
            if down:
                mz = f32(mz - (rundown if krun else walkdown))
            if left:
                mx = f32(mx - (runleft if krun else walkleft))
            if right:
                mx = f32(mx + (runright if krun else walkright))
            return transform(actorang, mx, mz)

        def fall():
            nonlocal count
            c = f32(count)
            count += t
            return f32(level + f32(f32(f32(gravity * c) - speed) * c))

        if state == 0:
            wx, wz = movement()
            angy += turn(t, turny, speedrot)
            if kjump and y >= f32(floor + colposition):
                flag |= 4
                state, y, speed, level, count = 1, floor, jumpsize, f32(floor - f32(10.0)), t
        elif state in (1, 2):
            started = state == 1
            flag |= 4
            wx, wz = movement()
            angy += turn(t, turny, speedrot)
            ny = fall()
            if ny >= floor:
                y, state = floor, 3
            else:
                y = ny
            if started and event & 4:  # the jump's start animation wrapped: the jump (after a landing too)
                state = 2
        elif state == 3:
            flag |= 4
            angy += turn(t, turny, speedrot)
            if (flag & 1) or kjump or kfire or event & 4:
                state = 0
        sx = sz = f32(0)
        for _ in range(max(t, 0)):
            vx = f32(f32(f32(vx * f32(99.0)) / f32(100.0)) + f32(wx * f32(0.01)))
            vz = f32(f32(f32(vz * f32(99.0)) / f32(100.0)) + f32(wz * f32(0.01)))
            sx = f32(sx + vx)
            sz = f32(sz + vz)
        if f32(-0.001) < vx < f32(0.001):
            vx = f32(0)
        if f32(-0.001) < vz < f32(0.001):
            vz = f32(0)
        x, z = f32(x + sx), f32(z + sz)
        floor = ledge[1] if ledge and z > ledge[0] else f32(0)
        out.write('%r %r %r %d %d %d\n' % (float(x), float(y), float(z), angy, flag, state))


if __name__ == '__main__':
    main()
