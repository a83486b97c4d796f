#!/usr/bin/env python3
"""Model of the immediate particles' launch and frame steps, in 32-bit floats, fed the engine's
random numbers and frame times.

Input: cases, each
  case <label>
  randoms <r1 r2 ...>                (the engine's random numbers from the case's seed, in order)
  base <0|1> <camera angx angy angz>
  op <name> <values...>              (launch-parameter setters in the order the engine ran them;
                                      "launch n", "manage dt" step the particles)
  dump <frame> <index> <52 values>   (the engine's particle fields after that manage, list order)
Output: one line per mismatch; the exit code is 0 when every dumped field matches (1e-5 relative,
1e-5 absolute near 0)."""
import sys

import numpy as np

f32 = np.float32
FIELDS = ("flag sector model material bitmap render coordx coordy sizemap size posx posy posz angx angy angz "
          "globalred globalgreen globalblue colorfade colorfadestep alphafade alphafadestep alpha red green blue "
          "deltaalpha deltared deltagreen deltablue scale scalerandom deltascale vectx vecty vectz rotx roty rotz "
          "rotxrandom rotyrandom rotzrandom ground lifecount maxspeed starty speedgravity gravity gravitycount "
          "count userpointer").split()
INTS = {"flag", "sector", "model", "material", "bitmap", "render", "globalred", "globalgreen", "globalblue",
        "lifecount", "gravitycount", "count", "userpointer"}


class Model:
    def __init__(self, randoms, base, camang):
        self.randoms = randoms
        self.at = 0
        self.base = base
        self.camang = camang
        self.q = {k: (0 if k in INTS else f32(0)) for k in FIELDS}
        for k in ("posx", "posy", "posz", "angx", "angy", "angz", "sizex", "sizey", "sizez", "vectx", "vecty",
                  "vectz", "rotx", "roty", "rotz", "startscale", "zmin", "zmax"):
            self.q["p" + k] = f32(0)
        self.particles = []

    def rnd(self):
        r = self.randoms[self.at]
        self.at += 1
        return r

    def op(self, name, v):
        q = self.q
        if name == "setflag":
            q["flag"] = int(v[0])
            q["lifecount"] = max(int(v[1]), 0)
            q["maxspeed"] = f32(v[2])
        elif name == "setpos":
            q["pposx"], q["pposy"], q["pposz"] = f32(v[0]), f32(v[1]), f32(v[2])
            q["sector"] = int(v[3])
        elif name in ("setang", "setemittersize", "setvector", "setrotation"):
            keys = {"setang": "ang", "setemittersize": "size", "setvector": "vect", "setrotation": "rot"}[name]
            for axis, value in zip("xyz", v):
                q["p" + keys + axis] = f32(value)
        elif name == "setglobalcolor":
            q["globalred"], q["globalgreen"], q["globalblue"] = (int(x) for x in v)
        elif name == "setstartcolor":
            at, ct = int(v[0]), int(v[1])
            q["alphafade"], q["alphafadestep"] = (f32(0), f32(1) / f32(at)) if at else (f32(1), f32(0))
            q["colorfade"], q["colorfadestep"] = (f32(0), f32(1) / f32(ct)) if ct else (f32(1), f32(0))
        elif name == "setcolor":
            life = f32(q["lifecount"])
            for k, (s, e) in enumerate(zip(v[:4], v[4:])):
                c = ("alpha", "red", "green", "blue")[k]
                q[c] = f32(s)
                q["delta" + c] = (f32(e) - f32(s)) / life if q["lifecount"] else f32(0)
        elif name == "setscale":
            q["pstartscale"] = f32(v[0])
            q["deltascale"] = (f32(v[1]) - f32(v[0])) / f32(q["lifecount"]) if q["lifecount"] else f32(0)
        elif name == "setgravity":
            q["speedgravity"], q["gravity"], q["ground"] = f32(v[0]), f32(v[1]), f32(v[2])
        elif name == "setinstance":
            q["material"], q["render"] = int(v[0]), int(v[1])
            q["coordx"], q["coordy"], q["sizemap"], q["size"] = (f32(x) for x in v[2:6])
        elif name == "setzlimit":
            q["pzmin"] = max(f32(v[0]), f32(0))
            q["pzmax"] = max(f32(v[1]), q["pzmin"])
        elif name == "launch":
            for _ in range(int(v[0])):
                self.particles.insert(0, self.launch())
        elif name == "manage":
            self.manage(int(v[0]))

    def launch(self):
        q, p = self.q, {k: (0 if k in INTS else f32(0)) for k in FIELDS}
        flag = q["flag"]
        p["flag"], p["lifecount"] = flag, q["lifecount"]
        for axis in "xyz":
            r = self.rnd()
            p["pos" + axis] = q["ppos" + axis] + q["psize" + axis] * (f32((r & 0x1ffff) - 65536) / f32(65536))
        for k in ("sector", "material", "render", "coordx", "coordy", "sizemap", "size"):
            p[k] = q[k]
        if flag & 4:
            for axis in "xyz":
                r = (self.rnd() & 0x1ff) - 256
                p["vect" + axis] = (q["pvect" + axis] + f32(r) / f32(255)) / f32(256)
            if flag & 2:
                p["vecty"] = f32(0)
        else:
            for axis in "xyz":
                p["vect" + axis] = q["pvect" + axis]
        if flag & 2:
            p["starty"] = p["posy"]
            f = f32(self.rnd() & 0xffff) / f32(65535)
            p["gravitycount"] = 0
            p["speedgravity"] = q["speedgravity"] * f
            p["gravity"] = q["gravity"] * (f + f32(1))
        for axis in "xyz":
            p["ang" + axis] = f32(self.rnd() & 0x1fff) if flag & 8 else q["pang" + axis]
        p["maxspeed"] = q["maxspeed"]
        for axis in "xyz":
            p["vect" + axis] = p["vect" + axis] * p["maxspeed"]
        for axis in "xyz":
            p["rot" + axis] = f32((self.rnd() & 7) - 4) if flag & 0x40 else q["prot" + axis]
        for k in ("colorfade", "colorfadestep", "alphafade", "alphafadestep", "globalred", "globalgreen",
                  "globalblue", "alpha", "red", "green", "blue", "deltaalpha", "deltared", "deltagreen",
                  "deltablue", "deltascale", "ground"):
            p[k] = q[k]
        p["scale"] = q["pstartscale"] * f32(self.rnd() & 0xff) / f32(255) if flag & 0x10 else q["pstartscale"]
        p["count"] = 0
        return p

    def manage(self, timer):
        q, dt = self.q, f32(timer)
        kept = []
        for p in self.particles:
            if not self.base and (q["pzmin"] > 1 or q["pzmax"] > 1) and (p["posz"] < q["pzmin"] or p["posz"] > q["pzmax"]):
                kept.append(p)
                continue
            flag = p["flag"]
            if flag & 0x20:
                for axis in "xyz":
                    p["vect" + axis] = p["vect" + axis] + f32((self.rnd() & 0x1ff) - 256) * p["maxspeed"] / f32(32768)
            p["posx"] = p["posx"] + dt * p["vectx"]
            if flag & 2:
                c = f32(p["gravitycount"])
                p["gravitycount"] += timer
                p["posy"] = p["starty"] + (p["gravity"] * c - p["speedgravity"]) * c + f32(p["count"]) * p["vecty"]
            else:
                p["posy"] = p["posy"] + dt * p["vecty"]
            p["posz"] = p["posz"] + dt * p["vectz"]
            for k, axis in enumerate("xyz"):
                if self.base and flag & (0x80 << k):
                    p["ang" + axis] = f32(self.camang[k])
                else:
                    a = p["ang" + axis] + dt * p["rot" + axis]
                    p["ang" + axis] = f32(int(a) & 0x1fff)
            for c in ("alpha", "red", "green", "blue"):
                p[c] = min(max(p[c] + dt * p["delta" + c], f32(0)), f32(255))
            for c in ("colorfade", "alphafade"):
                if p[c] < 1:
                    p[c] = p[c] + dt * p[c + "step"]
                else:
                    p[c], p[c + "step"] = f32(1), f32(0)
            p["scale"] = min(max(p["scale"] + dt * p["deltascale"], f32(0)), f32(255))
            if flag & 1 and p["posy"] > p["ground"]:
                p["posy"] = p["ground"]
                p["gravitycount"] = 0
                p["starty"] = p["ground"]
                p["speedgravity"] = abs(p["speedgravity"]) / f32(1.2)
                p["vectx"] = p["vectx"] / f32(1.2)
                p["vectz"] = p["vectz"] / f32(1.2)
            p["count"] += timer
            if p["lifecount"] != 0 and p["count"] > p["lifecount"]:
                continue
            kept.append(p)
        self.particles = kept


