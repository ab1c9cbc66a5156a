#pragma once
// The device message callback: what the door stations report on their own
// (link state, alarms, tamper and motion events, card-import results) turned
// into client events, and the answers to the library's log pulls (record
// folder and record files).
//
// It runs on the library's subscription and log-pull threads and on the
// devices' own threads, several at once. It takes no lock of the device map:
// the device object stays alive while it runs because its destructor stops
// every thread that calls it first.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/base/wintypes.h"

class CIDevice;

// Messages of the callback.
enum DeviceMessage : int {
    kMsgRecordFolder = 10,  // data: char[256] out
    kMsgFindRecordFile = 11,
    kMsgNewestRecordFile = 12,
    kMsgLinkState = 61,    // param 10, 11, 12
    kMsgAlarm = 62,        // param alarm type, data int* value
    kMsgStationJson = 63,  // data: JSON text of a websocket report
    kMsgTick = 64,         // about every 60 s from a websocket subscription
};

// The callback of the device objects; 1, or 0 for a null device.
int OnMessageCallback(int message, int param, void* data, CIDevice* device);
// The form the device-link library calls (NQEGSetMessageCallback); the
// userdata is the device object that started the subscription or pull.
void DeviceMessageCallback(int message, int param, void* data, void* userdata);

// The client events, members in this order.
std::string LinkEventJson(uint32_t device, uint32_t status);
std::string AlarmEventJson(uint32_t device, int alarmType, int alarmValue);
std::string CardImportEventJson(uint32_t device, int result);

// Whether a link event of this state is due for the device: a change of
// state is, the same state again only once kLinkEventRepeat has passed since
// it was last posted. Remembers what it allows.
// Just under the alarm link's 10 s keep-alive, whose answer is a read: the
// unchanged state is told again at every keep-alive.
inline constexpr std::chrono::seconds kLinkEventRepeat{9};
bool LinkEventDue(uint32_t device, uint32_t status, std::chrono::steady_clock::time_point now);

// Hands an event to every subscribed operator client.
void PostClientEvent(const std::string& json);
// Window message 1227: the server's main window queues a keep-alive of the device.
inline constexpr UINT kWmDevicePing = 1227;
void PostDeviceWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
