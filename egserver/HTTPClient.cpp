#include "egserver/HTTPClient.h"

#include "egserver/ActionContext.h"
#include "egserver/HostBridge.h"
#include "egserver/HttpRequest.h"
#include "egserver/SharedRoutines.h"

namespace nqeg {
namespace {
constexpr int kIdleWaitMs = 1000;
constexpr int kSendWaitMs = 5000;
constexpr int kLingerMs = 2000;

const char* FramingError(ReadStatus st) {
    switch (st) {
    case ReadStatus::kHeaderTooLarge:
        return "HTTP/1.0 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    case ReadStatus::kBodyTooLarge:
        return "HTTP/1.0 413 Payload Too Large\r\nContent-Length: 19\r\nConnection: close\r\n\r\n"
               "Response=Failed\r\n\r\n";
    case ReadStatus::kBadRequest: return "HTTP/1.0 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    case ReadStatus::kTimeout: return "HTTP/1.0 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    default: return nullptr;
    }
}
}  // namespace

void CHTTPClient::Serve() {
    RequestReader reader(conn_, pending_, WakeFd());
    bool first = true;
    while (active_.load()) {
        HttpRequest req;
        const ReadStatus st = reader.Next(req, kIdleWaitMs);
        if (st == ReadStatus::kIdle) continue;
        if (st == ReadStatus::kStopped) {
            DrainWake();
            continue;
        }
        if (st == ReadStatus::kOk) {
            HandleActionRequest(req, conn_, reader);
            if (first) {
                first = false;
                NotifyHost(NQEG_WM_CLIENT_READY, reinterpret_cast<WPARAM>(static_cast<CClient*>(this)), 0);
            }
            continue;
        }
        if (const char* reply = FramingError(st)) {
            DebugTrace("action request refused: %.40s\n", reply + 9);
            if (conn_.WriteAll(reply, std::char_traits<char>::length(reply), kSendWaitMs))
                conn_.LingerClose(kLingerMs, 8 * kMaxBodyBytes);
        }
        break;
    }
    if (active_.load() &&
        !NotifyHost(NQEG_WM_CLIENT_CLOSED, reinterpret_cast<WPARAM>(static_cast<CClient*>(this)), LPARAM(-1)))
        orphaned_ = true;
}

}  // namespace nqeg
