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
automatmodel.py frames INPUT OUTPUT
    The whole frame of every automaton of a level (dispatch, the fifteen states, the thirteen
    messages) beside the engine's, with the level's answers replayed from the engine's log and the
    order of the questions checked; the input and output are described at frames() below.
"""
import array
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



# ---------------------------------------------------------------------------------------------
# The whole frame: dispatch, states and messages, run beside the engine.

ROUND = array.array("f", [0.0])
K997, K001, K0001 = (array.array("f", [v])[0] for v in (99.7, 0.01, 0.001))


class Mismatch(Exception):
    pass


f = f32


def itrunc(v):
    v = float(v)
    if v != v or v >= 2147483648.0 or v < -2147483648.0:
        return -2147483648
    return int(v)


def i32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v & 0x80000000 else v


class Maths:
    def __init__(self, sin, cos, ta, tb, tc):
        self.sin, self.cos, self.ta, self.tb, self.tc = sin, cos, ta, tb, tc

    def arctan(self, delta):
        m = abs(delta)
        if m <= f(1):
            r = self.ta[itrunc(f(m * f(2048)))]
        elif m <= f(16):
            r = self.tb[itrunc(f(m * f(64)))]
        elif m <= f(1024):
            r = self.tc[itrunc(f(m / f(4)))]
        else:
            r = 2047
        return -r if delta < 0 else r

    def argument(self, dx, dy):
        dx, dy = f(dx), f(dy)
        if abs(dx) > abs(dy):
            t = self.arctan(f(dy / dx))
            return t if dx > 0 else t + 4096
        if dy == 0:
            return 2048
        t = self.arctan(f(dx / dy))
        return 2048 - t if dy > 0 else 6144 - t


def sub3(a, b):
    return [f(a[0] - b[0]), f(a[1] - b[1]), f(a[2] - b[2])]


def dot3(a, b):
    return f(f(f(a[0] * b[0]) + f(a[1] * b[1])) + f(a[2] * b[2]))


def dist3(a, b):
    d = sub3(b, a)
    return f(np.sqrt(dot3(d, d)))


def distpointsegment(p, p1, p2):
    d = sub3(p2, p1)
    q = dot3(d, d)
    if q == 0:
        return dist3(p, [f(f(p1[k] + p2[k]) * f(0.5)) for k in range(3)])
    t = f(dot3(sub3(p, p1), d) / q)
    if t < 0:
        return dist3(p, p1)
    if t > f(1):
        return dist3(p, p2)
    return dist3(p, [f(p1[k] + f(d[k] * t)) for k in range(3)])


def prep(a, b):
    a, b = a & 8191, b & 8191
    if a - b > 4096:
        b += 8192
    elif b - a > 4096:
        a += 8192
    return a, b


# Group animation indices.
G = {n: i for i, n in enumerate(
    "wait waitweapon walk walkdown walkleft walkright walkupleft walkdownleft walkupright walkdownright "
    "walkweapon walkdownweapon walkleftweapon walkrightweapon walkupleftweapon walkdownleftweapon "
    "walkuprightweapon walkdownrightweapon jumpstart jump jumpend run rundown runleft runright runupleft "
    "rundownleft runupright rundownright runweapon rundownweapon runleftweapon runrightweapon runupleftweapon "
    "rundownleftweapon runuprightweapon rundownrightweapon turnleft turnright turnleftweapon turnrightweapon "
    "fight protect hit death dead".split())}

ENABLED, AGRESSIVE, LOOKTARGET, WAITTURN, FIREWHENRUN, NODELEG, PERPX, PERPZ, HIDDEN = (
    0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100)
SLEEP, WAIT, WALK, TURNWALK, JUMP, RUN, TURNRUN, RUNPF, TURNRUNPF, FIGHT, FIRE, PROTECT, HIT, DEATH, DEAD = range(15)

FLOATS = ("life firstlife headheight visibilityradius speedwalk speedrun runlimit power colsphere colcylinder "
          "colposition speedrot gravity distancetargetfight distancetargetdetectmin distancetargetdetectmax "
          "distancetargetlost arearadius autosleepdistance sounddistance").split()
INTS = "flags state family angx angy angz visionanglemax fireanglemax soundvolume soundpitch".split()
SOUNDS = "soundsurprise soundfight soundfire soundruntalk soundhappy soundhit sounddead".split()


class Auto:
    pass


class Scenario:
    """One level of automatons; every query to the world is checked against the engine's log."""

    def __init__(self, maths, gen):
        self.m, self.gen = maths, gen
        self.autos = []
        self.log = []
        self.k = 0
        self.refs = {}
        self.camera = [f(0)] * 3
        self.unlinked = set()
        self.nfam = 0
        self.family = []
        self.channel = 7
        self.t = 0
        self.nodes, self.ways = [], []

    # The engine's log: the model's query must be the next line; its answers come back.
    def q(self, text):
        if self.k >= len(self.log):
            raise Mismatch("model asks '%s' after the engine's last query" % text)
        rec = self.log[self.k]
        self.k += 1
        left, _, right = rec.partition(" -> ")
        if left != text:
            raise Mismatch("query %d: engine '%s', model '%s'" % (self.k, left, text))
        return right.split()

    def rand(self):
        return i32(self.gen.next())

    def chance(self, s):
        r = self.rand() & 0x7FFFFFFF
        return self.t > (r >> s)

    def segrandom(self, lo, hi):
        if hi < lo:
            lo, hi = hi, lo
        r = self.rand() & 0x7FFFFFFF
        return lo + r % (hi - lo + 1)

    # --- world services ------------------------------------------------------------------------
    def sound(self, a, name):
        self.q("sound %d %s %d %d %s 0" % (a.i, name or "-", a.soundvolume, a.soundpitch, tohex(a.sounddistance)))

    def setpos(self, a, x, y, z):
        a.pos = [f(x), f(y), f(z)]

    def armed(self, a):
        return a.nbproj is not None and a.nbproj != 0

    def aimed(self, a):
        return self.armed(a) and a.targetdeltaangy < a.fireanglemax

    def fire(self, a):
        self.q("fire %d %s %s %s %d %d %d" % (a.i, tohex(a.pos[0]), tohex(a.pos[1]), tohex(a.pos[2]), a.targetangx,
                                              a.targetangy, a.angz))
        if a.nbproj > 0:
            a.nbproj -= 1
        if self.rand() & 3 == 0:
            self.sound(a, a.soundfire)

    def fireontheway(self, a):
        if a.target is not None and self.aimed(a) and self.los(a):
            self.fire(a)
            if self.rand() & 1 == 0:
                self.sound(a, a.soundfire)

    def familyflag(self, fa, fb):
        if 0 <= fa < self.nfam and 0 <= fb < self.nfam:
            return self.family[fa * self.nfam + fb]
        return 0

    def measure(self, a, o):
        a.targetdistance2d = tofloat(self.q("d2 %d %d" % (a.i, o.i))[0])
        a.targetdistance3d = tofloat(self.q("d3 %d %d" % (a.i, o.i))[0])
        w = [int(v) for v in self.q("ad %d %d" % (a.i, o.i))]
        a.targetangx, a.targetdeltaangx, a.targetangy, a.targetdeltaangy = w[0], abs(w[1]), w[2], abs(w[3])

    def linked(self, a, b):
        return (a.sector, b.sector) not in self.unlinked

    # --- the frame -----------------------------------------------------------------------------
    def manage(self, a):
        a.wantedspeedx = a.wantedspeedz = f(0)
        if not a.flags & ENABLED:
            return
        if a.life > 0:
            for o in self.autos:
                if not o.life > 0 or not self.linked(a, o) or not o.displayed or not o.flags & ENABLED:
                    continue
                if int(self.q("actcol %d %d" % (a.i, o.i))[0]):
                    pass
            if a.life > 0 and a.nbproj is not None:
                self.q("mw %d" % a.i)
        skip = False
        if a.life > 0:
            if a.state != JUMP:
                if a.pos[1] < f(a.colpos[1] + a.colposition):
                    a.jumpstartlevel = a.pos[1]
                    a.state = JUMP
                    a.jumpcount = 0
                    a.jumpstartspeed = f(0)
                else:
                    self.setpos(a, a.pos[0], a.colpos[1], a.pos[2])
            self.checktarget(a)
            if a.state != JUMP:
                skip = self.managemessage(a) != 0
        else:
            self.setpos(a, a.pos[0], a.colpos[1], a.pos[2])
            a.queue = []
            self.q("free %d -1" % a.i)
        if not skip and a.life > 0:
            if a.arearadius >= 1 and not self.hasmessage(a):
                self.walkback(a)
            if a.autosleepdistance >= 1 and not self.hasmessage(a):
                if dist3(a.pos, self.camera) > a.autosleepdistance:
                    self.sleep(a)
                elif a.state == SLEEP:
                    self.unsleep(a)
        if not skip:
            if not a.life > 0 and a.state != DEAD:
                a.state = DEATH
            if 0 <= a.state < 15:
                STATES[a.state](self, a)
        self.updategroupanim(a)
        if a.target is not None and a.flags & LOOKTARGET and a.life > 0:
            w = self.q("ilang %d %d %d %d %d" % (a.i, a.angx, a.targetangy, a.angz, 8 * self.t))
            a.ang = [int(v) for v in w]
        else:
            self.q("ang %d %d %d %d" % (a.i, a.angx, a.angy, a.angz))
            a.ang = [a.angx, a.angy, a.angz]
        self.motion(a)

    def motion(self, a):
        if a.state in (SLEEP, DEAD):
            return
        # Each operation in double, then rounded to single precision through a one-float array:
        # the same results as single-precision arithmetic, and far quicker than numpy scalars.
        b = ROUND
        ix, iz, dx, dz = float(a.inertiax), float(a.inertiaz), 0.0, 0.0
        if a.state == JUMP:
            for _ in range(max(self.t, 0)):
                b[0] = ix * K997
                b[0] = b[0] / 100.0
                ix = b[0]
                b[0] = dx + ix
                dx = b[0]
                b[0] = iz * K997
                b[0] = b[0] / 100.0
                iz = b[0]
                b[0] = dz + iz
                dz = b[0]
            cut = K001
        else:
            b[0] = K001 * float(a.wantedspeedx)
            wx = b[0]
            b[0] = K001 * float(a.wantedspeedz)
            wz = b[0]
            for _ in range(max(self.t, 0)):
                b[0] = ix * 99.0
                b[0] = b[0] / 100.0
                b[0] = wx + b[0]
                ix = b[0]
                b[0] = dx + ix
                dx = b[0]
                b[0] = iz * 99.0
                b[0] = b[0] / 100.0
                b[0] = wz + b[0]
                iz = b[0]
                b[0] = dz + iz
                dz = b[0]
            cut = K0001
        if -cut < ix < cut:
            ix = 0.0
        if -cut < iz < cut:
            iz = 0.0
        a.inertiax, a.inertiaz, dx, dz = f(ix), f(iz), f(dx), f(dz)
        self.q("move %d %s %s" % (a.i, tohex(dx), tohex(dz)))
        a.lastpos = list(a.pos)
        a.pos = [f(a.pos[0] + dx), a.pos[1], f(a.pos[2] + dz)]
        w = self.q("col %d %s %s %s" % (a.i, tohex(a.colposition), tohex(a.colcylinder), tohex(a.colsphere)))
        v = [tofloat(x) for x in w[:6]]
        a.pos, a.colpos, a.lastcol = v[:3], v[3:6], int(w[6])

    def hasmessage(self, a):
        return len(a.queue) > 0

    def walkback(self, a):
        if not dist3(a.pos, a.firstpos) > a.arearadius:
            return
        self.q("push %d 7 1 %d" % (a.i, self.channel))
        slots = [0] * 16
        for k in range(3):
            slots[k] = int(tohex(a.firstpos[k]), 16)
        slots[3] = int(tohex(f(400)), 16)
        slots[4] = 0xFFFFFFFF
        slots[7] = 1 if a.target is not None else 0
        a.queue.append([7, 1, self.channel, slots])
        a.target = None

    def sleep(self, a):
        if a.life > 0 and a.state != SLEEP:
            a.state = SLEEP
            a.target = None

    def unsleep(self, a):
        if a.life > 0 and a.state == SLEEP:
            a.state = WAIT

    def checktarget(self, a):
        if a.target is not None:
            t = a.target
            self.measure(a, t)
            if not t.life > 0:
                a.target = None
                if self.rand() & 3 == 0:
                    self.sound(a, a.soundhappy)
                return None
            if a.targetdistance3d >= a.distancetargetlost:
                a.target = None
                return None
            return t
        if self.nfam == 0:
            return None
        a.targetdistance2d = f(0)
        for o in self.autos:
            if o is a or not o.life > 0:
                continue
            if not self.familyflag(a.family, o.family) & 2 or not self.linked(a, o):
                continue
            w = self.q("sight %d %d %s %s %d %s %s %s %d 3" % (
                a.i, o.i, tohex(a.distancetargetdetectmin), tohex(a.distancetargetdetectmax), a.visionanglemax,
                tohex(a.headheight), tohex(o.headheight), tohex(a.visibilityradius), a.colid))
            if int(w[0]) == 1:
                a.target = o
                self.sound(a, a.soundsurprise)
                self.measure(a, o)
                return o
            if a.flags & WAITTURN and a.state in (SLEEP, WAIT):
                d = tofloat(self.q("d2 %d %d" % (a.i, o.i))[0])
                if a.targetdistance2d <= f(0.0001) or d > a.targetdistance2d:
                    a.targetdistance2d = d
                    w = [int(v) for v in self.q("ad %d %d" % (a.i, o.i))]
                    a.targetangx, a.targetdeltaangx, a.targetangy, a.targetdeltaangy = w[0], abs(w[1]), w[2], abs(w[3])
                    a.angy = a.targetangy
                    a.goalangx, a.goalangy, a.goalangz = a.angx, a.targetangy, a.angz
                    self.q("ang %d %d %d %d" % (a.i, a.angx, a.targetangy, a.angz))
                    a.ang = [a.angx, a.targetangy, a.angz]
        return a.target

    def updategroupanim(self, a):
        if a.nextgroupanim != a.currentgroupanim:
            a.currentgroupanim = a.nextgroupanim
            self.q("anim %d %d" % (a.i, a.currentgroupanim * 10))
        elif int(self.q("ev %d" % a.i)[0]) & 4 and self.rand() & 3 == 0:
            self.q("anim %d %d" % (a.i, a.currentgroupanim * 10))

    def managemessage(self, a):
        if not a.queue:
            return 0
        if a.queue[0][2] != self.channel:
            return 1
        if a.queue[0][0] != 1:
            a.state = WAIT
        while a.queue and a.queue[0][2] == self.channel:
            m = a.queue[0]
            if not a.life > 0 and m[1] != 0:
                self.pop(a)
            elif not 0 <= m[0] < 13:
                self.pop(a)
            elif MESSAGES[m[0]](self, a, m):
                return 1
        return 0

    def pop(self, a):
        self.q("pop %d %d" % (a.i, self.channel))
        for k, m in enumerate(a.queue):
            if m[2] == self.channel:
                del a.queue[k]
                return

    # --- shared rules of the handlers -----------------------------------------------------------
    def idle(self, a):
        return a.groupanim[G["waitweapon"] if self.armed(a) else G["wait"]]

    def walkgroup(self, a):
        return a.groupanim[G["walkweapon"] if self.armed(a) else G["walk"]]

    def lookdiff(self, a):
        # Both angles are brought within half a turn in place: the heading and the actor's angle.
        a.angy, y = prep(a.angy, a.ang[1])
        self.q("ang %d %d %d %d" % (a.i, a.ang[0], y, a.ang[2]))
        a.ang[1] = y
        return a.angy - y

    def directional(self, a, run):
        d = self.lookdiff(a)
        base = "run" if run else "walk"
        if -512 <= d <= 512:
            part = ""
        elif 513 <= d <= 1536:
            part = "upleft"
        elif 1537 <= d <= 2560:
            part = "left"
        elif 2561 <= d <= 3584:
            part = "downleft"
        else:
            part = "down"
        return a.groupanim[G[base + part + ("weapon" if self.armed(a) else "")]]

    def chasegroup(self, a):
        return self.directional(a, not a.runlimit > a.targetdistance3d)

    def chasespeed(self, a):
        return a.speedwalk if a.runlimit > a.targetdistance3d else a.speedrun

    def forward(self, a, speed):
        s, c = self.m.sin[a.angy & 8191], self.m.cos[a.angy & 8191]
        x0, z0 = f(0), f(speed)
        a.wantedspeedx = f(f(z0 * s) - f(x0 * c))
        a.wantedspeedz = f(-f(f(x0 * s) + f(z0 * c)))

    def interpolang(self, a, gx, gy, gz, step):
        if step == 0:
            return 1
        step = abs(step)  # a negative speed turns by its size
        done = []
        cur = [a.angx, a.angy, a.angz]
        goals = [gx, gy, gz]
        for k in range(3):
            g, c = goals[k], cur[k]
            c, g2 = prep(c, g)
            c = c + step if g2 - c >= 0 else c - step
            c2, g3 = prep(c, g)
            cur[k] = c2
            done.append(step >= abs(c2 - g3))
        for k in range(3):
            if done[k]:
                cur[k] = goals[k]
        a.angx, a.angy, a.angz = cur
        return 1 if all(done) else 0

    def turn(self, a):
        return self.interpolang(a, a.goalangx, a.goalangy, a.goalangz, itrunc(f(f(self.t) * a.speedrot)))

    def los(self, a):
        t = a.target
        w = self.q("los %d %s %s %s %s %s %s %s -1" % (
            a.colid, tohex(a.pos[0]), tohex(f(a.pos[1] + a.headheight)), tohex(a.pos[2]), tohex(a.visibilityradius),
            tohex(t.pos[0]), tohex(f(t.pos[1] + t.headheight)), tohex(t.pos[2])))
        return int(w[0]) == 0

    def reach(self, a):
        if a.distancetargetfight >= a.targetdistance2d and a.flags & AGRESSIVE:
            if self.los(a):
                a.state = FIGHT
        else:
            a.state = RUN

    def attackmoving(self, a):
        if not a.flags & AGRESSIVE:
            return
        if a.distancetargetfight > a.targetdistance2d and self.los(a):
            a.state = FIGHT
        if (a.flags & FIREWHENRUN or a.distancetargetfight > a.targetdistance2d) and self.aimed(a) and self.los(a):
            self.fire(a)

    def flee(self, a):
        a.goalangy = a.targetangy + self.segrandom(-512, 512) + 4096

    def animevent(self, a):
        return int(self.q("ev %d" % a.i)[0])

    # --- the path-finding graph: nodes searched linearly, ways from the table -----------------------
    def findnode(self, x, y, z):
        best, bestrank, bestdist = -1, None, f(0)
        for i, (n, radius) in enumerate(self.nodes):
            dx, dy, dz = f(n[0] - x), f(n[1] - y), f(n[2] - z)
            rank = f(f(f(dx * dx) + f(dz * dz)) + f(f(f(4) * dy) * dy))
            if best >= 0 and not rank < bestrank:
                continue
            best, bestrank = i, rank
            bestdist = f(np.sqrt(f(f(f(dx * dx) + f(dy * dy)) + f(dz * dz))))
            if bestdist < radius:
                break
        return best, bestdist

    def validnode(self, node):
        return 0 <= node < len(self.nodes)

    def way(self, src, dst):
        if not self.validnode(src) or not self.validnode(dst):
            return -1
        return self.ways[src][dst]

    def headingtonode(self, a, node, heading):
        if not self.validnode(node):
            return heading
        n = self.nodes[node][0]
        return self.m.argument(f(n[0] - a.pos[0]), f(n[2] - a.pos[2])) + 2048

    def nodesearch(self, a, dx, dy, dz, x, y, z, distance):
        a.targetnode, dt = self.findnode(dx, dy, dz)
        a.currentnode, d0 = self.findnode(x, y, z)
        return (a.targetnode >= 0 and a.currentnode >= 0 and a.targetnode != a.currentnode and
                distance > f(d0 + dt))

    def nextnode(self, a):
        node = a.currentnode if a.flags & NODELEG else self.way(a.currentnode, a.targetnode)
        return node, (self.nodes[node][1] if self.validnode(node) else f(0))

    def reachnode(self, a, node, radius):
        if not self.validnode(node):
            return 0
        if not distpointsegment(self.nodes[node][0], a.lastpos, a.pos) <= radius:
            return 0
        if node == a.targetnode:
            return 1
        if a.flags & NODELEG:
            a.flags &= ~NODELEG
        else:
            a.currentnode = node
        nxt = self.way(a.currentnode, a.targetnode)
        a.goalangy = self.headingtonode(a, nxt, a.goalangy)
        a.state = TURNRUNPF
        return 2

    def plainsight(self, a):
        t = a.target
        return int(self.q("sight %d %d %s %s 0 %s %s %s %d 2" % (
            a.i, t.i, tohex(a.distancetargetdetectmin), tohex(a.distancetargetdetectmax), tohex(a.headheight),
            tohex(t.headheight), tohex(a.visibilityradius), a.colid))[0])

    def chasedetour(self, a):
        t = a.target
        return self.nodesearch(a, t.pos[0], f(t.pos[1] + t.colposition), t.pos[2], a.pos[0],
                               f(a.pos[1] + a.colposition), a.pos[2], a.targetdistance2d)

    def takedetour(self, a):
        a.state = TURNRUNPF
        a.flags |= NODELEG
        a.goalangy = self.headingtonode(a, a.currentnode, a.goalangy)

    def walkgraph(self, a):
        node, radius = self.nextnode(a)
        self.forward(a, self.chasespeed(a))
        if self.reachnode(a, node, radius) == 1:
            a.state = RUN
            return node, True
        return node, False


