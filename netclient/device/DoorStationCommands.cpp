// The door station's keep-door-open and door-control commands over TLS.
#include "netclient/device/DoorStationCommands.h"

#include <string>

#include "egserver/device/KeepControl.h"
#include "netclient/core/ServerTrust.h"
#include "netclient/core/TextHelpers.h"
#include "socket/NQSockwire.h"

namespace netclient {
namespace {
constexpr int kNoSocket = -3, kRefused = -8, kNoConnection = -10, kCertificateRefused = -11;
// Keeps the encoded text (4 bytes for 3) and its command below 10,485,759 bytes.
constexpr int kMaxKeepText = 2621184;
constexpr size_t kMaxControlReply = 4095;

// 0 connected, else the call's result.
int Open(CNQSockwire& sock, const char* host, int port) {
    if (!host || !*host || port <= 0 || port > 65535 || !sock.Create(host, port, 3000, 3000, 5000)) return kNoSocket;
    switch (ConnectPinned(sock, host, port)) {
    case PinnedConnect::kConnected: return 0;
    case PinnedConnect::kNoConnection: return kNoConnection;
    case PinnedConnect::kRefused: break;
    }
    return kCertificateRefused;
}

// One reply, a byte at a time up to its "END\r\n" (the station keeps the
// connection for the second request); false on a read failure, the peer's
// end or a reply past its bound.
bool ReadControlReply(CNQSockwire& sock, std::string* reply) {
    reply->clear();
    while (reply->size() < kMaxControlReply) {
        char c = 0;
        int got = 0;
        if (!sock.Recv(&c, 1, got) || got != 1) return false;
        reply->push_back(c);
        if (reply->size() >= 5 && reply->compare(reply->size() - 5, 5, "END\r\n") == 0) return true;
    }
    return false;
}

std::string ControlRequest(int id, int door, const std::string& authLines) {
    return "CMD:CONTROL MCTP/1.0 CS\n<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<request id=\"" +
           std::to_string(id) + "\" type=\"kdx_control\">\r\n<action>open door=" + std::to_string(door) +
           "</action>\r\n" + authLines + "</request>\r\nEND\r\n";
}

bool Send(CNQSockwire& sock, const std::string& text) { return sock.Send(text.data(), int(text.size())) == 1; }
}  // namespace

int KeepDoorOpen(const char* host, int port, char* text, int textLength, int get) {
    if (!text || textLength < 1 || textLength >= kMaxKeepText) return kNoSocket;
    CNQSockwire sock(true);
    if (const int r = Open(sock, host, port); r != 0) return r;
    sock.SetNoDelay(1);
    return kdx::device::KeepControlExchange(sock, text, textLength, get != 0);
}

int DoorControl(const char* host, int port, const char* password, int door) {
    CNQSockwire sock(true);
    if (const int r = Open(sock, host, port); r != 0) return r;
    std::string reply;
    if (!Send(sock, ControlRequest(1, door, "<action_attr/>\r\n")) || !ReadControlReply(sock, &reply) ||
        reply.find("<result>unauthorized</result>") == std::string::npos)
        return kNoSocket;
    char challenge[1024] = {};
    if (!GetBetween(reply.c_str(), "<auth_challenge>", challenge, sizeof challenge, "</auth_challenge>"))
        return kNoSocket;
    const std::string answer = MD5Hex((std::string(challenge) + ":" + (password ? password : "") + ":2").c_str());
    const std::string auth = "<algorithm>MD5</algorithm>\r\n<auth_response>" + answer + "</auth_response>\r\n";
    if (!Send(sock, ControlRequest(2, door, auth)) || !ReadControlReply(sock, &reply)) return kNoSocket;
    return reply.find("<result>success</result>") != std::string::npos ? 0 : kRefused;
}

}  // namespace netclient
