#pragma once
// Device commands passed through to the device of a relayed source: a viewer
// sends MD, PTZ, VCTRL or ALARM naming the source by its id; the relay opens
// its own connection to the device, puts the device's channel in place of the
// id, forwards the command, puts the id back into the answer and gives it to
// the viewer.
//
// Threading: ControlRelays::Add runs on the dispatcher's thread, Service on
// the source's thread; the list lock guards the entries.
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>

namespace nqeg {

enum ControlKind : int { kControlMd = 1, kControlAlarm = 2, kControlPtz = 3, kControlVctrl = 4 };

struct ControlRequest {
    int kind = 0;
    int sourceId = 0;
    std::string text;  // the command as it goes on (cookie line taken out)
    std::string cookie;
};

// Reads a viewer's command: false for anything that is not one of the four
// commands with its numbers (the connection is then closed).
bool ParseControlRequest(std::string_view request, ControlRequest* out);

// The field that carries the device's channel (or the source id in answers).
inline int ControlField(int kind) { return kind == kControlPtz ? 1 : 2; }

// Copies in's first line, then writes value into the field-th '@' field of
// every following line that has one, and ends the text with "END\n".
// 0 done; -1 no line end in in; -2 a rewritten field has no '@' after it;
// -3 a rewritten line has no line end or is the last line.
int RewriteControlFields(std::string* out, std::string_view in, int field, int value);

class RtspDeviceClient;

// The commands in flight of one source.
class ControlRelays {
public:
    // Each command must be answered and taken within this time.
    static constexpr uint32_t kStateMs = 10000;

    ~ControlRelays();
    // Starts the device connection and queues the command; on 0 the entry
    // owns clientFd. -1 no socket; -2 the connection could not be started.
    int Add(RtspDeviceClient& device, int clientFd, int kind, std::string text);
    // Advances every entry by one step (never waits).
    void Service(int channel, int sourceId);
    int Pending() const { return pending_.load(); }

private:
    struct Entry {
        int state = 3;
        int clientFd = -1, deviceFd = -1;
        int kind = 0;
        uint64_t changedMs = 0;
        std::string text;
        std::string answer;
    };
    // One step of e; false when the entry has ended.
    bool Step(Entry& e, int channel, int sourceId);
    static void End(Entry& e);

    std::mutex lock_;
    std::list<Entry> entries_;
    std::atomic<int> pending_{0};
};

}  // namespace nqeg
