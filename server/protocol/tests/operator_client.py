#!/usr/bin/python3
"""An operator client written apart from the server's code: it speaks the
"config" request over TLS and computes the login proof with Python's own
hashlib and hmac, so the exchange is checked by code that shares nothing
with ours.

    operator_client.py HOST PORT CAFILE step1 USER
    operator_client.py HOST PORT CAFILE step2 USER PASSWORD CHALLENGE SALT_B64 ITERATIONS
    operator_client.py HOST PORT CAFILE login USER PASSWORD
    operator_client.py HOST PORT CAFILE cmd COOKIE NUMBER DATA_JSON
    operator_client.py HOST PORT CAFILE logins USER PASSWORD COUNT
    operator_client.py HOST PORT CAFILE guess USER COUNT [PASSWORD]

Each prints the reply body (JSON) or "HTTP:<first line>" when there is none;
"logins" prints {"ok": n, "replies": [...]} of COUNT whole logins one after
the other, "guess" {"refused": n, "accepted": n, "proofs": "..."} of COUNT random proofs
sent after one step 1, then ("login": res) the login with PASSWORD if given. SOURCE=<address> in the environment makes
every connection from that local address (127.x.y.z on loopback).
"""
import os
import secrets
import base64
import hashlib
import hmac
import json
import socket
import ssl
import sys

FIXED_TEXT = b"kdx-operator-login1"


def request(host, port, cafile, body, cookie=""):
    ctx = ssl.create_default_context(cafile=cafile)
    ctx.check_hostname = False
    raw = body.encode()
    # The cookie goes in the head too, as the operator client sends it: a
    # body above a login's size is read only for a cookie the server accepts.
    head = ("GET /manager?action=config&time=1 HTTP/1.1\r\n"
            "Content-Length: %d\r\nHost: %s\r\n"
            "Cookie: UserType=admin; usercookie=%s\r\n\r\n" % (len(raw), host, cookie)).encode()
    source = os.environ.get("SOURCE")
    with socket.create_connection((host, port), timeout=30,
                                  source_address=(source, 0) if source else None) as s:
        with ctx.wrap_socket(s) as t:
            t.sendall(head + raw)
            data = b""
            while True:
                chunk = t.recv(65536)
                if not chunk:
                    break
                data += chunk
                if b"\r\n\r\n" in data:
                    header, _, rest = data.partition(b"\r\n\r\n")
                    length = None
                    for line in header.split(b"\r\n"):
                        if line.lower().startswith(b"content-length:"):
                            length = int(line.split(b":")[1])
                    if length is not None and len(rest) >= length:
                        return header.decode(), rest[:length].decode()
    header, _, rest = data.partition(b"\r\n\r\n")
    return header.decode(), rest.decode()


def command(host, port, cafile, cmd, data, cookie=""):
    envelope = json.dumps({"cmd": cmd, "cookie": cookie, "data": json.dumps(data) if not isinstance(data, str) else data})
    header, body = request(host, port, cafile, envelope, cookie)
    try:
        return json.loads(body)
    except ValueError:
        return {"http": header.split("\r\n")[0], "body": body}


def proof(user, password, challenge, salt_b64, iterations):
    salted = hashlib.pbkdf2_hmac("sha256", password.encode(), base64.b64decode(salt_b64), iterations)
    client_key = hmac.new(salted, b"Client Key", hashlib.sha256).digest()
    stored_key = hashlib.sha256(client_key).digest()
    auth_message = challenge.encode() + b":" + FIXED_TEXT + b":" + user.encode()
    signature = hmac.new(stored_key, auth_message, hashlib.sha256).digest()
    return bytes(a ^ b for a, b in zip(client_key, signature)).hex()


def login(host, port, cafile, user, password):
    first = command(host, port, cafile, 33, {"user": user})
    if first.get("res") != "ok":
        return first
    return command(host, port, cafile, 33, {"user": user, "auth_code": proof(
        user, password, first["challenge_code"], first["salt"], first["iterations"])})


def main(argv):
    host, port, cafile, verb = argv[1], int(argv[2]), argv[3], argv[4]
    if verb == "step1":
        out = command(host, port, cafile, 33, {"user": argv[5]})
    elif verb == "logins":
        replies = [login(host, port, cafile, argv[5], argv[6]).get("res") for _ in range(int(argv[7]))]
        out = {"ok": replies.count("ok"), "replies": replies}
    elif verb == "guess":
        command(host, port, cafile, 33, {"user": argv[5]})
        refused, accepted, proofs = 0, 0, []
        for _ in range(int(argv[6])):
            guess = secrets.token_hex(32)
            proofs.append(guess)
            res = command(host, port, cafile, 33, {"user": argv[5], "auth_code": guess}).get("res")
            refused += res == "invalid pin"
            accepted += res == "ok"
        out = {"refused": refused, "accepted": accepted, "proofs": " ".join(proofs)}
        if len(argv) > 7:  # then at once the right password
            out["login"] = login(host, port, cafile, argv[5], argv[7]).get("res")
    elif verb == "step2":
        user, password, challenge, salt, iterations = argv[5:10]
        out = command(host, port, cafile, 33,
                      {"user": user, "auth_code": proof(user, password, challenge, salt, int(iterations))})
    elif verb == "login":
        out = login(host, port, cafile, argv[5], argv[6])
    elif verb == "cmd":
        out = command(host, port, cafile, int(argv[6]), argv[7], cookie=argv[5])
    else:
        raise SystemExit("unknown verb " + verb)
    print(json.dumps(out))


if __name__ == "__main__":
    main(sys.argv)