# --- states ------------------------------------------------------------------------------------
def st_sleep(s, a):
    a.nextgroupanim = s.idle(a)
    if a.target is not None:
        a.state = WAIT


def calm(s, a, group):
    """What wait, walk and turnwalk begin with: False when a target took the frame (reach test)."""
    a.nextgroupanim = group
    if a.target is not None:
        s.reach(a)
        return False
    return True


def st_wait(s, a):
    if not calm(s, a, s.idle(a)):
        return
    if s.chance(17):
        s.sound(a, a.soundruntalk)
    if s.chance(18):
        a.state = WALK


def st_walk(s, a):
    if not calm(s, a, s.walkgroup(a)):
        return
    s.forward(a, a.speedwalk)
    if a.lastcol:
        if s.chance(19):
            a.state = TURNWALK
            a.goalangy = s.rand() & 0x1FFF
    elif s.chance(20):
        a.state = WAIT


def st_turnwalk(s, a):
    if not calm(s, a, s.walkgroup(a)):
        return
    s.forward(a, a.speedwalk)
    if s.turn(a):
        a.state = WALK


def st_jump(s, a):
    a.nextgroupanim = a.groupanim[G["jump"]]
    c = a.jumpcount
    y = f(a.jumpstartlevel + f(f(c) * f(f(f(c) * a.gravity) - a.jumpstartspeed)))
    a.jumpcount = c + s.t
    if y >= a.colpos[1]:
        a.pos[1] = a.colpos[1]
        a.lastjumplevel = f(a.jumpstartlevel - a.colpos[1])
        a.state = RUN if a.target is not None else WAIT
    else:
        a.pos[1] = y


