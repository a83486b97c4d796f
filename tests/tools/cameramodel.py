#!/usr/bin/env python3
"""A model of the game camera's frame in single-precision floats (numpy.float32), written from its
description: the three follow modes with their truncated smoothing, the shock's spring in 14 ms
steps and the flight along a path of a free-path message. No collision: the level of the cases
has no walls and the actor no automaton.

Usage: cameramodel.py tables.bin INPUT OUTPUT
  tables.bin  the math fixtures (tests/math): the float cosines and sines of the 8192 angles
  INPUT       one scenario after another. A scenario starts with a line
                "C mode inertiapos inertiaang height distance offx offy offz"
              (the camera at the origin with angles 0, no shock, no message) and goes on with
                "S ix iy iz attenuation correction"  a shock with those impulses, before the next frame
                "P speed nbkey" then nbkey keys of seven floats: a free-path message on the path
                "X locked px py pz ax ay az"  in the next frame a fixed camera at that pose holds the
                                               camera (the parent actor is in one of its event boxes)
                "F frametime px py pz ax ay az hx hy hz"  a frame with the actor's pose
  OUTPUT      per frame "x y z angx angy angz": the base camera after the frame. The look-at angles
              of the path's flight are those of the direction (atan2), which the engine reads from
              its arctangent tables: they agree within a few units.
"""
import math
import sys

import numpy as np

f32 = np.float32
COS = SIN = None


def prep(a, b):
    a, b = a & 8191, b & 8191
    if a - b > 4096:
        b += 8192
    elif b - a > 4096:
        a += 8192
    return a, b


def lookat(src, dst):
    dx, dy, dz = float(dst[0] - src[0]), float(dst[1] - src[1]), float(dst[2] - src[2])
    unit = 4096.0 / math.pi
    angy = int(round(math.atan2(dz, dx) * unit)) + 2048
    length = math.hypot(dx, dz)
    if length > 0:
        angx = int(round(math.atan2(length, dy) * unit)) - 2048
    else:
        angx = 2048 if dy > 0 else -2048
    return angx, angy


def pathkey(speed, keys, count):
    n = len(keys)
    if n == 0:
        return (f32(0), f32(0), f32(0))
    p = f32(f32(speed) * f32(count)) / f32(65536)
    whole = math.floor(float(p))
    t = f32(p - f32(whole))
    k = int(math.fmod(whole, n))
    if k < 0:
        k += n
    nxt = k + 1 if k + 1 < n else 0
    a, b = keys[k], keys[nxt]
    return tuple(f32(a[i] + f32(f32(b[i] - a[i]) * t)) for i in range(3))


