#!/usr/bin/env python3
"""Checks the block decoders' copy orientations against numpy's own flips and turns.

Input: a file of records, each 8 blocks of 8 x 8 little-endian 16-bit pixels: the block an
untinted identity copy gave, then the blocks the seven other orientations gave with the same
vector from the same previous frame. Every record must hold flipud, fliplr, rot90 by two, rot90
clockwise, rot90 anticlockwise, the anti-diagonal reflection and the transpose of its first block.
Prints "ok <records>" and exits 0, or prints the mismatches and exits 1.
"""
import sys

import numpy as np


def main():
    data = np.fromfile(sys.argv[1], dtype="<u2")
    records = data.reshape(-1, 8, 8, 8)
    bad = 0
    for i, rec in enumerate(records):
        b = rec[0]
        expected = [
            b,
            np.flipud(b),
            np.fliplr(b),
            np.rot90(b, 2),
            np.rot90(b, -1),  # quarter turn clockwise
            np.rot90(b, 1),  # quarter turn anticlockwise
            np.rot90(b, 2).T,  # anti-diagonal reflection
            b.T,
        ]
        for o in range(8):
            if not np.array_equal(rec[o], expected[o]):
                bad += 1
                if bad <= 10:
                    print(f"record {i} orientation {o} differs")
    if bad:
        sys.exit(1)
    print(f"ok {len(records)}")


if __name__ == "__main__":
    main()
