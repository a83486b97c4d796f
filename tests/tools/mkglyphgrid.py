#!/usr/bin/env python3
"""Writes the toolkit's glyph sheets as text grids (sources/ui/vk_winboxglyphs.cpp).

The sheets hold the codes 32 to 255, 16 glyph cells to a row; '#' is an opaque pixel, '.' a clear
one. The glyph shapes are taken from the public-domain misc-fixed fonts 4x6 and 6x12 (Debian
package xfonts-base, turned into BDF with pcf2bdf); a 6x12 glyph sits at the left of its 8 by 12
cell, so that the measured proportional widths come out of the same sheet.

Usage: mkglyphgrid.py 4x6.bdf 6x12.bdf output.cpp
"""
import sys

FIRST, LAST, PERROW = 32, 255, 16


def readbdf(path):
    glyphs, enc, bbx, rows, inbitmap = {}, None, None, [], False
    descent = 0
    for line in open(path, encoding="latin-1"):
        w = line.split()
        if not w:
            continue
        if w[0] == "FONTBOUNDINGBOX":
            descent = -int(w[4])
        elif w[0] == "ENCODING":
            enc = int(w[1])
        elif w[0] == "BBX":
            bbx = [int(v) for v in w[1:5]]
        elif w[0] == "BITMAP":
            inbitmap, rows = True, []
        elif w[0] == "ENDCHAR":
            inbitmap = False
            if enc is not None and FIRST <= enc <= LAST:
                glyphs[enc] = (bbx, rows)
        elif inbitmap:
            rows.append(int(w[0], 16) << (8 * (4 - len(w[0]) // 2)) if len(w[0]) < 8 else int(w[0], 16))
            rows[-1] = (w[0], rows[-1])
    return glyphs, descent


def sheet(path, cellx, celly):
    glyphs, descent = readbdf(path)
    count = LAST - FIRST + 1
    nrow = (count + PERROW - 1) // PERROW
    grid = [["."] * (cellx * PERROW) for _ in range(celly * nrow)]
    for code, ((w, h, xoff, yoff), rows) in glyphs.items():
        g = code - FIRST
        ox, oy = cellx * (g % PERROW), celly * (g // PERROW)
        top = (celly - descent) - (yoff + h)
        for r, (text, _) in enumerate(rows):
            bits = int(text, 16)
            nbits = 4 * len(text)
            for c in range(w):
                if bits >> (nbits - 1 - c) & 1:
                    x, y = xoff + c, top + r
                    if 0 <= x < cellx and 0 <= y < celly:
                        grid[oy + y][ox + x] = "#"
    return ["".join(row) for row in grid]


def emit(out, name, rows, cellx, celly):
    out.write(f"// {cellx} by {celly} cells, {len(rows[0])} by {len(rows)} pixels.\n")
    out.write(f"const char *const {name}[] = {{\n")
    for row in rows:
        out.write(f'    "{row}",\n')
    out.write("};\n\n")


def main():
    low, medium, output = sys.argv[1:4]
    with open(output, "w") as out:
        out.write("// Window toolkit: the glyph sheets of the built-in fonts as text grids ('#' opaque), codes 32\n")
        out.write("// to 255, 16 cells to a row. Written by tests/tools/mkglyphgrid.py; the shapes are the\n")
        out.write("// public-domain misc-fixed 4x6 and 6x12 fonts.\n")
        out.write('#include "ui/vk_winboxglyphs.h"\n\n')
        emit(out, "vk_winboxglyphs_low", sheet(low, 4, 6), 4, 6)
        emit(out, "vk_winboxglyphs_medium", sheet(medium, 8, 12), 8, 12)


main()
