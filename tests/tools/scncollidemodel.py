#!/usr/bin/env python3
"""A model of the scene's moving cylinder and sphere collision queries, written from their
description, in single-precision floats (numpy.float32) with the operations in the order the
description gives them: the six queries (cylinder and sphere; source, destination and sector
octree forms), their object and face filters, the fan triangles, the inside test with its early
rejection, the edge distances and pushes, the octree walks with the node tests, the outputs, the
collision result registers and the two profile counts.

Usage: scncollidemodel.py INPUT OUTPUT
  Floats are written as the eight hexadecimal digits of their bits.
  INPUT, the scene then the queries, one record a line:
    "object flag collisionid pos(3) spherepos(3) sphere posdst(3) sphereposdst(3)"
    "src x y z" / "dst x y z"      a point of the last object, source and destination, in order
    "face flag nbpoint firstpointface"
    "pf pointindex"                a face point of the last object
    "onode flag pos(3) size(3) sphere nbchild child... nbinclude include..."
                                   a node of the last object's octree (includes: face indices, -1
                                   for a link without an element)
    "oexcl index..."               the excluded faces of the last object's octree
    "snode ..." / "sexcl ..."      the same for the sector octree, whose elements are objects
    "query kind form id start(3) radius end(3) numobj3d numface"
                                   kind cylinder or sphere, form src, dst or sector
  OUTPUT, a line a query:
    "result end(3) numobj3d numface normal(3) registers c11 c12"
    registers "-" when none was written, else "type obj3d face pos(3) norm(3)"; c11 and c12 the
    counts added to the profile's elements 11 ("Nb collision") and 12 ("Nb colprimitive").

Where the engine departs on purpose (mended faults), the model follows the engine and says so:
  - a hint naming no object of the scene, or no face of the object, is dropped (the query runs as
    -1, -1);
  - the normal output without contact is (0, 0, 0);
  - the destination sphere query takes a negative radius as 0, and a sphere radius that is not a
    number as 1.0 in the source and sector forms and as 0 in the destination form.
"""
import sys

import numpy as np

np.seterr(all="ignore")
f32 = np.float32
ZERO, ONE, HALF, MINUSONE = f32(0.0), f32(1.0), f32(0.5), f32(-1.0)


def fl(word):
    return np.array([int(word, 16)], dtype=np.uint32).view(np.float32)[0]


def hexof(v):
    v = f32(v)
    if np.isnan(v):
        return "nan"
    return "%08x" % int(np.array([v], dtype=np.float32).view(np.uint32)[0])


# Vectors are tuples of three float32; every operation rounds to single precision as it goes.
def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def scale(k, a):
    return (k * a[0], k * a[1], k * a[2])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def driversqrt(v):
    """The driver's square root: 0 for values of 0 or less."""
    if np.isnan(v):
        return v
    return f32(np.sqrt(v)) if v > ZERO else ZERO


def normalizevector(a):
    """The math module's normalising: unchanged at length 0 or exactly 1, else times 1 / length."""
    length = driversqrt(dot(a, a))
    if length == ZERO or length == ONE:
        return a
    k = ONE / length
    return (a[0] * k, a[1] * k, a[2] * k)


def dividedbylength(a):
    """The triangle's normal: N / |N|, N itself when |N| is 0."""
    length = driversqrt(dot(a, a))
    if length == ZERO:
        return a
    return (a[0] / length, a[1] / length, a[2] / length)


def dist(a, b):
    d = sub(b, a)
    return driversqrt(dot(d, d))


def distpointsegment(p, p1, p2):
    d = sub(p2, p1)
    q = dot(d, d)
    if q == ZERO:
        return dist(p, ((p1[0] + p2[0]) * HALF, (p1[1] + p2[1]) * HALF, (p1[2] + p2[2]) * HALF))
    t = dot(sub(p, p1), d) / q
    if t < ZERO:
        return dist(p, p1)
    if t > ONE:
        return dist(p, p2)
    return dist(p, add(p1, scale(t, d)))


def projectpointtosegment(p, p1, p2):
    d = sub(p2, p1)
    q = dot(d, d)
    t = HALF
    if q != ZERO:
        t = dot(sub(p, p1), d) / q
        t = ZERO if t < ZERO else ONE if t > ONE else t
    return add(p1, scale(t, d))


def sign(v):
    return 1 if v > ZERO else -1 if v < ZERO else 0


