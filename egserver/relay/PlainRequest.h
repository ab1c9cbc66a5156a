#pragma once
// What the listener does with the first bytes of a plain-text connection
// (the plain mode, off unless the host turns it on). TLS connections are told
// apart by their first byte before this is asked.
#include <string>
#include <string_view>

namespace nqeg {

enum class PlainRoute {
    kWait,      // not whole yet (or too short to tell)
    kClose,     // nothing the plain mode serves
    kRtsp,      // an RTSP viewer (DESCRIBE or OPTIONS): a relay session
    kTalk,      // "CMD" + one character + "TALK": the talk relay
    kAlive,     // "CMD ALIVE": a viewer's keep-alive
    kControl,   // any other "CMD": device command pass-through
    kKeyQuery,  // "SYSTEM": the key query
};

// Text-protocol requests are whole at their END line; RTSP requests go to
// their session at once (it reads them whole). The action API and event push
// are never served in plain text.
PlainRoute ClassifyPlainRequest(std::string_view bytes);

// The session name of a keep-alive ("@%8s@%d" on its second line); empty
// when the line does not give both.
std::string AliveSessionName(std::string_view request);

// The largest first request of the plain mode.
constexpr size_t kMaxPlainRequest = 2047;

}  // namespace nqeg
