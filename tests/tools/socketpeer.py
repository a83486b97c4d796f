#!/usr/bin/env python3
"""The far end of the socket tests: connects to (client) or listens on (server) 127.0.0.1 and a
port, then sends SIZE bytes of its own pattern while it receives SIZE bytes, checks that they are
the other side's pattern, and closes. Prints "ready" once it listens (server) and "received
<count> <ok|bad>" at the end; exits 0 when all SIZE bytes arrived as expected."""
import socket
import sys
import threading
import time


def pattern(seed, size):
    return bytes((i * 7 + seed + (i >> 9)) & 255 for i in range(size))


def main():
    mode, port, size, seed, expectseed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    if mode == "server":
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", port))
        listener.listen(1)
        print("ready", flush=True)
        listener.settimeout(30)
        conn, _ = listener.accept()
        listener.close()
    else:
        end = time.time() + 30
        while True:
            try:
                conn = socket.create_connection(("127.0.0.1", port), timeout=5)
                break
            except OSError:
                if time.time() > end:
                    raise
                time.sleep(0.02)
    conn.settimeout(30)
    sender = threading.Thread(target=conn.sendall, args=(pattern(seed, size),))
    sender.start()
    received = bytearray()
    while len(received) < size:
        chunk = conn.recv(65536)
        if not chunk:
            break
        received += chunk
    sender.join()
    ok = bytes(received) == pattern(expectseed, size)
    print("received %d %s" % (len(received), "ok" if ok else "bad"), flush=True)
    conn.close()
    sys.exit(0 if ok else 1)


main()