def turntotarget(s, a):
    a.goalangy = a.targetangy
    if not a.flags & AGRESSIVE:
        s.flee(a)
    a.state = TURNRUN


def st_run(s, a):
    if a.target is None:
        a.state = WAIT
        return
    a.nextgroupanim = s.chasegroup(a)
    s.attackmoving(a)
    s.forward(a, s.chasespeed(a))
    if a.lastcol:
        if s.chance(19):
            if not a.pathfind or not s.chasedetour(a):
                return
            if a.targetdistance2d < a.distancetargetdetectmax and s.plainsight(a):
                return
            s.takedetour(a)
        elif s.chance(20):
            turntotarget(s, a)
        else:
            r = s.rand() & 0x7FFFFFFF
            if s.t > (r >> 20):
                a.goalangy = r & 0x1FFF
                a.state = TURNRUN
        return
    if s.chance(17):
        s.sound(a, a.soundruntalk)
    r = s.rand() & 0x7FFFFFFF
    if s.t > (r >> 20):
        step = itrunc(f(f(s.t) * a.speedrot))
        s.q("addang %d 0 %d 0" % (a.i, -step if r & 1 else step))
        a.ang[1] += -step if r & 1 else step
        return
    if a.flags & AGRESSIVE and s.armed(a):
        r = s.rand() & 0x7FFFFFFF
        if s.t > (r >> 21):
            a.state = FIRE
            a.goalangy = a.targetangy
            return
    if s.t > (r >> 22):
        turntotarget(s, a)


