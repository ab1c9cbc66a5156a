// The readers of recorders' and devices' replies over arbitrary bytes: the
// list scanners, the number lists, the talk and broadcast replies and the
// device frame headers. Entries stay within their arrays.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "netclient/recorder/RecorderLists.h"
#include "netclient/talk/TalkWire.h"

using namespace netclient;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static auto presets = std::make_unique<RecorderPresetList>();
    static auto channels = std::make_unique<RecorderChannelList>();
    static auto records = std::make_unique<RecorderRecordList>();
    presets->count = channels->count = records->count = 0;
    recorder::ScanPresets(text, presets.get());
    recorder::ScanChannels(text, channels.get());
    recorder::ScanRecords(text, records.get());
    if (presets->count > NQNET_MAX_RECORDER_PRESETS || channels->count > NQNET_MAX_RECORDER_CHANNELS ||
        records->count > NQNET_MAX_RECORDER_RECORDS)
        __builtin_trap();
    int items[50];
    (void)recorder::ReadNumberItems(text, items, 50);
    const std::string reply = text.substr(0, text.find('\0'));
    (void)talk::ReadTalkReply(reply.c_str());
    (void)talk::ReadBroadcastReply(reply.c_str());
    (void)talk::NqTalkAccepted(reply.c_str());
    if (size >= 4) {
        const int n = talk::DevicePayloadBytes(data);
        if (n > talk::kMaxDevicePayload) __builtin_trap();
    }
    return 0;
}
