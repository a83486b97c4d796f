#!/usr/bin/env python3
"""Writes the pictures of the game's menu and cursor as raw 32-bit pixels (blue, green, red, alpha
bytes), which mkmtrd turns into the engine's bitmap files:
   makehud.py glyphs.cpp outdir
 - font.raw (128 by 72): the letters of the menu and of the bars' labels, the codes 32 to 127 in
   six rows of sixteen cells of 8 by 12 pixels, white where a glyph is drawn, clear elsewhere. The
   shapes are the engine toolkit's own 8 by 12 glyphs, read from their text grid (glyphs.cpp,
   sources/ui/vk_winboxglyphs.cpp: '#' a drawn pixel, codes 32 to 255, 16 cells to a row).
 - cursor.raw (13 by 13): the mouse cursor, a white cross of bars 3 pixels wide, clear around it
   (its hot spot is the middle pixel, 6 and 6)."""
import os
import re
import sys

CELLX, CELLY, PERROW, FIRST, COUNT = 8, 12, 16, 32, 96
WHITE, CLEAR = bytes((255, 255, 255, 255)), bytes((0, 0, 0, 0))


def grid(path):
    """The rows of the 8 by 12 sheet of the toolkit's glyph grid."""
    try:
        with open(path, encoding="utf-8") as source:
            text = source.read()
    except OSError as error:
        sys.exit(f"makehud.py: cannot read {path}: {error}")
    found = re.search(r"vk_winboxglyphs_medium\[\]\s*=\s*\{(.*?)\};", text, re.S)
    if not found:
        sys.exit(f"makehud.py: no 8 by 12 glyph grid in {path}")
    rows = re.findall(r'"([.#]+)"', found.group(1))
    need = CELLY * COUNT // PERROW
    if len(rows) < need or any(len(r) != CELLX * PERROW for r in rows[:need]):
        sys.exit(f"makehud.py: the glyph grid of {path} is not {CELLX * PERROW} by {need} pixels or more")
    return rows[:need]


def write(path, pixels):
    with open(path, "wb") as out:
        out.write(b"".join(pixels))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: makehud.py glyphs.cpp outdir")
    rows, outdir = grid(sys.argv[1]), sys.argv[2]
    # The grid starts at code 32, as the font does: its first six rows are the codes 32 to 127.
    write(os.path.join(outdir, "font.raw"), [WHITE if c == "#" else CLEAR for row in rows for c in row])
    write(os.path.join(outdir, "cursor.raw"),
          [WHITE if abs(x - 6) <= 1 or abs(y - 6) <= 1 else CLEAR for y in range(13) for x in range(13)])


main()
