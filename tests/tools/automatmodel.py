#!/usr/bin/env python3
"""Models of the automatons' frame, for the engine's tests to compare with. Floats travel as the
eight hexadecimal digits of their single-precision bits, so that the comparison is exact.

automatmodel.py motion INPUT OUTPUT
    INPUT: one case a line "state t wantedx wantedz inertiax inertiaz". OUTPUT: "inertiax inertiaz
    dx dz" after one frame of t milliseconds: in the jump state (4) each millisecond the inertia
    keeps 99.7 / 100 of itself, then values strictly inside (-0.01, 0.01) become 0; in the other
    states it becomes 0.01 x wanted + inertia x 99 / 100, then values strictly inside
    (-0.001, 0.001) become 0; the moves are the sums of the inertias over the milliseconds.
    Sleep (0) and dead (14) leave everything and move by 0.
automatmodel.py targets INPUT OUTPUT
    INPUT: a line "tables" and the 1024 entries of the generator's four mixing tables, a line
    "seed s", then crowds. A crowd: "crowd n nfamily", the family flags row by row, n lines
    "x y z family life sector flags state" (floats in bits), "unlinked k a1 b1 ..", "angles" and
    n x n headings from actor i toward actor j, "sight m a1 .. am" (the answers of the sight test
    in the order asked), "kill k i1 .." (the automatons whose life drops to 0 between the two
    rounds). Each round runs the target check of every automaton in order. OUTPUT: per round and
    automaton "target d2d d3d targetangy targetdeltaangy angy", then "sounds k seed s".
"""
import sys

import numpy as np

f32 = np.float32


def tofloat(word):
    return np.frombuffer(int(word, 16).to_bytes(4, "little"), dtype=np.float32)[0]


def tohex(value):
    return "%08x" % int.from_bytes(f32(value).tobytes(), "little")


def motion(lines, out):
    for line in lines:
        w = line.split()
        state, t = int(w[0]), int(w[1])
        wx, wz, ix, iz = (tofloat(v) for v in w[2:6])
        dx = dz = f32(0)
        if state not in (0, 14):
            if state == 4:
                for _ in range(max(t, 0)):
                    ix = f32(f32(ix * f32(99.7)) / f32(100))
                    dx = f32(dx + ix)
                    iz = f32(f32(iz * f32(99.7)) / f32(100))
                    dz = f32(dz + iz)
                cut = f32(0.01)
            else:
                for _ in range(max(t, 0)):
                    ix = f32(f32(f32(0.01) * wx) + f32(f32(ix * f32(99)) / f32(100)))
                    dx = f32(dx + ix)
                    iz = f32(f32(f32(0.01) * wz) + f32(f32(iz * f32(99)) / f32(100)))
                    dz = f32(dz + iz)
                cut = f32(0.001)
            if -cut < ix < cut:
                ix = f32(0)
            if -cut < iz < cut:
                iz = f32(0)
        out.write(" ".join(tohex(v) for v in (ix, iz, dx, dz)) + "\n")


class Generator:
    def __init__(self, tables, seed):
        self.t = tables
        self.seed = seed & 0xFFFFFFFF

    def mix(self, x):
        t = self.t
        return ((t[0][(x >> 16) & 255] << 24) + (t[1][(x >> 8) & 255] << 16) + (t[2][x & 255] << 8) +
                t[3][x >> 24]) & 0xFFFFFFFF

    def next(self):
        self.seed = (self.seed + self.mix(self.seed) + 1) & 0xFFFFFFFF
        return self.seed


def dist2d(a, b):
    dx, dz = f32(b["x"] - a["x"]), f32(b["z"] - a["z"])
    return np.sqrt(f32(f32(dx * dx) + f32(dz * dz)))


def dist3d(a, b):
    dx, dy, dz = f32(b["x"] - a["x"]), f32(b["y"] - a["y"]), f32(b["z"] - a["z"])
    return np.sqrt(f32(f32(f32(dx * dx) + f32(dy * dy)) + f32(dz * dz)))


