#!/usr/bin/env python3
"""Model of the game base's frame, written from its description, for the frame test
(tests/game/test_baseframemodel.cpp).

    baseframemodel.py INPUT OUTPUT

INPUT holds scenarios: a level script whose manage method asks for passes, a manage callback,
actors with their own scripts, levels of detail, camera distances, sectors, animations, blends
and 3D sounds, and the frames the engine ran (timer, lock, camera sector, the world's render
sequences, what every script answers in which pass). OUTPUT gets the trace the engine's recorders
give, line for line: the script passes in their order, the automaton steps of the actors in range,
the skin calls of the animation step, the 3D sound calls, the display sequences, and every
actor's animation state after each frame (blend factors as float32 bits).

The stand-ins of the skin, the sound and the world answer as the test's do:
  skin start of an animation        anim * 1000
  skin step                         count >= 5000: count - 4000 and event 2; else event 0
  blend animation of (prev, cur)    (prev + cur) % 4, its starting factor 0.125 * (blend + 1)
  3D sound start                    the n-th call of a scenario gives -1 when n % 4 == 3, else 10 + n
  sectors linked                    camera sector -1, or camera and actor sector of one parity
"""
import struct
import sys

import numpy as np

F32 = np.float32
MAXPASS = 256


def f32hex(v):
    return "%08x" % struct.unpack("<I", struct.pack("<f", float(F32(v))))[0]


def floathex(text):
    return F32(struct.unpack("<f", struct.pack("<I", int(text, 16)))[0])


def drawnin(mask, sequence):
    return sequence == 0 if mask == 0 else (mask >> sequence) & 1 != 0


class Actor:
    def __init__(self, w):
        # actor I LOD TIMEFACTOR SECTOR SOUNDDIST SOUNDFLAG SOUNDSTATE ACTIVE COUNT LAST FACTOR
        #       BLENDNUM BLENDCOUNT VOICE [SCRIPT]
        # SCRIPT names the actor's script in the trace (kI when left out); "-": it has none.
        self.index = int(w[1])
        self.lod = floathex(w[2])
        self.timefactor = int(w[3])
        self.sector = int(w[4])
        self.sounddistance = floathex(w[5])
        self.soundflag = int(w[6])
        self.soundstate = int(w[7])
        self.active = int(w[8])
        self.count = int(w[9])
        self.last = int(w[10])
        self.factor = floathex(w[11])
        self.blendnum = int(w[12])
        self.blendcount = int(w[13])
        self.voice = int(w[14])
        self.script = w[15] if len(w) > 15 else "k%d" % self.index
        self.event = 0
        self.lastresult = 0
        self.camdist = F32(0)
        self.current = self.active
        self.want = 0
        self.pos = (F32(0), F32(0), F32(0))
        self.paused = False
        self.blend = False

    def inrange(self):
        return self.lod < F32(1.0) or self.camdist < F32(3.0) * self.lod


