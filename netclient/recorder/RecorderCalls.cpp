// The recorder's talk and voice channels, presets, pan-tilt-zoom and channel
// list (the exports of NQNetClient.h's recorder section).
//
// Sections: shared steps / talk and voice channels / presets / pan-tilt-zoom /
//           channel list / settings
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "netclient/NQNetClient.h"
#include "netclient/api/StreamSession.h"
#include "netclient/device/DeviceCommands.h"
#include "netclient/recorder/RecorderLink.h"
#include "netclient/recorder/RecorderLists.h"

using namespace netclient::recorder;

namespace {
// Reply capacity in bytes. ReadReply treats a nearly full buffer as a failure, so the longest
// reply accepted is 4094 bytes.
constexpr size_t kReply = 4096;
constexpr int kMaxLogins = 3;  // a recorder that keeps asking for a login is given up

// ---- shared steps -----------------------------------------------------------------------------

// One request on a new link: the reply, or empty on any failure.
bool OneRequest(const char* host, int port, int https, const std::string& line, const char* cookie,
                std::string* reply) {
    // The link lives for this one exchange. Open and exchange failures both become false, so the
    // callers can't tell them apart.
    RecorderLink link(https != 0);
    return link.Open(host, port) == OpenResult::kOk && link.Exchange(line, cookie, kReply, reply) == 0;
}

// Accepted and not refused in "Response=".
bool Passes(const std::string& reply) { return ReplyHas(reply, "200 OK") && !ResponseError(reply); }

// The login codes of the list calls.
int LoginCode(LoginResult r) {
    switch (r) {
    case LoginResult::kOk: return 0;
    case LoginResult::kSendFailed: return -4;
    case LoginResult::kReceiveFailed: return -5;
    case LoginResult::kNoUser: return -2;
    case LoginResult::kAlreadyIn: return -3;
    // Takes in a refused challenge, an unanswered login, a wrong password and any other refusal,
    // which the callers therefore see as one code.
    default: return -1;
    }
}

// The copy is cut to fit and ends with a zero. Login hands out eight characters, so nine bytes
// hold the whole cookie.
void CopyCookie(const std::string& cookie, char* out, size_t capacity) {
    std::snprintf(out, capacity, "%s", cookie.c_str());
}

// Formats with up to three integers; those the format doesn't use are ignored. Caller text such as
// a preset name is joined on afterwards and never becomes part of the format, where a '%' would be
// read as a conversion.
std::string Line(const char* format, int a = 0, int b = 0, int c = 0) {
    char line[1024];
    std::snprintf(line, sizeof line, format, a, b, c);
    return line;
}
}  // namespace

// ---- talk and voice channels -------------------------------------------------------------------

extern "C" NQNET_API int NQNET_ClientSetPVQTalkChannel(const char* host, int port, const char* cookie, int chan,
                                                       int val, int https) {
    std::string reply;
    return OneRequest(host, port, https,
                      Line("GET /manager?action=settalkchan&chan=%d&val=%d&time=1402025254547 HTTP/1.1", chan, val),
                      cookie, &reply) &&
                   Passes(reply)
               ? 1
               : 0;
}

extern "C" NQNET_API int NQNET_ClientSetPVQVoiceChannel(const char* host, int port, const char* cookie, int voicechan,
                                                        int https) {
    std::string reply;
    return OneRequest(host, port, https,
                      Line("GET /manager?action=setvoicechan&voicechan=%d&time=1402025254547 HTTP/1.1", voicechan),
                      cookie, &reply) &&
                   Passes(reply)
               ? 1
               : 0;
}

