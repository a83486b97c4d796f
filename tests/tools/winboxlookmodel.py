#!/usr/bin/env python3
"""The static looks of the toolkit's widgets, drawn from their recipes into a 16-bit client picture.

Reads a description written by the widget tests and the client picture before the widgets, and
works out for each widget its place and size in pixels and the picture after its creator drew
it: frames, outlines, the groove, the field gradient and the white box rows are theme-colour
fills of draw type 0 (exact); skin faces and icons are alpha blits of the skin pictures (a pixel
of a face may differ from the model by one step of each channel, the blit's rounding); scroller
strips are flat copies (exact); the cells that label and caption texts cover are masked.

Description lines:
  client W H                      the client picture's size (the picture: W x H 16-bit words)
  colour I A R G B                theme colour I
  fonts FW1 FH1 FH2               cell sizes of fonts 1 and 2
  scroller E                      the scroller's end length
  skin NAME W H HEX               a 32-bit picture, bytes alpha, red, green, blue a pixel
  skin16 NAME W H HEX             a 16-bit picture (opaque), RGB565 words low byte first
  widget KIND POSX POSY A B C D CHARS TEXTWIDTH ICON
      KIND 0..22; POSX, POSY in layout units; A..D the creator's size and value arguments
      (sizex, sizey; for check and toggle kinds mask, comp and the variable's value; for the
      custom button the index); CHARS the text's length, TEXTWIDTH its width in font 2; ICON a
      skin name or "-".

Writes OUT.txt ("widget X Y W H" for each widget that was created, "none" for one that was not),
OUT.pixels (the picture, 16-bit little-endian) and OUT.class (a byte a pixel: 0 exact, 1 face,
2 masked).

Usage: winboxlookmodel.py DESCRIPTION BEFORE OUT
"""
import sys

import numpy as np

EXACT, FACE, MASKED = 0, 1, 2


def pack(r, g, b):
    return ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3)


class Picture:
    def __init__(self, pixels, w, h):
        self.p = pixels.reshape(h, w).copy()
        self.cls = np.zeros((h, w), np.uint8)
        self.w, self.h = w, h

    def clip(self, x, y, w, h):
        x0, y0, x1, y1 = max(x, 0), max(y, 0), min(x + w, self.w), min(y + h, self.h)
        return (x0, y0, x1, y1) if x0 < x1 and y0 < y1 else None

    def fill(self, x, y, w, h, colour, lowerrg=0, lowerb=0):
        if w <= 0 or h <= 0:
            return
        box = self.clip(x, y, w, h)
        if box is None:
            return
        _, r, g, b = colour
        x0, y0, x1, y1 = box
        self.p[y0:y1, x0:x1] = pack(max(r - lowerrg, 0), max(g - lowerrg, 0), max(b - lowerb, 0))
        self.cls[y0:y1, x0:x1] = EXACT

    def mask(self, x, y, w, h):
        box = self.clip(x, y, w, h)
        if box is not None:
            x0, y0, x1, y1 = box
            self.cls[y0:y1, x0:x1] = MASKED

    def block(self, skin, x, y, sx, sy, w, h, alpha):
        """Source block (sx, sy) w by h of the skin at (x, y): alpha blended or a flat copy."""
        pixels, sw, sh = skin
        for j in range(h):
            for i in range(w):
                u, v, dx, dy = sx + i, sy + j, x + i, y + j
                if not (0 <= u < sw and 0 <= v < sh and 0 <= dx < self.w and 0 <= dy < self.h):
                    continue
                a, r, g, b = (int(c) for c in pixels[v, u])
                if not alpha:
                    self.p[dy, dx] = pack(r, g, b)
                    self.cls[dy, dx] = EXACT
                    continue
                k = a + 1 if a >= 193 else a
                if k == 0:
                    continue
                d = int(self.p[dy, dx])
                dr, dg, db = (d >> 11) << 3, ((d >> 5) & 63) << 2, (d & 31) << 3
                mix = [dc + (((sc - dc) * k) >> 8) for sc, dc in ((r, dr), (g, dg), (b, db))]
                self.p[dy, dx] = pack(*mix)
                self.cls[dy, dx] = FACE

    def face(self, skin, x, y):
        if skin is not None:
            self.block(skin, x, y, 0, 0, skin[1], skin[2], True)


