#!/usr/bin/env python3
"""Model of the scene's per-frame omni and parallel lights, in 32-bit floats as the engine
computes them (truncation toward zero, sums clamped to 0..255, N.L for normal-lit objects).

Input lines:
  object <normallit 0|1> <centre x y z> <radius>
  pf <point x y z> <normal x y z | - - -> <red green blue>     (face points of the last object)
  omni <r g b> <light x y z> <radius>
  parallel <r g b> <light x y z> <radius> <reference x y z>
Output: one line per light, the destination red, green, blue of every face point in order."""
import sys

import numpy as np

f32 = np.float32


def clamp(v):
    return 0 if v < 0 else 255 if v > 255 else v


def dist2(a, b):
    dx, dy, dz = a[0] - b[0], a[1] - b[1], a[2] - b[2]
    return dx * dx + dy * dy + dz * dz


def main():
    objects, lights = [], []
    with open(sys.argv[1]) as src:
        for line in src:
            w = line.split()
            if not w:
                continue
            if w[0] == "object":
                objects.append({"normal": w[1] == "1", "centre": [f32(x) for x in w[2:5]], "radius": f32(w[5]),
                                "pf": []})
            elif w[0] == "pf":
                n = None if w[4] == "-" else [f32(x) for x in w[4:7]]
                objects[-1]["pf"].append(([f32(x) for x in w[1:4]], n, [int(x) for x in w[7:10]]))
            else:
                lights.append(w)
    out = []
    for w in lights:
        c = [int(x) for x in w[1:4]]
        L = [f32(x) for x in w[4:7]]
        R = f32(w[7])
        colours = []
        parallel = w[0] == "parallel"
        ci, cf, direction, active = c, None, None, R > 0
        if parallel and active:
            Q = [f32(x) for x in w[8:11]]
            v = [Q[0] - L[0], Q[1] - L[1], Q[2] - L[2]]
            v2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2]
            active = R * R > v2
            if active:
                e = np.sqrt(v2)
                direction = [-v[0] / e, -v[1] / e, -v[2] / e] if e != 0 else v
                a = f32(1) - e / R
                active = a > 0
                ci = [int(f32(k) * a) for k in c]
                cf = [f32(k) for k in ci]
        for o in objects:
            inrange = active and (R + o["radius"]) * (R + o["radius"]) > dist2(o["centre"], L)
            for p, n, src in o["pf"]:
                rgb = list(src)
                if inrange and parallel:
                    if not o["normal"]:
                        rgb = [clamp(rgb[q] + ci[q]) for q in range(3)]
                    elif n is not None:
                        k = direction[0] * n[0] + direction[1] * n[1] + direction[2] * n[2]
                        if k > 0:
                            rgb = [clamp(rgb[q] + int(cf[q] * k)) for q in range(3)]
                elif inrange:
                    e2 = dist2(p, L)
                    if e2 < R * R:
                        e = np.sqrt(e2)
                        k = None
                        if o["normal"]:
                            if n is not None:
                                d = [(L[q] - p[q]) / e for q in range(3)] if e != 0 else [f32(0)] * 3
                                k = d[0] * n[0] + d[1] * n[1] + d[2] * n[2]
                                k = k * (f32(1) - e / R) if k > 0 else None
                        else:
                            k = f32(1) - e / R
                        if k is not None and k > 0:
                            rgb = [clamp(rgb[q] + int(k * f32(c[q]))) for q in range(3)]
                colours.extend(rgb)
        out.append(" ".join(str(x) for x in colours))
    with open(sys.argv[2], "w") as dst:
        dst.write("\n".join(out) + "\n")


if __name__ == "__main__":
    with np.errstate(all="ignore"):
        main()
