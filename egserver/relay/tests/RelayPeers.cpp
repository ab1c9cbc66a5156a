/*
 * Plays both ends of the relay's traffic for its tests, over loopback sockets and child processes.
 * A plain client gathers everything it receives in one buffer, which the tests inspect and clear
 * between exchanges. The scripted device runs one accept thread and one thread for each
 * connection; these share the request log under a lock and the stop flag and packet count as
 * atomics. Its packets are a pure function of sequence number, type and size, so a test can
 * rebuild each one and compare it with what came through the relay.
 */
#include "egserver/relay/tests/RelayPeers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "egserver/relay/RtspText.h"
#include "tests/support/TestPaths.h"

namespace relaytest {

// ---- plain client -----------------------------------------------------------------
PlainClient::~PlainClient() { Close(); }

// Resetting the descriptor lets the destructor run after an explicit Close without closing a
// number the process may have reused.
void PlainClient::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool PlainClient::Connect(int port, int receiveBuffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Set before connect, because the TCP window scale is agreed in the handshake.
    if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

// True only if one send call took the whole text. MSG_NOSIGNAL turns a write to a closed peer into
// a false result instead of a SIGPIPE that would end the test program.
bool PlainClient::Send(const std::string& data) {
    return ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == ssize_t(data.size());
}

// The predicate sees the whole buffer, including bytes left from earlier calls, and is tried
// before any wait. Clear Buffer() first when an old answer could satisfy it.
bool PlainClient::ReadUntil(const std::function<bool(const std::string&)>& pred, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred(in_)) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        // A time-out or an interrupted poll goes back to the top, where the deadline alone
        // decides.
        if (::poll(&p, 1, int(left.count())) <= 0) continue;
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return pred(in_);
        in_.append(buf, size_t(n));
    }
    return true;
}

// Bytes that arrive before the close are kept in the buffer, so a test can then check exactly what
// the peer sent. A receive error, such as a reset, counts as closed too.
bool PlainClient::WaitClosed(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) continue;
        char buf[65536];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return true;
        in_.append(buf, size_t(n));
    }
}

// ---- talk ---------------------------------------------------------------------------------
std::string TalkAudio(size_t n, int step, int offset) {
    std::string audio(n, '\0');
    // The cast keeps the low eight bits: with step 7 and offset 3, byte 0 is 3, byte 1 is 10 and
    // byte 37 is 262 - 256 = 6.
    for (size_t i = 0; i < n; ++i) audio[i] = char(i * size_t(step) + size_t(offset));
    return audio;
}

void SendPaced(PlainClient& c, const std::string& audio) {
    // substr shortens the last block: 30000 bytes go out as 93 blocks of 320 and one of 240.
    for (size_t pos = 0; pos < audio.size(); pos += 320) {
        c.Send(audio.substr(pos, 320));
        std::this_thread::sleep_for(1ms);
    }
}

// ---- viewers ------------------------------------------------------------------------------
std::unique_ptr<Subprocess> Viewer(const std::string& url, int frames) {
    return std::make_unique<Subprocess>(
        std::vector<std::string>{"/usr/bin/ffmpeg", "-hide_banner", "-nostdin", "-rtsp_transport", "tcp", "-i", url,
                                 "-map", "0", "-c", "copy", "-frames:v", std::to_string(frames), "-f", "null", "-"});
}

int FramesRead(const std::string& out) {
    // ffmpeg repeats its progress report, so the last one counts. atoi skips the padding after the
    // equals sign, and output without a report gives 0.
    const size_t at = out.rfind("frame=");
    return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 6);
}

// extra must consist of whole header lines, each with its own CRLF, since the blank line that ends
// the head follows directly.
std::string Request(const std::string& method, const std::string& url, int cseq, const std::string& extra) {
    return method + " " + url + " RTSP/1.0\r\nCSeq: " + std::to_string(cseq) + "\r\n" + extra + "\r\n";
}

bool Answered(const std::string& s) { return s.find("\r\n\r\n") != std::string::npos; }

