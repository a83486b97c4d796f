#!/usr/bin/python3
"""Writes fixtures/dct_reference.txt: seeded random coefficient blocks and the samples a float
reference inverse DCT gives for them.

Each line: n, the n coefficients in zig-zag order, then the 64 samples in natural order, each the
reference value idctn(c * K1 / (a_u * a_v), norm='ortho') truncated toward zero and limited to
0..255, with K1 the luminance table of T.81 Annex K and a_0 = 1, a_k = sqrt(2) cos(k pi / 16).
"""
import os

import numpy as np
from scipy.fft import idctn

ZIGZAG = [0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5, 12, 19, 26, 33, 40, 48, 41, 34, 27,
          20, 13, 6, 7, 14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58,
          59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63]
K1 = np.array([16, 11, 10, 16, 24, 40, 51, 61, 12, 12, 14, 19, 26, 58, 60, 55, 14, 13, 16, 24, 40, 57,
               69, 56, 14, 17, 22, 29, 51, 87, 80, 62, 18, 22, 37, 56, 68, 109, 103, 77, 24, 35, 55, 64,
               81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99],
              dtype=np.float64).reshape(8, 8)
A = np.array([1.0] + [np.sqrt(2) * np.cos(k * np.pi / 16) for k in range(1, 8)])


def reference(coefficients):
    c = np.zeros(64)
    for i, v in enumerate(coefficients):
        c[ZIGZAG[i]] = v
    c = c.reshape(8, 8) * K1 / np.outer(A, A)
    s = idctn(c, norm='ortho')
    return [int(min(255, max(0, np.trunc(v)))) for v in s.flatten()]


def main():
    rng = np.random.default_rng(37)
    lines = []
    for _ in range(400):
        n = int(rng.integers(0, 65))
        coefficients = []
        for i in range(n):
            if i == 0:
                coefficients.append(int(rng.integers(-20, 128)))
            else:
                m = max(1, 96 >> (i // 8))
                coefficients.append(int(rng.integers(-m, m + 1)))
        lines.append(' '.join(str(v) for v in [n] + coefficients + reference(coefficients)))
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'fixtures', 'dct_reference.txt')
    with open(out, 'w') as f:
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