// Returns how many remote channels were listed, 0 if the connection fails or a key is missing, and
// -1 if the exchange fails or the status is not "200 OK". remotechans comes without a size, so the
// caller must provide room for each listed number; either output pointer may be null.
extern "C" NQNET_API int NQNET_ClientGetPVQTalkChannels(const char* host, int port, const char* cookie, int* locchan,
                                                        int* remotechans, int https) {
    RecorderLink link(https != 0);
    if (link.Open(host, port) != OpenResult::kOk) return 0;
    std::string reply;
    if (link.Exchange("GET /manager?action=gettalkchan&time=1402025254547 HTTP/1.1", cookie, kReply, &reply) != 0 ||
        !ReplyHas(reply, "200 OK"))
        return -1;
    if (!ReplyHas(reply, "locchan=") || !ReplyHas(reply, "remotechan=")) return 0;
    const std::string local = ReplyValue(reply, "locchan=");
    const std::string list = ReplyValue(reply, "remotechan=", 100);
    if (locchan) *locchan = std::atoi(local.c_str());
    int count = 0;
    // Cuts the list at its commas. For "3,7" the first pass stores 3 and moves to index 2, the
    // second finds no further comma, stores 7 and returns 2. An empty value still counts as one
    // entry, 0.
    for (size_t at = 0;; ++count) {
        const size_t comma = list.find(',', at);
        if (remotechans) remotechans[count] = std::atoi(list.substr(at, comma - at).c_str());
        if (comma == std::string::npos) return count + 1;
        at = comma + 1;
    }
}

// ---- presets ---------------------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_ClientNVRPtzGotoRemovePreset(const char* host, int port, int chan, int preset, int cmd,
                                                            const char* cookie, int, int, int https, int) {
    std::string reply;
    return OneRequest(host, port, https,
                      Line("GET /manager?action=gotoremovepreset&chan=%d&cmd=%d&preset=%d&time=1402025254547 HTTP/1.1",
                           chan, cmd, preset),
                      cookie, &reply) &&
                   Passes(reply)
               ? 1
               : 0;
}

extern "C" NQNET_API int NQNET_ClientNVRPtzSetPreset(const char* host, int port, int chan, int* preset,
                                                     const char* cookie, const char* name, int, int, int https, int) {
    // The name goes into the request line unescaped, so a name with a space, '&' or '#' is refused
    // before anything is sent.
    if (!preset || !SafeQueryText(name)) return 0;
    // A preset number of 0 asks for a new preset, whose number comes back through the same
    // pointer; any other number edits that preset.
    const bool add = *preset == 0;
    const std::string line =
        add ? Line("GET /manager?action=setpreset&chan=%d&type=add&name=", chan) + name + "&time=1402025254547 HTTP/1.1"
            : Line("GET /manager?action=setpreset&chan=%d&type=edit&preset=%d&name=", chan, *preset) + name +
                  "&time=1402025254547 HTTP/1.1";
    std::string reply;
    if (!OneRequest(host, port, https, line, cookie, &reply) || !Passes(reply)) return 0;
    if (!add) return 1;
    // An add needs the number from the reply. If the reply names none, *preset stays 0 and the
    // call reports failure.
    if (ReplyHas(reply, "preset=")) *preset = std::atoi(ReplyValue(reply, "preset=").c_str());
    return *preset != 0 ? 1 : 0;
}

// Returns 1 with the list filled, 0 on failure, or a negative login code. Login and query share
// one connection.
extern "C" NQNET_API int NQNET_ClientNVRPtzGetPreset(const char* host, int port, int chan, RecorderPresetList* list,
                                                     const char* user, const char* password, int https, int login) {
    if (!list) return 0;
    RecorderLink link(https != 0);
    if (link.Open(host, port) != OpenResult::kOk) return 0;
    // Without a login, list->cookie is an input: the caller must have put a cookie from an earlier
    // login there. With one, it is overwritten and can be used for later calls.
    if (login) {
        std::string cookie;
        const int code = LoginCode(link.Login(user, password, kReply, &cookie));
        if (code != 0) return code;
        CopyCookie(cookie, list->cookie, sizeof list->cookie);
    }
    std::string reply, body;
    if (link.Exchange(Line("GET /manager?action=getpreset&chan=%d&time=1402025254547 HTTP/1.1", chan), list->cookie,
                      kReply, &reply) != 0 ||
        !Passes(reply) || !ReplyBody(reply, &body))
        return 0;
    return ScanPresets(body, list) ? 1 : 0;
}