def close(a, b):
    a, b = float(a), float(b)
    return abs(a - b) <= 1e-5 * max(abs(a), abs(b)) or abs(a - b) <= 1e-5


def main():
    bad = 0
    model, label, frame = None, "", 0
    with open(sys.argv[1]) as src:
        for line in src:
            w = line.split()
            if not w:
                continue
            if w[0] == "case":
                label = w[1]
                model = None
            elif w[0] == "randoms":
                randoms = [int(x) & 0xffffffff for x in w[1:]]
            elif w[0] == "base":
                model = Model(randoms, int(w[1]), [int(x) for x in w[2:5]])
                frame = 0
            elif w[0] == "op":
                model.op(w[1], [float(x) for x in w[2:]])
                if w[1] == "manage":
                    frame += 1
            elif w[0] == "count":
                if int(w[1]) != len(model.particles):
                    print(f"{label} frame {frame}: {len(model.particles)} particles, engine {w[1]}")
                    bad += 1
            elif w[0] == "dump":
                i = int(w[1])
                if i >= len(model.particles):
                    continue
                p = model.particles[i]
                for k, v in zip(FIELDS, w[2:]):
                    if k in ("model", "bitmap", "userpointer"):
                        continue
                    mine = p[k]
                    if not close(mine, float(v)):
                        print(f"{label} frame {frame} particle {i} {k}: model {mine}, engine {v}")
                        bad += 1
                        if bad > 40:
                            sys.exit(1)
    sys.exit(1 if bad else 0)


main()