def st_turnrun(s, a):
    if a.target is None:
        a.state = WAIT
        return
    a.nextgroupanim = s.chasegroup(a)
    s.attackmoving(a)
    s.forward(a, s.chasespeed(a))
    if s.turn(a):
        a.state = RUN


def graphchase(s, a):
    """What both graph states begin with: (True, node) while the walk goes on this frame."""
    if not a.pathfind:
        a.state = RUN
        return False, -1
    if a.target is None:
        a.state = WAIT
        return False, -1
    a.nextgroupanim = s.chasegroup(a)
    s.attackmoving(a)
    if a.targetdistance2d < a.distancetargetdetectmax and s.plainsight(a) == 1:
        a.state = RUN
        return False, -1
    node, ended = s.walkgraph(a)
    return not ended, node


def st_runpathfind(s, a):
    going, node = graphchase(s, a)
    if not going:
        return
    if a.lastcol:
        if s.chance(19):
            if s.chasedetour(a):
                s.takedetour(a)
                return
        elif s.chance(20):
            a.state = TURNRUNPF
            a.goalangy = s.rand() & 0x1FFF
            a.flags |= NODELEG
            return
        elif s.chance(20):
            a.goalangy = s.headingtonode(a, node, a.goalangy)
            a.state = TURNRUNPF
    if s.chance(17):
        s.sound(a, a.soundruntalk)
    if s.chance(26):
        a.goalangy = s.headingtonode(a, node, a.goalangy)
        a.state = TURNRUNPF


