#!/usr/bin/env python3
"""Independent reference of the fast lines, written from the rules of the integer line (clipped
once with integer products and truncating divisions, stepped in 16.16 fixed point) and of the
float line (the same steps in single precision, every operation rounded to a float):

- fixtures/lines.txt: 10,000 random lines, half integer and half float, in window coordinates of
  a 64 x 48 window at (100, 100) on the screen; ends near the window or up to 2^30 away. Each line
  gives the kind (i or f), the four ends and the FNV-1a digest of the pixels drawn, taken in row
  order as "x,y;" texts in window coordinates.

Run from anywhere: python3 tests/render/gen_renderlines.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "fixtures")

LEFT, TOP, WIDTH, HEIGHT = 100, 100, 64, 48
RIGHT, BOTTOM = LEFT + WIDTH - 1, TOP + HEIGHT - 1


def tdiv(a, b):
    """Integer division truncating toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def intline(x1, y1, x2, y2):
    ax, ay, bx, by = x1 + LEFT, y1 + TOP, x2 + LEFT, y2 + TOP
    if ay > by:
        ax, ay, bx, by = bx, by, ax, ay
    if by < TOP or ay > BOTTOM:
        return set()
    if ay < TOP:
        ax += tdiv((TOP - ay) * (bx - ax), by - ay)
        ay = TOP
    if by > BOTTOM:
        bx = ax + tdiv((BOTTOM - ay) * (bx - ax), by - ay)
        by = BOTTOM
    if ax < LEFT:
        if bx < LEFT:
            return set()
        ay += tdiv((LEFT - ax) * (by - ay), bx - ax)
        ax = LEFT
    elif bx < LEFT:
        by += tdiv((LEFT - bx) * (by - ay), bx - ax)
        bx = LEFT
    if ax > RIGHT:
        if bx > RIGHT:
            return set()
        ay = by + tdiv((RIGHT - bx) * (by - ay), bx - ax)
        ax = RIGHT
    elif bx > RIGHT:
        by = ay + tdiv((RIGHT - ax) * (by - ay), bx - ax)
        bx = RIGHT
    dx, dy = bx - ax, by - ay
    n = max(abs(dx), abs(dy)) + 1
    sx, sy = tdiv(dx << 16, n), tdiv(dy << 16, n)
    px, py = ax << 16, ay << 16
    out = set()
    for _ in range(n):
        out.add(((px >> 16) - LEFT, (py >> 16) - TOP))
        px += sx
        py += sy
    return out


def floatline(x1, y1, x2, y2):
    left, top, right, bottom = float(LEFT), float(TOP), float(RIGHT), float(BOTTOM)
    ax, ay = f32(x1 + left), f32(y1 + top)
    bx, by = f32(x2 + left), f32(y2 + top)
    if ay > by:
        ax, ay, bx, by = bx, by, ax, ay
    if by < top or ay > bottom:
        return set()

    def cut(base, p, q, r):  # base + p * q / r, each step rounded
        return f32(base + f32(f32(p * q) / r))

    if ay < top:
        ax = cut(ax, f32(top - ay), f32(bx - ax), f32(by - ay))
        ay = top
    if by > bottom:
        bx = cut(ax, f32(bottom - ay), f32(bx - ax), f32(by - ay))
        by = bottom
    if ax < left:
        if bx < left:
            return set()
        ay = cut(ay, f32(left - ax), f32(by - ay), f32(bx - ax))
        ax = left
    elif bx < left:
        by = cut(by, f32(left - bx), f32(by - ay), f32(bx - ax))
        bx = left
    if ax > right:
        if bx > right:
            return set()
        ay = cut(by, f32(right - bx), f32(by - ay), f32(bx - ax))
        ax = right
    elif bx > right:
        by = cut(ay, f32(right - ax), f32(by - ay), f32(bx - ax))
        bx = right
    if not (left <= ax <= right and left <= bx <= right and top <= ay <= bottom and top <= by <= bottom):
        return set()
    dx, dy = f32(bx - ax), f32(by - ay)
    n = int(max(abs(dx), abs(dy))) + 1
    sx, sy = f32(dx / n), f32(dy / n)
    px, py = ax, ay
    out = set()
    for _ in range(n):
        x, y = int(px), int(py)
        if LEFT <= x <= RIGHT and TOP <= y <= BOTTOM:
            out.add((x - LEFT, y - TOP))
        px, py = f32(px + sx), f32(py + sy)
    return out


def digest(pixels):
    h = 0x811C9DC5
    for x, y in sorted(pixels, key=lambda p: (p[1], p[0])):
        for c in ("%d,%d;" % (x, y)).encode():
            h = ((h ^ c) * 0x01000193) & 0xFFFFFFFF
    return h


def main():
    state = 2463534242
    def rand():
        nonlocal state
        state ^= (state << 13) & 0xFFFFFFFF
        state ^= state >> 17
        state ^= (state << 5) & 0xFFFFFFFF
        return state

    def end(limit):
        kind = rand() % 4
        if kind == 0:
            return (rand() % (1 << 31)) - (1 << 30)  # up to 2^30 away
        if kind == 1:
            return (rand() % 4000) - 2000
        return (rand() % (limit + 40)) - 20  # near the window

    os.makedirs(FIXTURES, exist_ok=True)
    with open(os.path.join(FIXTURES, "lines.txt"), "w") as out:
        out.write("# kind x1 y1 x2 y2 digest (gen_renderlines.py)\n")
        for i in range(10000):
            x1, y1, x2, y2 = end(WIDTH), end(HEIGHT), end(WIDTH), end(HEIGHT)
            if i % 2 == 0:
                out.write("i %d %d %d %d %08x\n" % (x1, y1, x2, y2, digest(intline(x1, y1, x2, y2))))
            else:
                # float ends: the integer ends plus a fraction, exact as floats
                fx1, fy1 = f32(x1 + (rand() % 8) / 8.0), f32(y1 + (rand() % 8) / 8.0)
                fx2, fy2 = f32(x2 + (rand() % 8) / 8.0), f32(y2 + (rand() % 8) / 8.0)
                out.write("f %r %r %r %r %08x\n" % (fx1, fy1, fx2, fy2, digest(floatline(fx1, fy1, fx2, fy2))))


if __name__ == "__main__":
    main()
