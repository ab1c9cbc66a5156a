#pragma once
// Websocket event subscription to an HTTP door station: announces the
// session, keeps the link alive, hands every station text to the host (63)
// with link states (61) and a minute tick (64), and reconnects until stopped.
#include <string>

#include "egserver/device/EventNotify.h"

namespace kdx::device {

class WebsocketEventNotify : public EventNotify {
public:
    WebsocketEventNotify(const char* host, int port, bool https, const char* cookie, const char* sid, void* userdata);
    ~WebsocketEventNotify() override;

    // The station's texts: its keep-alive echo is a link state, the rest events.
    void OnText(const std::string& text);
    // {"sid":"..."} with the session id escaped for JSON.
    static std::string SubscribeText(const std::string& sid);

protected:
    int Thread() override;

private:
    std::string cookie_, sid_;
    bool https_;
};

}  // namespace kdx::device
