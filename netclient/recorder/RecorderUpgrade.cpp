// Firmware upgrade, firmware upload and record query of a recorder.
//
// Sections: waits / upgrade / upload / record query
#include "netclient/recorder/RecorderUpgrade.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "netclient/NQNetClient.h"
#include "netclient/recorder/RecorderLink.h"
#include "netclient/recorder/RecorderLists.h"

using namespace netclient::recorder;

namespace netclient::recorder {
namespace {
// Guards g_waits, which is shared by the whole process.
std::mutex g_waitLock;
UpgradeWaits g_waits;

// Hands out a copy, so an upgrade keeps the waits it started with even if SetUpgradeWaits is
// called while it runs.
UpgradeWaits Waits() {
    std::lock_guard<std::mutex> lk(g_waitLock);
    return g_waits;
}
void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
}  // namespace

void SetUpgradeWaits(const UpgradeWaits& waits) {
    std::lock_guard<std::mutex> lk(g_waitLock);
    g_waits = waits;
}

}  // namespace netclient::recorder

namespace {
// Buffer size for the short replies of the upgrade and upload calls. Poll takes at most 8,190
// bytes; 8,191 count as a full buffer and fail.
constexpr size_t kReply = 8192;
// Counted over the whole upgrade and not reset by a good poll: ten closed connections are
// survived, the eleventh ends the call with -5.
constexpr int kMaxReconnects = 10;
// The Content-Type line carries this text as it stands; in the body it gets "--" in front, and the
// closing one also "--" behind. All three must be built from the same constant.
constexpr char kBoundary[] = "---------------------------7df390201d14da";

// ---- upgrade --------------------------------------------------------------------------------------

// One poll's request and reply; an empty reply is the recorder closing the
// connection without a byte. 0, -4 or -5.
int Poll(RecorderLink& link, int init, const char* cookie, std::string* reply) {
    char line[128];
    std::snprintf(line, sizeof line, "GET /manager?action=upgraderesult&init=%d&time=1402025254547 HTTP/1.1", init);
    const std::string head = link.Head(line, cookie);
    if (head.empty() || !link.Socket().Send(head.data(), int(head.size()))) return -4;
    // Cleared before receiving, because the caller takes an empty reply as the sign to reconnect
    // and must not see the previous poll's text.
    reply->clear();
    std::string buf(kReply, '\0');
    int got = 0;
    // A failure before the first byte is reported as 0 with an empty reply, so the caller can
    // reconnect. A failure after some bytes means a broken reply and gives -5.
    if (!link.Socket().RecvFullHttp(buf.data(), int(kReply), got)) return got == 0 ? 0 : -5;
    if (got <= 0) return 0;
    if (size_t(got) >= kReply - 1) return -5;
    buf.resize(size_t(got));
    *reply = std::move(buf);
    return 0;
}
}  // namespace

