#pragma once
// Alarm-centre subscription to a text-protocol door station: logs in, sends a
// keep-alive every 10 s, reports link states (61) and alarms (62), and
// reconnects until stopped.
#include <string>

#include "egserver/device/EventNotify.h"

namespace kdx::device {

class TCPEventNotify : public EventNotify {
public:
    TCPEventNotify(const char* host, int port, const char* user, const char* password, void* userdata);
    ~TCPEventNotify() override;

protected:
    int Thread() override;

private:
    std::string user_, password_;
};

}  // namespace kdx::device
