"""Websocket test peer for WebSocket over python3-websockets. Prints
"PORT <n>" once it listens on 127.0.0.1. Paths: /echo sends every message back
as it came (text as text, binary as binary); /ping pings the client and says
"pong-ok" once the pong arrived, then echoes; /close closes the connection and
prints whether the client's close frame came back; /big sends one 2 MB frame.
Given a certificate and key file as arguments, it serves over TLS."""
import asyncio
import ssl
import sys

import websockets


async def handler(ws, path):
    if path == "/ping":
        waiter = await ws.ping(b"are you there")
        await asyncio.wait_for(waiter, 20)
        await ws.send("pong-ok")
    elif path == "/close":
        await ws.close(code=1000, reason="bye")
        print("CLOSE-RCVD %s" % ("yes" if ws.close_rcvd is not None else "no"), flush=True)
        return
    elif path == "/big":
        await ws.send(b"x" * 2_000_000)
        await ws.wait_closed()
        return
    async for message in ws:
        await ws.send(message)


async def main():
    ctx = None
    if len(sys.argv) == 3:  # certificate and key: serve wss
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(sys.argv[1], sys.argv[2])
    async with websockets.serve(handler, "127.0.0.1", 0, max_size=4 * 1024 * 1024, ssl=ctx) as server:
        port = next(iter(server.sockets)).getsockname()[1]
        print("PORT %d" % port, flush=True)
        await asyncio.Future()


if __name__ == "__main__":
    sys.exit(asyncio.run(main()))
