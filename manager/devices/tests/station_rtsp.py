#!/usr/bin/python3
"""A door station's RTSP service for the device object's tests and for trying
the client without hardware: GStreamer's RTSP server with the stations' two
stream paths, the main stream at 640x480 and the sub stream at 320x240
(H.264 with G.711 A-law), behind Basic authentication. It listens on
127.0.0.1, or on each --address given (the loopback addresses of simulated
stations, one port for all), on --port (0, the default: a free one), and
prints "READY <port>" once it listens.
With --talk-out it is GStreamer's ONVIF RTSP server and each stream has an
ONVIF audio back channel (G.711 A-law) whose payloads are appended to that
file as they come; "RESTARTED <element>" is printed where the server's own
back-channel receiver had to be set playing. With --bframes N the video has
N B-frames between its reference pictures (x264's medium preset).
"""
import argparse
import os
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../netclient/talk/tests"))
from backchannel_receiver import keep_receivers_playing  # noqa: E402


def stream(width, height, bframes=0):
    x264 = "x264enc tune=zerolatency speed-preset=ultrafast key-int-max=25 bframes=0 threads=1"
    if bframes:
        # Main profile: a baseline stream (what the payloader would pick) has none.
        x264 = ("x264enc speed-preset=medium key-int-max=25 bframes=%d b-adapt=false threads=1 ! "
                "video/x-h264,profile=main" % bframes)
    return ("( videotestsrc is-live=true pattern=smpte ! "
            "video/x-raw,format=I420,width=%d,height=%d,framerate=25/1 ! %s ! "
            "rtph264pay name=pay0 pt=96 "
            "audiotestsrc is-live=true wave=sine freq=440 samplesperbuffer=160 ! "
            "audio/x-raw,rate=8000,channels=1 ! alawenc ! rtppcmapay name=pay1 pt=8 )" % (width, height, x264))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--user", default="admin")
    ap.add_argument("--password", default="door-pass")
    ap.add_argument("--talk-out")
    ap.add_argument("--bframes", type=int, default=0)
    ap.add_argument("--address", action="append", help="listen on this address (again for more); 127.0.0.1 if none")
    ap.add_argument("--port", type=int, default=0)
    args = ap.parse_args()
    Gst.init(None)
    port = args.port
    servers = []
    for address in args.address or ["127.0.0.1"]:
        server = make_server(args, address, port)
        if server.attach(None) == 0:
            print("cannot listen on %s port %d" % (address, port), file=sys.stderr)
            return 1
        port = server.get_bound_port()
        servers.append(server)
    print("READY %d" % port, flush=True)
    GLib.MainLoop().run()
    return 0


def make_server(args, address, port):
    server = GstRtspServer.RTSPOnvifServer.new() if args.talk_out else GstRtspServer.RTSPServer()
    server.set_address(address)
    server.set_service(str(port))
    auth = GstRtspServer.RTSPAuth()
    token = GstRtspServer.RTSPToken()
    token.set_string("media.factory.role", "user")
    auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), token)
    auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
    server.set_auth(auth)
    points = server.get_mount_points()
    for path, size in (("/velmoracine/main_stream", (640, 480)), ("/velmoracine/sub_stream", (320, 240))):
        if args.talk_out:
            factory = GstRtspServer.RTSPOnvifMediaFactory.new()
            factory.set_media_gtype(GstRtspServer.RTSPOnvifMedia.__gtype__)
            factory.set_backchannel_launch(
                '( capsfilter caps="application/x-rtp,media=audio,payload=8,clock-rate=8000,encoding-name=PCMA" '
                "name=depay_backchannel ! rtppcmadepay ! filesink location=%s append=true buffer-mode=unbuffered "
                "async=false )" % args.talk_out
            )
        else:
            factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch(stream(*size, bframes=args.bframes))
        if args.talk_out:
            factory.connect("media-configure", keep_receivers_playing)
        perms = GstRtspServer.RTSPPermissions()
        perms.add_role("user")
        perms.add_permission_for_role("user", "media.factory.access", True)
        perms.add_permission_for_role("user", "media.factory.construct", True)
        factory.set_permissions(perms)
        points.add_factory(path, factory)
    return server


if __name__ == "__main__":
    sys.exit(main())