// ---- pan-tilt-zoom ---------------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_ClientNVRPTZCtrl(NQNET_HANDLE handle, int cmd, int arg, const char* cookie, int https) {
    netclient::StreamSession* s = netclient::SessionOf(handle);
    if (!s) return 0;
    int kind = 0, command = cmd;
    // Sorts the command into the kind that RecorderPTZ expects. 100, 200 and 400 are divided by
    // 100, so 400 goes out as kind 2, command 4; the other commands keep their number. Values not
    // listed, such as 3 or 7, pass through as kind 0.
    switch (cmd) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
    case 10:
    case 16: kind = 1; break;
    case 100:
    case 200:
    case 400: kind = 2, command = cmd / 100; break;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: kind = 3; break;
    default: break;
    }
    return netclient::RecorderPTZ(*s, kind, command, arg, cookie, https != 0);
}

// ---- channel list -----------------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_ClientNVRGetChannels(const char* host, int port, const char* user, const char* password,
                                                    RecorderChannelList* list, int https, int login) {
    if (!list) return 0;
    RecorderLink link(https != 0);
    // A lookup failure and a connection failure have codes of their own here, unlike in the calls
    // above, which give 0 for both.
    switch (link.Open(host, port)) {
    case OpenResult::kLookupFailed: return -11;
    case OpenResult::kConnectFailed: return -5;
    case OpenResult::kOk: break;
    }
    // Matches the 8192 bytes allowed for the channel list reply below, twice the usual capacity.
    link.Socket().SetRecvBuff(8192);
    std::string reply;
    // Asks for the list until it is answered. A pass logs in first if the caller wanted that or
    // the previous reply demanded it, and all passes use the same connection.
    for (int logins = 0;;) {
        if (login || logins > 0) {
            // After three logins that each ended in another demand for one, the fourth pass gives
            // up with -1.
            if (logins >= kMaxLogins) return -1;
            ++logins;
            std::string cookie;
            const int code = LoginCode(link.Login(user, password, kReply, &cookie));
            if (code != 0) return code;
            // Must happen before the request below, which sends the cookie from the list.
            CopyCookie(cookie, list->cookie, sizeof list->cookie);
        }
        const int r =
            link.Exchange("GET /manager?action=ipcbaseqry&time=1402025254547 HTTP/1.1", list->cookie, 8192, &reply);
        // Passes on Exchange's own codes: -4 when sending failed, -5 when no usable reply came.
        if (r != 0) return r;
        if (!ReplyHas(reply, "200 OK")) return -1;
        if (!ResponseError(reply)) break;
        const std::string m = ReplyValue(reply, "Message=");
        // A recorder without cameras is a valid answer of zero channels. The list is not scanned
        // then, so its count and port keep their earlier values.
        if (m.find("No IPC Found") != std::string::npos) return 0;
        // Another kind of refusal leaves the loop as well, and the scan of the body below decides
        // the result.
        if (m.find("Authentication Required") == std::string::npos) break;
        // Makes the next pass log in even if the caller asked for no login.
        login = 1;
    }
    std::string body;
    if (!ReplyBody(reply, &body) || !ScanChannels(body, list)) return -7;
    // The port needs a second request on the same link. The channels are already in the list by
    // now, so a failure from here on leaves them filled in although the call returns an error.
    const int r =
        link.Exchange("GET /manager?action=getrtspport&time=1402044892385 HTTP/1.1", list->cookie, kReply, &reply);
    // Unlike the list request, a send failure is reported as -5 here too.
    if (r != 0) return -5;
    if (!ReplyHas(reply, "200 OK")) return -1;
    if (!ReplyBody(reply, &body)) return -7;
    // Adding 5 steps over "rtsp=", so "rtsp=8554" gives 8554. A reply without the key means 554,
    // the standard RTSP port.
    list->rtspPort = ReplyHas(body, "rtsp=") ? std::atoi(body.c_str() + body.find("rtsp=") + 5) : 554;
    return list->count;
}

// ---- settings -----------------------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_ClientSetRecorderPreLoginCookie(const char* cookie) {
    // The cookie is kept for the whole process, so it applies to later logins on every recorder.
    return SetRecorderPreLoginCookie(cookie) ? 1 : 0;
}
