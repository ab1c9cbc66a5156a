#!/usr/bin/python3
"""The RTSP peer of the live-source tests: GStreamer's RTSP server on 127.0.0.1.

Every mount but /h264slices and /bench encodes its own test pictures from
frame 0 for each client (media are not shared), so two clients of one mount
receive the same bit stream. x264's sliced threads do not give the same
pictures twice, so the clients of /h264slices share one stream, as those of
/bench do. Prints "READY <port>" once it listens.

Mounts: /h264 (H.264 + G.711 A-law), /h264u (H.264 + G.711 u-law),
/h264slices (H.264 of four slices per picture + A-law),
/h264aac (H.264 + AAC at 16 kHz), /h265 (H.265 + u-law), /mjpeg (MJPEG +
A-law), /h264mc (H.264 + A-law, multicast only), /bench (H.264 only); with
--clip FILE also /clip: that Matroska file's H.264 or H.265 (--clip-codec)
in real time from its start for each client, video only.

With --send PIPELINE it runs that pipeline instead (a sender of RTP to a
multicast group) and prints "SENDING" once it plays.
"""
import argparse
import sys

import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtsp", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst, GstRtsp, GstRtspServer  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--address", default="127.0.0.1")
    ap.add_argument("--auth", choices=["none", "basic", "digest"], default="none")
    ap.add_argument("--user", default="admin")
    ap.add_argument("--password", default="")
    ap.add_argument("--size", default="320x240")
    ap.add_argument("--fps", type=int, default=25)
    ap.add_argument("--bench-size", default="1920x1080")
    ap.add_argument("--bench-kbps", type=int, default=4000)
    ap.add_argument("--bench-file", help="a Matroska H.264 file streamed in real time on /bench")
    ap.add_argument("--clip")
    ap.add_argument("--clip-codec", choices=["h264", "h265"], default="h264")
    ap.add_argument("--mcast-base", default="224.3.0.1")
    ap.add_argument("--send")
    args = ap.parse_args()
    Gst.init(None)

    if args.send:
        pipeline = Gst.parse_launch(args.send)
        if pipeline.set_state(Gst.State.PLAYING) == Gst.StateChangeReturn.FAILURE:
            print("cannot play", file=sys.stderr)
            return 1
        print("SENDING", flush=True)
        GLib.MainLoop().run()
        return 0

    w, h = args.size.split("x")
    video = ("videotestsrc is-live=true pattern=ball ! video/x-raw,format=I420,width=%s,height=%s,framerate=%d/1 ! "
             % (w, h, args.fps))
    x264 = "x264enc tune=zerolatency speed-preset=ultrafast key-int-max=25 bframes=0 threads=1 ! "
    # Four slices per picture, as x264's sliced threads make them.
    x264slices = "x264enc tune=zerolatency speed-preset=ultrafast key-int-max=25 bframes=0 threads=4 sliced-threads=true ! "
    x265 = ("x265enc tune=zerolatency speed-preset=ultrafast key-int-max=25 "
            "option-string=\"pools=1:frame-threads=1:open-gop=0:repeat-headers=1\" ! ")
    alaw = ("audiotestsrc is-live=true wave=sine freq=440 samplesperbuffer=160 ! "
            "audio/x-raw,rate=8000,channels=1 ! alawenc ! rtppcmapay name=pay1 pt=8")
    ulaw = ("audiotestsrc is-live=true wave=sine freq=440 samplesperbuffer=160 ! "
            "audio/x-raw,rate=8000,channels=1 ! mulawenc ! rtppcmupay name=pay1 pt=0")
    aac = ("audiotestsrc is-live=true wave=sine freq=440 ! audio/x-raw,rate=16000,channels=1 ! "
           "avenc_aac ! rtpmp4gpay name=pay1 pt=108")
    # 15 pictures a second, which the description does not name.
    video15 = ("videotestsrc is-live=true pattern=ball ! video/x-raw,format=I420,width=%s,height=%s,framerate=15/1 ! "
               % (w, h))
    bw, bh = args.bench_size.split("x")
    bench = ("videotestsrc is-live=true pattern=ball ! video/x-raw,format=I420,width=%s,height=%s,framerate=25/1 ! "
             "x264enc tune=zerolatency speed-preset=ultrafast key-int-max=50 bframes=0 bitrate=%d ! "
             "rtph264pay name=pay0 pt=96" % (bw, bh, args.bench_kbps))
    if args.bench_file:
        bench = ("filesrc location=%s ! matroskademux ! h264parse config-interval=-1 ! clocksync ! "
                 "rtph264pay name=pay0 pt=96" % args.bench_file)
    mounts = {
        "/h264": video + x264 + "rtph264pay name=pay0 pt=96 " + alaw,
        "/h264u": video + x264 + "rtph264pay name=pay0 pt=96 " + ulaw,
        "/h264slices": video + x264slices + "rtph264pay name=pay0 pt=96 " + alaw,
        "/h264aac": video + x264 + "rtph264pay name=pay0 pt=96 " + aac,
        "/h265": video + x265 + "rtph265pay name=pay0 pt=96 " + ulaw,
        "/mjpeg": video + "jpegenc quality=85 ! rtpjpegpay name=pay0 pt=26 " + alaw,
        "/h264mc": video + x264 + "rtph264pay name=pay0 pt=96 " + alaw,
        "/h264at15": video15 + x264 + "rtph264pay name=pay0 pt=96 " + alaw,
        "/bench": bench,
    }
    if args.clip:
        mounts["/clip"] = ("filesrc location=%s ! matroskademux ! %sparse config-interval=-1 ! clocksync ! "
                           "rtp%spay name=pay0 pt=96" % (args.clip, args.clip_codec, args.clip_codec))

    server = GstRtspServer.RTSPServer()
    server.set_address(args.address)
    server.set_service(str(args.port))
    if args.auth != "none":
        auth = GstRtspServer.RTSPAuth()
        token = GstRtspServer.RTSPToken()
        token.set_string("media.factory.role", "user")
        if args.auth == "digest":
            auth.add_digest(args.user, args.password, token)
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.DIGEST)
        else:
            auth.add_basic(GstRtspServer.RTSPAuth.make_basic(args.user, args.password), token)
            auth.set_supported_methods(GstRtsp.RTSPAuthMethod.BASIC)
        server.set_auth(auth)

    points = server.get_mount_points()
    for path, launch in mounts.items():
        factory = GstRtspServer.RTSPMediaFactory()
        factory.set_launch("( " + launch + " )")
        # The benchmark's clients share one encoder, and so do those of the
        # sliced pictures; every other mount encodes for each client from its
        # first frame.
        factory.set_shared(path in ("/bench", "/h264slices"))
        if args.auth != "none":
            perms = GstRtspServer.RTSPPermissions()
            perms.add_role("user")
            perms.add_permission_for_role("user", "media.factory.access", True)
            perms.add_permission_for_role("user", "media.factory.construct", True)
            factory.set_permissions(perms)
        if path == "/h264mc":
            pool = GstRtspServer.RTSPAddressPool()
            first = args.mcast_base
            last = first.rsplit(".", 1)[0] + ".50"
            pool.add_range(first, last, 5000, 5998, 1)
            factory.set_address_pool(pool)
            factory.set_protocols(GstRtsp.RTSPLowerTrans.UDP_MCAST)
        points.add_factory(path, factory)

    if server.attach(None) == 0:
        print("cannot listen", file=sys.stderr)
        return 1
    print("READY %d" % server.get_bound_port(), flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