class Scenario:
    def __init__(self, out):
        self.out = out
        self.actors = []
        self.levellast = 0
        self.soundcalls = 0
        self.time = 0

    def emit(self, line):
        self.out.append(line)

    # The stand-ins.
    def initanim(self, anim):
        self.emit("init %d" % anim)
        return anim * 1000

    def updateanim(self, anim, last, count):
        self.emit("update %d %d %d" % (anim, last, count))
        if count >= 5000:
            return count - 4000, 2
        return count, 0

    def play3d(self, a):
        self.emit("play s%d" % a.index)
        n = self.soundcalls
        self.soundcalls += 1
        return -1 if n % 4 == 3 else 10 + n

    @staticmethod
    def linked(camera, sector):
        return camera < 0 or ((camera ^ sector) & 1) == 0

    # The frame.
    def passes(self, fr):
        lastcb = 0
        for p in range(MAXPASS + 1):
            if p >= MAXPASS:
                self.emit("error passes")
                break
            bits = 0
            if p == 0 or self.levellast:
                self.emit("base %d" % p)
                self.levellast = 1 if p < fr["levelwant"] else 0
                bits |= self.levellast
            if p == 0 or lastcb:
                self.emit("cb %d" % p)
                lastcb = 1 if p < fr["cbwant"] else 0
                bits |= lastcb
            else:
                lastcb = 0
            if not fr["lock"]:
                for a in self.actors:
                    if not a.inrange():
                        continue
                    if a.lod >= F32(1.0) and not self.linked(fr["camsector"], a.sector):
                        continue
                    if a.script == "-" or not (p == 0 or a.lastresult):
                        continue
                    self.emit("%s %d" % (a.script, p))
                    a.lastresult = 1 if p < a.want else 0
                    bits |= a.lastresult
            if bits == 0:
                break

    def anim(self, a, timer):
        if not a.inrange():
            if a.soundstate == 2:
                self.emit("stop %d" % a.voice)
                a.voice = -1
                a.soundstate = 1 if a.soundflag & 4 else 0
            return
        previous = a.active
        oldlast = a.last
        a.last = a.count
        if not a.paused:
            a.count += (timer * a.timefactor) >> 8
        a.event = 0
        changed = False
        if a.current != a.active:
            changed = True
            a.active = a.current
            a.event = 1
            a.last = a.count = self.initanim(a.active)
        if a.blend:
            if a.factor >= F32(1.0):
                a.factor = F32(1.0)
            elif not a.paused:
                a.factor = F32(a.factor + F32(F32(timer) * F32(0.003)))
            if changed:
                self.emit("blendanim %d %d" % (previous, a.active))
                b = (previous + a.active) % 4
                a.blendnum = b
                if b == a.active:
                    a.factor = F32(1.0)
                else:
                    a.blendcount = oldlast if b == previous else self.initanim(b)
                    a.factor = F32(F32(0.125) * F32(b + 1))
        else:
            a.factor = F32(1.0)
        a.count, ev = self.updateanim(a.active, a.last, a.count)
        a.event |= ev
        # 3D sound, the camera at the origin.
        if a.soundstate == 0 or a.sounddistance < F32(1.0):
            return
        x, y, z = a.pos
        near = F32(F32(F32(x * x) + F32(y * y)) + F32(z * z)) < F32(a.sounddistance * a.sounddistance)
        if a.soundstate == 1:
            if not near:
                return
            voice = self.play3d(a)
            if voice != -1:
                a.voice = voice
                a.soundstate = 2
        elif a.soundstate == 2:
            if near:
                self.emit("update3d %d" % a.voice)
            else:
                self.emit("stop %d" % a.voice)
                a.soundstate = 1 if a.soundflag & 4 else 0

    def frame(self, fr):
        self.emit("frame %d" % fr["number"])
        timer = fr["timer"]
        self.time += timer
        self.emit("mixer")
        self.passes(fr)
        if not fr["lock"]:
            for a in self.actors:
                if a.inrange():
                    self.emit("body %d" % a.index)
                    self.emit("step %d" % a.index)
            for a in self.actors:
                self.anim(a, timer)
        # Sequence 0, then the further sequences when the world asks for them.
        world = fr["worldseq"]
        self.emit("start")
        self.emit("end %d" % (1 if drawnin(world, 0) else 0))
        if world != 0:
            for s in range(1, 32):
                self.emit("start")
                self.emit("end %d" % (1 if drawnin(world, s) else 0))
        for a in self.actors:
            self.emit("state %d %d %d %d %s %d %d %d %d" % (a.index, a.count, a.last, a.event, f32hex(a.factor),
                                                            a.blendnum, a.blendcount, a.soundstate, a.voice))
        self.emit("time %d" % self.time)


def main():
    source, target = sys.argv[1], sys.argv[2]
    out = []
    scenario = None
    fr = None
    with open(source) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] == "scenario":
                scenario = Scenario(out)
                out.append("scenario %s" % w[1])
            elif w[0] == "actor":
                scenario.actors.append(Actor(w))
            elif w[0] == "frame":
                # frame N TIMER LOCK CAMSECTOR WORLDSEQ LEVELWANT CBWANT
                fr = {"number": int(w[1]), "timer": int(w[2]), "lock": int(w[3]) != 0, "camsector": int(w[4]),
                      "worldseq": int(w[5]), "levelwant": int(w[6]), "cbwant": int(w[7])}
            elif w[0] == "a":
                # a I CAMDIST CURRENT WANT X Y Z PAUSED BLEND
                a = scenario.actors[int(w[1])]
                a.camdist = floathex(w[2])
                a.current = int(w[3])
                a.want = int(w[4])
                a.pos = (floathex(w[5]), floathex(w[6]), floathex(w[7]))
                a.paused = int(w[8]) != 0
                a.blend = int(w[9]) != 0
            elif w[0] == "go":
                scenario.frame(fr)
            elif w[0] == "end":
                break
    with open(target, "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
