#pragma once
// CRtspSession: the RTSP (RFC 2326) control side of one media stream, and
// the UDP sockets of its tracks when RTP runs over UDP or multicast.
//
// A source constructs it with its session, then for each connection attempt
// calls Open (address look-up, sockets) and Start (connect, DESCRIBE with one
// authorised retry after 401, SETUP of the video and audio tracks, PLAY).
// While the stream runs it may call Pause, SetScale and KeepAlive, which send
// only; TearDown and Close end it. Start writes what it learns (codecs, size,
// frame rate, bit rate, server kind, delay) into the session.
//
// Wake (any thread) breaks a blocked step of the talk's back channel.
//
// Locking: the session lock serialises Open (after the host text is
// prepared), Close, Pause, SetScale, TearDown, TearDownBackChannel and
// KeepAlive, so that requests from application threads and from the
// receivers never interleave on the connection. Start, StartBackChannel and
// the readers run without it on the source's own thread, which is the only
// reader of the connection. Track sockets are read by one receiver each; the
// RTCP destination has a lock of its own because the RTCP thread rewrites it
// while the receivers send to it.
//
// Replies are read whole (Content-Length bodies included) and bounded;
// interleaved bytes that follow a reply stay for ReadInterleaved.
//
// Sections: control / interleaved stream / tracks / what Start learned
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "netclient/source/RtpTrack.h"
#include "netclient/source/SdpInfo.h"
#include "netclient/source/RtspText.h"
#include "socket/NQSockwire.h"

struct ClientSession;

// How a DESCRIBE or a whole Start ended, read from the replies' status lines.
// The sources turn kUnauthorized and kNotFound into the stream states they
// report.
enum class RtspResult {
    kOk,
    kFailed,        // no connection, no reply, or a status that is none of the others
    kUnauthorized,  // the authorised DESCRIBE was answered 401 again
    kNotFound,      // the authorised DESCRIBE was answered 404
};

class CRtspSession {
public:
    static constexpr size_t kRequestSize = 2048;
    static constexpr size_t kReplySize = 8192;
    static constexpr int kTimeoutMs = 5000;
    static constexpr char kUserAgent[] = "User-Agent: Velmoracine Client\r\n";
    static constexpr char kBackChannelRequire[] = "Require: www.onvif.org/ver20/backchannel\r\n";

    explicit CRtspSession(ClientSession* owner);
    ~CRtspSession();
    CRtspSession(const CRtspSession&) = delete;
    CRtspSession& operator=(const CRtspSession&) = delete;

    // ---- control ----
    // False when the address cannot be looked up or a socket made.
    // The session's host text is left as it is; a path behind it ("host/x")
    // stays part of the presentation URL at every reconnection.
    bool Open();
    // kOk once PLAY was answered 200. Each step ends by its own 5 s socket
    // time-out (Wake ends it at once).
    RtspResult Start();
    // PAUSE (pause) or PLAY; sent only: true when the request went out.
    bool Pause(bool pause);
    // PLAY with Scale 2^step from the start; sent only.
    bool SetScale(int step);
    // True when the reply's status is 200.
    bool TearDown();
    // GET_PARAMETER with the body "alive"; sent only.
    bool KeepAlive();
    // The ONVIF back channel: DESCRIBE with its Require line, SETUP of the
    // section the device receives on (interleaved on this connection), PLAY.
    // False when the device has none or refuses a step.
    // False (logged with the step and the device's status line) when the
    // device set no back channel up.
    bool StartBackChannel();
    bool TearDownBackChannel();
    // What StartBackChannel set up: the interleaved channel the device reads
    // (-1 none), the session's codec number and the RTP payload type of the
    // back channel's section.
    int BackChannelInterleave() const { return backChannel_; }
    uint8_t BackChannelCodec() const { return backChannelCodec_; }
    uint8_t BackChannelPayloadType() const { return backChannelPayload_; }
    // The relay server's channel for the session's relay channel, or -1.
    int QueryRelayChannel();
    // True when every byte went out.
    bool Send(const void* data, int length);
    // Up to 1024 bytes of the connection (bytes already read ahead first):
    // the count, or -1.
    int Receive(char (&buffer)[1024]);
    // What the connection can do within ms: kReadable (bytes read ahead
    // count) and kWritable, 0 neither, -1 an error.
    static constexpr int kReadable = 1;
    static constexpr int kWritable = 2;
    int PollControl(int ms);
    void Close();
    // From any thread: ends a blocked step on the connection, and every
    // later request and Open of this object fails at once.
    void Wake();

