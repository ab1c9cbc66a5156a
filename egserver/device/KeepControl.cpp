// The keep-door-open exchange, shared by the server's device link and the
// client library.
#include "egserver/device/KeepControl.h"

#include <cstring>
#include <string>

#include "egserver/device/Base64.h"
#include "egserver/device/StationSecrets.h"
#include "socket/NQSockwire.h"

namespace kdx::device {

int KeepControlExchange(CNQSockwire& sock, char* text, int size, bool get) {
    if (!text || size < 1) return -3;
    if (!get) {
        const std::string body =
            Base64Encode(text, strnlen(text, static_cast<size_t>(size)), kdx::station::kOwnBase64Alphabet);
        const std::string cmd =
            "CMD:KEEP_CONTROL SET @CONTENT_LENGTH=" + std::to_string(body.size()) + "@ MCTP/1.0 CS END\r\n" + body;
        return sock.Send(cmd.data(), static_cast<int>(cmd.size())) == 1 ? 0 : -3;
    }

    static constexpr char kGet[] = "CMD:KEEP_CONTROL GET MCTP/1.0 CS END\r\n";
    if (sock.Send(kGet, static_cast<int>(sizeof kGet - 1)) != 1) return -3;
    // The reply is read until the station closes, the buffer is full or it
    // pauses, so that a reply split by the network (or into TLS records) is
    // not cut short. It holds 1,024 bytes of head beside the encoded form
    // (4 characters for 3 bytes) of the longest text the caller takes: a
    // bound of the text's own length would cut any text above 3 KB.
    const size_t encoded = (static_cast<size_t>(size) + 2) / 3 * 4;
    std::string buf(encoded + 1024, '\0');
    size_t have = 0;
    const size_t cap = buf.size() - 1;
    for (;;) {
        int got = 0;
        if (!sock.Recv(&buf[have], static_cast<int>(cap - have), got) || got < 0) {
            if (have == 0) return -3;
            break;
        }
        if (got == 0) break;
        have += static_cast<size_t>(got);
        if (have >= cap || sock.SelectRead(200) <= 0) break;
    }
    buf.resize(have);
    const size_t end = buf.find("END\r\n");
    if (end == std::string::npos) return -3;
    std::string decoded;
    DecodeOwnBase64(buf.c_str() + end + 5, &decoded, static_cast<size_t>(size) - 1);
    std::memcpy(text, decoded.data(), decoded.size());
    text[decoded.size()] = 0;
    return 0;
}

}  // namespace kdx::device