// ---- GStreamer device ------------------------------------------------------------------
GstDevice::GstDevice(std::vector<std::string> args) {
    std::vector<std::string> argv = {"/usr/bin/python3", kdx_test::TestDir() + "/rtsp_device.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    proc_ = std::make_unique<Subprocess>(argv);
    // Waiting for the final newline keeps the port and pid from being read half printed. Without a
    // "ready " line the port stays 0, which tests can check for.
    proc_->ReadUntil([](const std::string& s) { return s.find("ready ") != std::string::npos && s.back() == '\n'; },
                     20s);
    const std::string& out = proc_->Output();
    const size_t at = out.find("ready ");
    if (at != std::string::npos) port_ = std::atoi(out.c_str() + at + 6);
    const size_t pid = out.find(" pid ", at == std::string::npos ? 0 : at);
    if (pid != std::string::npos) pid_ = std::atoi(out.c_str() + pid + 5);
}

namespace {
int CountLines(Subprocess& proc, const std::string& tag) {
    // This predicate never holds; the call only gives new output up to 50 ms to be taken in before
    // counting.
    proc.ReadUntil([](const std::string&) { return false; }, 50ms);
    int n = 0;
    for (size_t p = 0; (p = proc.Output().find(tag, p)) != std::string::npos; ++p) ++n;
    return n;
}
}  // namespace

int GstDevice::Clients() { return CountLines(*proc_, "client "); }

int GstDevice::Plays() { return CountLines(*proc_, "play "); }

DEVICE_ADDRESS Device(int port, const std::string& path, int channel, const std::string& user,
                      const std::string& password) {
    DEVICE_ADDRESS a{};
    a.kind = 0;
    a.transport = 1;
    std::strcpy(a.host, "127.0.0.1");
    a.port = uint16_t(port);
    a.channel = channel;
    // snprintf cuts a value that is too long for its field and still terminates it.
    std::snprintf(a.user, sizeof a.user, "%s", user.c_str());
    std::snprintf(a.password, sizeof a.password, "%s", password.c_str());
    std::snprintf(a.path, sizeof a.path, "%s", path.c_str());
    return a;
}

// ---- scripted device ----------------------------------------------------------------------
std::string InterleavedPacket(int channel, int nalType, uint16_t seq, size_t payload) {
    // payload includes the NAL header byte written at index 12, so it must be at least 1.
    // Timestamp and SSRC stay zero.
    std::string rtp(12 + payload, '\0');
    rtp[0] = char(0x80);
    rtp[1] = 96;
    rtp[2] = char(seq >> 8);
    rtp[3] = char(seq & 0xFF);
    // Type 7 gives 0x67, a sequence parameter set, and type 1 gives 0x61, an ordinary slice.
    rtp[12] = char(0x60 | nalType);
    for (size_t i = 13; i < rtp.size(); ++i) rtp[i] = char(seq + i);
    // The length leaves out this four-byte prefix: a payload of 1400 makes 1412, sent as 0x05
    // 0x84.
    std::string out = {'$', char(channel), char(rtp.size() >> 8), char(rtp.size() & 0xFF)};
    return out + rtp;
}

ScriptedDevice::ScriptedDevice(Options o) : o_(o) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port is left at 0, so the kernel picks a free one, which getsockname reads back.
    // Listening starts before the accept thread, so clients may connect once the constructor
    // returns.
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(listen_, 16);
    accept_ = std::thread([this] {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) continue;
            std::lock_guard<std::mutex> lk(lock_);
            threads_.emplace_back([this, fd] {
                Serve(fd);
                ::close(fd);
            });
        }
    });
}

// The accept thread is joined first; after that nothing adds to threads_, and the loop needs no
// lock. Both kinds of thread poll with short time-outs and so notice stop_.
ScriptedDevice::~ScriptedDevice() {
    stop_ = true;
    accept_.join();
    for (auto& t : threads_) t.join();
    ::close(listen_);
}

std::vector<std::string> ScriptedDevice::Requests() {
    std::lock_guard<std::mutex> lk(lock_);
    return requests_;
}

