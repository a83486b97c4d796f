"""Socket helpers of the python3 peers of the network tests, all on 127.0.0.1."""
import socket
import time


def accept(port):
    """Listens on the port, prints "ready", and returns the first connection."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen(1)
    print("ready", flush=True)
    listener.settimeout(60)
    conn, _ = listener.accept()
    listener.close()
    conn.settimeout(30)
    return conn


def connect(port):
    """Connects to the port, trying for up to 30 seconds while nothing listens yet."""
    end = time.time() + 30
    while True:
        try:
            conn = socket.create_connection(("127.0.0.1", port), timeout=5)
            conn.settimeout(30)
            return conn
        except OSError:
            if time.time() > end:
                raise
            time.sleep(0.02)


def receive(conn, n):
    """Exactly n bytes; EOFError when the other end closes first."""
    data = bytearray()
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError("closed after %d of %d bytes" % (len(data), n))
        data += chunk
    return bytes(data)
