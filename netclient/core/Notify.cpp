// Notifications to the host program.
#include "netclient/core/Notify.h"

#include <atomic>

#include "netclient/core/ClientSession.h"
#include "platform/ui/winuser.h"

namespace netclient {
namespace {
// Both slots are atomic because callbacks run on whatever thread raises a notification, while the
// host may set them from another.
std::atomic<ClientNotifyCallback> g_clientCallback{nullptr};
std::atomic<EventNotifyCallback> g_eventCallback{nullptr};
}  // namespace

ClientNotifyCallback SetClientNotifyCallback(ClientNotifyCallback callback) {
    ClientNotifyCallback expected = nullptr;
    // The exchange succeeds only while the slot holds null, so a later start-up with another
    // callback leaves the first in force and gets that one back. A null argument changes nothing
    // and just reads the slot.
    if (callback) g_clientCallback.compare_exchange_strong(expected, callback);
    return g_clientCallback.load();
}

ClientNotifyCallback GetClientNotifyCallback() { return g_clientCallback.load(); }
void ResetClientNotifyCallback() { g_clientCallback.store(nullptr); }

void NotifyClient(NQNET_HANDLE handle, uint32_t notifyClass, uint32_t detail, uintptr_t userValue) {
    // The pointer is loaded once, so the test and the call use the same value even if
    // ResetClientNotifyCallback runs in between.
    ClientNotifyCallback cb = g_clientCallback.load();
    if (!cb) return;
    try {
        cb(handle, notifyClass, detail, userValue);
    } catch (...) {
        // The host's failure stays with the host; the stream goes on.
    }
}

void NotifySession(const ClientSession& session, uint32_t notifyClass, uint32_t detail) {
    if (g_clientCallback.load()) {
        NotifyClient(session.handle, notifyClass, detail, session.param.userValue);
        return;
    }
    if (session.param.notifyWindow)
        PostMessageW(session.param.notifyWindow, session.param.notifyMessage, static_cast<WPARAM>(notifyClass),
                     static_cast<LPARAM>(detail));
}

void NotifyStreamState(ClientSession& session, int32_t state) {
    // The relay details are raised but not stored, so NQNET_GetClientState keeps its earlier
    // answer: a session in state 1 still reads 1 after detail 7. Storing comes before notifying,
    // so a callback that asks for the state sees the new one.
    if (state != kStateRelayQueryFailed && state != kStateRelayNoChannel)
        session.state.store(state, std::memory_order_relaxed);
    NotifySession(session, kNotifyStream, static_cast<uint32_t>(state));
}

EventNotifyCallback SetEventNotifyCallback(EventNotifyCallback callback) {
    // Each call replaces the stored callback, unlike the client callback, and null turns event
    // texts off.
    g_eventCallback.store(callback);
    return callback;
}

bool NotifyServerEvent(const char* text, uintptr_t userValue) {
    EventNotifyCallback cb = g_eventCallback.load();
    if (!cb) return false;
    try {
        cb(text, userValue);
    } catch (...) {}
    return true;
}

}  // namespace netclient
