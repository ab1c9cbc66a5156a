"""SMTP test peer for SmtpSocket over aiosmtpd: plain, STARTTLS or implicit TLS,
with LOGIN authentication that accepts one account or refuses every one.
Prints "PORT <n>" once it listens on 127.0.0.1; each message goes to
<out>/<n>.eml with its recipients in <out>/<n>.rcpt; "AUTH-SEEN <user>" is
printed when credentials arrive."""
import argparse
import asyncio
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Store:
    def __init__(self, out):
        self.out = out
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("nobody@"):
            return "550 5.1.1 no such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.out, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".rcpt", "w") as f:
            f.write("\n".join(envelope.rcpt_tos))
        return "250 OK stored"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tls", choices=["none", "starttls", "smtps"], default="none")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--auth", default="none", help="none | reject | user:password")
    ap.add_argument("--out", required=True)
    a = ap.parse_args()

    ctx = None
    if a.tls != "none":
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.cert, a.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        user = auth_data.login.decode() if isinstance(auth_data, LoginPassword) else "?"
        print("AUTH-SEEN %s" % user, flush=True)
        if a.auth in ("none", "reject"):
            return AuthResult(success=False, handled=False)
        want_user, want_pass = a.auth.split(":", 1)
        ok = auth_data.login == want_user.encode() and auth_data.password == want_pass.encode()
        return AuthResult(success=ok, handled=False)

    handler = Store(a.out)

    def factory():
        kwargs = dict(hostname="test.peer", authenticator=authenticator, auth_require_tls=a.tls == "starttls")
        if a.tls == "starttls":
            kwargs.update(tls_context=ctx, require_starttls=True)
        return SMTP(handler, **kwargs)

    loop = asyncio.new_event_loop()
    server = loop.run_until_complete(
        loop.create_server(factory, "127.0.0.1", 0, ssl=ctx if a.tls == "smtps" else None))
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    loop.run_forever()


if __name__ == "__main__":
    sys.exit(main())
