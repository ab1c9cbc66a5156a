"""The talk tests' help with GStreamer's ONVIF RTSP server (backchannel_server.py
and the door-station script of the client's device tests)."""
import gi

gi.require_version("Gst", "1.0")
gi.require_version("GstRtspServer", "1.0")
from gi.repository import GLib, Gst  # noqa: E402


def keep_receivers_playing(factory, media):
    """GStreamer's RTSP server now and then leaves the appsrc elements that
    take a back channel's RTP and RTCP from the client in the NULL state while
    the media's pipeline plays (about one back channel in ten while another
    client plays the same mount): what the client sends then piles up in them
    and never reaches the depayloader. Every 100 ms while the media is
    prepared, an appsrc left in NULL in a playing pipeline is brought to the
    pipeline's state."""
    unprepared = []
    media.connect("unprepared", lambda *_: unprepared.append(True))

    def check():
        if unprepared:
            return False
        top = media.get_element()
        pipeline = top.get_parent() if top else None
        if pipeline is not None and pipeline.get_state(0)[1] == Gst.State.PLAYING:
            it = pipeline.iterate_recurse()
            while True:
                res, element = it.next()
                if res != Gst.IteratorResult.OK:
                    break
                kind = element.get_factory()
                if kind and kind.get_name() == "appsrc" and element.get_state(0)[1] == Gst.State.NULL:
                    print("RESTARTED %s" % element.get_name(), flush=True)
                    element.sync_state_with_parent()
        return True

    GLib.timeout_add(100, check)
