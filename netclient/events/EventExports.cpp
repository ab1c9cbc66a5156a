// The exports of the event receivers.
#include "netclient/NQNetClient.h"
#include "netclient/core/Notify.h"
#include "netclient/events/EventReceivers.h"

namespace {
// A cookie goes into a request line of its own: no control characters.
bool PlainText(const char* text) {
    // The cast matters where char is signed: a byte such as 0xC3 would be negative there and count
    // as below 0x20. An empty text passes.
    for (const char* p = text; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20) return false;
    return true;
}

// Takes the receiver over: it is deleted if its thread does not start, otherwise the pointer
// itself becomes the handle. It must go back to the calls of its own kind, since their casts check
// nothing.
template <typename Receiver>
NQNET_HANDLE Started(Receiver* r) {
    if (r->Start() != 0) {
        delete r;
        return nullptr;
    }
    return r;
}
}  // namespace

extern "C" {

NQNET_API EventNotifyCallback NQNET_EGServerSetEventNotifyCallback(EventNotifyCallback callback) {
    return netclient::SetEventNotifyCallback(callback);
}

NQNET_API NQNET_HANDLE NQNET_EGServerStartEventReceiver(const char* host, int port, const char* cookie,
                                                        uintptr_t userValue) {
    if (!host || !cookie || !PlainText(cookie)) return nullptr;
    return Started(new CKDXEventReceiver(host, port, cookie, userValue));
}

NQNET_API int NQNET_EGServerStopEventReceiver(NQNET_HANDLE receiver) {
    if (!receiver) return 0;
    // The destructor stops the thread first; the handle is dead afterwards and must not be passed
    // in again.
    delete static_cast<CKDXEventReceiver*>(receiver);
    return 1;
}

NQNET_API int NQNET_GetKDXHeartBeatState(NQNET_HANDLE receiver) {
    // 2 is none of the receiver's own states (-1, 0 and 10).
    if (!receiver) return 2;
    return static_cast<CKDXEventReceiver*>(receiver)->HeartBeat();
}

NQNET_API NQNET_HANDLE NQNET_ClientNVRConnectAlarm(const char* host, int port, const char* user, const char* password,
                                                   uintptr_t userValue) {
    if (!host) return nullptr;
    auto* r = new CNVREventReceiver(host, port, user, password);
    // Set before the start, as the thread reads both values without a lock; alarms carry the same
    // pointer the caller gets as its handle.
    r->SetNotify(r, userValue);
    return Started(r);
}

NQNET_API int NQNET_ClientNVRDisConnectAlarm(NQNET_HANDLE receiver) {
    if (!receiver) return 0;
    delete static_cast<CNVREventReceiver*>(receiver);
    return 1;
}

}  // extern "C"
