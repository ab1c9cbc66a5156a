// Fuzz target: the text-protocol readers (login reply, line reader, event
// scanner) over arbitrary station bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "egserver/device/MctpProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kdx::mctp;
    ReplyReader reply;
    for (size_t i = 0; i < size; ++i)
        if (reply.Feed(static_cast<char>(data[i])) != ReplyReader::kMore) break;
    int32_t n[2];
    ParseLoginReply(reply.Text(), "AUTH_USERNAME", 9, n, 2);
    ParseLoginReply(reply.Text(), "ALARMCENTER", 99, n, 1);

    std::string text(reinterpret_cast<const char*>(data), size);
    LineReader lines(text.c_str());
    int count = lines.CountLines();
    char line[64];
    for (int i = 0; i <= count; ++i) lines.ReadLine(line, sizeof line);

    EventScanner scanner;
    size_t pos = 0;
    while (pos < size) {
        size_t chunk = std::min<size_t>(scanner.Room(), 1 + (data[pos] % 200));
        chunk = std::min(chunk, size - pos);
        std::memcpy(scanner.WritePtr(), data + pos, chunk);
        scanner.Commit(chunk, [](int, int) {});
        pos += chunk;
    }
    return 0;
}
