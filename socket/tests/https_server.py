"""HTTP(S) test peer for CurlSocket: prints "PORT <n>" once it listens on 127.0.0.1."""
import argparse
import http.server
import os
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def reply(self, status, body, extra=None):
        self.send_response(status)
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_body(self):
        length = int(self.headers.get("Content-Length", "0"))
        return self.rfile.read(length) if length else b""

    def do_GET(self):
        if self.path == "/hello":
            return self.reply(200, b"hello", {"X-Peer": "https_server"})
        if self.path.startswith("/redirect/"):
            n = int(self.path.rsplit("/", 1)[1])
            if n == 0:
                return self.reply(200, b"landed")
            return self.reply(302, b"", {"Location": "/redirect/%d" % (n - 1)})
        if self.path == "/to-http":
            return self.reply(302, b"", {"Location": "http://127.0.0.1:%d/hello" % self.server.server_address[1]})
        if self.path == "/slow":
            time.sleep(4)
            return self.reply(200, b"late")
        return self.reply(404, b"none")

    def do_POST(self):
        body = self.read_body()
        if self.path == "/echo":
            return self.reply(200, body, {"X-Got-Type": self.headers.get("Content-Type", "")})
        if self.path == "/store":
            with open(os.path.join(self.server.out_dir, "posted.bin"), "wb") as f:
                f.write(body)
            cookie = self.headers.get("Cookie", "")
            with open(os.path.join(self.server.out_dir, "cookie.txt"), "w") as f:
                f.write(cookie)
            return self.reply(200, b"stored")
        return self.reply(404, b"none")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--out", default=".")
    a = ap.parse_args()
    srv = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    srv.daemon_threads = True
    srv.out_dir = a.out
    if a.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.cert, a.key)
        srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
    print("PORT %d" % srv.server_address[1], flush=True)
    srv.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
