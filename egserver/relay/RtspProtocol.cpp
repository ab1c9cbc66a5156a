// Sections: texts / requests / describe / setup
#include "egserver/relay/RtspProtocol.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "egserver/HostBridge.h"
#include "egserver/relay/RelayCookie.h"
#include "egserver/relay/RtspText.h"

namespace nqeg {
namespace {
constexpr char kServer[] = "Server: Velmoracine Rtsp Server";
// Together the two limits allow 20 * 200 ms, about 4 seconds of sleeping, for a source to become
// ready during one DESCRIBE.
constexpr int kDescribeRetries = 20;
constexpr int kDescribeRetryMs = 200;

// The process-wide session counter; sessions number themselves from it.
std::atomic<uint32_t> gSessionCounter{10000000};

// The 32-bit value wraps after about 49.7 days, so it must not be used as an absolute time; here
// it only feeds the session number.
uint32_t TickMs() {
    return uint32_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// HandleRequest serves five of these. The others are still recognised, so that they are answered
// with 404, whereas an unknown word gets no answer.
enum Method {
    kSetup = 0,
    kDescribe = 1,
    kRedirect = 2,
    kPlay = 3,
    kPause = 4,
    kSession = 5,
    kOptions = 6,
    kRecord = 7,
    kTeardown = 8,
    kGetParameter = 9,
    kSetParameter = 10,
    kExt = 11
};

// The whole word must match, in capitals; -1 when the table has no such word.
int MethodNumber(std::string_view word) {
    static constexpr std::pair<std::string_view, int> kTable[] = {{"PLAY", kPlay},
                                                                  {"PAUSE", kPause},
                                                                  {"DESCRIBE", kDescribe},
                                                                  {"SETUP", kSetup},
                                                                  {"REDIRECT", kRedirect},
                                                                  {"SESSION", kSession},
                                                                  {"OPTIONS", kOptions},
                                                                  {"TEARDOWN", kTeardown},
                                                                  {"RECORD", kRecord},
                                                                  {"GET_PARAMETER", kGetParameter},
                                                                  {"SET_PARAMETER", kSetParameter},
                                                                  {"EXT-", kExt}};
    for (auto& [name, number] : kTable)
        if (word == name) return number;
    return -1;
}

// The second blank-separated word of a request (its address).
std::string_view Address(std::string_view request) {
    // Empty when the request has no blank. The line end also ends the address, so a request line
    // without a version still works.
    const size_t a = request.find(' ');
    if (a == std::string_view::npos) return {};
    std::string_view rest = request.substr(a + 1);
    return rest.substr(0, rest.find_first_of(" \r\n"));
}
}  // namespace

// ---- texts ---------------------------------------------------------------------------
const char* RtspReason(int code) {
    static constexpr std::pair<int, const char*> kReasons[] = {{100, "Continue"},
                                                               {200, "OK"},
                                                               {201, "Created"},
                                                               {202, "Accepted"},
                                                               {203, "Non-Authoritative Information"},
                                                               {204, "No Content"},
                                                               {205, "Reset Content"},
                                                               {206, "Partial Content"},
                                                               {300, "Multiple Choices"},
                                                               {301, "Moved Permanently"},
                                                               {302, "Moved Temporarily"},
                                                               {400, "Bad Request"},
                                                               {401, "Unauthorized"},
                                                               {402, "Payment Required"},
                                                               {403, "Forbidden"},
                                                               {404, "Not Found"},
                                                               {405, "Method Not Allowed"},
                                                               {406, "Not Acceptable"},
                                                               {407, "Proxy Authentication Required"},
                                                               {408, "Request Time-out"},
                                                               {409, "Conflict"},
                                                               {410, "Gone"},
                                                               {411, "Length Required"},
                                                               {412, "Precondition Failed"},
                                                               {413, "Request Entity Too Large"},
                                                               {414, "Request-URI Too Large"},
                                                               {415, "Unsupported Media Type"},
                                                               {420, "Bad Extension"},
                                                               {450, "Invalid Parameter"},
                                                               {451, "Parameter Not Understood"},
                                                               {452, "Conference Not Found"},
                                                               {453, "Not Enough Bandwidth"},
                                                               {454, "Session Not Found"},
                                                               {455, "Method Not Valid In This State"},
                                                               {456, "Header Field Not Valid for Resource"},
                                                               {457, "Invalid Range"},
                                                               {458, "Parameter Is Read-Only"},
                                                               {500, "Internal Server Error"},
                                                               {501, "Not Implemented"},
                                                               {502, "Bad Gateway"},
                                                               {503, "Service Unavailable"},
                                                               {504, "Gateway Time-out"},
                                                               {505, "RTSP Version Not Supported"},
                                                               {551, "Option not support"},
                                                               {911, "Extended Error:"}};
    // A code missing from the table gives null, which the caller has to handle; SendError prints
    // "(null)" for it.
    for (auto& [c, text] : kReasons)
        if (c == code) return text;
    return nullptr;
}

std::string RelayDescribeAnswer(std::string_view answer, std::string_view cseq, std::string_view base) {
    const size_t headEnd = answer.find("\r\n\r\n");
    const size_t firstEnd = answer.find("\r\n");
    // Without a complete head there is nothing to rewrite, and the text goes through unchanged.
    if (headEnd == std::string_view::npos || firstEnd == std::string_view::npos) return std::string(answer);
    std::string out(answer.substr(0, firstEnd + 2));
    bool hasBase = false;
    size_t pos = firstEnd + 2;
    // headEnd is the CRLF of the last header line, so adding 2 takes that line in and the find in
    // the loop always has a line end to hit. With no header lines at all, pos already equals the
    // bound and the loop is skipped.
    while (pos < headEnd + 2) {
        const size_t eol = answer.find("\r\n", pos);
        std::string_view line = answer.substr(pos, eol - pos);
        if (line.substr(0, 4) == "CSeq") {
            // The number becomes the viewer's own. cseq is all that followed the word in its
            // request, for example ": 3", so no colon is added here.
            out.append("CSeq").append(cseq).append("\r\n");
        } else if (line.substr(0, 13) == "Content-Base:") {
            // The device's base is replaced, so that the viewer builds its track addresses on the
            // relay and not on the device.
            out.append("Content-Base: ").append(base).append("\r\n");
            hasBase = true;
        } else {
            out.append(line).append("\r\n");
        }
        pos = eol + 2;
    }
    if (!hasBase) out.append("Content-Base: ").append(base).append("\r\n");
    // Starts at the blank line and copies the body unchanged, so a Content-Length passed on from
    // the device still fits.
    out.append(answer.substr(headEnd + 2));
    return out;
}

// ---- requests -----------------------------------------------------------------------------
void CRtspProtocol::ResetProtocol() {
    state_ = kRtspNew;
    cseq_.clear();
    // 0 stands for no session yet; the next SETUP then draws a new number.
    sessionNumber_ = 0;
    sourceId_ = 0;
    {
        std::lock_guard<std::mutex> lk(nameLock_);
        sessionName_.clear();
    }
    // Closes SETUP and PLAY again until another DESCRIBE has succeeded.
    authorized_ = false;
    cookie_.clear();
    videoControl_.clear();
    audioControl_.clear();
}

std::string CRtspProtocol::SessionName() const {
    // The name is copied out under the lock, so a caller on another thread does not read it while
    // SETUP or a reset changes it.
    std::lock_guard<std::mutex> lk(nameLock_);
    return sessionName_;
}

bool CRtspProtocol::CookieOk(const std::string& cookie) { return HostAcceptsCookie(cookie, NQEG_COOKIE_VIDEO); }

void CRtspProtocol::Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Returns whether the answer was sent, and the state becomes kRtspError only then. The handlers
// write "return SendError(code), 0", where the comma operator drops that result and the request
// counts as failed either way.
int CRtspProtocol::SendError(int code) {
    const char* reason = RtspReason(code);
    char text[1024];
    std::snprintf(text, sizeof text, "%s %d %s \r\n%s%s\r\n%s\r\n\r\n", "RTSP/1.0", code, reason ? reason : "(null)",
                  "CSeq", cseq_.c_str(), kServer);
    const bool sent = SendText(text);
    if (sent) state_ = kRtspError;
    return sent ? 1 : 0;
}

int CRtspProtocol::HandleRequest(std::string_view request) {
    const size_t space = request.find(' ');
    // With no blank, or with a first word longer than 31 characters, the text is not taken for a
    // request and gets no answer.
    if (space == std::string_view::npos || space > 31) return 0;
    const int method = MethodNumber(request.substr(0, space));
    if (method < 0) return 0;
    // Stored before the dispatch because every answer, errors included, repeats it. It keeps the
    // colon and blank that follow the word, and the cut at 31 characters keeps the answers well
    // inside their 1024-byte buffers. A request without CSeq is answered with the previous value.
    if (request.find("CSeq") != std::string_view::npos)
        cseq_ = std::string(rtsp::TextAfter(request, "CSeq", "\r\n").substr(0, 31));
    char text[1024];
    const uint32_t number = sessionNumber_.load();
    switch (method) {
    case kSetup: return HandleSetup(request);
    case kDescribe: return HandleDescribe(request);
    case kPlay:
        // authorized_ is set only by a DESCRIBE that was answered in full, so PLAY cannot come
        // before it.
        if (!authorized_) return SendError(401), 0;
        std::snprintf(text, sizeof text, "%s 200 OK \r\n%s%s\r\n%s\r\n%s: %08u;timeout=5\r\n\r\n", "RTSP/1.0", "CSeq",
                      cseq_.c_str(), kServer, "Session", number);
        if (!SendText(text)) return 0;
        // As in the other cases, the state moves on only after the answer has been sent; a failed
        // send leaves it as it was.
        state_ = kRtspPlaying;
        return 1;
    // Needs neither a cookie nor an earlier DESCRIBE, so a viewer can ask for the methods first.
    case kOptions:
        std::snprintf(text, sizeof text, "%s 200 OK\r\n%s%s\r\n%s\r\nPublic: DESCRIBE, SETUP, TEARDOWN, PLAY\r\n\r\n",
                      "RTSP/1.0", "CSeq", cseq_.c_str(), kServer);
        if (!SendText(text)) return 0;
        // Answered while streaming, it leaves the streaming as it is.
        if (state_ != kRtspPlaying) state_ = kRtspOptions;
        return 1;
    case kTeardown:
        // %08u pads the number to the eight digits that SETUP announced: 42 is written as
        // 00000042.
        std::snprintf(text, sizeof text, "%s 200 OK \r\n%s%s\r\n%s\r\n%s: %08u\r\n\r\n", "RTSP/1.0", "CSeq",
                      cseq_.c_str(), kServer, "Session", number);
        if (!SendText(text)) return 0;
        state_ = kRtspTornDown;
        return 1;
    default: SendError(404); return 0;
    }
}

// ---- describe ---------------------------------------------------------------------------------
int CRtspProtocol::HandleDescribe(std::string_view request) {
    if (!PeerKnown()) return SendError(400), 0;
    const std::string_view address = Address(request);
    if (address.size() < 8 || address.size() > 254) return SendError(400), 0;
    std::string_view rest = address.substr(7);
    const size_t colon = rest.find(':');
    // A colon ends the host only when it stands before the first slash. In "cam:554/3" the host
    // ends at 3, the colon; in "cam/3?t=1:2" the colon belongs to the query and the slash at 3
    // ends it. An address that starts with either one has no host and is refused.
    const size_t hostEnd = colon != std::string_view::npos && colon < rest.find('/') ? colon : rest.find('/');
    if (hostEnd == 0 || rest.empty()) return SendError(400), 0;
    std::string_view path;
    if (const size_t slash = rest.find('/'); slash != std::string_view::npos) path = rest.substr(slash + 1);
    // A request without Accept gets no answer at all; one that accepts other types but not SDP
    // gets 551.
    if (request.find("Accept") == std::string_view::npos) return 0;
    if (request.find("application/sdp") == std::string_view::npos) return SendError(551), 0;
    // Only an operator's viewer may have a device's stream.
    std::string cookie = QueryCookie(address);
    // Checked before the source is looked up, so a viewer without an accepted cookie gets 401
    // whichever source it names, and does not hold the thread in the retries below.
    if (!CookieOk(cookie)) return SendError(401), 0;
    cookie_ = std::move(cookie);

    int id = 0;
    // Reads the leading digits of the path, so "12/x" gives 12 and a path without digits gives 0.
    // The limit of nine digits keeps the value at 999999999 or less, which fits an int.
    for (size_t i = 0; i < path.size() && path[i] >= '0' && path[i] <= '9' && i < 9; ++i)
        id = id * 10 + (path[i] - '0');
    sourceId_ = id;
    SourceInfo info;
    int answer = LookUpSource(id, &info);
    // A positive result is asked for again, since the source may still become ready; 0 and
    // negative results leave at once. Running() is tested in each round, so a stop is noticed
    // after one sleep and lookup at the latest.
    for (int retry = 0; answer >= 1 && retry < kDescribeRetries && Running(); ++retry) {
        Sleep(kDescribeRetryMs);
        answer = LookUpSource(id, &info);
    }
    if (answer == 0) {
        // A source that was found but whose address is of another kind is reported as missing.
        if (info.address.kind != 0) return SendError(404), 0;
        // The query is cut off so that the cookie does not return in Content-Base, and the closing
        // slash lets a track name be appended: an address ending in "/3?cookie=ab" becomes one
        // ending in "/3/".
        std::string base(address.substr(0, address.find('?')));
        if (base.empty() || base.back() != '/') base += '/';
        if (!SendText(RelayDescribeAnswer(info.describeAnswer, cseq_, base))) return 0;
        authorized_ = true;
        // HandleSetup compares the viewer's addresses with these names to tell the tracks apart.
        videoControl_ = info.videoControl;
        audioControl_ = info.audioControl;
        state_ = kRtspDescribed;
        return 1;
    }
    // When the session is being stopped, the last lookup result says nothing final about the
    // source, so no error is sent.
    if (!Running()) return 0;
    // 105 has the value of kDeviceRefused and is passed to the viewer as 401; everything else
    // becomes 404.
    SendError(answer == 105 ? 401 : 404);
    return 0;
}

// ---- setup -----------------------------------------------------------------------------------
int CRtspProtocol::HandleSetup(std::string_view request) {
    if (!authorized_) return SendError(401), 0;
    const std::string_view address = Address(request);
    const auto endsWith = [&](const std::string& control) {
        // An empty control must not match: every address ends with the empty text, so a source
        // without audio would otherwise match any request.
        return !control.empty() && address.size() >= control.size() &&
               address.substr(address.size() - control.size()) == control;
    };
    int track = -1;
    // Video is tested first, and the device's own names count too. With "trackID=1" for video and
    // "trackID=2" for audio, a request for trackID=1 matches the video name here and becomes track
    // 0, before the audio test could claim it.
    if (request.find("trackID=0") != std::string_view::npos || endsWith(videoControl_))
        track = 0;
    else if (request.find("trackID=1") != std::string_view::npos || endsWith(audioControl_))
        track = 1;
    // Only interleaved transport over this connection is offered; a request for UDP gets 400, as
    // does an unknown track.
    if (request.find("RTP/AVP/TCP") == std::string_view::npos || track < 0) return SendError(400), 0;
    // The SETUP of a second track keeps the number of the first, so both belong to one session.
    if (sessionNumber_.load() == 0) {
        const uint32_t counter = ++gSessionCounter;
        // The counter makes sessions set up in the same millisecond differ, and the remainder fits
        // eight digits: tick 95000000 plus counter 10000001 is 105000001, which gives 5000001 and
        // the name "05000001". A remainder of 0 would read as no session, so it becomes 1.
        uint32_t number = (TickMs() + counter) % 100000000u;
        if (number == 0) number = 1;
        sessionNumber_ = number;
        char name[16];
        std::snprintf(name, sizeof name, "%08u", number);
        std::lock_guard<std::mutex> lk(nameLock_);
        sessionName_ = name;
    }
    char text[1024];
    // The channels are fixed by the track, whatever pair the viewer proposed. They are the same
    // pairs that RtspDeviceClient::Start requests from the device.
    std::snprintf(text, sizeof text,
                  "%s 200 OK \r\n%s%s\r\n%s\r\n%s: %08u;timeout=5\r\n%s: RTP/AVP/TCP;unicast;interleaved=%s\r\n\r\n",
                  "RTSP/1.0", "CSeq", cseq_.c_str(), kServer, "Session", sessionNumber_.load(), "Transport",
                  track == 0 ? "0-1" : "2-3");
    if (!SendText(text)) return 0;
    state_ = kRtspSetUp;
    return 1;
}

}  // namespace nqeg
