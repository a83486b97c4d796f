#!/usr/bin/python3
"""Reference of the screen's bitmap blits (block, zoom, rotozoom), written from their rules in
closed form with numpy: the mapping of every destination pixel to its source pixel, the clipping,
the six source decodings and the twelve blend formulas.

Input (argument 1): one JSON case per line with the fields kind ("block", "zoom" or "roto"), args
(the call's ints in order, the bitmap left out), depth, bsizex, bsizey, picture and palette (hex of
the raw picture and of the 1,536-byte palette block), width, height and screen (hex of the draw
buffer before the call). Output (argument 2): per case one line, the hex of the draw buffer after.
"""
import json
import math
import sys

import numpy as np

XCOS = [int(4096.0 * math.cos(2.0 * math.pi * i / 8192.0)) for i in range(8192)]
XSIN = [int(4096.0 * math.sin(2.0 * math.pi * i / 8192.0)) for i in range(8192)]


def blitfactor(f):
    if f < 0:
        return 0
    if f <= 192:
        return f
    return 255 if f >= 254 else f + 1


def tdiv(a, b):
    """Integer division truncated toward zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def decode(depth, picture, palette, bw, bh):
    """Per source pixel: r, g, b, the alpha (None without one), the binary threshold and the RGB565
    value written unchanged by the flat copies of 8- and 16-bit sources (None otherwise)."""
    raw = np.frombuffer(picture, dtype=np.uint8)
    direct = None
    if depth == 8:
        idx = raw.reshape(bh, bw).astype(np.int64)
        entries = np.frombuffer(palette[:1024], dtype=np.uint8).reshape(256, 4).astype(np.int64)
        cache = np.frombuffer(palette[1024:1536], dtype="<u2").astype(np.int64)
        a = entries[idx, 0]
        r, g, b = entries[idx, 1], entries[idx, 2], entries[idx, 3]
        return r, g, b, a, a >= 128, cache[idx]
    if depth in (12, 15, 16):
        x = np.frombuffer(picture, dtype="<u2").reshape(bh, bw).astype(np.int64)
        if depth == 12:
            n = x >> 12
            return (x >> 4) & 0xF0, x & 0xF0, (x << 4) & 0xF0, n * 16 + np.where(n >= 9, 15, 0), n >= 8, None
        if depth == 15:
            flag = (x >> 15) & 1
            return (x >> 7) & 0xF8, (x >> 2) & 0xF8, (x << 3) & 0xF8, flag * 255, flag == 1, None
        direct = x
        return (x >> 8) & 0xF8, (x >> 3) & 0xFC, (x << 3) & 0xF8, None, np.ones_like(x, dtype=bool), direct
    if depth == 24:
        p = raw.reshape(bh, bw, 3).astype(np.int64)
        return p[..., 0], p[..., 1], p[..., 2], None, np.ones((bh, bw), dtype=bool), None
    p = raw.reshape(bh, bw, 4).astype(np.int64)
    return p[..., 1], p[..., 2], p[..., 3], p[..., 0], p[..., 0] >= 128, None


def pack(r, g, b):
    return ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xFF) >> 3)


def blend(screen, width, xs, ys, us, vs, source, drawtype, factors):
    """Blends source pixels (us, vs) into destination pixels (xs, ys) by the draw type."""
    if len(xs) == 0:
        return
    r, g, b, a, drawn, direct = (None if v is None else v[vs, us] for v in source)
    fa, fr, fg, fb = factors
    at = ys * width + xs
    d = screen[at]
    dr, dg, db = (d >> 8) & 0xF8, (d >> 3) & 0xFC, (d << 3) & 0xFF
    keep = np.ones(len(xs), dtype=bool)
    if drawtype in (8, 9):
        keep = drawn
    if drawtype in (1, 3, 5, 9, 11):
        r, g, b = (r * fr) >> 8, (g * fg) >> 8, (b * fb) >> 8
    if drawtype in (0, 8) and direct is not None:
        out = direct
    elif drawtype in (0, 1, 8, 9):
        out = pack(r, g, b)
    elif drawtype in (2, 3):
        out = pack(np.minimum(255, dr + r), np.minimum(255, dg + g), np.minimum(255, db + b))
    elif drawtype in (4, 5):
        out = pack(np.maximum(0, dr - r), np.maximum(0, dg - g), np.maximum(0, db - b))
    elif drawtype == 6:
        out = pack(np.minimum(255, (dr * r) >> 7), np.minimum(255, (dg * g) >> 7), np.minimum(255, (db * b) >> 7))
    elif drawtype == 7:
        out = pack(np.minimum(255, (dr * r * fr) >> 15), np.minimum(255, (dg * g * fg) >> 15),
                   np.minimum(255, (db * b * fb) >> 15))
    else:
        if a is None:
            w = np.full(len(xs), fa, dtype=np.int64)
        else:
            w = (a * fa) >> 8
            w = w + (w >= 193)
        out = pack(dr + (((r - dr) * w) >> 8), dg + (((g - dg) * w) >> 8), db + (((b - db) * w) >> 8))
    screen[at[keep]] = out[keep]


def prepare(args):
    """The draw type after the full-factor rule and the normalised factors; None draws nothing."""
    drawtype, da, dr, dg, db = args
    f = (blitfactor(da), blitfactor(dr), blitfactor(dg), blitfactor(db))
    if drawtype < 0 or drawtype > 11:
        return None, f
    if drawtype & 1 and dr >= 254 and dg >= 254 and db >= 254:
        drawtype &= ~1
    if drawtype == 3 and f[1] == f[2] == f[3] == 0:
        return None, f
    if drawtype == 11 and f[0] == 0:
        return None, f
    return drawtype, f


def block(case, screen, source, startx, starty, bsx, bsy, bsizex, bsizey, paint):
    w, h, bw, bh = case["width"], case["height"], case["bsizex"], case["bsizey"]
    drawtype, f = prepare(paint)
    if drawtype is None or bsx >= bw or bsy >= bh:
        return
    ox, oy = startx - bsx, starty - bsy
    x0, x1 = max(startx, 0, ox), min(startx + bsizex, w, ox + bw)
    y0, y1 = max(starty, 0, oy), min(starty + bsizey, h, oy + bh)
    if x0 >= x1 or y0 >= y1:
        return
    ys, xs = np.mgrid[y0:y1, x0:x1]
    xs, ys = xs.ravel(), ys.ravel()
    blend(screen, w, xs, ys, xs - ox, ys - oy, source, drawtype, f)


def zoom(case, screen, source, args):
    startx, starty, sizex, sizey, bsx, bsy, bsizex, bsizey = args[:8]
    if sizex == bsizex and sizey == bsizey:
        block(case, screen, source, startx, starty, bsx, bsy, bsizex, bsizey, args[8:])
        return
    if min(sizex, sizey, bsizex, bsizey) < 1:
        return
    w, h, bw, bh = case["width"], case["height"], case["bsizex"], case["bsizey"]
    stepx, stepy = (bsizex << 12) // sizex, (bsizey << 12) // sizey
    if startx < 0:
        bsx -= (startx * stepx) >> 12
        sizex += startx
        startx = 0
    if startx + sizex > w:
        sizex = w - startx
    if starty < 0:
        bsy -= (starty * stepy) >> 12
        sizey += starty
        starty = 0
    rows = h - starty if starty + sizey > h else sizey
    if bsx >= bw or bsy >= bh:
        return
    bsx, bsy = max(bsx, 0), max(bsy, 0)
    drawtype, f = prepare(args[8:])
    if drawtype is None or sizex <= 0 or rows <= 0:
        return
    js, iz = np.mgrid[0:rows, 0:sizex]
    iz, js = iz.ravel().astype(np.int64), js.ravel().astype(np.int64)
    # A sample past the bitmap's last column or row reads that column or row.
    us = np.minimum(bsx + ((iz * stepx) >> 12), bw - 1)
    vs = np.minimum(bsy + ((js * stepy) >> 12), bh - 1)
    blend(screen, w, startx + iz, starty + js, us, vs, source, drawtype, f)


def roto(case, screen, source, args):
    startx, starty, sizex, sizey, bsx, bsy, bsizex, bsizey, angle = args[:9]
    if angle == 0:
        zoom(case, screen, source, args[:8] + args[9:])
        return
    if min(sizex, sizey, bsizex, bsizey) < 1:
        return
    w, h, bw, bh = case["width"], case["height"], case["bsizex"], case["bsizey"]
    bx0, by0 = max(bsx, 0), max(bsy, 0)
    bx1, by1, cw, ch = bx0 + bsizex, by0 + bsizey, bsizex, bsizey
    if bx1 > bw:
        bx1, cw = bw, bw - bx0
    if by1 > bh:
        by1, ch = bh, bh - by0
    c, s = XCOS[(angle + 2048) & 8191], XSIN[(angle + 2048) & 8191]
    cx, cy = startx + (sizex >> 1), starty + (sizey >> 1)
    rc, pc = bx0 + (cw >> 1), by0 + (ch >> 1)
    r = math.isqrt((sizex >> 1) ** 2 + (sizey >> 1) ** 2)
    x0, y0 = min(max(cx - r, 0), w - 1), min(max(cy - r, 0), h - 1)
    x1, y1 = min(max(cx + r, 0), w), min(max(cy + r, 0), h)
    if startx >= x1 or starty >= y1:
        return
    drawtype, f = prepare(args[9:])
    if drawtype is None or x0 >= x1 or y0 >= y1:
        return
    kxx, kxy = tdiv(s * cw, sizex), tdiv(c * cw, sizex)
    kyx, kyy = tdiv(c * ch, sizey), tdiv(s * ch, sizey)
    ys, xs = np.mgrid[y0:y1, x0:x1]
    xs, ys = xs.ravel().astype(np.int64), ys.ravel().astype(np.int64)
    dx, dy = xs - cx, ys - cy
    us = rc + ((kxx * dx + kxy * dy) >> 12)
    vs = pc - ((kyx * dx - kyy * dy) >> 12)
    inside = (us >= bx0) & (us < bx1) & (vs >= by0) & (vs < by1)
    blend(screen, w, xs[inside], ys[inside], us[inside], vs[inside], source, drawtype, f)


def main():
    with open(sys.argv[1]) as cases, open(sys.argv[2], "w") as out:
        for line in cases:
            case = json.loads(line)
            screen = np.frombuffer(bytes.fromhex(case["screen"]), dtype="<u2").astype(np.int64)
            source = decode(case["depth"], bytes.fromhex(case["picture"]), bytes.fromhex(case["palette"]),
                            case["bsizex"], case["bsizey"])
            args = case["args"]
            if case["kind"] == "block":
                block(case, screen, source, *args[:6], args[6:])
            elif case["kind"] == "zoom":
                zoom(case, screen, source, args)
            else:
                roto(case, screen, source, args)
            out.write(screen.astype("<u2").tobytes().hex() + "\n")


if __name__ == "__main__":
    main()
