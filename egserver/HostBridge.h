#pragma once
// What the library keeps of its host: the data and command callbacks, the log
// sink and the window that receives the notifications. (The message callback
// belongs to the device-side clients, which keep it themselves.)
#include "egserver/NQEGServer.h"

namespace nqeg {

void SetHostDataCallback(DataCallback cb);
void SetHostCmdCallback(CmdCallback cb);
void SetHostLogFunction(NQEGLogFunction fn);
NQEGLogFunction HostLogFunction();

// Each calls the host when it set the callback. Without one: the data call
// leaves *out as it is, the command call fails.
void CallHostData(int value, void* data, NQEGDataCode code, int* out);
int CallHostCmd(char* request, char** reply);

// The peer of the action request this thread serves, for the host's
// callbacks (NQEGRequestPeerAddress); set for the request's whole handling.
class RequestPeerScope {
public:
    // address: IPv4 in host order, 0 when not known.
    explicit RequestPeerScope(uint32_t address);
    ~RequestPeerScope();
    RequestPeerScope(const RequestPeerScope&) = delete;
    RequestPeerScope& operator=(const RequestPeerScope&) = delete;
};
uint32_t RequestPeerAddress();

// Notifications: posted to the window of the running configuration, retried
// up to 5 times; never waits for the host.
void SetNotifyWindow(HWND hwnd);
bool NotifyHost(UINT message, WPARAM wParam, LPARAM lParam);

// Replaces how notifications are posted (tests capture them here). Null
// restores the window-core PostMessageW.
using NotifyPoster = bool (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void SetNotifyPoster(NotifyPoster poster);

}  // namespace nqeg