def st_turnrunpathfind(s, a):
    going, _ = graphchase(s, a)
    if going and s.turn(a):
        a.state = RUNPF
        a.angy = a.goalangy


def st_fight(s, a):
    if not a.flags & AGRESSIVE or a.target is None:
        a.state = WAIT
        return
    a.goalangy = a.targetangy
    if a.targetdistance2d > a.distancetargetfight and s.aimed(a):
        a.nextgroupanim = a.groupanim[G["waitweapon"]]
        if s.los(a):
            a.angy = a.targetangy
            s.fire(a)
    else:
        fightblow(s, a)
    if s.animevent(a) & 4 and a.targetdistance2d >= a.distancetargetfight:
        a.state = RUN
        a.nextgroupanim = s.chasegroup(a)
    s.turn(a)


def fightblow(s, a):
    a.nextgroupanim = a.groupanim[G["fight"]]
    if s.animevent(a) & 2 and a.distancetargetfight > a.targetdistance2d:
        w = s.q("sight %d %d %s %s %d 00000000 00000000 00000000 0 1" % (
            a.i, a.target.i, tohex(a.distancetargetfight), tohex(a.distancetargetdetectmax), a.visionanglemax))
        if int(w[0]) == 1:
            killlife(s, a.target, a, a.power, 1)
            if s.rand() & 1 == 0:
                s.sound(a, a.soundfight)


def st_fire(s, a):
    if a.target is None:
        a.state = WAIT
        return
    a.goalangy = a.targetangy
    a.nextgroupanim = s.idle(a)
    if not a.flags & AGRESSIVE:
        s.flee(a)
        a.state = RUN
        return
    if s.aimed(a):
        if not s.los(a):
            a.state = RUN
            return
        s.fire(a)
    if s.chance(17):
        s.sound(a, a.soundruntalk)
    s.turn(a)
    if s.chance(20):
        a.state = TURNRUN


def st_protect(s, a):
    a.nextgroupanim = a.groupanim[G["protect"]]
    if a.target is None:
        a.state = WAIT
    elif s.animevent(a) & 4:
        a.state = RUN
        a.nextgroupanim = s.chasegroup(a)


