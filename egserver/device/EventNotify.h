#pragma once
// The base of the two event subscriptions (alarm centre over TCP, websocket):
// the station's address and the host's value passed back with every message.
#include <string>

#include "egserver/device/DeviceWorker.h"

namespace kdx::device {

class EventNotify : public DeviceWorker {
protected:
    EventNotify(const char* host, int port, void* userdata)
        : host_(host ? host : ""), port_(port), userdata_(userdata) {}

    std::string host_;
    int port_;
    void* userdata_;
};

}  // namespace kdx::device
