#pragma once
// Alarm-centre subscription to a text-protocol door station: logs in, sends a
// keep-alive every 10 s, reports link states (61) and alarms (62), and
// reconnects until stopped.
#include <string>

#include "egserver/device/DeviceWorker.h"

namespace kdx::device {

class TcpEventNotify : public DeviceWorker {
public:
    TcpEventNotify(const char* host, int port, const char* user, const char* password, void* userdata);
    ~TcpEventNotify() override;

protected:
    int Thread() override;

private:
    std::string host_, user_, password_;
    int port_;
    void* userdata_;
};

}  // namespace kdx::device
