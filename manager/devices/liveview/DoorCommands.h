#pragma once
// The live view's door requests: the server's door-opening command (request
// text, reply reading and the operator's message for each result) and the
// forced-opening texts sent straight to a door station.
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace liveview {

// The JSON data of the open-door command: {"id":<device>,"door_index":<0|1>}.
std::string OpenDoorRequest(uint32_t deviceId, int doorIndex);

struct OpenDoorReply {
    int result = -1;  // "open_door_res"; -1 when the reply cannot be read
    int lock = 5;     // "lock_duration"
};
// Reads a reply of at most kMaxReply bytes; anything else reads as failure.
inline constexpr size_t kMaxReply = 65536;
OpenDoorReply ReadOpenDoorReply(const char* reply, size_t length);

// Where the operator's texts come from: the program's texts by id (with the
// shipped fallback) and the public texts by id. The default reads the
// process's language object.
struct DoorTexts {
    std::function<std::wstring(uint32_t)> program;
    std::function<std::wstring(uint32_t)> publicText;
    static DoorTexts FromLanguage();
};

// The message shown for a reply: success, the known refusals (with the lock
// time filled in where the text asks for it) or the general failure; models
// 6, 7 and 8 get the lock time in brackets after the refusals that lock.
std::wstring OpenDoorMessage(const OpenDoorReply& reply, int model, const DoorTexts& texts);

// Fills the first "%d" of a text with a number; the text comes from a
// language file and is never used as a format.
std::wstring FillNumber(const std::wstring& text, int value);

// The forced-opening text for door 0 or 1 kept open for holdSeconds from
// `now`, and the text that ends it. Empty on a failure of the writer.
std::string ForcedOpeningXml(int door, int holdSeconds, const std::tm& now);
std::string EndForcedOpeningXml(int door);

// The hold time the door dialog accepts: whole seconds from 5 to 480.
bool ValidHoldTime(const std::wstring& text, int* seconds);

// The one door request at a time of the whole client: the player bars' door
// button sets it, the pane clears it when the remote opening is done.
int& DoorBusy();

// The server's command number of the remote door opening.
inline constexpr int kCmdOpenDoor = 16;

// Link states of a device record.
inline constexpr int kLinkUnknown = 10;
inline constexpr int kLinkRefused = 11;
inline constexpr int kLinkOnline = 12;

}  // namespace liveview