    // ---- interleaved stream ----
    // One frame: channel 0-3 with *length, kInterleavedText (255) when text
    // was skipped, -1 on a loss.
    int ReadInterleaved(uint8_t* buffer, size_t capacity, size_t* length);

    // ---- tracks (RTP over UDP and multicast) ----
    // The track's sockets bound (and joined to its group when multicast).
    bool SetupUdpTrack(int track);
    bool JoinMulticast(int track, const char* group, int port);
    void SendReport(int track, const netclient::RtcpReport& report);
    int SendReportWithName(int track, const netclient::RtcpReport& report);
    // > 0 readable within 50 ms, 0 time-out, < 0 error.
    int WaitRtcp(int track);
    // Byte count for a sender report (its first 168 bytes copied to out), 0
    // for another packet type, the failed receive's result otherwise.
    int ReceiveSenderReport(int track, uint8_t* out);
    int ReceiveRtp(int track, uint8_t* buffer, size_t size);
    // Makes receives blocked on the track sockets return (the receivers are
    // being stopped); the sockets are made again by the next Open.
    void WakeTracks();
    const netclient::RtpTrack& Track(int track) const { return tracks_[track]; }

    // ---- what Start learned ----
    const std::string& SpsText() const { return sps_; }
    const std::string& PpsText() const { return pps_; }
    const char* SessionId() const { return sessionId_; }
    const char* BaseUrl() const { return baseUrl_; }
    const std::string& PresentationUrl() const { return url_; }
    const char* LastRequest() const { return request_; }
    const char* LastReply() const { return reply_; }
    // Why the last Start failed, for the log: the server's status line, or
    // that no answer came; the address without its query (an operator's
    // cookie rides there for the relay).
    std::string FailureText() const;
    uint16_t ServerRtpPort() const { return serverRtpPort_; }
    int AuthScheme() const { return scheme_; }
    bool AuthNeeded() const { return authNeeded_; }
    bool HasVideo() const { return hasVideo_; }
    bool HasAudio() const { return hasAudio_; }
    std::mutex& Lock() { return lock_; }

private:
    enum Method { kDescribe, kSetup, kPlay, kPause, kTeardown };
    // DESCRIBE, with one authorised retry after a 401: kOk with the SDP
    // reply in reply_.
    RtspResult Describe(bool backChannel);
    bool SetupTracks(const netclient::SdpInfo& sdp);
    bool BackChannelFailed(const char* step);
    bool SendRequest();
    bool Exchange();  // send request_, read one reply into reply_
    bool Woken();
    std::string ControlUrl(const char* control) const;
    bool ReplyOk() const;  // the status line of reply_ says 200
    // The Authorization line for a method and uri (empty before a 401).
    std::string AuthLine(const char* method, const std::string& uri) const;
    // Replaces the final CRLF of request_ with the Authorization line.
    void AppendAuth(const char* method);
    bool Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool AppendText(const std::string& text);
    void TakeSessionId();
    void ReadTrackPort(int track);
    bool RebindMulticast(int track);
    bool MakeTrackSockets(int track);
    void CloseTrack(int track);
    int Family() const;
    bool BindAny(int fd, int family, uint16_t port);

    ClientSession* owner_;
    netclient::RtpTrack tracks_[3];
    CNQSockwire sock_{false};
    netclient::ByteStream stream_{65536};
    netclient::InterleavedReader interleaved_;
    std::mutex lock_;
    std::mutex destLock_;
    sockaddr_storage rtcpDest_[3] = {};

    std::string url_;
    char sessionId_[32] = {};
    char baseUrl_[256] = {};
    char request_[kRequestSize] = {};
    char reply_[kReplySize] = {};
    char videoControl_[100] = {};
    char audioControl_[100] = {};
    std::string sps_, pps_;
    std::string realm_, nonce_;
    bool authNeeded_ = false;
    int scheme_ = 0;  // 0 Digest, 1 Basic
    bool hasVideo_ = false;
    bool hasAudio_ = false;
    uint16_t serverRtpPort_ = 0;
    uint16_t cseq_ = 2;
    int backChannel_ = -1;
    uint8_t backChannelCodec_ = netclient::kAudioNone;
    uint8_t backChannelPayload_ = 0;
    // The connection's descriptor against Wake from another thread.
    std::mutex wakeLock_;
    bool woken_ = false;
};
