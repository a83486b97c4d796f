#!/usr/bin/env python3
"""One-request HTTP peers for the network tests, on 127.0.0.1 and a port. Prints "ready" once it
listens.
  record PORT OUTFILE: takes one POST, keeps its head and body (by its Content-length) and the
      two bytes that follow, writes them all to OUTFILE, answers 200 and closes.
  short PORT COUNT: answers one request with COUNT bytes of a response and closes early."""
import sys

from peersockets import accept


def main():
    mode, port = sys.argv[1], int(sys.argv[2])
    conn = accept(port)
    data = bytearray()
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(65536)
        if not chunk:
            break
        data += chunk
    if mode == "record":
        head, _, rest = bytes(data).partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n"):
            if line.lower().startswith(b"content-length:"):
                length = int(line.split(b":", 1)[1])
        body = bytearray(rest)
        while len(body) < length + 2:
            chunk = conn.recv(65536)
            if not chunk:
                break
            body += chunk
        with open(sys.argv[3], "wb") as out:
            out.write(head + b"\r\n\r\n" + bytes(body))
        conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok")
    else:
        count = int(sys.argv[3])
        answer = b"HTTP/1.0 200 OK\r\n\r\n" + bytes(i & 255 for i in range(count))
        conn.sendall(answer[:count])
    conn.close()
    print("done", flush=True)


main()
