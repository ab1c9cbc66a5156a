#!/usr/bin/python3
"""The door station of the live view's end-to-end test: the streams of
manager/devices/tests/station_rtsp.py (main 640x480, sub 320x240, H.264
with G.711 A-law, Basic authentication) served by GStreamer's ONVIF RTSP
server, each with an ONVIF audio back channel (G.711 A-law) whose payloads
are written, as they come, to --talk-out. Prints "READY <port>".
"""
import argparse
import os
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from station_rtsp import stream  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--user", default="admin")
    ap.add_argument("--password", default="door-pass")
    ap.add_argument("--talk-out", default="/dev/null")
    args = ap.parse_args()
    Gst.init(None)
    server = GstRtspServer.RTSPOnvifServer.new()
    server.set_address("127.0.0.1")
    server.set_service("0")
    auth = GstRtspServer.RTSPAuth()
    token = GstRtspServer.RTSPToken()
    token.set_string("media.factory.role", "user")
    auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), token)
    auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
    server.set_auth(auth)
    points = server.get_mount_points()
    for path, size in (("/velmoracine/main_stream", (640, 480)), ("/velmoracine/sub_stream", (320, 240))):
        factory = GstRtspServer.RTSPOnvifMediaFactory.new()
        factory.set_launch(stream(*size))
        factory.set_media_gtype(GstRtspServer.RTSPOnvifMedia.__gtype__)
        factory.set_backchannel_launch(
            '( capsfilter caps="application/x-rtp,media=audio,payload=8,clock-rate=8000,encoding-name=PCMA" '
            "name=depay_backchannel ! rtppcmadepay ! filesink location=%s append=true buffer-mode=unbuffered "
            "async=false )" % args.talk_out
        )
        factory.set_shared(True)
        perms = GstRtspServer.RTSPPermissions()
        perms.add_role("user")
        perms.add_permission_for_role("user", "media.factory.access", True)
        perms.add_permission_for_role("user", "media.factory.construct", True)
        factory.set_permissions(perms)
        points.add_factory(path, factory)
    if server.attach(None) == 0:
        print("cannot listen", file=sys.stderr)
        return 1
    print("READY %d" % server.get_bound_port(), flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
