#pragma once
// The text side of the RTSP client: reading whole replies and interleaved
// frames from the control connection, the searches made in replies, the
// presentation URL, and the Digest and Basic authorisation values.
//
// Input from the connection is read through a ByteStream: a buffer that is
// refilled by one receive at a time, so that a reply read whole leaves the
// bytes behind it (the first interleaved frames after PLAY) for the frame
// reader.
//
// What callers rely on:
// - ReadReply returns one reply (headers and the Content-Length body), skips
//   interleaved frames in front of it, and fails rather than run past its
//   buffer.
// - InterleavedReader::Next never returns a frame whose channel is above 3 or
//   whose length is 0 or larger than the packet buffer: such a '$' is taken as
//   garbage and the reader resynchronises on the next '$'. Text between frames
//   (replies to the requests that read no reply) is skipped in runs of at
//   most 1024 bytes. A read failure, or more than kGarbageLimit bytes without
//   a frame, is a loss.
//
// Sections: byte stream / replies / interleaved frames / reply searches /
//           URL and authorisation
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct ClientSession;

namespace netclient {

// ---- byte stream ----------------------------------------------------------------
class ByteStream {
public:
    // Reads up to size bytes: the count, 0 when the peer closed, -1 on a
    // failure or time-out.
    using ReadFn = std::function<int(uint8_t* buffer, size_t size)>;
    explicit ByteStream(size_t capacity = 65536);
    void SetSource(ReadFn read) { read_ = std::move(read); }
    void Clear() { begin_ = end_ = 0; }
    size_t Buffered() const { return end_ - begin_; }
    const uint8_t* Data() const { return data_.get() + begin_; }
    void Consume(size_t n) { begin_ += n; }
    // Until at least n bytes are buffered (n at most the capacity); false when
    // the source failed or closed first.
    bool Ensure(size_t n);
    // Exactly n bytes into out.
    bool Read(uint8_t* out, size_t n);

private:
    bool Fill();
    std::unique_ptr<uint8_t[]> data_;
    size_t capacity_;
    size_t begin_ = 0, end_ = 0;
    ReadFn read_;
};

// ---- replies ----------------------------------------------------------------------
// One reply into out (zero-terminated); its length, or -1 when the
// connection failed or the reply would not fit capacity - 1 bytes.
int ReadReply(ByteStream& in, char* out, size_t capacity);

// ---- interleaved frames -------------------------------------------------------------
inline constexpr int kInterleavedText = 255;
inline constexpr int kInterleavedLoss = -1;

class InterleavedReader {
public:
    static constexpr size_t kTextRun = 1024;
    static constexpr size_t kGarbageLimit = 65536;
    // One pass: a channel 0-3 with the frame in packet and *length set,
    // kInterleavedText when text was skipped (*length 1), kInterleavedLoss.
    int Next(ByteStream& in, uint8_t* packet, size_t capacity, size_t* length);
    void Reset() { garbage_ = 0; }

private:
    size_t garbage_ = 0;  // bytes skipped since the last frame
};

// ---- reply searches ------------------------------------------------------------------
// The status code of the reply's status line ("RTSP/1.0 401 Unauthorized"
// gives 401), or -1 when the reply does not start with one. Only the status
// line decides: headers and bodies may carry any number.
int ReplyStatus(const char* reply);

struct AuthChallenge {
    int scheme = -1;  // 0 Digest, 1 Basic, -1 neither
    std::string realm;
    std::string nonce;
};
// The "WWW-Authenticate:" challenge of a 401 reply; false when the header is
// missing or names a scheme without what it needs (Digest without realm or
// nonce). scheme stays -1 for a scheme that is neither.
bool ParseAuthenticate(const char* reply, AuthChallenge& out);

// The "Content-Base: " value; 1 found, 0 absent, -1 unusable (empty or
// longer than capacity - 1).
int ParseContentBase(const char* reply, char* out, size_t capacity);
// The "Session:" value up to ';', CR or LF (cut to capacity - 1); false when
// there is none or it is empty.
bool ParseSessionId(const char* reply, char* out, size_t capacity);
// The first number of "<key>a-b" (as "server_port=" or the Transport
// parameter "port="), -1 when absent. The parameter key matches only at the
// start of a Transport parameter, so "port=" is not found in "client_port=".
int ParseTransportPort(const char* reply, const char* key);
// The "destination=" of a Transport header (empty when none).
std::string ParseTransportDestination(const char* reply);
// The maker's banner: width, height, frame rate and bit rate; 0 none, 1 the
// V200R001 banner (server kind 1), 2 the plain banner.
int ParseBanner(const char* reply, int* width, int* height, int* fps, int* bitRate);
// The channel of a relay reply ("SYSTEM OK\n" ... "channel:<n>\n"), or -1
// when the reply is not one.
int ParseRelayReply(const char* reply);
// Delay in frames for a delay in ms at a frame rate (0 for rate 0).
int DelayFrames(int delayMs, int frameRate);

// ---- URL and authorisation ------------------------------------------------------------
// The host name of a host text that may carry a path ("10.0.0.5/live").
std::string HostPart(const char* host);
// The presentation URL of a session (and its server kind, when a rule sets it).
std::string MakePresentationUrl(ClientSession& s);
// MD5(MD5(user:realm:password):nonce:MD5(method:uri)), 32 lowercase hex digits
// (RFC 2617 without qop); empty when an argument is null.
std::string BuildDigestResponse(const char* user, const char* realm, const char* password, const char* nonce,
                                const char* method, const char* uri);

}  // namespace netclient
