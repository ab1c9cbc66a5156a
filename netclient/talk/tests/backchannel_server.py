#!/usr/bin/python3
"""The back-channel peer of the talk tests: GStreamer's ONVIF RTSP server on 127.0.0.1.

The mount /talk streams the station's live sound (G.711 u-law: an audio
section of its own before the back channel's). With --codec pcmu, pcma
or g722 it also offers an ONVIF audio back channel of that codec and writes
the payloads it depacketises, as they come, to --out; with --codec none it
has no back channel. Prints "READY <port>" once it listens and "CLIENT" for
every connection it takes.
"""
import argparse
import os
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtspServer  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from backchannel_receiver import keep_receivers_playing  # noqa: E402

# caps of the back channel's RTP and its depacketiser, per codec
CODECS = {
    "pcmu": ("payload=0,clock-rate=8000,encoding-name=PCMU", "rtppcmudepay"),
    "pcma": ("payload=8,clock-rate=8000,encoding-name=PCMA", "rtppcmadepay"),
    "g722": ("payload=9,clock-rate=8000,encoding-name=G722", "rtpg722depay"),
}


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--codec", choices=sorted(CODECS) + ["none"], default="pcmu")
    ap.add_argument("--out", default="/dev/null")
    args = ap.parse_args()
    Gst.init(None)

    server = GstRtspServer.RTSPOnvifServer.new()
    server.set_address("127.0.0.1")
    server.set_service(str(args.port))
    factory = GstRtspServer.RTSPOnvifMediaFactory.new()
    factory.set_launch(
        "( audiotestsrc is-live=true wave=silence ! audio/x-raw,rate=8000,channels=1 "
        "! mulawenc ! rtppcmupay name=pay0 )"
    )
    # The ONVIF factory builds ONVIF media only when told to.
    factory.set_media_gtype(GstRtspServer.RTSPOnvifMedia.__gtype__)
    if args.codec != "none":
        caps, depay = CODECS[args.codec]
        factory.set_backchannel_launch(
            '( capsfilter caps="application/x-rtp,media=audio,%s" name=depay_backchannel ! %s '
            "! filesink location=%s buffer-mode=unbuffered async=false )" % (caps, depay, args.out)
        )
    factory.set_shared(False)
    factory.connect("media-configure", keep_receivers_playing)
    server.get_mount_points().add_factory("/talk", factory)
    server.connect("client-connected", lambda *_: print("CLIENT", flush=True))
    if server.attach(None) == 0:
        print("cannot listen", file=sys.stderr)
        return 1
    print("READY %d" % server.get_bound_port(), flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