// Runs the upgrade on the calling thread, with the cookie of an earlier login: start request, then
// polls until the recorder reports "end:", then the reboot request. Progress comes with kind 2
// from inside this call, so a slow callback delays the next poll. Results: 0 done, -1 start
// refused, -4 send failed, -5 no connection, a bad reply or an upgrade that ended with an error
// number.
extern "C" NQNET_API int NQNET_ClientNVRManualUpdate(const char* host, int port, const char* cookie,
                                                     RecorderProgressCallback progress, void* user, int https) {
    const UpgradeWaits waits = netclient::recorder::Waits();
    auto report = [&](int percent) {
        if (progress) progress(2, percent, user);
    };
    // Each attempt builds a new link; assigning it destroys the previous one.
    auto open = [&](std::unique_ptr<RecorderLink>* link) {
        *link = std::make_unique<RecorderLink>(https != 0);
        return (*link)->Open(host, port, 5000, 10000, 10000) == OpenResult::kOk;
    };
    std::unique_ptr<RecorderLink> link;
    if (!open(&link)) return -5;
    std::string reply;
    const int r =
        link->Exchange("GET /manager?action=upgradelocalnow&time=1402025254547 HTTP/1.1", cookie, kReply, &reply);
    if (r != 0) return r;
    if (!ReplyHas(reply, "200 OK")) return -5;
    if (ReplyValue(reply, "Response=").find("Success") == std::string::npos) return -1;
    // init goes out with each poll: 1 until the recorder has answered "start:", 0 from then on,
    // also across reconnects. mark is the highest percentage reported so far.
    int init = 1, mark = 0, reconnects = 0;
    for (int poll = 0; poll < waits.polls; ++poll) {
        netclient::recorder::Sleep(waits.pollMs);
        const int p = Poll(*link, init, cookie, &reply);
        if (p != 0) return p;
        if (reply.empty()) {
            // A failed reconnect ends the call at once; only connections closed without a reply
            // are counted. Each of them also uses up one of the polls.
            if (++reconnects > kMaxReconnects || !open(&link)) return -5;
            continue;
        }
        if (!ReplyHas(reply, "200 OK") || ReplyValue(reply, "Response=").find("Success") == std::string::npos)
            return -5;
        if (!ReplyHas(reply, "result=")) continue;
        const std::string result = ReplyValue(reply, "result=");
        // Reports a stage only when it lies above mark, so progress never runs backwards: after
        // "2:decend" (80) a late "1:decend" (60) is dropped, and a repeated stage is reported
        // once.
        const auto stage = [&](int percent) {
            if (mark < percent) {
                report(percent);
                mark = percent;
            }
        };
        // Only the first "start:" counts. Later ones find init at 0, match none of the branches
        // below and just lead to the next poll.
        if (result.find("start:") != std::string::npos && init == 1) {
            report(20);
            init = 0;
            mark = 20;
        } else if (result.find("0:decend") != std::string::npos) {
            stage(40);
        } else if (result.find("1:decend") != std::string::npos) {
            stage(60);
        } else if (result.find("2:decend") != std::string::npos) {
            // Tested last, because "end:" would also be found in a text such as "0:decend:". The
            // number behind it decides: "end:0" is success, "end:3" gives -5 and no reboot.
            stage(80);
        } else if (const size_t end = result.find("end:"); end != std::string::npos) {
            if (std::atoi(result.c_str() + end + 4) != 0) return -5;
            report(100);
            netclient::recorder::Sleep(waits.beforeRebootMs);
            const std::string head =
                link->Head("GET /manager?action=upgradereboot&time=1402025254547 HTTP/1.1", cookie);
            // The reply to the reboot request is not read. The link stays open through the wait
            // that follows and is closed on return.
            if (head.empty() || !link->Socket().Send(head.data(), int(head.size()))) return -4;
            netclient::recorder::Sleep(waits.afterRebootMs);
            return 0;
        }
    }
    return 0;
}

