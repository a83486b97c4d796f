#!/usr/bin/env python3
"""Model of the liquid's wave step, in 32-bit floats, fed the engine's random numbers.

Input: cases, each
  grid <columns> <rows>
  randoms <r1 r2 ...>           (the engine's random numbers from the case's seed, in order)
  step <t>                      (one wave step with the coupling factor t, capped at 0.4)
  heights <h...> / velocities <v...>   (the engine's grid after that step, row after row)
Output: one line per mismatch (1e-5 relative); exit code 0 when all match."""
import sys

import numpy as np

f32 = np.float32


def step(h, vel, t, randoms, at):
    t = min(f32(t), f32(0.4))
    rows, cols = h.shape
    for r in range(1, rows - 1):
        for c in range(1, cols - 1):
            v = ((h[r, c - 1] + h[r, c + 1] + h[r - 1, c] + h[r + 1, c]) * f32(0.125) - h[r, c]) * t + f32(0.9) * vel[r, c]
            x = randoms[at]
            at += 1
            if x & 0x7f == 0:
                k = -256 + ((randoms[at] & 0x7fffffff) % 513)
                at += 1
                v = v + f32(k) / f32(2048)
                vel[r, c - 1] = vel[r, c + 1] = vel[r - 1, c] = vel[r + 1, c] = v
            vel[r, c] = v
            h[r, c] = min(max(h[r, c] + v, f32(-1)), f32(1))
    return at


def main():
    bad = 0
    with open(sys.argv[1]) as src:
        for line in src:
            w = line.split()
            if not w:
                continue
            if w[0] == "grid":
                cols, rows = int(w[1]), int(w[2])
                h = np.zeros((rows, cols), dtype=f32)
                vel = np.zeros((rows, cols), dtype=f32)
                label = f"{cols}x{rows}"
                n = 0
            elif w[0] == "randoms":
                randoms = [int(x) & 0xffffffff for x in w[1:]]
                at = 0
            elif w[0] == "step":
                at = step(h, vel, float(w[1]), randoms, at)
                n += 1
            elif w[0] in ("heights", "velocities"):
                mine = (h if w[0] == "heights" else vel).reshape(-1)
                engine = np.array([float(x) for x in w[1:]], dtype=f32)
                # Exact on SSE; the 32-bit build's x87 may round a last bit apart.
                diff = np.nonzero(np.abs(mine - engine) > f32(1e-5) * np.maximum(np.abs(mine), f32(1)))[0]
                if len(diff):
                    i = diff[0]
                    print(f"{label} step {n} {w[0]} cell {i}: model {mine[i]}, engine {engine[i]} ({len(diff)} cells)")
                    bad += 1
    sys.exit(1 if bad else 0)


main()
