#pragma once
// The batch door-open worker: asks the server, station by station, to open
// or close one door (command 18) and reports each station's outcome. The
// dialog fills a BatchDoorJob while no worker runs, sets the running flag and
// starts RunBatchDoorJob on a thread of its own; clearing the flag stops the
// worker before its next station.
//
// Threading: the job is read-only while the worker runs; the running flag is
// the only shared state. Results go out through the report callback (the
// dialog posts WM_BATCH_DOOR_RESULT with code and row).
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

inline constexpr int kCmdSetDoorConfig = 18;
// The result codes besides 0 (done) and the proxy's negative codes.
inline constexpr int kDoorResultStationBusy = -12;     // link status 11
inline constexpr int kDoorResultStationOffline = -13;  // any status but 0, 11, 12
inline constexpr int kHoldSecondsMin = 5;
inline constexpr int kHoldSecondsMax = 480;

struct BatchDoorStation {
    int row = 0;  // the station's row in the dialog's list
    uint32_t deviceId = 0;
    // The station's link status as the device object reads it now.
    std::function<int()> linkStatus;
};

struct BatchDoorJob {
    std::vector<BatchDoorStation> stations;  // the ticked rows, in row order
    int action = 1;                          // 1 open, 2 close
    int door = 0;                            // 0 first door, 1 second
    std::wstring holdText = L"60";           // validated seconds
};

// The proxy's SendCommand: (cmd, data, &reply, &replyLen) -> 0 or negative.
using DoorCommandSender = std::function<int(int, const char*, char**, int*)>;
// One outcome: (result code, row).
using DoorResultReport = std::function<void(int, int)>;

// A station of the client's device map by id. Its link status is read under
// the device-map lock at the moment the worker reaches it, so a device the
// refresh removed meanwhile reads as offline instead of as a freed object.
BatchDoorStation MapDoorStation(int row, uint32_t deviceId);

// The seconds of a hold-time text: digits only, 5 to 480; else 0.
int ParseHoldSeconds(const std::wstring& text);
// The request of one station: {"id", "type_<door>", "duration_<door>" (open only)}.
std::string DoorRequestJson(const BatchDoorJob& job, uint32_t deviceId);
// The worker's body. Ends early when running is cleared or a command fails.
void RunBatchDoorJob(const BatchDoorJob& job, const std::atomic<bool>& running, const DoorCommandSender& send,
                     const DoorResultReport& report);
// The text (program 1 language text or program 0 public text) the dialog
// shows for a result: {program, id}.
struct DoorResultText {
    int program;
    int id;
};
DoorResultText DoorResultTextFor(int code, int action);
