// One-shot text-protocol commands of a live session.
//
// Sections: connection and reply / video and alarm / motion detection /
//           pan-tilt-zoom and lens commands / upload address / alarm output
#include "netclient/device/DeviceCommands.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "egserver/device/MctpProtocol.h"
#include "netclient/core/ClientSession.h"
#include "netclient/core/ServerTrust.h"
#include "netclient/core/TextHelpers.h"
#include "socket/NQSockwire.h"

namespace netclient {
namespace {
// Turns each call into one short text request on a connection of its own, so commands share no
// socket state. Connect and SendBlock deliver the block, ReadReply collects the answer, and either
// SecondLine parses its numbers or a search for an OK text decides the result. Commands sent
// through SendOnly read no answer. The motion detection commands also update the session's
// motionInfo under overlayLock, once the device has answered well. Results are 1 or 0, except for
// RecorderPTZ, which has negative codes for its failures.
constexpr size_t kMaxReply = 1023;
// Commands that check for this transport return 0 before opening a connection. DeviceCommand and
// the two SetPTZAdv functions do not check it.
constexpr int kProprietaryUdp = 2;

struct Timeouts {
    unsigned long connect, send, recv;
};
// Used for commands that wait for a full answer. kPosition serves the blocks sent without reading
// a reply, kShort PTZ and DeviceCommand.
constexpr Timeouts kCommand{5000, 5000, 5000};
constexpr Timeouts kPosition{1000, 1000, 1000};
constexpr Timeouts kShort{1000, 500, 500};

// ---- connection and reply -----------------------------------------------------------------

bool Connect(CNQSockwire& sock, const char* host, int port, const Timeouts& t) {
    return sock.Create(host, port, t.connect, t.send, t.recv) && sock.Connect();
}

bool Connect(CNQSockwire& sock, const ClientSession& s, const Timeouts& t) { return Connect(sock, s.host, s.port, t); }

// Only a result of exactly 1 counts as sent.
bool SendBlock(CNQSockwire& sock, const std::string& block) { return sock.Send(block.data(), int(block.size())) == 1; }

// One reply: up to its "END\n" (or, with stopAt, that text), the peer's end
// or limit bytes, whichever comes first. Empty when nothing came.
std::string ReadReply(CNQSockwire& sock, const char* stopAt = "END\n", size_t limit = kMaxReply) {
    std::string reply;
    std::string buf(limit, '\0');
    // The search covers everything received so far, so an end text split over two receives, "EN"
    // and then "D\n", is still found.
    while (reply.size() < limit && reply.find(stopAt) == std::string::npos) {
        int got = 0;
        // Asks only for the room that is left: with 1000 of 1023 bytes in, at most 23 more. A
        // failed or empty receive ends the loop but keeps what came before, so the caller may get
        // a partial reply.
        if (!sock.Recv(buf.data(), int(limit - reply.size()), got) || got <= 0) break;
        reply.append(buf.data(), size_t(got));
    }
    return reply;
}

// Connects, sends, reads; the reply, or empty on any failure.
std::string Exchange(const ClientSession& s, const std::string& block, const Timeouts& t = kCommand) {
    // Failing to connect, failing to send and a silent device all come back as the same empty
    // string.
    CNQSockwire sock(false);
    if (!Connect(sock, s, t) || !SendBlock(sock, block)) return {};
    return ReadReply(sock);
}

// A reply of exactly `lines` lines whose second parses into `count` numbers.
bool SecondLine(const std::string& reply, int lines, int count, int32_t* values) {
    if (reply.empty()) return false;
    kdx::mctp::LineReader reader(reply.c_str());
    // The three lines expected by the callers are the command line, the numbers and END. Another
    // count is refused before any number is read.
    if (reader.CountLines() != lines) return false;
    // One byte more than the longest reply, so any line of it fits with its terminator.
    char line[kMaxReply + 1];
    // The first read only steps over the command line; the second overwrites the buffer with the
    // numbers.
    return reader.ReadLine(line, sizeof line) && reader.ReadLine(line, sizeof line) &&
           kdx::mctp::ParseAtNumbers(line, values, count) == count;
}

std::string Format(const char* format, std::initializer_list<int> values) {
    // At most nine numbers: the longest block of these commands.
    int v[9] = {};
    int i = 0;
    for (int x : values) v[i++] = x;
    char out[256];
    // Nine values are passed whatever the format holds; printf ignores the surplus and the unused
    // ones are 0. The longest block has nine numbers of at most 11 characters, each with its "@",
    // and 26 characters of text: 134 in all, well within the buffer.
    std::snprintf(out, sizeof out, format, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    return out;
}

// A line break would end the line and "@" would start a new field, so text placed unencoded in a
// block must contain neither. Null is refused too.
bool SafeText(const char* text) { return text && !std::strpbrk(text, "\r\n@"); }
}  // namespace

// ---- video and alarm --------------------------------------------------------------------------

int GetVideoCtrl(ClientSession& s, uint8_t* a, uint8_t* b, uint8_t* c) {
    if (s.param.transport == kProprietaryUdp) return 0;
    const std::string reply =
        Exchange(s, Format("CMD:VCTRL MCTP/1.0 CS\n@%d@%d@%d@%d@%d@\nEND\n", {1, int(s.param.channel), 0, 0, 0}));
    int32_t v[5];
    if (!SecondLine(reply, 3, 5, v)) return 0;
    // The first two numbers are skipped: "@1@0@50@60@70@" gives 50, 60 and 70. The cast keeps the
    // low byte, so 300 would arrive as 44.
    if (a) *a = uint8_t(v[2]);
    if (b) *b = uint8_t(v[3]);
    if (c) *c = uint8_t(v[4]);
    return 1;
}

int SetVideoCtrl(ClientSession& s, uint8_t a, uint8_t b, uint8_t c, int kind) {
    if (s.param.transport == kProprietaryUdp) return 0;
    // Kind 1 sends operation 3, kind 2 sends 4, and anything else sends 2.
    const int op = kind == 1 ? 3 : kind == 2 ? 4 : 2;
    const std::string reply =
        Exchange(s, Format("CMD:VCTRL MCTP/1.0 CS\n@%d@%d@%d@%d@%d@\nEND\n", {op, int(s.param.channel), a, b, c}));
    int32_t v[3];
    // The third number is the device's verdict: "@2@0@1" succeeds, "@2@0@0" does not.
    return SecondLine(reply, 3, 3, v) && v[2] == 1 ? 1 : 0;
}

int StopAlarm(ClientSession& s, int value) {
    if (s.param.transport == kProprietaryUdp) return 0;
    // Here the value comes before the channel, unlike in the other commands.
    const std::string reply =
        Exchange(s, Format("CMD:ALARM MCTP/1.0 CS\n@%d@%d@%d\nEND\n", {1, value, int(s.param.channel)}));
    int32_t v[3];
    return SecondLine(reply, 3, 3, v) && v[2] == 1 ? 1 : 0;
}

// ---- motion detection -------------------------------------------------------------------------

namespace {
// The fields are operation, channel, area index, enable flag and the four area numbers. Requests
// that carry no area fill the rest with zeros.
constexpr char kMdLine[] = "@%d@%d@%d@%d@%d@%d@%d@%d\n";

// The operation goes in the first field: 1 saves, 2 reads, 3 starts and 4 stops.
int MdOperation(ClientSession& s, int op) {
    if (s.param.transport == kProprietaryUdp) return 0;
    const std::string block =
        "CMD:MD MCTP/1.0 CS\n" + Format(kMdLine, {op, int(s.param.channel), 0, 0, 0, 0, 0, 0}) + "END\n";
    int32_t v[8];
    return SecondLine(Exchange(s, block), 3, 8, v) && v[2] == 1 ? 1 : 0;
}
}  // namespace

int StartMD(ClientSession& s) { return MdOperation(s, 3); }
int StopMD(ClientSession& s) { return MdOperation(s, 4); }

int SaveMDInfo(ClientSession& s, const MotionDetectInfo& info) {
    if (s.param.transport == kProprietaryUdp) return 0;
    std::string block = "CMD:MD MCTP/1.0 CS\n";
    // All 16 areas go out in one block. Each line is formatted on its own, so Format's buffer has
    // to hold only one of them.
    for (int i = 0; i < 16; ++i)
        block += Format(kMdLine, {1, int(s.param.channel), i, info.enable[i], info.area[i][0], info.area[i][1],
                                  info.area[i][2], info.area[i][3]});
    block += "END\n";
    int32_t v[8];
    // The session's copy changes only after the device has confirmed, so a refused save leaves the
    // old areas in place.
    if (!SecondLine(Exchange(s, block), 3, 8, v) || v[2] != 1) return 0;
    // Taken after the exchange, so other users of the lock do not wait for the network.
    std::lock_guard<std::mutex> lk(s.overlayLock);
    s.motionInfo = info;
    return 1;
}

int GetMDInfo(ClientSession& s, MotionDetectInfo* info) {
    if (s.param.transport == kProprietaryUdp || !info) return 0;
    const std::string block =
        "CMD:MD MCTP/1.0 CS\n" + Format(kMdLine, {2, int(s.param.channel), 0, 0, 0, 0, 0, 0}) + "END\n";
    const std::string reply = Exchange(s, block);
    if (reply.empty()) return 0;
    kdx::mctp::LineReader reader(reply.c_str());
    // The command line, 16 area lines and END. The whole answer also has to fit in kMaxReply
    // bytes, or its end is missing.
    if (reader.CountLines() != 18) return 0;
    char line[kMaxReply + 1];
    if (!reader.ReadLine(line, sizeof line) || !std::strstr(line, "CMD:MD MCTP/1.0")) return 0;
    // Filled apart from the caller's struct, so a bad line halfway leaves both *info and the
    // session unchanged.
    MotionDetectInfo got{};
    for (int k = 0; k < 16; ++k) {
        int32_t v[8];
        if (!reader.ReadLine(line, sizeof line) || kdx::mctp::ParseAtNumbers(line, v, 8) != 8) return 0;
        // The slot is the line's position in the reply; the index the device sends in v[2] is not
        // used.
        got.enable[k] = uint8_t(v[3]);
        for (int j = 0; j < 4; ++j) got.area[k][j] = v[4 + j];
    }
    *info = got;
    std::lock_guard<std::mutex> lk(s.overlayLock);
    s.motionInfo = got;
    return 1;
}

// ---- pan-tilt-zoom and lens commands ----------------------------------------------------------------

namespace {
// A result of 1 means the block was sent, not that the device carried it out.
int SendOnly(ClientSession& s, const std::string& block) {
    CNQSockwire sock(false);
    return Connect(sock, s, kPosition) && SendBlock(sock, block) ? 1 : 0;
}
}  // namespace

int SetPTZAdv7(ClientSession& s, int a1, int a2, int a3, int a4, int a5, int a6) {
    return SendOnly(s, Format("CMD:PTZ-ADV MCTP/1.0\n@%d@%d@%d@%d@%d@%d@%d\nEND\n", {1, a1, a2, a3, a4, a5, a6}));
}

// The four arguments sit between a fixed 0 and 10 in front and three zeros behind, nine fields in
// all. SetPTZAdv7 has seven: a leading 1 and its six arguments.
int SetPTZAdv9(ClientSession& s, int a1, int a2, int a3, int a4) {
    return SendOnly(
        s, Format("CMD:PTZ-ADV MCTP/1.0\n@%d@%d@%d@%d@%d@%d@%d@%d@%d\nEND\n", {0, 10, a1, a2, a3, a4, 0, 0, 0}));
}

int DeviceCommand(ClientSession& s, int code, const char* text) {
    std::string block;
    switch (code) {
    case 102:
        if (!SafeText(text)) return 0;
        block = std::string("CMD:SETMAC MCTP/1.0\n@") + text + "\nEND\n";
        break;
    case 103: block = "CMD:CLEANMAC MCTP/1.0\nEND\n"; break;
    case 104: block = "CMD:CLEANCORRECTDATA MCTP/1.0\n@\nEND\n"; break;
    case 105: block = "CMD:CHECKCORRECTDATA MCTP/1.0\n@\nEND\n"; break;
    case 106:
        // Only text that atoi reads as 1 selects CHECKZOOMW; null and all else select CHECKZOOMT.
        block =
            text && std::atoi(text) == 1 ? "CMD:CHECKZOOMW MCTP/1.0\n@\nEND\n" : "CMD:CHECKZOOMT MCTP/1.0\n@\nEND\n";
        break;
    case 107: block = "CMD:EXPORTCORRECTDATA MCTP/1.0\n@\nEND\n"; break;
    case 108:
        if (!SafeText(text)) return 0;
        block = std::string("CMD:SETZOOMSTEP MCTP/1.0\n@") + text + "\nEND\n";
        break;
    // An unknown code returns before any connection is made.
    default: return 0;
    }
    CNQSockwire sock(false);
    if (!Connect(sock, s, kShort) || !SendBlock(sock, block)) return 0;
    // Reading stops as soon as "OK" appears, so a good answer need not end in END.
    return ReadReply(sock, "OK").find("OK") != std::string::npos ? 1 : 0;
}

int PTZ(ClientSession& s, int command, int value, int* replyValue) {
    if (s.param.transport == kProprietaryUdp) return 0;
    CNQSockwire sock(false);
    if (!Connect(sock, s, kShort) ||
        !SendBlock(sock, Format("CMD:PTZ MCTP/1.0\n@%d@%d@%d\nEND\n", {int(s.param.channel), command, value})))
        return 0;
    const std::string reply = ReadReply(sock);
    if (reply.find("OK") == std::string::npos) return 0;
    const size_t at = reply.find('@');
    // The number after the first "@" is returned: "OK\n@37\nEND\n" gives 37. Without an "@" it is
    // -1, and text that is no number gives 0. When the command fails, *replyValue is left as it
    // was.
    if (replyValue) *replyValue = at == std::string::npos ? -1 : std::atoi(reply.c_str() + at + 1);
    return 1;
}

int RecorderPTZ(ClientSession& s, int command, int arg1, int arg2, const char* cookie, bool tls) {
    if (s.param.transport == kProprietaryUdp) return 0;
    CNQSockwire sock(tls);
    // The command goes to the recorder's port, not to the session's own port that the other
    // commands use.
    const int port = int(s.param.recorderPort);
    if (!sock.Create(s.host, port, 5000, 5000, 5000)) return -11;
    // This step belongs between Create and Connect. If it returns true, LearnServerPin must
    // succeed on the new connection, or the command ends with -11 before the request and its
    // cookie are sent.
    const bool learning = tls && PrepareServerSocket(sock, s.host, port);
    if (!sock.Connect() || (learning && !LearnServerPin(sock, s.host, port))) return -11;
    char line[256];
    // The channel is divided by ten without a remainder: 30 and 35 both ask for chan=3.
    std::snprintf(line, sizeof line,
                  "GET /manager?action=ptzcontrol&chan=%d&cmd=%d&arg1=%d&arg2=%d&time=1403160041502 HTTP/1.1",
                  int(s.param.channel / 10), command, arg1, arg2);
    char request[kManagerHeaderSize];
    // A cookie or host with a line break makes the header builder refuse, and the result is -4,
    // the same as for a failed send.
    if (!BuildManagerRequestHeader(request, line, s.host, cookie ? cookie : "", 0)) return -4;
    if (!sock.SendFull(request, int(std::strlen(request)), 5000)) return -4;
    static constexpr int kMaxHttpReply = 40960;
    std::string reply(kMaxHttpReply, '\0');
    int got = 0;
    // The HTTP status is not examined: 1 means that a reply arrived, -5 that none did.
    return sock.RecvFullHttp(reply.data(), kMaxHttpReply, got) && got > 0 ? 1 : -5;
}

// ---- upload address -----------------------------------------------------------------------------

int SetRecordServerUrl(const char* deviceHost, uint16_t devicePort, const char* deviceUser, const char* devicePassword,
                       const char* serverHost, uint16_t serverPort, const char* ftpUser, const char* ftpPassword) {
    // The device host is required. The server host may be null and then goes out as an empty
    // field, but it is sent unencoded and so has to pass SafeText.
    if (!deviceHost || !*deviceHost || !SafeText(serverHost ? serverHost : "")) return 0;
    // Base64 contains no "@" and no line break, so user names and passwords may hold any character
    // without shifting the fields.
    auto b64 = [](const char* text) { return text ? Base64EncodeText(text, std::strlen(text)) : std::string(); };
    const std::string block = "CMD:RECORD_SERVER_URL MCTP/1.0 CS\n@" + b64(deviceUser) + "@" + b64(devicePassword) +
                              "@" + (serverHost ? serverHost : "") + "@" + std::to_string(serverPort) + "@" +
                              b64(ftpUser) + "@" + b64(ftpPassword) + "@\nEND\n";
    // An overlong block is refused whole, before connecting, and never sent cut.
    if (block.size() > kMaxReply) return 0;
    CNQSockwire sock(false);
    if (!Connect(sock, deviceHost, devicePort, kCommand) || !SendBlock(sock, block)) return 0;
    return ReadReply(sock, "200 OK").find("200 OK") == std::string::npos ? 0 : 1;
}

// ---- alarm output ---------------------------------------------------------------------------------

int AlarmOutPort(int port, bool textMode) {
    // The HTTP interface sits 2,000 below the stream port (80 beside 554).
    const int target = textMode ? port : port == 554 ? 80 : port - 2000;
    // Without text mode, 2554 becomes 554 and 554 becomes 80, while 1500 would be -500 and gives
    // 0, which AlarmOut treats as a refusal. In text mode the port is used as given.
    return target > 0 && target <= 65535 ? target : 0;
}

int AlarmOut(const char* host, int port, int channel, const char* user, const char* password, bool textMode,
             int state) {
    const int target = AlarmOutPort(port, textMode);
    if (!host || !*host || target == 0) return 0;
    std::string request;
    size_t replyLimit = kMaxReply;
    if (textMode) {
        request =
            "ZENTU CMD=ALARMOUT STATE=" + std::to_string(state) + "\r\nCHANNEL=" + std::to_string(channel) + "\r\n";
    } else {
        // The host goes into two header lines: nothing that ends or splits one.
        if (std::strpbrk(host, "\r\n /")) return 0;
        // A null user or password counts as empty. The pair is used only for the HTTP request; the
        // text request carries no credentials.
        const std::string pair = std::string(user ? user : "") + ":" + (password ? password : "");
        const std::string h = host;
        request = "GET /goform/device?cmd=set&channel=" + std::to_string(channel) +
                  "&alarmout.status=" + std::to_string(state) +
                  " HTTP/1.1\r\nAccept: */*\r\nAccept-Language: zh-cn\r\nReferer: http://" + h +
                  "/Pages/wifi.html\r\nIf-Modified-Since: 0\r\nAccept-Encoding: gzip, deflate\r\n"
                  "User-Agent: Client/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; InfoPath.2; .NET CLR "
                  "2.0.50727)\r\nHost: " +
                  h + "\r\nConnection: Keep-Alive\r\nAuthorization: Basic " +
                  Base64EncodeText(pair.data(), pair.size()) + "\r\n\r\n";
        replyLimit = 4096;
    }
    CNQSockwire sock(false);
    if (!Connect(sock, host, target, kCommand) || !SendBlock(sock, request)) return 0;
    // In HTTP mode the status line already holds "200 OK", so a good answer ends the reading
    // early. Any other answer is read until the peer closes, a receive fails or the limit is
    // reached.
    return ReadReply(sock, "200 OK", replyLimit).find("200 OK") == std::string::npos ? 0 : 1;
}

}  // namespace netclient