def st_hit(s, a):
    a.nextgroupanim = a.groupanim[G["hit"]]
    if s.animevent(a) & 4:
        if a.target is not None:
            a.state = RUN
            a.nextgroupanim = s.chasegroup(a)
        else:
            a.state = WALK
            a.nextgroupanim = s.walkgroup(a)


def st_death(s, a):
    a.nextgroupanim = a.groupanim[G["death"]]
    if s.animevent(a) & 4:
        a.state = DEAD
        a.nextgroupanim = a.groupanim[G["dead"]]


def st_dead(s, a):
    if a.life > 0:
        a.state = WAIT
        return
    a.target = None
    a.life = f(0)
    a.nextgroupanim = a.groupanim[G["dead"]]
    if a.flags & HIDDEN:
        s.q("hide %d" % a.i)
        a.displayed = 0


STATES = [st_sleep, st_wait, st_walk, st_turnwalk, st_jump, st_run, st_turnrun, st_runpathfind, st_turnrunpathfind,
          st_fight, st_fire, st_protect, st_hit, st_death, st_dead]


def killlife(s, a, attacker, numlife, flaghit):
    if a is None or not a.life > 0:
        return
    a.life = f(a.life - f(numlife))
    if not a.life > 0:
        s.sound(a, a.sounddead)
        a.state = DEATH
        return
    if flaghit and numlife != 0:
        a.state = HIT
        s.sound(a, a.soundhit)
    if attacker is not None and s.nfam > 0:
        if not s.familyflag(a.family, attacker.family) & 1:
            return
        if a.family == attacker.family and a.model == attacker.model:
            return
        if a.target is None or s.rand() & 1 == 0:
            a.target = attacker
        if numlife == 0:
            a.state = RUN


# --- messages ------------------------------------------------------------------------------------
def slotint(m, k):
    return i32(m[3][k])


def slotfloat(m, k):
    return tofloat("%08x" % m[3][k])


def msg_disable(s, a, m):
    a.flags &= ~ENABLED
    s.pop(a)
    return 0


def msg_sleep(s, a, m):
    v = slotint(m, 0)
    if v == 1:
        s.sleep(a)
    elif v == 2:
        if a.state != SLEEP or not a.life > 0:
            s.sleep(a)
        else:
            s.unsleep(a)
    elif v == 0:
        s.unsleep(a)
    s.pop(a)
    return 0


def msg_wait(s, a, m):
    a.nextgroupanim = s.idle(a)
    elapsed = slotint(m, 1)
    if slotint(m, 0) < elapsed + s.t:
        s.pop(a)
        a.state = WAIT
        return 0
    m[3][1] = (elapsed + s.t) & 0xFFFFFFFF
    return 1


def msg_anim(s, a, m):
    a.nextgroupanim = slotint(m, 0)
    mode, done = slotint(m, 1), False
    if mode == -1:
        duration, elapsed = slotint(m, 2), slotint(m, 3)
        if duration == 0:
            return 1
        if elapsed < duration:
            m[3][3] = (elapsed + s.t) & 0xFFFFFFFF
            return 1
        done = True
    else:
        if not s.animevent(a) & 4:
            return 1
        count = slotint(m, 3) + 1
        m[3][3] = count & 0xFFFFFFFF
        if count <= mode:
            return 1
        done = True
    if done:
        s.pop(a)
        a.state = WAIT
        a.nextgroupanim = s.idle(a)
        s.q("resetev %d" % a.i)
    return 0


def msg_killlife(s, a, m):
    attacker = s.refs.get(m[3][0])
    s.pop(a)
    killlife(s, a, attacker, slotfloat(m, 1), slotint(m, 2))
    return 0


def msg_settarget(s, a, m):
    target = s.refs.get(m[3][0])
    s.pop(a)
    a.target = target
    a.state = RUN
    return 0


