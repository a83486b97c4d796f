#!/usr/bin/python3
"""A model of the application archive's checksum and signature.

The input file holds lines:
  tables T1 T2 T3 T4        four lines "table K v0 .. v255", the byte tables of the system module
  key ROW BYTE E M D0..D255 a signature key and the engine's decoding of every byte 0..255
  archive PATH C0..C7 S0..S7 SIGNED
                            an archive, the engine's checksum words and signature words (unsigned
                            32-bit), whether the archive is meant to be signed (1) or not (0)

The checksum is the 256-bit digest, from eight zero words, of the archive's bytes from the
payload of the FILE chunk inside FVRT to the end of the file. Each step takes one byte c:
  w0 = crc(w0, c)                                      (the reflected CRC-32 step)
  w1 = T1[b3(w1)] << 24 | T2[b2(w1)] << 16 | T3[b1(w0)] << 8 | T4[c]     ^ C[(w1 ^ w0) & 255]
  w2 = T1[b3(w2)] << 24 | T2[b2(w1)] << 16 | T3[b1(w0)] << 8 | T4[c]     ^ C[(w2 ^ w1) & 255]
  wk = T1[b3(wk)] << 24 | T2[b2(wk-1)] << 16 | T3[b1(wk-2)] << 8 | T4[b0(wk-3)] ^ C[(wk ^ wk-1) & 255]
every new word from the old ones. A signature word decodes byte by byte, each byte c of row r,
byte k (most significant first) to pow(c, e, m) of its key.
Prints each disagreement and exits 1 if there is any.
"""
import struct
import sys


def crctable():
    table = []
    for n in range(256):
        c = n
        for _ in range(8):
            c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
        table.append(c)
    return table


C = crctable()


def digest(data, t1, t2, t3, t4):
    w = [0] * 8
    for c in data:
        o = w[:]
        w[0] = C[(o[0] ^ c) & 255] ^ (o[0] >> 8)
        w[1] = ((t1[o[1] >> 24] << 24) | (t2[(o[1] >> 16) & 255] << 16) | (t3[(o[0] >> 8) & 255] << 8) | t4[c]) \
            ^ C[(o[1] ^ o[0]) & 255]
        w[2] = ((t1[o[2] >> 24] << 24) | (t2[(o[1] >> 16) & 255] << 16) | (t3[(o[0] >> 8) & 255] << 8) | t4[c]) \
            ^ C[(o[2] ^ o[1]) & 255]
        for k in range(3, 8):
            w[k] = ((t1[o[k] >> 24] << 24) | (t2[(o[k - 1] >> 16) & 255] << 16) | (t3[(o[k - 2] >> 8) & 255] << 8)
                    | t4[o[k - 3] & 255]) ^ C[(o[k] ^ o[k - 1]) & 255]
    return w


def filepayload(data):
    """Offset of the FILE chunk's payload inside the archive's FVRT chunk, or None."""
    if len(data) < 8 or data[0:4] != b"FVRT":
        return None
    at = 8
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<i", data[at + 4:at + 8])[0]
        if tag == b"FILE":
            return at + 8
        if size < 8:
            return None
        at += size
    return None


def main():
    tables = {}
    keys = {}
    failures = []
    archives = 0
    with open(sys.argv[1]) as f:
        for line in f:
            v = line.split()
            if not v:
                continue
            if v[0] == "table":
                tables[int(v[1])] = [int(x) for x in v[2:]]
            elif v[0] == "key":
                row, byte, e, m = (int(x) for x in v[1:5])
                decoded = [int(x) for x in v[5:]]
                keys[(row, byte)] = (e, m)
                want = [pow(c, e, m) for c in range(256)]
                if decoded != want:
                    bad = next(c for c in range(256) if decoded[c] != want[c])
                    failures.append("key %d %d: %d decodes to %d, pow gives %d" % (row, byte, bad, decoded[bad], want[bad]))
                if sorted(want) != list(range(256)):
                    failures.append("key %d %d does not permute the bytes 0..255" % (row, byte))
            elif v[0] == "archive":
                archives += 1
                path = v[1]
                crc = [int(x) for x in v[2:10]]
                sign = [int(x) for x in v[10:18]]
                signed = v[18] == "1"
                data = open(path, "rb").read()
                start = filepayload(data)
                if start is None:
                    failures.append("%s: no FILE chunk" % path)
                    continue
                model = digest(data[start:], tables[1], tables[2], tables[3], tables[4])
                if model != crc:
                    failures.append("%s: checksum %s, model %s" % (path, [hex(x) for x in crc], [hex(x) for x in model]))
                decoded = []
                for row in range(8):
                    word = 0
                    for byte in range(4):
                        e, m = keys[(row, byte)]
                        shift = 24 - 8 * byte
                        word |= pow((sign[row] >> shift) & 255, e, m) << shift
                    decoded.append(word)
                if (decoded == model) != signed:
                    failures.append("%s: signature decodes to %s, checksum %s, meant signed %d"
                                    % (path, [hex(x) for x in decoded], [hex(x) for x in model], signed))
    if len(keys) != 32:
        failures.append("%d keys given, 32 expected" % len(keys))
    if archives == 0:
        failures.append("no archive given")
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
