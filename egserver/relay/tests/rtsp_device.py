#!/usr/bin/python3
"""A simulated device's RTSP server for the relay tests: the GStreamer RTSP
server on 127.0.0.1 serving a live H.264 test pattern (optionally with G.711
audio) at each mount. Prints "ready <port>" once it listens and one line
"client <n>" per RTSP connection it accepts and "play <n>" per PLAY it
answers (a relay's pull). Ends on SIGTERM or stdin EOF.

    rtsp_device.py --port 0 --mount /cam1 --mount /cam2 [--size 640x360]
                   [--fps 15] [--audio] [--digest user:password] [--file x.mp4]
"""
import argparse
import os
import signal
import sys
import threading

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--mount", action="append", default=[])
    ap.add_argument("--size", default="640x360")
    ap.add_argument("--fps", type=int, default=15)
    ap.add_argument("--bitrate", type=int, default=800, help="kbit/s")
    ap.add_argument("--audio", action="store_true")
    ap.add_argument("--digest", default="")
    ap.add_argument("--file", default="", help="an MP4 file with H.264 to serve instead of encoding")
    args = ap.parse_args()
    mounts = args.mount or ["/cam"]
    width, height = args.size.split("x")

    Gst.init(None)
    server = GstRtspServer.RTSPServer()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    # Key frames every second, SPS/PPS before each: a new viewer starts soon.
    video = (
        f"videotestsrc is-live=true pattern=ball ! video/x-raw,width={width},height={height},"
        f"framerate={args.fps}/1 ! x264enc tune=zerolatency speed-preset=ultrafast "
        f"bitrate={args.bitrate} key-int-max={args.fps} ! rtph264pay name=pay0 pt=96 config-interval=-1"
    )
    audio = " audiotestsrc is-live=true wave=sine ! audio/x-raw,rate=8000,channels=1 ! alawenc ! rtppcmapay name=pay1"
    if args.file:
        # Served as recorded: the server only reads and packs it.
        video = f"filesrc location={args.file} ! qtdemux ! rtph264pay name=pay0 pt=96 config-interval=-1"
    launch = "( " + video + (audio if args.audio else "") + " )"
    mt = server.get_mount_points()
    for m in mounts:
        f = GstRtspServer.RTSPMediaFactory()
        f.set_launch(launch)
        f.set_shared(True)
        f.set_protocols(GstRtsp.RTSPLowerTrans.TCP)
        mt.add_factory(m, f)
    if args.digest:
        user, password = args.digest.split(":", 1)
        auth = GstRtspServer.RTSPAuth()
        auth.set_supported_methods(GstRtspServer.RTSPAuthMethod.DIGEST)
        token = GstRtspServer.RTSPToken()
        token.set_string("media.factory.role", user)
        auth.add_digest(user, password, token)
        server.set_auth(auth)
        for m in mounts:
            f = mt.match(m)[0]
            perms = GstRtspServer.RTSPPermissions()
            perms.add_permission_for_role(user, "media.factory.access", True)
            perms.add_permission_for_role(user, "media.factory.construct", True)
            f.set_permissions(perms)

    clients = [0]
    plays = [0]

    def on_play(_client, _context):
        plays[0] += 1
        print(f"play {plays[0]}", flush=True)

    def on_client(_server, client):
        clients[0] += 1
        print(f"client {clients[0]}", flush=True)
        client.connect("play-request", on_play)

    server.connect("client-connected", on_client)
    if server.attach(None) == 0:
        print("cannot listen", flush=True)
        sys.exit(1)
    print(f"ready {server.get_bound_port()} pid {os.getpid()}", flush=True)

    loop = GLib.MainLoop()
    signal.signal(signal.SIGTERM, lambda *a: GLib.idle_add(loop.quit))

    def watch_stdin():
        sys.stdin.read()
        GLib.idle_add(loop.quit)

    threading.Thread(target=watch_stdin, daemon=True).start()
    loop.run()


if __name__ == "__main__":
    main()