def msg_movetopos(s, a, m, dest=None):
    x, y, z = dest if dest else (slotfloat(m, 0), slotfloat(m, 1), slotfloat(m, 2))
    base = 1 if dest else 3
    d = f(np.sqrt(f(f(f(f(x - a.pos[0]) * f(x - a.pos[0])) + f(f(y - a.pos[1]) * f(y - a.pos[1]))) +
                    f(f(z - a.pos[2]) * f(z - a.pos[2])))))
    if d <= slotfloat(m, base):
        if not dest:
            a.goalangy = s.m.argument(f(x - a.pos[0]), f(z - a.pos[2])) + 2048
        s.pop(a)
        a.state = WAIT
        return 0
    limit, elapsed = slotint(m, base + 3), slotint(m, base + 7)
    if limit:
        if s.t + elapsed >= limit:
            s.pop(a)
            a.state = WAIT
            return 0
        m[3][base + 7] = (s.t + elapsed) & 0xFFFFFFFF
    flags = slotint(m, base + 4)
    group = slotint(m, base + 1)
    if flags & 2:
        fire_later = True
    else:
        fire_later = False
    a.nextgroupanim = group if group != -1 else s.directional(a, flags & 1)
    phase = slotint(m, base + 5)
    graph = bool(a.pathfind)  # the levels send no graph of their own in the slot
    if graph and slotint(m, base + 6) == 0:
        m[3][base + 6] = 1
        if s.nodesearch(a, x, y, z, a.pos[0], a.pos[1], a.pos[2], d):
            phase = 3
            a.flags |= NODELEG
            a.goalangy = s.headingtonode(a, a.currentnode, a.goalangy)
    if not graph and phase in (2, 3):
        phase = 0
    if fire_later:
        s.fireontheway(a)
    speed = a.speedrun if flags & 1 else a.speedwalk
    sx, sy, sz = a.pos

    def detour():
        if not s.nodesearch(a, x, y, z, sx, sy, sz, d):
            return False
        a.flags |= NODELEG
        a.goalangy = s.headingtonode(a, a.currentnode, a.goalangy)
        return True

    if phase == 2:
        node, radius = s.nextnode(a)
        s.forward(a, speed)
        reached = s.reachnode(a, node, radius)
        if reached == 1:
            phase = 0
        elif reached == 2:
            phase = 3
        elif a.lastcol:
            s.setpos(a, a.pos[0], f(a.colpos[1] + f(0.1)), a.pos[2])
            if s.chance(19):
                phase = 2 if detour() else 0
            elif s.chance(20):
                a.state = TURNRUNPF
                a.goalangy = s.rand() & 0x1FFF
                a.flags |= NODELEG
                phase = 3
            elif s.chance(20):
                a.goalangy = s.headingtonode(a, node, a.goalangy)
                phase = 3
        elif s.chance(26):
            a.goalangy = s.headingtonode(a, node, a.goalangy)
            phase = 3
    elif phase == 3:
        node, radius = s.nextnode(a)
        s.forward(a, speed)
        s.setpos(a, a.pos[0], f(a.colpos[1] + f(0.1)), a.pos[2])
        if s.reachnode(a, node, radius) != 1 and s.turn(a):
            a.angy = a.goalangy
            phase = 2
    elif phase == 0:
        s.forward(a, speed)
        done = False
        if a.lastcol:
            s.setpos(a, a.pos[0], f(a.colpos[1] + f(0.1)), a.pos[2])
            if s.chance(19):
                if graph and detour():
                    phase = 2
                    done = True
            elif s.chance(20):
                a.goalangy = s.rand() & 0x1FFF
                phase = 1
                done = True
        if not done:
            if s.chance(22):
                a.goalangy = s.m.argument(f(x - a.pos[0]), f(z - a.pos[2])) + 2048
                phase = 1
            s.setpos(a, a.pos[0], f(a.colpos[1] + f(0.1)), a.pos[2])
    else:
        s.forward(a, speed)
        s.setpos(a, a.pos[0], f(a.colpos[1] + f(0.1)), a.pos[2])
        if s.turn(a):
            phase = 0
    m[3][base + 5] = phase & 0xFFFFFFFF
    return 1


def msg_movetoactor(s, a, m):
    other = s.refs.get(m[3][0])
    if other is None:
        s.pop(a)
        a.state = WAIT
        return 0
    return msg_movetopos(s, a, m, other.pos)


def msg_followpath(s, a, m):
    s.pop(a)
    a.state = WAIT
    return 0


def msg_turntoang(s, a, m):
    if s.interpolang(a, slotint(m, 0), slotint(m, 1), slotint(m, 2), itrunc(f(f(s.t) * slotfloat(m, 3)))):
        s.pop(a)
        a.state = WAIT
        return 0
    a.nextgroupanim = s.walkgroup(a)
    return 1


def turnto(s, a, m, angy):
    group, time, elapsed, phase = slotint(m, 2), slotint(m, 3), slotint(m, 4), slotint(m, 5)
    if phase == 1:
        a.angy = angy
        if time >= 0:
            if time < s.t + elapsed:
                s.pop(a)
                a.state = WAIT
                return 0
            m[3][4] = (s.t + elapsed) & 0xFFFFFFFF
        a.nextgroupanim = group if group != -1 else s.idle(a)
        return 1
    a.goalangy = angy
    if s.interpolang(a, a.goalangx, a.goalangy, a.goalangz, itrunc(f(f(s.t) * slotfloat(m, 1)))):
        if time == -2:
            s.pop(a)
            a.state = WAIT
            return 0
        m[3][5] = 1
        return 1
    a.nextgroupanim = group if group != -1 else s.walkgroup(a)
    return 1


def msg_turntoactor(s, a, m):
    other = s.refs.get(m[3][0])
    if other is None:
        s.pop(a)
        a.state = WAIT
        return 0
    w = [int(v) for v in s.q("ad %d %d" % (a.i, other.i))]
    return turnto(s, a, m, w[2])


def msg_turntopos(s, a, m):
    x, y, z = slotfloat(m, 0), slotfloat(m, 6), slotfloat(m, 7)
    w = [int(v) for v in s.q("adpos %d %s %s %s" % (a.i, tohex(x), tohex(y), tohex(z)))]
    return turnto(s, a, m, w[2])


def msg_fire(s, a, m):
    group = slotint(m, 0)
    armed = s.armed(a)
    a.nextgroupanim = group if group != -1 else a.groupanim[G["waitweapon" if armed else "fight"]]
    if a.target is not None:
        a.angy = a.targetangy
        if armed:
            if a.targetdeltaangy < a.fireanglemax and s.los(a):
                s.fire(a)
                if s.rand() & 1 == 0:
                    s.sound(a, a.soundfire)
        elif s.animevent(a) & 2 and a.distancetargetfight > a.targetdistance2d:
            killlife(s, a.target, a, a.power, 1)
            if s.rand() & 1 == 0:
                s.sound(a, a.soundfight)
    elapsed = slotint(m, 2)
    if slotint(m, 1) < s.t + elapsed:
        s.pop(a)
        a.state = WAIT
        return 0
    m[3][2] = (s.t + elapsed) & 0xFFFFFFFF
    return 1


MESSAGES = [msg_disable, msg_sleep, msg_wait, msg_anim, msg_killlife, msg_settarget, msg_movetoactor, msg_movetopos,
            msg_followpath, msg_turntoang, msg_turntoactor, msg_turntopos, msg_fire]


def traceline(s, fr, a):
    return "%d %d %d %d %d %d %d %d %s %s %s %s %s %s %d %08x" % (
        fr, a.i, a.state, a.nextgroupanim, a.currentgroupanim, a.angx, a.angy, a.angz, tohex(a.inertiax),
        tohex(a.inertiaz), tohex(a.pos[0]), tohex(a.pos[1]), tohex(a.pos[2]), tohex(a.life),
        a.target.i if a.target is not None else -1, s.gen.seed)


