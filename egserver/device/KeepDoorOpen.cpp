// Keep-door-open setting over the station's text protocol: one command per
// connection, the setting text in the stations' own base64 alphabet.
#include <cstring>
#include <string>

#include "egserver/device/Base64.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "egserver/device/StationLink.h"
#include "egserver/device/StationSecrets.h"

extern "C" int NQNET_KDXKeepDoorOpen(const char* host, int port, char* text, int size, int get) {
    using kdx::device::StationLink;
    if (!text || size < 1) return -3;
    StationLink link;
    int opened = link.Open(host, port, 3000, 3000, 5000);
    if (opened == 0) return -3;
    if (opened < 0) return -10;
    link.Socket().SetNoDelay(1);
    const char* alphabet = kdx::station::kOwnBase64Alphabet;

    if (!get) {
        std::string body = kdx::device::Base64Encode(text, strnlen(text, static_cast<size_t>(size)), alphabet);
        std::string cmd =
            "CMD:KEEP_CONTROL SET @CONTENT_LENGTH=" + std::to_string(body.size()) + "@ MCTP/1.0 CS END\r\n" + body;
        return link.SendText(cmd) ? 0 : -3;
    }

    if (!link.SendText("CMD:KEEP_CONTROL GET MCTP/1.0 CS END\r\n")) return -3;
    // The reply is read until the station closes, the buffer is full or it
    // pauses, so that a reply split by the network is not cut short.
    std::string buf(static_cast<size_t>(size) + 1024, '\0');
    size_t have = 0;
    const size_t cap = buf.size() - 1;
    for (;;) {
        int got = 0;
        if (!link.Socket().Recv(&buf[have], static_cast<int>(cap - have), got) || got < 0) {
            if (have == 0) return -3;
            break;
        }
        if (got == 0) break;
        have += static_cast<size_t>(got);
        if (have >= cap || link.Socket().SelectRead(200) <= 0) break;
    }
    buf.resize(have);
    size_t end = buf.find("END\r\n");
    if (end == std::string::npos) return -3;
    std::string decoded;
    kdx::device::DecodeOwnBase64(buf.c_str() + end + 5, &decoded, static_cast<size_t>(size) - 1);
    std::memcpy(text, decoded.data(), decoded.size());
    text[decoded.size()] = 0;
    return 0;
}
