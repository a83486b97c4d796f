#!/usr/bin/env python3
"""The five sample decoders, written out plainly for the sound tests.

Usage: soundcodecmodel.py LEVEL STEREO SIZE CODES OUT
Reads the codec bytes of level LEVEL (1..5) from the file CODES and writes SIZE bytes of signed
16-bit little-endian samples (stereo interleaved left, right) to the file OUT.
"""
import struct
import sys

DELTA = [0] * 256
for n in range(128):
    DELTA[128 + n] = int(32765 * (2 ** (n / 127) - 1))
for n in range(1, 129):
    DELTA[128 - n] = -int(32765 * (2 ** (n / 128) - 1))

STEPS = [7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73,
         80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494,
         544, 598, 658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499,
         2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442, 11487,
         12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767]
INDEX = [-1, -1, -1, -1, 2, 4, 6, 8] * 2
S4 = [-128, -64, -32, -16, -8, -4, -2, 0, 1, 2, 4, 8, 16, 32, 64, 128]
S2 = [-4, -1, 1, 4]


def clamp(v, lo=-32768, hi=32767):
    return max(lo, min(hi, v))


def code(data, index, bits):
    """Code number index of a stream of bits-wide codes, from the high bits of each byte down."""
    per = 8 // bits
    shift = 8 - bits * (index % per + 1)
    return (data[index // per] >> shift) & ((1 << bits) - 1)


def level1(data, n, channels):
    out = [[0] * n for _ in range(channels)]
    for c in range(channels):
        acc = 0
        for i in range(n):
            acc += DELTA[data[c * n + i]]
            out[c][i] = (acc + 32768) % 65536 - 32768
    return out


def adpcm(data, n, channels, bits):
    out = [[0] * n for _ in range(channels)]
    state = [[0, 0, STEPS[0]] for _ in range(channels)]
    for i in range(n):
        for c in range(channels):
            k = code(data, i * 2 + c if channels == 2 else i, bits)
            predicted, index, step = state[c]
            if bits == 4:
                index = clamp(index + INDEX[k], 0, 88)
                delta = ((k & 7) * step) >> 2
                negative = k & 8
            else:
                index = clamp(index + (1 if k & 1 else -1), 0, 88)
                delta = ((k & 1) * step) >> 2
                negative = k & 2
            predicted = clamp(predicted - delta if negative else predicted + delta)
            state[c] = [predicted, index, STEPS[index]]
            out[c][i] = predicted
    return out


def logcodes(data, n, channels, bits, steps):
    per = 8 // bits
    out = [[0] * n for _ in range(channels)]
    for c in range(channels):
        start = (n // per) * per if c else 0
        acc, index = 0, 128
        for i in range(n):
            index += steps[code(data, start + i, bits)]
            acc = clamp(acc + DELTA[index])
            out[c][i] = acc
    return out


def main():
    level, stereo, size = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
    data = open(sys.argv[4], 'rb').read()
    channels = stereo + 1
    n = size // (2 * channels)
    if level == 1:
        out = level1(data, n, channels)
    elif level in (2, 3):
        out = adpcm(data, n, channels, 4 if level == 2 else 2)
    else:
        out = logcodes(data, n, channels, 4 if level == 4 else 2, S4 if level == 4 else S2)
    samples = [out[c][i] for i in range(n) for c in range(channels)]
    with open(sys.argv[5], 'wb') as f:
        f.write(struct.pack('<%dh' % len(samples), *samples))
    return 0


if __name__ == '__main__':
    sys.exit(main())
