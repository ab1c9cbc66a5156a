// Fuzz target: the websocket frame parser, walked over the input the way
// dispatch walks its receive buffer (unmasking, fragments, size limit).
#include "socket/WebSocket.h"

#include <cstdint>
#include <vector>

// Walks arbitrary bytes frame by frame through WebSocket::ParseFrame and traps when a length
// disagrees with the header, passes the end of the buffer or exceeds the limit. Byte 0 times 64 is
// that limit, so a 2 allows 128 bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!data || size < 1) return 0;
    const size_t limit = static_cast<size_t>(data[0]) * 64;
    std::vector<unsigned char> buf(data + 1, data + size);
    size_t offset = 0;
    size_t message = 0;
    int opcode = -1;
    while (offset < buf.size()) {
        WebSocket::FrameHeader h{};
        const long whole = WebSocket::ParseFrame(buf.data() + offset, buf.size() - offset, limit, h);
        // Zero or less ends the walk, so offset grows on every turn.
        if (whole <= 0) break;
        if (h.headerSize + h.payloadLength != static_cast<uint64_t>(whole) ||
            offset + static_cast<size_t>(whole) > buf.size() || h.payloadLength > limit)
            __builtin_trap();
        unsigned char* p = buf.data() + offset + h.headerSize;
        if (h.masked)
            for (uint64_t i = 0; i < h.payloadLength; ++i) p[i] ^= h.key[i % 4];
        if (h.opcode <= 2) {
            // An opcode of -1 means no message is open: a continuation (0) needs an open one, and
            // a text or binary frame must not interrupt one.
            if ((h.opcode == 0) == (opcode < 0)) break;  // what dispatch refuses
            if (h.opcode) opcode = h.opcode;
            message += static_cast<size_t>(h.payloadLength);
            if (message > limit) break;
            if (h.fin) {
                opcode = -1;
                message = 0;
            }
        }
        offset += static_cast<size_t>(whole);
    }
    return 0;
}
