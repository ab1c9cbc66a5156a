// Fuzz target: whole RTSP replies read from a connection that delivers the
// input in pieces, and every search made in a reply. Byte 0 sets the piece
// size, byte 1 the reply buffer's size; the rest is what the peer sent.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "netclient/source/RtspText.h"

using namespace netclient;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t piece = 1 + data[0] % 64;
    std::vector<char> reply(2 + size_t(data[1]) * 32);  // exactly this size: a write past it is seen
    data += 2;
    size -= 2;
    size_t at = 0;
    ByteStream in(4096);
    in.SetSource([&](uint8_t* buf, size_t room) {
        if (at >= size) return -1;
        const size_t n = std::min({piece, room, size - at});
        std::memcpy(buf, data + at, n);
        at += n;
        return int(n);
    });
    while (ReadReply(in, reply.data(), reply.size()) >= 0) {
        const char* text = reply.data();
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