// Each turn waits up to 10 ms for input, sends one burst if playing, then handles at most one
// message. Packets and answers leave from this one thread, so they never mix within each other.
void ScriptedDevice::Serve(int fd) {
    std::string in;
    bool playing = false, challenged = false;
    uint16_t seq = 0;
    const auto send = [&](const std::string& text) {
        if (!o_.splitAnswers) return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
        // Seven-byte pieces with pauses cut through lines and headers, so the receiver has to
        // reassemble: "RTSP/1.", then "0 200 O".
        for (size_t pos = 0; pos < text.size(); pos += 7) {
            ::send(fd, text.data() + pos, std::min<size_t>(7, text.size() - pos), MSG_NOSIGNAL);
            std::this_thread::sleep_for(2ms);
        }
        return true;
    };
    while (!stop_) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0) {
            char buf[4096];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return;
            in.append(buf, size_t(n));
        }
        for (int i = 0; playing && !o_.silentAfterPlay && i < o_.burst; ++i) {
            // Numbers start at 0 on each connection, so the first packet is a key packet; with
            // keyEvery 10 so are 10, 20 and so on.
            const std::string pkt = InterleavedPacket(0, seq % o_.keyEvery == 0 ? 7 : 1, seq, o_.payload);
            ++seq;
            if (::send(fd, pkt.data(), pkt.size(), MSG_NOSIGNAL) != ssize_t(pkt.size())) return;
            ++packets_;
        }
        if (in.rfind("CMD", 0) == 0) {
            const size_t end = in.find("END\n");
            if (end == std::string::npos) continue;
            const std::string cmd = in.substr(0, end + 4);
            in.erase(0, end + 4);
            {
                std::lock_guard<std::mutex> lk(lock_);
                requests_.push_back(cmd);
            }
            if (!o_.answerCommands) continue;
            const size_t eol = cmd.find('\n');
            const size_t space = cmd.find(' ');
            // Echoes the command's first word and second line only: "CMD:PTZ MCTP/1.0 CS",
            // "@4@3@1@" comes back as "CMD:PTZ MCTP/1.0 SC", "@4@3@1@", and a cookie line would be
            // dropped.
            std::string answer =
                cmd.substr(0, space) + " MCTP/1.0 SC\n" + cmd.substr(eol + 1, cmd.find('\n', eol + 1) - eol) + "END\n";
            send(answer);
            continue;
        }
        const long whole = nqeg::rtsp::WholeMessageLength(in);
        // An incomplete request stays in the buffer for a later turn, while streaming goes on.
        if (whole <= 0) continue;
        const std::string req = in.substr(0, size_t(whole));
        in.erase(0, size_t(whole));
        {
            std::lock_guard<std::mutex> lk(lock_);
            requests_.push_back(req);
        }
        std::string_view cseq;
        nqeg::rtsp::HeaderValue(req, "CSeq", &cseq);
        const std::string head = "RTSP/1.0 ";
        const std::string seqLine = "CSeq: " + std::string(cseq) + "\r\n";
        if (req.rfind("DESCRIBE", 0) == 0) {
            // The challenge is given once per connection; the next DESCRIBE on it is accepted
            // without checking its credentials.
            if (o_.digest && !challenged) {
                challenged = true;
                send(head + "401 Unauthorized\r\n" + seqLine +
                     "WWW-Authenticate: Digest realm=\"cam\", nonce=\"abc123\"\r\n\r\n");
                continue;
            }
            if (o_.describeStatus != "200 OK") {
                send(head + o_.describeStatus + "\r\n" + seqLine + "\r\n");
                continue;
            }
            std::string sdp =
                "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=cam\r\nt=0 0\r\n"
                "m=video 0 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
                "a=fmtp:96 packetization-mode=1;sprop-parameter-sets=Z0IAKeKQ,aM4xUg==\r\n"
                "a=control:trackID=0\r\n";
            // Audio is only announced; the packets sent are all video on channel 0. Append before
            // the answer is built, as Content-Length is taken from the final size.
            if (o_.audio) sdp += "m=audio 0 RTP/AVP 8\r\na=rtpmap:8 PCMA/8000\r\na=control:trackID=1\r\n";
            std::string base;
            if (o_.contentBase) base = "Content-Base: rtsp://127.0.0.1:" + std::to_string(port_) + "/cam/\r\n";
            send(head + "200 OK\r\n" + seqLine + base +
                 "Content-Type: application/sdp\r\nContent-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp);
        } else if (req.rfind("SETUP", 0) == 0) {
            // Every SETUP gets the same session and channels, whatever transport was asked for.
            send(head + "200 OK\r\n" + seqLine +
                 "Session: 4711;timeout=60\r\nTransport: RTP/AVP/TCP;interleaved=0-1\r\n\r\n");
        } else if (req.rfind("PLAY", 0) == 0) {
            send(head + "200 OK\r\n" + seqLine + "Session: 4711\r\n\r\n");
            // Set after the answer is sent, so the first packet follows it on the next turn.
            // Nothing clears it: after a TEARDOWN packets continue until the connection ends.
            playing = true;
        } else {
            send(head + "200 OK\r\n" + seqLine + "\r\n");
        }
    }
}

}  // namespace relaytest
