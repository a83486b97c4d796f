#!/usr/bin/env python3
"""The muzzle of a shot, modelled with numpy beside the engine's weapons.

Usage: weaponmodel.py input output

Each input line is one pose: the shooter's angles ax ay az, its head pitch hx, the shot's angx,
the weapon's projectile position px py pz, the automaton's head height hh (negative above the
feet) and the shooter's position x y z. Each output line is the projectile's pitch and its start
x y z.

The projectile position is a vector in the shooter's own axes measured from its head (the head
lies hh above the feet). It is turned by the shooter's angles with the pitch pitch = ax + hx +
angx, the way the actors turn vectors (see turn), and added to the shooter's position.
Sines and cosines come from the engine's table: the exact values rounded to six decimals, stored
as singles.
"""
import sys

import numpy as np

TURN = 8192
_angles = 2.0 * np.pi * np.arange(TURN) / TURN
SIN = (np.round(np.sin(_angles) * 1e6) / 1e6).astype(np.float32).astype(np.float64)
COS = (np.round(np.cos(_angles) * 1e6) / 1e6).astype(np.float32).astype(np.float64)


def sincos(a):
    return SIN[a & (TURN - 1)], COS[a & (TURN - 1)]


def turn(pitch, ay, az, v):
    """The actors' vector turn: pitch about x, then heading about y, then roll about z, and the
    result seen through the mirror diag(-1, 1, -1)."""
    sx, cx = sincos(pitch)
    sy, cy = sincos(ay)
    sz, cz = sincos(az)
    one, zero = np.ones_like(sx), np.zeros_like(sx)

    def matrix(rows):
        return np.stack([np.stack(r, -1) for r in rows], -2)

    rx = matrix([[one, zero, zero], [zero, cx, -sx], [zero, sx, cx]])
    ry = matrix([[cy, zero, -sy], [zero, one, zero], [sy, zero, cy]])
    rz = matrix([[cz, -sz, zero], [sz, cz, zero], [zero, zero, one]])
    mirror = np.diag([-1.0, 1.0, -1.0])
    return np.einsum('ij,njk,nk->ni', mirror, rz @ ry @ rx, v)


def main():
    data = np.loadtxt(sys.argv[1], ndmin=2)
    ax, ay, az, hx, angx = (data[:, k].astype(np.int64) for k in range(5))
    p = data[:, 5:8]
    hh = data[:, 8]
    pos = data[:, 9:12]
    pitch = ax + hx + angx
    v = np.stack([p[:, 0], p[:, 1] - hh, p[:, 2]], -1)
    muzzle = pos + turn(pitch, ay, az, v)
    muzzle[:, 1] += hh
    with open(sys.argv[2], 'w') as out:
        for k in range(len(data)):
            out.write('%d %.6f %.6f %.6f\n' % (pitch[k], muzzle[k, 0], muzzle[k, 1], muzzle[k, 2]))


if __name__ == '__main__':
    main()
