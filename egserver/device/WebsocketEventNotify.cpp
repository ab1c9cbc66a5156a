/*
 * Keeps a websocket link to a station open from a worker thread and turns what arrives into host
 * messages that carry userdata_. Thread() connects, sends the text built by SubscribeText(), then
 * alternates dispatch and poll, and dispatch passes incoming texts to OnText(). When a link
 * closes, the loop reports it and opens a new socket, until a stop is requested. The exported C
 * function at the end creates the object, starts it and returns it as a handle.
 */
#include "egserver/device/WebsocketEventNotify.h"

#include <cstdio>
#include <memory>

#include "egserver/device/DeviceHost.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "egserver/device/StationHttp.h"
#include "socket/WebSocket.h"

namespace kdx::device {

namespace {
constexpr uint64_t kKeepAliveMs = 10000, kTickMs = 60000;
constexpr size_t kMaxEvent = 1u << 20;  // a station event larger than this closes the link
}  // namespace

WebsocketEventNotify::WebsocketEventNotify(const char* host, int port, bool https, const char* cookie, const char* sid,
                                           void* userdata)
    : EventNotify(host, port, userdata), cookie_(cookie ? cookie : ""), sid_(sid ? sid : ""), https_(https) {}

// Stopped here, not left to the base class: Thread() reads sid_ and cookie_, which are destroyed
// as soon as this body ends.
WebsocketEventNotify::~WebsocketEventNotify() { Stop(); }

std::string WebsocketEventNotify::SubscribeText(const std::string& sid) {
    std::string out = "{\"sid\":\"";
    for (unsigned char c : sid) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"}";
}

void WebsocketEventNotify::OnText(const std::string& text) {
    // A bare CRLF (2 bytes) counts as the echo; a longer event that merely contains a CRLF still
    // goes out as 63.
    if (text.size() >= 2 && text.size() <= 4 && text.find("\r\n") != std::string::npos)
        HostMessage(61, 12, nullptr, userdata_);
    else
        HostMessage(63, 0, const_cast<char*>(text.c_str()), userdata_);
}

int WebsocketEventNotify::Thread() {
    ThreadStarted();
    uint64_t minuteTick = NowMs();
    WebSocket::TextCallback onText([this](const std::string& t) { OnText(t); });
    // Waits 10 x 500 ms, about 5 s, but gives up with false as soon as a stop is requested. 61/10
    // therefore goes out just before the next attempt, not at the failure.
    auto retry = [this] {
        for (int i = 0; i < 10; ++i)
            if (WaitForStop(500)) return false;
        HostMessage(61, 10, nullptr, userdata_);
        return true;
    };
    while (!StopRequested()) {
        // A fresh socket per attempt; https stations are reached over TLS
        // only, against their pinned certificate.
        auto ws = std::make_unique<WebSocket>(https_);
        ws->setMaxMessageSize(kMaxEvent);
        std::string pin;
        if (!IsPlainHost(host_) || (https_ && !EnsureStationPin(host_, port_, &pin)) ||
            !ws->Create(host_.c_str(), port_, 5000, 5000, 5000)) {
            if (!retry()) break;
            continue;
        }
        if (https_) ws->SetTlsPinnedSha256(pin.c_str());
        if (!ws->connect(host_.c_str(), port_, "websockify", host_.c_str(), cookie_.c_str(), false)) {
            if (https_) CheckPinMismatch(host_, port_);
            if (!retry()) break;
            continue;
        }
        ws->sendText(SubscribeText(sid_));
        // Zero makes the first pass send a keep-alive at once, provided NowMs() is already above
        // kKeepAliveMs.
        uint64_t keepTick = 0;
        while (ws->getReadyState() != WebSocket::CLOSED) {
            if (StopRequested()) return 0;
            ws->dispatch(&onText, nullptr);
            ws->poll(500);
            uint64_t now = NowMs();
            if (now - keepTick > kKeepAliveMs) {
                ws->sendText("\r\n");
                keepTick = now;
            }
            // minuteTick outlives the single link, so a reconnect doesn't restart the minute, but
            // the tick is sent only while a link is up.
            if (now - minuteTick > kTickMs) {
                HostMessage(64, 0, nullptr, userdata_);
                minuteTick = now;
            }
        }
        ws->dispatch(&onText, nullptr);  // what arrived with the close
        if (StopRequested()) break;
        // No pause here: the next connect follows a lost link immediately, and only failed
        // attempts wait in retry().
        HostMessage(61, 11, nullptr, userdata_);
    }
    return 0;
}

}  // namespace kdx::device

extern "C" void* NQNET_KDXStartWebSocketEventNotify(const char* host, int port, int https, const char* cookie,
                                                    const char* sid, void* userdata) {
    auto* n = new kdx::device::WebsocketEventNotify(host, port, https != 0, cookie, sid, userdata);
    if (n->Start() != 0) {
        delete n;
        return nullptr;
    }
    // The host holds a void*, so whoever takes it back must cast to DeviceWorker*, the exact type
    // stored here.
    return static_cast<kdx::device::DeviceWorker*>(n);
}