def signs(s, p0, p1, p2, i):
    a, b, c, d = sub(p0, s), sub(p1, s), sub(p2, s), sub(i, s)
    e1, e2, e3 = sub(p1, p0), sub(p2, p1), sub(p0, p2)
    return sign(dot(cross(a, e1), d)), sign(dot(cross(b, e2), d)), sign(dot(cross(c, e3), d))


def inside(s1, s2, s3):
    """Inside when the non-zero signs agree and one at least is non-zero."""
    nonzero = [v for v in (s1, s2, s3) if v != 0]
    return bool(nonzero) and all(v == nonzero[0] for v in nonzero)


# Octrees: nodes (flag, centre, sizes, sphere, children, includes) and excludes; an element None
# is a link without an element (the callback then sees a node test).
class Node:
    def __init__(self, flag, pos, size, sphere, children, includes):
        self.flag, self.pos, self.size, self.sphere = flag, pos, size, sphere
        self.children, self.includes = children, includes


class Octree:
    def __init__(self):
        self.nodes, self.exclude = [], []


def octreetest(tree, callback):
    if tree is None or not tree.nodes:
        return 0
    for e in tree.exclude:
        r = callback((ZERO, ZERO, ZERO), (MINUSONE, MINUSONE, MINUSONE), MINUSONE, e)
        if r != 0:
            return r

    def visit(node):
        for e in node.includes:
            if callback(node.pos, node.size, node.sphere, e) != 0:
                return False
        return True

    def whole(node):
        if not visit(node):
            return False
        for c in node.children:
            child = tree.nodes[c]
            if child.flag & 1:
                continue
            if not whole(child):
                return False
        return True

    def partial(node):
        if not visit(node):
            return False
        for c in node.children:
            child = tree.nodes[c]
            if child.flag & 1:
                continue
            r = callback(child.pos, child.size, child.sphere, None)
            if r == 0:
                if not partial(child):
                    return False
            elif r == 1:
                if not whole(child):
                    return False
        return True

    return 0 if partial(tree.nodes[0]) else -1


class Obj:
    def __init__(self, w):
        self.flag, self.collisionid = int(w[1]), int(w[2])
        v = [fl(x) for x in w[3:16]]
        self.pos, self.spherepos, self.sphere = tuple(v[0:3]), tuple(v[3:6]), v[6]
        self.posdst, self.sphereposdst = tuple(v[7:10]), tuple(v[10:13])
        self.src, self.dst, self.faces, self.pf = [], [], [], []
        self.octree = None


def readnode(w):
    flag = int(w[1])
    v = [fl(x) for x in w[2:9]]
    n = int(w[9])
    children = [int(x) for x in w[10:10 + n]]
    m = int(w[10 + n])
    includes = [None if int(x) < 0 else int(x) for x in w[11 + n:11 + n + m]]
    return Node(flag, tuple(v[0:3]), tuple(v[3:6]), v[6], children, includes)


CYLINDER, SPHERE = "cylinder", "sphere"
SRC, DST, SECTOR = "src", "dst", "sector"


