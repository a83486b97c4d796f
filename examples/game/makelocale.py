#!/usr/bin/env python3
"""Writes the localizer's text file (16-bit text with its byte-order mark) from a UTF-8 text:
   makelocale.py text.txt game.loc"""
import sys

if len(sys.argv) != 3:
    sys.exit("usage: makelocale.py text.txt game.loc")
try:
    with open(sys.argv[1], encoding="utf-8") as source:
        text = source.read()
except (OSError, UnicodeDecodeError) as error:
    sys.exit(f"makelocale.py: cannot read {sys.argv[1]}: {error}")
with open(sys.argv[2], "wb") as out:
    out.write(b"\xff\xfe" + text.encode("utf-16-le"))