// ---- upload ---------------------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_ClientNVRUploadFile(const char* host, int port, const char* userName,
                                                   const char* password, const char* path, char* cookieOut,
                                                   RecorderProgressCallback progress, void* user, int https) {
    RecorderLink link(https != 0);
    // Five minutes for receiving, since the recorder answers the upload only after the whole file
    // has arrived.
    if (link.Open(host, port, 5000, 10000, 300000) != OpenResult::kOk) return -5;
    std::string cookie;
    switch (link.Login(userName, password, 4096, &cookie)) {
    case LoginResult::kOk: break;
    case LoginResult::kSendFailed: return -4;
    case LoginResult::kAuthFailed: return -1;
    case LoginResult::kNoUser: return -2;
    case LoginResult::kAlreadyIn: return -3;
    default: return -5;
    }
    // cookieOut must have room for 9 bytes, 8 characters and the terminator. It is filled before
    // the later checks, so the caller has the session even when the upload fails.
    if (cookieOut) std::snprintf(cookieOut, 9, "%s", cookie.c_str());
    std::string reply;
    int r =
        link.Exchange("GET /manager?action=upgradestatus&time=1402025254547 HTTP/1.1", cookie.c_str(), kReply, &reply);
    if (r != 0) return r;
    if (!ReplyHas(reply, "200 OK")) return -5;
    // A missing status counts as 0. With 0 or 2 the upload goes on; another value is returned to
    // the caller as it is.
    const int status = ReplyHas(reply, "status=") ? std::atoi(ReplyValue(reply, "status=").c_str()) : 0;
    if (status != 0 && status != 2) return status;

    if (!path) return -5;
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return -5;
    // The size is needed before anything is sent, because Content-Length covers the part header,
    // the file and the closing boundary.
    const long size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0) return -5;
    if (size == 0) return -6;
    // The recorder gets only the text behind the last backslash: "C:\fw\image.bin" is sent as
    // "image.bin".
    const char* slash = std::strrchr(path, '\\');
    const std::string name = slash ? slash + 1 : path;
    // A quote or line break would end the filename early and alter the part's header lines.
    if (name.find_first_of("\"\r\n") != std::string::npos) return -5;
    const std::string part = std::string("--") + kBoundary +
                             "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
                             "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    const std::string closing = std::string("\r\n--") + kBoundary + "--\r\n";
    const std::string head = link.Head("POST /upload?type=manualupgrade HTTP/1.1", cookie.c_str(),
                                       part.size() + size_t(size) + closing.size(),
                                       (std::string("multipart/form-data; boundary=") + kBoundary).c_str());
    CNQSockwire& sock = link.Socket();
    if (head.empty() || !sock.Send(head.data(), int(head.size())) || !sock.Send(part.data(), int(part.size())))
        return -4;
    char chunk[4096];
    long sent = 0;
    int reported = 0;
    while (sent < size) {
        const size_t want = size_t(std::min<long>(long(sizeof chunk), size - sent));
        // The head has promised size bytes, so a file that shrinks while it is read ends the call
        // instead of sending a short body.
        if (std::fread(chunk, 1, want, file.get()) != want || !sock.SendFull(chunk, int(want), 10000)) return -4;
        sent += long(want);
        const int percent = int(float(sent) / float(size) * 100.0f);
        // Reported in steps of at least 10 points from the last reported value, so the values
        // follow the chunk size and 100 may never be reported.
        if (percent - reported >= 10) {
            reported = percent;
            if (progress) progress(1, percent, user);
        }
    }
    // The file is closed before the wait for the reply, which may take minutes.
    file.reset();
    if (!sock.SendFull(closing.data(), int(closing.size()), 10000)) return -4;
    if (!link.ReadReply(kReply, &reply)) return -5;
    if (!ReplyHas(reply, "200 OK")) return -5;
    if (ReplyValue(reply, "Response=").find("Success") == std::string::npos ||
        ReplyValue(reply, "Message=").find("Upload Done") == std::string::npos)
        return -1;
    return 0;
}

// ---- record query -----------------------------------------------------------------------------------

extern "C" NQNET_API int NQNET_ClientNVRRecordQuery(const char* host, int port, const char* userName,
                                                    const char* password, int count, const int* chans,
                                                    const char* datestr, const char* starttime,
                                                    RecorderRecordList* list, int https, int login) {
    if (!list || count < 0) return 0;
    RecorderLink link(https != 0);
    if (link.Open(host, port) != OpenResult::kOk) return -11;
    link.Socket().SetRecvBuff(102400);
    if (login) {
        std::string cookie;
        switch (link.Login(userName, password, 4096, &cookie)) {
        case LoginResult::kOk: break;
        case LoginResult::kSendFailed: return -4;
        case LoginResult::kReceiveFailed: return -5;
        case LoginResult::kNoUser: return -2;
        case LoginResult::kAlreadyIn: return -3;
        default: return -1;
        }
        // With login 0 the query uses the cookie the caller left in list->cookie; a login replaces
        // it here, so the list can be passed to later calls.
        std::snprintf(list->cookie, sizeof list->cookie, "%s", cookie.c_str());
    }
    const std::string keys = ChannelKeys(count, chans);
    if (keys.empty() || !SafeQueryText(datestr) || !SafeQueryText(starttime)) return -1;
    std::string reply;
    const int r =
        link.Exchange(std::string("GET /manager?action=recordquery&datestr=") + datestr + "&starttime=" + starttime +
                          "&" + keys + "locktype=alltype&time=1402476336110 HTTP/1.1",
                      list->cookie, 1048576, &reply);
    if (r != 0) return r;
    if (!ReplyHas(reply, "200 OK")) return -1;
    // An empty result arrives as an error reply, but it is no failure. Other error replies go on
    // to the scan and give -7 unless they hold a record list.
    if (ResponseError(reply) && ReplyValue(reply, "Message=").find("No Record Found") != std::string::npos) return 0;
    std::string body;
    if (!ReplyBody(reply, &body) || !ScanRecords(body, list)) return -7;
    // The list's total, including entries that were in it before the call.
    return list->count;
}
