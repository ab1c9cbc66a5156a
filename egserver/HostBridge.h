#pragma once
// What the library keeps of its host: the data and command callbacks, the log
// sink and the window that receives the notifications. (The message callback
// belongs to the device-side clients, which keep it themselves.)
#include <string_view>

#include "egserver/NQEGServer.h"

namespace nqeg {

// The longest cookie the host is asked about (its 100-byte buffer of the
// check, terminator included).
constexpr size_t kMaxCookie = 99;

void SetHostDataCallback(DataCallback cb);
void SetHostCmdCallback(CmdCallback cb);
void SetHostLogFunction(NQEGLogFunction fn);
NQEGLogFunction HostLogFunction();

// Each calls the host when it set the callback. Without one: the data call
// leaves *out as it is, the command call fails.
void CallHostData(int value, void* data, NQEGDataCode code, int* out);
int CallHostCmd(char* request, char** reply);

// A cookie as the host may be asked about it: 1 to kMaxCookie bytes, each a
// visible ASCII character. A cookie with a NUL, a blank or a control
// character in it would reach the host cut short or changed (the host reads
// a terminated text), so such a text is no cookie at all.
bool CookieShaped(std::string_view cookie);
// The host's check (data callback code 69) of a cookie for a service
// (NQEGCookieService); a cookie that is not CookieShaped is refused without
// asking.
bool HostAcceptsCookie(std::string_view cookie, int service);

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

// Once engaged, and until it ends, the notifications this thread posts
// reach the host's window at once and in order, but wake the window's
// thread only when the thread's last engaged hold ends: a session that ends
// its connection tells the host and lets the connection go before the
// host's thread runs for it (woken at each post on a busy core, that thread
// would run once a notice and then wait for the session). Posters set by
// SetNotifyPoster are not held.
class NoticeWakeHold {
public:
    NoticeWakeHold() = default;
    NoticeWakeHold(const NoticeWakeHold&) = delete;
    NoticeWakeHold& operator=(const NoticeWakeHold&) = delete;
    ~NoticeWakeHold();
    // From now on; again is the same as once.
    void Engage();

private:
    bool engaged_ = false;
};

// Replaces how notifications are posted (tests capture them here). Null
// restores the window-core PostMessageW.
using NotifyPoster = bool (*)(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void SetNotifyPoster(NotifyPoster poster);

}  // namespace nqeg
