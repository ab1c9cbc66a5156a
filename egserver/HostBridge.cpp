/*
 * Keeps the host's callbacks, log function, window and notice poster in process-wide atomics and
 * reaches the host through them. A cookie is checked for its shape first and then put to the data
 * callback; a notice goes to the replacement poster if one is set, else to the window. The peer
 * address is kept per thread and is set by a scope object while a request is handled.
 */
#include "egserver/HostBridge.h"

#include <atomic>
#include <cstring>

#if defined(KDX_HAVE_PLATFORM_UI)
#include "platform/ui/post_wake_hold.h"
#include "platform/ui/winuser.h"
#endif

namespace nqeg {
namespace {
std::atomic<DataCallback> gData{nullptr};
std::atomic<CmdCallback> gCmd{nullptr};
std::atomic<NQEGLogFunction> gLog{nullptr};
std::atomic<HWND> gWindow{nullptr};
std::atomic<NotifyPoster> gPoster{nullptr};
thread_local uint32_t tPeer = 0;

bool DefaultPost(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
#if defined(KDX_HAVE_PLATFORM_UI)
    return PostMessageW(hwnd, message, wParam, lParam) != FALSE;
#else
    (void)hwnd, (void)message, (void)wParam, (void)lParam;
    return false;
#endif
}
}  // namespace

void SetHostDataCallback(DataCallback cb) { gData = cb; }
void SetHostCmdCallback(CmdCallback cb) { gCmd = cb; }
void SetHostLogFunction(NQEGLogFunction fn) { gLog = fn; }
NQEGLogFunction HostLogFunction() { return gLog.load(); }

void CallHostData(int value, void* data, NQEGDataCode code, int* out) {
    // The pointer is loaded once into cb, so a setter running between the test and the call cannot
    // make it null here.
    if (DataCallback cb = gData.load()) cb(value, data, code, out);
}

int CallHostCmd(char* request, char** reply) {
    if (CmdCallback cb = gCmd.load()) return cb(request, reply);
    return -1;
}

bool CookieShaped(std::string_view cookie) {
    if (cookie.empty() || cookie.size() > kMaxCookie) return false;
    for (unsigned char c : cookie)
        if (c <= 0x20 || c >= 0x7F) return false;
    return true;
}

bool HostAcceptsCookie(std::string_view cookie, int service) {
    if (!CookieShaped(cookie)) return false;
    char text[kMaxCookie + 1] = {};  // the host gets a terminated buffer of its own
    std::memcpy(text, cookie.data(), cookie.size());
    // Stays 0 when no data callback is set, so the cookie is then refused.
    int ok = 0;
    CallHostData(service, text, NQEG_DATA_COOKIE_CHECK, &ok);
    return ok != 0;
}

RequestPeerScope::RequestPeerScope(uint32_t address) { tPeer = address; }
// Goes back to 0, not to an earlier value: once an inner scope ends, an outer one on the same
// thread has lost its address.
RequestPeerScope::~RequestPeerScope() { tPeer = 0; }
uint32_t RequestPeerAddress() { return tPeer; }

void SetNotifyWindow(HWND hwnd) { gWindow = hwnd; }

bool NotifyHost(UINT message, WPARAM wParam, LPARAM lParam) {
    NotifyPoster poster = gPoster.load();
    HWND hwnd = gWindow.load();
    if (!poster) {
        // Without a window a post would land in this library thread's own
        // queue, which nobody reads.
        if (!hwnd) return false;
        poster = DefaultPost;
    }
    // The tries follow one another without a pause. CHTTPClient::RunSlice marks its session
    // orphaned when the closing notice fails here.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (poster(hwnd, message, wParam, lParam)) return true;
    return false;
}

void NoticeWakeHold::Engage() {
    // The destructor releases one hold, so a second call must not take another.
    if (engaged_) return;
    engaged_ = true;
#if defined(KDX_HAVE_PLATFORM_UI)
    kdx::ui::HoldPostWakes(true);
#endif
}

NoticeWakeHold::~NoticeWakeHold() {
#if defined(KDX_HAVE_PLATFORM_UI)
    if (engaged_) kdx::ui::HoldPostWakes(false);
#endif
}

void SetNotifyPoster(NotifyPoster poster) { gPoster = poster; }

}  // namespace nqeg
