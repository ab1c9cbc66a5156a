// Fuzz target: the interleaved reader of an RTSP connection over the input as
// the byte stream (delivered in pieces); byte 0 sets the packet buffer's size
// and byte 1 the piece size.
#include <cstdint>
#include <vector>

#include "netclient/source/RtspText.h"
#include "netclient/source/fuzz/PieceFeed.h"

using namespace netclient;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::vector<uint8_t> packet(1 + size_t(data[0]) * 16);  // exactly this size
    const size_t piece = 1 + data[1] % 200;
    data += 2;
    size -= 2;
    ByteStream in(4096);
    FeedInPieces(in, data, size, piece);
    InterleavedReader reader;
    size_t length = 0;
    for (;;) {
        const int channel = reader.Next(in, packet.data(), packet.size(), &length);
        if (channel == kInterleavedLoss) break;
        if (channel != kInterleavedText && (channel > 3 || length == 0 || length > packet.size())) __builtin_trap();
    }
    return 0;
}