class Query:
    """The module-level query record, and the outputs."""

    def __init__(self, objects, id, form, radius):
        self.objects, self.id, self.form, self.radius = objects, id, form, radius
        self.obj, self.index = None, -1
        self.start = self.end = self.centre = None
        self.numobj3d = self.numface = -1
        self.normal = (ZERO, ZERO, ZERO)
        self.contact = False
        self.result = 0
        self.hintface = -1
        self.primitives = 0

    def point(self, k):
        o = self.obj
        if self.form == DST:
            return o.dst[k]
        return add(o.src[k], o.pos)

    def spherecentre(self, o):
        if self.form == DST:
            return add(o.posdst, o.sphereposdst)
        return add(o.pos, o.spherepos)

    def passes(self, o):
        if self.id == 0:
            return not (o.flag & 2)
        return (o.collisionid & self.id) != 0

    # Faces: the fan (P0, Pk+1, Pk+2) of the face's points; each triangle's test in turn.
    def testface(self, f):
        o = self.obj
        face = o.faces[f]
        flag, n, first = face
        if self.id == 0 and flag & 2:
            return
        twosided = (flag & 1) != 0
        triangles = n - 2
        if triangles <= 0:
            return
        self.primitives += triangles
        p0 = self.point(o.pf[first])
        for k in range(triangles):
            p1 = self.point(o.pf[first + k + 1])
            p2 = self.point(o.pf[first + k + 2])
            nn = cross(sub(p1, p0), sub(p2, p1))
            nrm = dividedbylength(nn)
            if self.kind == CYLINDER:
                hit = self.cylindertriangle(f, p0, p1, p2, nn, nrm, k == 0, twosided)
            else:
                hit = self.spheretriangle(f, p0, p1, p2, nn, nrm, k == 0, twosided)
            if not hit:
                self.primitives += 1

    def cylindertriangle(self, f, p0, p1, p2, nn, nrm, first, twosided):
        s, r = self.start, self.radius
        if self.id != 0 and not twosided and not (dot(nn, sub(s, p0)) > ZERO):
            return False
        x = sub(self.end, s)
        nx = dot(nrm, x)
        if nx == ZERO or np.isnan(nx):
            return False
        t = -dot(nrm, sub(s, p0)) / nx
        if not (ZERO <= t <= ONE):
            return False
        i = add(s, scale(t, x))
        s1, s2, s3 = signs(s, p0, p1, p2, i)
        if s1 != 0 and s2 != 0 and s1 != s2:
            return False  # rejected at once
        hit = inside(s1, s2, s3)
        if not hit:
            if not (r > ZERO):
                return False
            hit = (first and distpointsegment(i, p0, p1) < r) or distpointsegment(i, p1, p2) < r or \
                distpointsegment(i, p2, p0) < r
        if not hit:
            return False
        self.end = i
        self.normal = normalizevector(sub(s, i)) if twosided else nrm
        self.numface = f
        self.contact = True
        return True

    def push(self, f, c, m):
        self.centre = c
        self.normal = m
        self.numface = f
        self.contact = True

    def spheretriangle(self, f, p0, p1, p2, nn, nrm, first, twosided):
        r = self.radius
        c = self.centre
        if not twosided and not (dot(nn, sub(c, p0)) > ZERO):
            return False
        q = scale(-r, nrm)
        nq = dot(nrm, q)
        if nq == ZERO or np.isnan(nq):
            return False
        t = -dot(nrm, sub(c, p0)) / nq
        if not (MINUSONE <= t <= ONE):
            return False
        foot = add(c, scale(t, q))
        if inside(*signs(c, p0, p1, p2, foot)):
            m = normalizevector(sub(c, foot))
            self.push(f, add(foot, scale(r, m)), m)
            return True
        hit = False
        for a, b in ([(p0, p1)] if first else []) + [(p1, p2), (p2, p0)]:
            if distpointsegment(self.centre, a, b) < r:
                k = projectpointtosegment(self.centre, a, b)
                m = normalizevector(sub(self.centre, k))
                self.push(f, add(k, scale(r, m)), m)
                hit = True
        return hit

    # Node tests of the walks.
    def nodetest(self, c, h, nr):
        r = self.radius
        if self.kind == SPHERE:
            d = [abs(self.centre[k] - c[k]) for k in range(3)]
            if (r + nr) * (r + nr) > d[0] * d[0] + d[1] * d[1] + d[2] * d[2] and h[0] > d[0] - r and \
                    h[1] > d[1] - r and h[2] > d[2] - r:
                return 0
            return -1
        if not (distpointsegment(c, self.start, self.end) < r + nr):
            return -1
        s, e = self.start, self.end
        for k in range(3):
            hi, lo = c[k] + h[k] + r, c[k] - h[k] - r
            if (s[k] > hi and e[k] > hi) or (s[k] < lo and e[k] < lo):
                return -1
        return 0

    def facecallback(self, c, h, nr, element):
        if element is None:
            return self.nodetest(c, h, nr)
        self.testface(element)
        return 0

    def reaches(self, o):
        c = self.spherecentre(o)
        if self.kind == SPHERE:
            d = sub(c, self.centre)
            rr = o.sphere + self.radius
            return not (dot(d, d) > rr * rr)
        return not (distpointsegment(c, self.start, self.end) > self.radius + o.sphere)

    def testobject(self, i):
        o = self.objects[i]
        if not self.passes(o) or not self.reaches(o):
            return
        self.contact = False
        self.obj = o
        if self.hintface >= 0:
            self.testface(self.hintface)
        elif self.form != DST and o.octree is not None and o.octree.nodes:
            octreetest(o.octree, self.facecallback)
        else:
            for f in range(len(o.faces)):
                self.testface(f)
        if self.contact:
            self.numobj3d = i
            self.result = 1

    def sectorcallback(self, c, h, nr, element):
        if element is None:
            return self.nodetest(c, h, nr)
        self.testobject(element)
        return 0

    def objects_(self, sector):
        if self.hintface >= 0:
            self.testobject(self.numobj3d)
        elif sector is not None and sector.nodes:
            octreetest(sector, self.sectorcallback)
        else:
            for i in range(len(self.objects)):
                self.testobject(i)


