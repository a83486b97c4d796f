#!/usr/bin/env python3
"""mkaspr.py: writes an animated sprite file (an ASPR chunk) of plain 16-bit frames.

Usage: mkaspr.py [-v version] [-n name] [-c crun] [-f freq] [-l flag] output sizex sizey colour...

Every colour (RRGGBB in hexadecimal) gives one frame of sizex x sizey RGB565 pixels of that
colour, stored as an MTRD chunk of version 6000 (NAME char[512], the picture unpacked) named
f0, f1, ...; the sprite's version (default 8300) must lie between 8290 and 8528, where its NAME
is char[512] too. Integers are 32-bit little-endian; a chunk is its tag, its size counting the
8-byte header, and its data.
"""
import argparse
import struct
import sys


def chunk(tag, data):
    return tag.encode() + struct.pack("<i", len(data) + 8) + data


def intchunk(tag, value):
    return chunk(tag, struct.pack("<i", value))


def name512(text):
    raw = text.encode()[:511]
    return raw + bytes(512 - len(raw))


def frame(index, sizex, sizey, colour):
    r, g, b = (colour >> 16) & 255, (colour >> 8) & 255, colour & 255
    pixel = ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3)
    picture = struct.pack("<H", pixel) * (sizex * sizey)
    inside = (intchunk("VERS", 6000) + chunk("NAME", name512("f%d" % index)) + intchunk("SIZX", sizex) +
              intchunk("SIZY", sizey) + intchunk("BITP", 16) + intchunk("PACK", 0) +
              intchunk("SIZE", len(picture)) + chunk("PICT", picture))
    return chunk("MTRD", inside)


def main():
    parser = argparse.ArgumentParser(description="writes an ASPR chunk of plain 16-bit frames")
    parser.add_argument("-v", type=int, default=8300)
    parser.add_argument("-n", default="sprite")
    parser.add_argument("-c", type=int, default=0)
    parser.add_argument("-f", type=int, default=100)
    parser.add_argument("-l", type=int, default=0)
    parser.add_argument("output")
    parser.add_argument("sizex", type=int)
    parser.add_argument("sizey", type=int)
    parser.add_argument("colours", nargs="+")
    a = parser.parse_args()
    if not 8290 <= a.v <= 8528:
        sys.exit("mkaspr.py: version outside 8290..8528")
    frames = b"".join(frame(i, a.sizex, a.sizey, int(c, 16)) for i, c in enumerate(a.colours))
    inside = (intchunk("VERS", a.v) + chunk("NAME", name512(a.n)) + intchunk("FLAG", a.l) + intchunk("CRUN", a.c) +
              intchunk("FREQ", a.f) + chunk("BITM", struct.pack("<i", len(a.colours)) + frames))
    with open(a.output, "wb") as out:
        out.write(chunk("ASPR", inside))


if __name__ == "__main__":
    main()
