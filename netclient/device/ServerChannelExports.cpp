// The streaming server's channel service: asking which relay channel serves a
// device, and reading or updating the server's channel table. One plain TCP
// connection per call; the channel records are copied unread.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "netclient/NQNetClient.h"
#include "netclient/core/TextHelpers.h"
#include "socket/NQSockwire.h"

namespace {
// Upper bound for the records taken into a reply, whatever count the server announces.
constexpr int kMaxRecords = NQNET_MAX_SERVER_CHANNELS;
// Bytes per record in the two answers. Records land back to back in the reply, so a caller steps
// through them by 392 after a read of the table and by 396 after an update.
constexpr size_t kGetRecord = 392, kUpdateRecord = 396;

// Texts that go into a line of the request may not end or add a line.
bool LineText(const char* text) { return text && !std::strpbrk(text, "\r\n"); }

// A null name or password counts as empty, so two nulls still encode the lone ":" as "Og==".
std::string Auth(const char* user, const char* password) {
    const std::string pair = std::string(user ? user : "") + ":" + (password ? password : "");
    return netclient::Base64EncodeText(pair.data(), pair.size());
}

// 0 connected; -2 no socket; -3 no connection.
int Connect(CNQSockwire& sock, const char* host, int port, unsigned long ms) {
    if (!host || !sock.Create(host, port, ms, ms, ms)) return -2;
    return sock.Connect() ? 0 : -3;
}

// A short read counts as a failure. Zero bytes succeed without touching the socket.
bool RecvExact(CNQSockwire& sock, void* out, size_t bytes) {
    return bytes == 0 || sock.RecvFull(static_cast<char*>(out), int(bytes)) == long(bytes);
}

// The status and count words, then count records of recordBytes (the count
// kept to 0..200); false when a read fails.
int ReadTable(CNQSockwire& sock, ServerChannelReply* reply, size_t recordBytes, int countFailure, int recordFailure) {
    // The reply is filled as the data arrives, so after a failure it may already hold a new status
    // or count. Callers must look at the result first.
    if (!RecvExact(sock, &reply->status, 4)) return -5;
    if (!RecvExact(sock, &reply->count, 4)) return countFailure;
    if (reply->count <= 0) {
        reply->count = 0;
        return 0;
    }
    // Limiting the count before the multiplication bounds the bytes written to the records. With
    // 500 announced, 200 are read and the rest are left on the connection.
    if (reply->count > kMaxRecords) reply->count = kMaxRecords;
    return RecvExact(sock, reply->records, size_t(reply->count) * recordBytes) ? 0 : recordFailure;
}
}  // namespace

extern "C" NQNET_API int NQNET_QueryServerChannel(const char* serverHost, int serverPort, const char* deviceHost,
                                                  int rtspPort, int channel, const char* user, const char* password) {
    if (!LineText(deviceHost) || !LineText(user) || !LineText(password)) return -4;
    CNQSockwire sock(false);
    if (!serverHost || !sock.Create(serverHost, serverPort, 1000, 1000, 1000)) return -11;
    if (!sock.Connect()) return -3;
    char request[1024];
    const int n = std::snprintf(request, sizeof request,
                                "SYSTEM QUERY KEY\nhost:%s\nchannel:%d\nrtsp port:%d\nuser:%s\npsw:%s\nEND\n",
                                deviceHost, channel, rtspPort, user, password);
    // snprintf returns the length the whole text needs, so 1024 or more means the request was cut
    // and has lost its "END" line. It is then not sent.
    if (n < 0 || n >= int(sizeof request) || !sock.Send(request, n)) return -4;
    char reply[1024] = {};
    int got = 0;
    if (!sock.Recv(reply, 1023, got) || got <= 0) return -5;
    const char* at = std::strstr(reply, "channel:");
    // The line break after the number is required, so "channel:12" cut from "channel:123\n" is
    // refused, not taken as 12.
    if (!std::strstr(reply, "SYSTEM OK\n") || !at || !std::strchr(at, '\n')) return -1;
    return std::atoi(at + 8);
}

extern "C" NQNET_API int NQNET_ClientGetServerChannels(const char* host, int port, const char* user,
                                                       const char* password, ServerChannelReply* reply) {
    if (!reply) return -5;
    CNQSockwire sock(false);
    if (const int c = Connect(sock, host, port, 5000); c != 0) return c;
    const std::string request = "ZENTU CMD=GET CHANNEL AUTH=" + Auth(user, password) + "\r\n";
    if (!sock.Send(request.data(), int(request.size()))) return -4;
    const int r = ReadTable(sock, reply, kGetRecord, -6, -7);
    // The status's low byte is returned as a signed number: 0xFF gives -1, 200 gives -56.
    return r != 0 ? r : int(int8_t(reply->status & 0xFF));
}

extern "C" NQNET_API int NQNET_ClientUpdateServerChannel(const char* host, int port, const char* user,
                                                         const char* password, const uint32_t* request,
                                                         ServerChannelReply* reply) {
    // The first word counts the words after it. The limit of 1,048,576 keeps the block at
    // 4,194,308 bytes at most, which fits the int length.
    if (!reply || !request || request[0] > (1u << 20)) return -4;
    CNQSockwire sock(false);
    if (const int c = Connect(sock, host, port, 5000); c != 0) return c;
    const std::string hello = "ZENTU CMD=UPDATE CHANNEL AUTH=" + Auth(user, password) + "\r\n";
    if (!sock.Send(hello.data(), int(hello.size()))) return -4;
    char answer[1024] = {};
    int got = 0;
    if (!sock.Recv(answer, 1023, got) || got < 0) return -5;
    if (got == 0) return -6;
    // The records go out only after the server has accepted the command line.
    if (!std::strstr(answer, "200 OK")) return -1;
    if (!sock.Send(reinterpret_cast<const char*>(request), int(4 + 4 * size_t(request[0])))) return -4;
    const int r = ReadTable(sock, reply, kUpdateRecord, -5, -5);
    return r != 0 ? r : int(int8_t(reply->status & 0xFF));
}
