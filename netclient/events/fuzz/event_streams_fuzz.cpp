// The event receivers' stream scanners on arbitrary bytes, fed in pieces.
#include <cstddef>
#include <cstdint>

#include "netclient/events/EventStreams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    netclient::ServerEventSplitter server;
    netclient::RecorderAlarmScanner recorder;
    netclient::DeviceEventScanner device;
    // The first byte chooses where the input is cut, as reads would cut it.
    const size_t step = size ? 1 + data[0] % 64 : 1;
    for (size_t at = 0; at < size; at += step) {
        const size_t n = at + step <= size ? step : size - at;
        const char* p = reinterpret_cast<const char*>(data + at);
        server.Feed(p, n, [](const std::string&) {});
        recorder.Feed(p, n, [](uint32_t) {});
        device.Feed(p, n, [](const netclient::DeviceEvent&) {});
    }
    return 0;
}