def run(objects, sector, w):
    kind, form, id = w[1], w[2], int(w[3])
    start = (fl(w[4]), fl(w[5]), fl(w[6]))
    radius = fl(w[7])
    end0 = (fl(w[8]), fl(w[9]), fl(w[10]))
    numobj3d, numface = int(w[11]), int(w[12])
    if kind == SPHERE:
        if form != DST and not (radius >= ONE):
            radius = ONE  # below 1.0, or not a number
        if form == DST and not (radius >= ZERO):
            radius = ZERO  # the engine's rule: a negative radius (or not a number) tests nothing
    q = Query(objects, id, form, radius)
    q.kind = kind
    q.numobj3d, q.numface = numobj3d, numface
    # The hint: an existing object and one of its faces, else the query runs as -1, -1.
    outobj, outface = numobj3d, numface
    if numobj3d != -1:
        if 0 <= numobj3d < len(objects) and 0 <= numface < len(objects[numobj3d].faces):
            q.hintface = numface
        else:
            q.numobj3d = q.numface = -1
    tree = sector if form == SECTOR and q.hintface < 0 else None
    if kind == CYLINDER:
        q.start = start
        e = end0
        if radius > ZERO:
            d = normalizevector(sub(end0, start))
            e = add(end0, scale(radius, d))
        q.end = e
        q.objects_(tree)
        registers = "-"
        if q.result:
            registers = " ".join(["6", str(q.numobj3d), str(q.numface)] + [hexof(v) for v in q.end + q.normal])
            if radius > ZERO:
                q.end = add(q.end, scale(radius, q.normal))
        elif radius > ZERO:
            q.end = end0
        end = q.end
    else:
        q.centre = start
        q.objects_(tree)
        registers = "-"
        if q.result:
            contact = sub(q.centre, scale(radius, q.normal))
            registers = " ".join(["6", str(q.numobj3d), str(q.numface)] + [hexof(v) for v in contact + q.normal])
        end = q.centre
    if q.result:
        outobj, outface = q.numobj3d, q.numface
        normal = q.normal
    else:
        normal = (ZERO, ZERO, ZERO)
    for v in end + normal:
        assert isinstance(v, np.float32), "single precision throughout"
    return " ".join([str(q.result)] + [hexof(v) for v in end] + [str(outobj), str(outface)] +
                    [hexof(v) for v in normal] + [registers, "1", str(q.primitives)])


def main():
    objects, sector, out = [], Octree(), []
    with open(sys.argv[1]) as src:
        for line in src:
            w = line.split()
            if not w:
                continue
            k = w[0]
            if k == "object":
                objects.append(Obj(w))
            elif k == "src":
                objects[-1].src.append(tuple(fl(x) for x in w[1:4]))
            elif k == "dst":
                objects[-1].dst.append(tuple(fl(x) for x in w[1:4]))
            elif k == "face":
                objects[-1].faces.append((int(w[1]), int(w[2]), int(w[3])))
            elif k == "pf":
                objects[-1].pf.append(int(w[1]))
            elif k == "onode":
                if objects[-1].octree is None:
                    objects[-1].octree = Octree()
                objects[-1].octree.nodes.append(readnode(w))
            elif k == "oexcl":
                if objects[-1].octree is None:
                    objects[-1].octree = Octree()
                objects[-1].octree.exclude = [None if int(x) < 0 else int(x) for x in w[1:]]
            elif k == "snode":
                sector.nodes.append(readnode(w))
            elif k == "sexcl":
                sector.exclude = [None if int(x) < 0 else int(x) for x in w[1:]]
            elif k == "reset":
                objects, sector = [], Octree()
            elif k == "query":
                out.append(run(objects, sector, w))
            else:
                raise SystemExit("scncollidemodel: unknown record " + k)
    with open(sys.argv[2], "w") as dst:
        for line in out:
            dst.write(line + "\n")


if __name__ == "__main__":
    main()