class Camera:
    def __init__(self, words):
        self.mode = int(words[0])
        self.ip, self.ia = f32(float(words[1])), f32(float(words[2]))
        self.height, self.distance = f32(float(words[3])), f32(float(words[4]))
        self.offset = [int(w) for w in words[5:8]]
        self.pos = [f32(0)] * 3
        self.ang = [0, 0, 0]
        self.current = [0, 0, 0]
        self.shock = False
        self.impulse = [f32(0)] * 3
        self.shockoffset = [f32(0)] * 3
        self.attenuation, self.correction = f32(0.9), f32(16.0)
        self.message = None
        self.fixed = None

    def smoothpos(self, old, p):
        keep = f32(f32(f32(256) - self.ip) / f32(256))
        take = f32(self.ip / f32(256))
        return [f32(f32(old[i] * keep) + f32(f32(p[i] + self.shockoffset[i]) * take)) for i in range(3)]

    def smoothang(self, wanted):
        for i in range(3):
            w, c = prep(wanted[i], self.current[i])
            v = f32(f32(f32(c) * f32(f32(256) - self.ia)) / f32(256)) + f32(f32(f32(w) * self.ia) / f32(256))
            self.current[i] = int(v)

    def follow(self, p, ang):
        self.ang = list(ang)
        cx, sx = COS[ang[0] & 8191], SIN[ang[0] & 8191]
        cy, sy = COS[ang[1] & 8191], SIN[ang[1] & 8191]
        d = self.distance
        x = f32(p[0] - f32(cx * f32(sy * d)))
        y = f32(f32(p[1] + self.height) + f32(sx * d))
        z = f32(p[2] + f32(f32(cx * cy) * d))
        self.pos = [x, y, z]

    def shockframe(self, frametime):
        n = min(max(int(frametime / 14), 1), 100)
        for _ in range(n):
            settled = True
            for i in range(3):
                self.shockoffset[i] = f32(self.impulse[i] + f32(self.attenuation * self.shockoffset[i]))
                self.impulse[i] = f32(self.impulse[i] - f32(self.shockoffset[i] / self.correction))
                settled = settled and -0.1 <= self.shockoffset[i] <= 0.1 and -0.1 <= self.impulse[i] <= 0.1
            if settled:
                self.shock = False
                self.shockoffset = [f32(0)] * 3
                self.impulse = [f32(0)] * 3
                return

    def frame(self, frametime, pos, ang, head):
        if self.shock:
            self.shockframe(frametime)
        if self.fixed is not None:
            # A fixed camera holds: no smoothing, no mode step, the message frozen.
            locked, fpos, fang = self.fixed
            self.fixed = None
            if locked:
                self.pos = [f32(fpos[i] + self.shockoffset[i]) for i in range(3)]
                self.ang = list(fang)
            else:
                self.pos = list(fpos)
                ax, ay = lookat(fpos, (pos[0], f32(pos[1] + self.height), pos[2]))
                self.ang = [ax, ay, 0]
            return
        old = list(self.pos)
        if self.mode == 0:
            self.smoothang((head[0] & 8191, ang[1] & 8191, ang[2]))
            self.pos = self.smoothpos(old, pos)
            self.ang = list(self.current)
        elif self.mode == 1:
            self.smoothang(((head[0] & 8191) + self.offset[0], (ang[1] & 8191) + self.offset[1], 0))
            self.follow(pos, self.current)
            self.pos = self.smoothpos(old, self.pos)
        elif self.mode == 2:
            self.follow(pos, self.offset)
            self.pos = self.smoothpos(old, self.pos)
        if self.message is not None:
            self.pathstep(old, frametime)

    def pathstep(self, old, frametime):
        speed, keys, elapsed = self.message
        target = list(self.messagepos)
        self.messagepos = list(pathkey(speed, keys, elapsed))
        elapsed = f32(elapsed + f32(frametime))
        target = pathkey(speed, keys, elapsed)
        ax, ay = lookat(self.messagepos, target)
        self.messageang = [ax, ay, 0]
        maxcount = f32(f32(len(keys) - 1) * f32(65536)) / f32(speed)
        self.message = (speed, keys, elapsed) if elapsed <= maxcount else None
        self.smoothang(self.messageang)
        self.pos = self.smoothpos(old, self.messagepos)
        self.ang = list(self.current)


def main():
    global COS, SIN
    tables = np.fromfile(sys.argv[1], dtype='<f4', count=2 * 8192)
    COS, SIN = [f32(x) for x in tables[:8192]], [f32(x) for x in tables[8192:]]
    lines = open(sys.argv[2]).read().split('\n')
    out = open(sys.argv[3], 'w')
    camera = None
    at = 0
    while at < len(lines):
        words = lines[at].split()
        at += 1
        if not words:
            continue
        kind, words = words[0], words[1:]
        if kind == 'C':
            camera = Camera(words)
        elif kind == 'S':
            camera.shock = True
            camera.impulse = [f32(float(w)) for w in words[0:3]]
            camera.attenuation, camera.correction = f32(float(words[3])), f32(float(words[4]))
        elif kind == 'P':
            speed, n = int(words[0]), int(words[1])
            keys = [[f32(float(w)) for w in lines[at + k].split()] for k in range(n)]
            at += n
            camera.message = (speed, keys, f32(0))
            camera.messagepos = list(camera.pos)
        elif kind == 'X':
            camera.fixed = (int(words[0]), [f32(float(w)) for w in words[1:4]], [int(w) for w in words[4:7]])
        elif kind == 'F':
            ft = int(words[0])
            v = [float(w) for w in words[1:]]
            camera.frame(ft, [f32(x) for x in v[0:3]], [int(x) for x in v[3:6]], [int(x) for x in v[6:9]])
            out.write("%.9g %.9g %.9g %d %d %d\n" % (camera.pos[0], camera.pos[1], camera.pos[2], camera.ang[0],
                                                      camera.ang[1], camera.ang[2]))


if __name__ == '__main__':
    main()
