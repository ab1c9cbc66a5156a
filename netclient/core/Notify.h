#pragma once
// Notifications to the host program: one process-wide ClientNotifyCallback
// (the first non-null one given to NQNET_Startup), or, for a session whose host
// gave none, a message posted to the session's notify window (wParam the
// class, lParam the detail). Server event texts go to EventNotifyCallback.
//
// Callbacks run on the raising thread. Anything the host's callback throws is
// caught here, so that it never reaches a stream or receiver thread.
#include <cstdint>

#include "netclient/NQNetClient.h"

struct ClientSession;

namespace netclient {

// Notification classes.
enum NotifyClass : uint32_t {
    kNotifyMotion = 0,          // detail: mask of the regions just reported
    kNotifyLocalReplayEnd = 7,  // callback only, user value 0
    kNotifyAlarmState2 = 20,    // detail: the alarm input
    kNotifyAlarmState3 = 21,
    kNotifyBroadcastRuns = 40,       // callback only
    kNotifyBroadcastEnded = 41,      // callback only
    kNotifyStream = 0x100,           // detail: ClientState
    kNotifyRecord = 0x101,           // detail: recording event
    kNotifyRecorderAlarm = 0x102,    // callback only; (alarm type << 8) | input
    kNotifyTalk = NQNET_NOTIFY_TALK  // detail: TalkOutcome
};

// The details of kNotifyTalk.
enum TalkOutcome : uint32_t {
    kTalkSending = NQNET_TALK_SENDING,
    kTalkRefused = NQNET_TALK_REFUSED,
    kTalkEnded = NQNET_TALK_ENDED,
};

// ClientState values (the details of kNotifyStream).
enum ClientState : int32_t {
    kStateStreaming = 0,
    kStateConnecting = 1,
    kStateLost = 3,
    kStateConnectFailed = 4,
    kStateStopped = 5,
    kStateAuthRefused = 6,
    kStateRelayQueryFailed = 7,
    kStateRelayNoChannel = 8,
    kStateNotFound = 9,
};

// Keeps the callback unless one is kept already; returns the one in force.
ClientNotifyCallback SetClientNotifyCallback(ClientNotifyCallback callback);
ClientNotifyCallback GetClientNotifyCallback();
// Forgets the callback (the library's own tests start afresh).
void ResetClientNotifyCallback();

// Calls the callback with exactly these values when one is set.
void NotifyClient(NQNET_HANDLE handle, uint32_t notifyClass, uint32_t detail, uintptr_t userValue);
// The session rule: the callback with the session's handle and user value, or
// a message posted to the session's notify window, or nothing.
void NotifySession(const ClientSession& session, uint32_t notifyClass, uint32_t detail);
// A stream state: stored in the session's state word (except the relay
// details 7 and 8), then raised with the session rule.
void NotifyStreamState(ClientSession& session, int32_t state);

EventNotifyCallback SetEventNotifyCallback(EventNotifyCallback callback);
// Hands one event text to the callback; false when none is set.
bool NotifyServerEvent(const char* text, uintptr_t userValue);

}  // namespace netclient
