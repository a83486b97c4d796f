#!/usr/bin/env python3
"""The far end of the message-transfer tests, on 127.0.0.1.
  model MODE PORT: a model of the framing written from its description (modes 0 and 1): connects
      to the engine, receives messages until the engine passes the turn, checks every header and
      payload CRC, answers each message with type + 100, the same id and the same payload, passes
      the turn back, waits for the engine's next turn and closes. Prints "model ok <count>".
  relay LISTEN TARGET MARKER: forwards one connection from LISTEN to TARGET both ways and, once
      both sides close, prints "relay head <n> marker <n>": how often "HEAD" and the hex MARKER
      appear in clear in the bytes that went from TARGET's side to LISTEN's side."""
import socket
import struct
import sys
import threading
import zlib

from peersockets import accept, connect, receive


def crc(data):
    return ~zlib.crc32(data, 0xFFFFFFFF) & 0xFFFFFFFF


def header(mode, mtype, mid, payload):
    h = b"HEAD" + struct.pack(">iiI", mtype, mid, len(payload))
    if mode >= 1:
        h += struct.pack(">I", crc(payload) if payload else 0)
        h += struct.pack(">I", crc(h))
    return h


def model(mode, port):
    conn = connect(port)
    size = 16 if mode == 0 else 24
    messages = []
    while True:
        h = receive(conn, size)
        assert h[:4] == b"HEAD", "tag"
        mtype, mid, n = struct.unpack(">iiI", h[4:16])
        assert n <= 0x1000000, "size"
        if mode >= 1:
            datacrc, headercrc = struct.unpack(">II", h[16:24])
            assert headercrc == crc(h[:20]), "header crc"
        payload = receive(conn, n) if n else b""
        if mode >= 1:
            assert datacrc == (crc(payload) if payload else 0), "payload crc"
        if mtype == -1 and n == 0:
            break
        messages.append((mtype, mid, payload))
    out = b""
    for mtype, mid, payload in messages:
        out += header(mode, mtype + 100, mid, payload) + payload
    conn.sendall(out + header(mode, -1, 0, b""))
    h = receive(conn, size)
    assert h[:4] == b"HEAD" and struct.unpack(">i", h[4:8])[0] == -1, "turn back"
    conn.close()
    print("model ok %d" % len(messages), flush=True)


def relay(listen, target, marker):
    near = accept(listen)
    near.settimeout(None)
    far = connect(target)
    far.settimeout(None)
    seen = bytearray()

    def pump(src, dst, keep):
        while True:
            try:
                chunk = src.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                try:
                    dst.shutdown(socket.SHUT_WR)
                except OSError:
                    pass
                return
            if keep:
                seen.extend(chunk)
            dst.sendall(chunk)

    threads = [threading.Thread(target=pump, args=(near, far, False)), threading.Thread(target=pump, args=(far, near, True))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print("relay head %d marker %d" % (seen.count(b"HEAD"), seen.count(bytes.fromhex(marker))), flush=True)


if sys.argv[1] == "model":
    model(int(sys.argv[2]), int(sys.argv[3]))
else:
    relay(int(sys.argv[2]), int(sys.argv[3]), sys.argv[4])