def frames(lines, out):
    """Input: "tables" (the generator's 1024 entries), "sin"/"cos" (8192 floats as bits), "arctan a|b|c"
    (the three arctangent tables), then scenarios: "scenario N handlers seed S", "camera x y z",
    "families n f..", "unlinked k a b ..", automatons "auto i k=v ..", "groups i g0..g45", "ref WORD Ai",
    then frames "frame F t", script events ("push i type prio id w0..w15", "set i field value"), the
    engine's queries "q TEXT -> ANSWERS" in the order asked, and "end". Output: one line per frame and
    automaton (state, groups, heading, inertia, position, life, target, generator), or the first
    query the model disagrees on."""
    it = iter(lines)
    tables = sin = cos = None
    arct = {}
    scen = None
    pending, collected, current = [], [], []
    fr, t = 0, 0

    def runframe():
        for event in current:
            event()
        scen.log, scen.k = pending[:], 0
        scen.t = t
        try:
            for a in scen.autos:
                scen.manage(a)
            if scen.k != len(scen.log):
                raise Mismatch("engine query %d '%s' not asked by the model" % (scen.k + 1, scen.log[scen.k]))
        except Mismatch as e:
            out.write("frame %d: %s\n" % (fr, e))
            return False
        for a in scen.autos:
            out.write(traceline(scen, fr, a) + "\n")
        return True

    failed = started = False
    for line in it:
        w = line.split()
        key = w[0]
        if key == "tables":
            v = [int(x) for x in w[1:]]
            tables = [v[k * 256:(k + 1) * 256] for k in range(4)]
        elif key == "sin":
            sin = [tofloat(x) for x in w[1:]]
        elif key == "cos":
            cos = [tofloat(x) for x in w[1:]]
        elif key == "arctan":
            arct[w[1]] = [int(x) for x in w[2:]]
        elif key == "scenario":
            maths = Maths(sin, cos, arct["a"], arct["b"], arct["c"])
            if started and not failed:
                runframe()
            scen = Scenario(maths, Generator(tables, int(w[4])))
            failed, started, pending, current, collected = False, False, [], [], []
            out.write("scenario %s\n" % w[1])
        elif key == "node":
            scen.nodes.append(([tofloat(x) for x in w[2:5]], tofloat(w[5])))
            scen.ways.append([int(x) for x in w[6:]])
        elif key == "camera":
            scen.camera = [tofloat(x) for x in w[1:4]]
        elif key == "families":
            scen.nfam = int(w[1])
            scen.family = [int(x) for x in w[2:]]
        elif key == "unlinked":
            for k in range(int(w[1])):
                a, b = int(w[2 + 2 * k]), int(w[3 + 2 * k])
                scen.unlinked.add((a, b))
                scen.unlinked.add((b, a))
        elif key == "auto":
            a = Auto()
            a.i = int(w[1])
            a.queue, a.target, a.displayed, a.lastcol = [], None, 1, 0
            a.nextgroupanim = a.currentgroupanim = 0
            a.goalangx = a.goalangy = a.goalangz = 0
            a.targetangx = a.targetdeltaangx = a.targetangy = a.targetdeltaangy = 0
            a.targetdistance2d = a.targetdistance3d = f(1000)
            a.wantedspeedx = a.wantedspeedz = a.inertiax = a.inertiaz = f(0)
            a.jumpstartlevel = a.jumpstartspeed = a.lastjumplevel = f(0)
            a.jumpcount, a.colid, a.model, a.sector, a.nbproj = 0, 1, 0, 0, None
            a.pathfind, a.currentnode, a.targetnode = 0, 0, 0
            for kv in w[2:]:
                k, _, v = kv.partition("=")
                if k in FLOATS:
                    setattr(a, k, tofloat(v))
                elif k in ("pos", "colpos"):
                    setattr(a, k, [tofloat(x) for x in v.split(",")])
                elif k in SOUNDS:
                    setattr(a, k, v)
                else:
                    setattr(a, k, int(v))
            a.firstpos = list(a.pos)
            a.lastpos = list(a.pos)
            a.ang = [a.angx, a.angy, a.angz]
            scen.autos.append(a)
        elif key == "groups":
            scen.autos[int(w[1])].groupanim = [int(x) for x in w[2:]]
        elif key == "setup":
            for a in scen.autos:
                a.goalangx, a.goalangy, a.goalangz = a.angx, a.angy, a.angz
                a.nextgroupanim = a.currentgroupanim = int(w[1]) if len(w) > 1 else 0
        elif key == "ref":
            scen.refs[int(w[1], 16)] = scen.autos[int(w[2])]
        elif key == "frame":
            if started and not failed:
                failed = not runframe()
            pending, current, collected = [], collected, []
            fr, t = int(w[1]), int(w[2])
            started = True
        elif key == "push":
            a = scen.autos[int(w[1])]
            collected.append(lambda a=a, m=[int(w[2]), int(w[3]), int(w[4]), [int(x, 16) for x in w[5:21]]]:
                             a.queue.append(m))
        elif key == "set":
            a = scen.autos[int(w[1])]
            v = tofloat(w[3]) if w[2] in FLOATS else int(w[3])
            collected.append(lambda a=a, k=w[2], v=v: setattr(a, k, v))
        elif key == "q":
            pending.append(line[2:])
        elif key == "end":
            if started and not failed:
                runframe()
            pending, current, collected, started = [], [], [], False

def main():
    mode, inname, outname = sys.argv[1:4]
    with open(inname) as f:
        lines = [line for line in f.read().splitlines() if line.strip()]
    with open(outname, "w") as out:
        {"motion": motion, "targets": targets, "frames": frames}[mode](lines, out)


if __name__ == "__main__":
    main()
