// Fuzz target: the text-protocol readers (login reply, line reader, event
// scanner, the access-log day reply) over arbitrary station bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "egserver/device/LogWire.h"
#include "egserver/device/MctpProtocol.h"

namespace {
// The day reply fed whole and in pieces cut where the bytes say: the same
// records, status and bytes taken either way.
void DayReply(const uint8_t* data, size_t size) {
    using kdx::logwire::DayReplyParser;
    // What one pass over the input leaves behind, for comparing the two passes.
    struct Run {
        std::vector<uint8_t> records;
        DayReplyParser::Status status = DayReplyParser::kMore;
        size_t taken = 0;
    };
    auto feed = [&](bool pieces) {
        Run r;
        DayReplyParser parser(1000);
        auto sink = [&r](const uint8_t* p, size_t n) {
            r.records.insert(r.records.end(), p, p + n * kdx::logwire::kRecord);
            return true;
        };
        size_t pos = 0;
        while (r.status == DayReplyParser::kMore && pos < size) {
            // Pieces are 1 to 61 bytes long: a byte of 130 gives 1 + 130 % 61 = 9. At least one
            // byte is always fed, so the loop ends.
            const size_t piece = pieces ? std::min<size_t>(size - pos, 1 + data[pos] % 61) : size - pos;
            size_t used = 0;
            r.status = parser.Feed(data + pos, piece, &used, sink);
            // A parser that wants more must have consumed the whole piece; otherwise advancing pos
            // by piece would skip bytes it never took.
            if (used > piece || (r.status == DayReplyParser::kMore && used != piece)) __builtin_trap();
            // Counts used, not piece: the piece in which the reply ends differs between the
            // passes, the bytes taken must not.
            r.taken += used;
            pos += piece;
        }
        return r;
    };
    const Run whole = feed(false), cut = feed(true);
    if (whole.records != cut.records || whole.status != cut.status || whole.taken != cut.taken) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kdx::mctp;
    // Stops at the first result other than kMore; the text is parsed below even if the input ran
    // out mid-reply.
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
    // One read more than the lines counted, to exercise reading past the end; the small buffer
    // makes long lines meet its limit.
    for (int i = 0; i <= count; ++i) lines.ReadLine(line, sizeof line);

    EventScanner scanner;
    size_t pos = 0;
    while (pos < size) {
        // Chunks of 1 to 200 bytes, cut to the scanner's room and the bytes left. The loop relies
        // on Room() being at least 1 after each Commit(), or pos would stand still.
        size_t chunk = std::min<size_t>(scanner.Room(), 1 + (data[pos] % 200));
        chunk = std::min(chunk, size - pos);
        std::memcpy(scanner.WritePtr(), data + pos, chunk);
        scanner.Commit(chunk, [](int, int) {});
        pos += chunk;
    }
    DayReply(data, size);
    return 0;
}
