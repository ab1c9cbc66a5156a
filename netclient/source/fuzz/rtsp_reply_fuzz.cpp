// Fuzz target: whole RTSP replies read from a connection that delivers the
// input in pieces, and every search made in a reply. Byte 0 sets the piece
// size, byte 1 the reply buffer's size; the rest is what the peer sent.
#include <cstdint>
#include <string>
#include <vector>

#include "netclient/source/RtspText.h"
#include "netclient/source/fuzz/PieceFeed.h"

using namespace netclient;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t piece = 1 + data[0] % 64;
    std::vector<char> reply(2 + size_t(data[1]) * 32);  // exactly this size: a write past it is seen
    data += 2;
    size -= 2;
    ByteStream in(4096);
    FeedInPieces(in, data, size, piece);
    while (ReadReply(in, reply.data(), reply.size()) >= 0) {
        const char* text = reply.data();
        const int status = ReplyStatus(text);
        if (status != -1 && (status < 0 || status > 999)) __builtin_trap();
        AuthChallenge auth;
        ParseAuthenticate(text, auth);
        char field[32];
        ParseContentBase(text, field, sizeof field);
        ParseSessionId(text, field, sizeof field);
        ParseTransportPort(text, "server_port=");
        ParseTransportPort(text, "port=");
        ParseTransportDestination(text);
        int w, h, f, b;
        ParseBanner(text, &w, &h, &f, &b);
        ParseRelayReply(text);
    }
    return 0;
}
