#pragma once
// What the server runtime asks of a device object: the start and stop of its
// access-log pull, and the two items of the device work queue. Its destructor
// stops the device's own threads. The device classes (server/devices) put
// their objects into the runtime's device map through this interface.
class IServerDevice {
public:
    virtual ~IServerDevice() = default;
    virtual void StopLogRecord() = 0;
    virtual void StartLogRecord() = 0;
    // The device work queue's items: a login, a keep-alive of its session.
    virtual void Login() = 0;
    virtual void KeepAlive() = 0;
};
