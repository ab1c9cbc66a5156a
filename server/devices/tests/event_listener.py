#!/usr/bin/python3
"""Subscribes to the server's event push over TLS and prints every event
text on its own line as it arrives (Python's own TLS; nothing of ours).

    event_listener.py HOST PORT CAFILE COOKIE

The first line is the server's answer to the subscription.
"""
import socket
import ssl
import sys


def main(argv):
    host, port, cafile, cookie = argv[1], int(argv[2]), argv[3], argv[4]
    ctx = ssl.create_default_context(cafile=cafile)
    ctx.check_hostname = False
    with socket.create_connection((host, port), timeout=600) as raw:
        with ctx.wrap_socket(raw) as s:
            s.sendall(("event_notify_subscribe?cookie=%s\r\n\r\n" % cookie).encode())
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    return
                data += chunk
                while b"\r\n\r\n" in data:
                    text, _, data = data.partition(b"\r\n\r\n")
                    print(text.decode(errors="replace").replace("\r\n", " "), flush=True)


if __name__ == "__main__":
    main(sys.argv)
