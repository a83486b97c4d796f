#!/usr/bin/env python3
"""The far end of the network module's value exchange: connects to (client) or listens on
(server) 127.0.0.1 and a port, then reads the engine's typed values, strings and data blocks,
checks their little-endian bytes, and answers with values of its own and the packed blocks it
received. Prints "ready" once it listens (server) and "checked ok" or "checked bad <what>" at the
end; exits 0 when everything was as expected."""
import struct
import sys

from peersockets import accept, connect, receive

BLOCK = 4096


def pattern(seed, size):
    return bytes(((i // 7) * seed + (i >> 8)) & 255 for i in range(size))


def main():
    mode, port = sys.argv[1], int(sys.argv[2])
    conn = accept(port) if mode == "server" else connect(port)
    expected = [
        ("int8", b"\xfb"),
        ("int16", b"\x34\x12"),
        ("int", struct.pack("<i", 0x12345678)),
        ("float", struct.pack("<f", 1.5)),
        ("long", struct.pack("<i", -2)),
        ("void", struct.pack("<I", 0x00C0FFEE)),
        ("empty string", struct.pack("<i", 1) + b"\0"),
        ("string", struct.pack("<i", 6) + b"hello\0"),
        ("data", pattern(3, BLOCK)),
    ]
    bad = []
    for name, want in expected:
        got = receive(conn, len(want))
        if got != want:
            bad.append(name)
    packed = []
    for method in range(1, 7):
        size = struct.unpack("<i", receive(conn, 4))[0]
        if size <= 0 or size > 2 * BLOCK + 65536:
            bad.append("packed size %d" % method)
            break
        packed.append(struct.pack("<i", size) + receive(conn, size))
    answer = (b"\xff" + b"\xff" + b"\xff\xff" + b"\xff\xff" + bytes([4, 3, 2, 1]) + struct.pack("<f", -2.25) +
              struct.pack("<i", 123456789) + struct.pack("<I", 0x00BEEF00) + struct.pack("<i", 6) + b"world\0" +
              pattern(5, BLOCK) + b"".join(packed))
    conn.sendall(answer)
    print("checked " + ("ok" if not bad else "bad " + ",".join(bad)), flush=True)
    # The engine closes first: wait for it so that nothing it still reads is cut.
    try:
        conn.recv(1)
    except OSError:
        pass
    conn.close()
    sys.exit(0 if not bad else 1)


main()