class Model:
    def __init__(self, description, before):
        self.colours, self.skins, self.widgets = {}, {}, []
        for line in description:
            w = line.split()
            if not w:
                continue
            if w[0] == "client":
                size = int(w[1]), int(w[2])
            elif w[0] == "colour":
                self.colours[int(w[1])] = tuple(int(v) for v in w[2:6])
            elif w[0] == "fonts":
                self.fw1, self.fh1, self.fh2 = (int(v) for v in w[1:4])
            elif w[0] == "scroller":
                self.e = int(w[1])
            elif w[0] in ("skin", "skin16"):
                sw, sh = int(w[2]), int(w[3])
                data = np.frombuffer(bytes.fromhex(w[4]) if len(w) > 4 else b"", np.uint8)
                if w[0] == "skin16":
                    # Widened to 32 bits the way the blit reads a 16-bit source: opaque.
                    v = data.view("<u2").astype(np.int32).reshape(sh, sw)
                    data = np.stack([np.full_like(v, 255), (v >> 11) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3], -1)
                self.skins[w[1]] = (data.reshape(sh, sw, 4), sw, sh)
            elif w[0] == "widget":
                self.widgets.append([int(v) for v in w[1:10]] + [w[10]])
        self.pic = Picture(np.frombuffer(before, "<u2"), *size)

    def skin(self, name):
        return self.skins.get(name)

    def size(self, name):
        s = self.skin(name)
        return (s[1], s[2]) if s is not None else (0, 0)

    # The recipes.
    def c(self, i):
        return self.colours[i]

    def outline(self, x, y, w, h, a, b):
        f = self.pic.fill
        f(x, y, w, 1, self.c(a))
        f(x, y + h - 1, w, 1, self.c(b))
        f(x, y + 1, 1, h - 1, self.c(a))
        f(x + w - 1, y + 1, 1, h - 1, self.c(b))
        f(x + w - 1, y, 1, 1, self.c(2))
        f(x, y + h - 1, 1, 1, self.c(2))

    def sunken(self, x, y, w, h):
        self.outline(x, y, w, h, 1, 3)
        f, c2 = self.pic.fill, self.c(2)
        f(x + 1, y + 1, w - 2, 1, c2)
        f(x + 1, y + h - 2, w - 2, 1, c2)
        f(x + 1, y + 2, 1, h - 4, c2)
        f(x + w - 2, y + 2, 1, h - 4, c2)

    def groove(self, x, y, w, h):
        f, c1, c3 = self.pic.fill, self.c(1), self.c(3)
        f(x, y, w, 1, c1)
        f(x + 1, y + 1, w - 2, 1, c3)
        f(x, y + h - 1, w, 1, c3)
        f(x + 1, y + h - 2, w - 2, 1, c1)
        f(x, y + 1, 1, h - 1, c1)
        f(x + 1, y + 2, 1, h - 3, c3)
        f(x + w - 1, y + 1, 1, h - 1, c3)
        f(x + w - 2, y + 2, 1, h - 3, c1)
        for i, j in ((x + w - 1, y), (x + w - 2, y + 1), (x, y + h - 1), (x + 1, y + h - 2)):
            f(i, j, 1, 1, self.c(2))

    def gradient(self, x, y, w):
        for i in range(13):
            lower = 4 * (12 - i)
            self.pic.fill(x + 2, y + 2 + i, w - 4, 1, self.c(4), lower, lower)

    def whiterows(self, x, y, w, rows):
        for i in range(rows):
            lowerrg = lowerb = 0
            if i <= 8:
                lowerrg = lowerb = 8 * (8 - i)
            elif (i // 12) % 2 == 1:
                lowerrg = 16
            self.pic.fill(x + 2, y + 2 + i, w - 4, 1, self.c(4), lowerrg, lowerb)

    def label(self, x, y, textwidth):
        # The text at (x, y) and its shadow a pixel right and down.
        if textwidth > 0:
            self.pic.mask(x, y, textwidth + 2, self.fh2 + 1)

    def text1(self, x, y, chars):
        if chars > 0:
            self.pic.mask(x, y, chars * self.fw1 + 1, self.fh1 + 1)

    def caption(self, x, y, chars):
        bw, bh = self.size("button")
        self.text1(x + ((bw - 1) >> 1) + 2, y + (bh >> 1) - (self.fh1 >> 1), chars)

    def threeslice(self, name, x, y, w):
        s = self.skin(name)
        if s is None:
            return
        sw, sh = s[1], s[2]
        half, n = (sw - 1) >> 1, w - sw + 1
        self.pic.block(s, x, y, 0, 0, half, sh, True)
        for i in range(n):
            self.pic.block(s, x + half + i, y, half, 0, 1, sh, True)
        self.pic.block(s, x + half + max(n, 0), y, half + 1, 0, half, sh, True)

    def strip(self, name, x, y, length, horizontal):
        s = self.skin(name)
        if s is None:
            return
        sw, sh, e = s[1], s[2], self.e
        if horizontal:
            for i in range(e, length - e):
                self.pic.block(s, x + i, y, sw >> 1, 0, 1, sh, False)
            self.pic.block(s, x, y, 0, 0, sw >> 1, sh, False)
            self.pic.block(s, x + length - (sw >> 1), y, sw >> 1, 0, sw >> 1, sh, False)
        else:
            for i in range(e, length - e):
                self.pic.block(s, x, y + i, 0, sh >> 1, sw, 1, False)
            self.pic.block(s, x, y, 0, 0, sw, sh >> 1, False)
            self.pic.block(s, x, y + length - (sh >> 1), 0, sh >> 1, sw, sh >> 1, False)

    def widget(self, kind, posx, posy, a, b, c, d, chars, textwidth, icon):
        """Draws one widget; answers its (x, y, w, h) or None when nothing is created."""
        x, y = 2 * posx, 2 * posy
        icon = self.skin(icon) if icon != "-" else None
        on = (c & a) != 0 if a != 0 else c == b
        framed = (2 * a + 4, 2 * b + 4)
        if kind == 0:
            w, h = 8 * chars, 12
            self.label(x, y, textwidth)
        elif kind in (1, 2):
            w, h = self.size("checkbox") if kind == 1 else (14, 14)
            self.face(x, y, "checkbox")
            self.label(x + (w + 4 if kind == 1 else 18), y + 2, textwidth)
        elif kind == 3:
            bw = self.size("button")[0]
            if icon is not None:
                w, h = bw + 2 * a - 1, 2 * b + 8
            else:
                w, h = chars * self.fw1 + bw + 3, self.fh1 + 8
            self.threeslice("button", x, y, w)
            if icon is not None:
                self.pic.face(icon, x + 2, y + 2)
            self.caption(x, y, chars)
        elif kind == 4:
            if icon is None and chars == 0:
                return None
            w, h = (2 * a, 2 * b) if icon is not None else (chars * self.fw1 + 6, self.fh1 + 6)
            if icon is not None:
                self.pic.face(icon, x, y)
            self.text1(x + 3, y + 3, chars)
        elif kind in (5, 6, 16):
            if (kind == 5 and a == 0) or (kind != 5 and a < 3):
                return None
            w, h = 8 * a + 6, 17
            if kind == 16:
                self.pic.fill(x + 2, y + 2, w - 4, 13, self.c(4))
            else:
                self.gradient(x, y, w)
            self.sunken(x, y, w, h)
            self.label(x + w + 4, y + 3, textwidth)
        elif kind == 7:
            if a <= 0:
                return None
            w, h = 2 * a, 4
            self.pic.fill(x, y + 1, w, 1, self.c(1))
            self.pic.fill(x, y + 2, w, 1, self.c(3))
        elif kind == 8:
            w, h = 30, 16
            self.pic.fill(x + 2, y + 2, 26, 12, self.c(4))
            self.sunken(x, y, w, h)
            self.label(x + 34, y + 3, textwidth)
        elif kind in (9, 12, 15):
            w, h = (max(v, 4) for v in framed)
            if kind == 9:
                self.outline(x, y, w, h, 1, 3)
            elif kind == 15:
                self.outline(x, y, w, h, 3, 1)
            else:
                self.groove(x, y, w, h)
                self.label(x + 3, y + 3, textwidth)
        elif kind == 10:
            w, h = framed
            self.pic.fill(x + 2, y + 2, 2 * a, 2 * b, self.c(0))
            self.sunken(x, y, w, h)
        elif kind == 11:
            w, h = framed
            self.whiterows(x, y, w, 2 * b)
            self.sunken(x, y, w, h)
        elif kind == 13:
            w, h = 8 * max(a, 0) + 168, 22
            self.strip("hscroller", x, y, w, True)
        elif kind == 14:
            w, h = 22, 8 * max(b, 0) + 168
            self.strip("vscroller", x, y, h, False)
        elif kind in (17, 18):
            tw = self.size("togglebutton")[0]
            w, h = chars * self.fw1 + tw + 3, self.fh1 + 8
            self.threeslice("togglebutton" if on else "button", x, y, w)
            self.caption(x, y, chars)
        elif kind == 19:
            sw, sh = self.size("slider")
            w, h = 64, sh
            gy = y + ((h - 8) >> 1)
            self.pic.fill(x + 2, gy + 2, 60, 4, self.c(2))
            self.sunken(x, gy, 64, 8)
            self.label(x + 64 + (sw >> 1) + 4, y + ((h - self.fh2) >> 1) + 1, textwidth)
        elif kind in (20, 21, 22):
            if kind == 22 and not 0 <= a <= 3:
                return None
            name = {20: "spinner", 21: "droplist"}.get(kind) or ("buttonup", "buttondown", "buttonleft", "buttonright")[a]
            w, h = self.size(name)
            self.face(x, y, name)
            self.label(x + w + 4, y + ((h - self.fh2) >> 1), textwidth)
        else:
            return None
        return x, y, w, h

    def face(self, x, y, name):
        self.pic.face(self.skin(name), x, y)

    def run(self):
        return [self.widget(*w) for w in self.widgets]


def main():
    with open(sys.argv[1]) as description, open(sys.argv[2], "rb") as before:
        model = Model(description, before.read())
    places = model.run()
    out = sys.argv[3]
    with open(out + ".txt", "w") as f:
        for p in places:
            f.write("none\n" if p is None else "widget %d %d %d %d\n" % p)
    model.pic.p.astype("<u2").tofile(out + ".pixels")
    model.pic.cls.tofile(out + ".class")


if __name__ == "__main__":
    main()