WAITTURN = 0x8
SEARCH = 0x2


def crowd(header, it, gen, out):
    n, nfam = int(header[1]), int(header[2])
    flags = [int(v) for v in next(it).split()[1:]]
    autos = []
    for _ in range(n):
        w = next(it).split()
        autos.append({"x": tofloat(w[0]), "y": tofloat(w[1]), "z": tofloat(w[2]), "family": int(w[3]),
                      "life": tofloat(w[4]), "sector": int(w[5]), "flags": int(w[6]), "state": int(w[7]),
                      "target": -1, "d2": f32(1000), "d3": f32(1000), "tay": 0, "tday": 0, "angy": 0,
                      "actorangy": 0})
    w = next(it).split()
    unlinked = set()
    for k in range(int(w[1])):
        a, b = int(w[2 + 2 * k]), int(w[3 + 2 * k])
        unlinked.add((a, b))
        unlinked.add((b, a))
    angles = [int(v) for v in next(it).split()[1:]]
    sight = [int(v) for v in next(it).split()[2:]]
    kill = [int(v) for v in next(it).split()[2:]]
    nextsight = [0]
    sounds = [0]

    def heading(i, j):
        return angles[i * n + j] & 0x1FFF

    def measure(i, j):
        a = autos[i]
        a["d2"] = dist2d(a, autos[j])
        a["d3"] = dist3d(a, autos[j])
        a["tay"] = heading(i, j)
        a["tday"] = abs(a["tay"] - (a["actorangy"] & 0x1FFF))

    def check(i):
        a = autos[i]
        if a["target"] >= 0:
            t = a["target"]
            measure(i, t)
            if not autos[t]["life"] > 0:
                a["target"] = -1
                if gen.next() & 3 == 0:
                    sounds[0] += 1
                return
            if a["d3"] >= f32(5000):
                a["target"] = -1
            return
        if nfam == 0:
            return
        a["d2"] = f32(0)
        for j, o in enumerate(autos):
            if j == i or not o["life"] > 0:
                continue
            fa, fo = a["family"], o["family"]
            flag = flags[fa * nfam + fo] if 0 <= fa < nfam and 0 <= fo < nfam else 0
            if not flag & SEARCH or (a["sector"], o["sector"]) in unlinked:
                continue
            answer = sight[nextsight[0]]
            nextsight[0] += 1
            if answer == 1:
                a["target"] = j
                sounds[0] += 1
                measure(i, j)
                return
            if a["flags"] & WAITTURN and a["state"] in (0, 1):
                d = dist2d(a, o)
                if a["d2"] <= f32(0.0001) or d > a["d2"]:
                    a["d2"] = d
                    a["tay"] = heading(i, j)
                    a["tday"] = abs(a["tay"] - (a["actorangy"] & 0x1FFF))
                    a["angy"] = a["tay"]
                    a["actorangy"] = a["tay"]

    for rnd in range(2):
        if rnd == 1:
            for k in kill:
                autos[k]["life"] = f32(0)
        for i in range(n):
            check(i)
        for a in autos:
            out.write("%d %s %s %d %d %d\n" % (a["target"], tohex(a["d2"]), tohex(a["d3"]), a["tay"], a["tday"],
                                                a["angy"]))
    out.write("sounds %d seed %d\n" % (sounds[0], gen.seed))


def targets(lines, out):
    it = iter(lines)
    words = next(it).split()[1:]
    values = [int(v) for v in words]
    tables = [values[k * 256:(k + 1) * 256] for k in range(4)]
    gen = Generator(tables, int(next(it).split()[1]))
    for line in it:
        header = line.split()
        if header and header[0] == "crowd":
            crowd(header, it, gen, out)


def main():
    mode, inname, outname = sys.argv[1:4]
    with open(inname) as f:
        lines = [line for line in f.read().splitlines() if line.strip()]
    with open(outname, "w") as out:
        {"motion": motion, "targets": targets}[mode](lines, out)


if __name__ == "__main__":
    main()
