// The proxy's hold on the server's event push: one TLS connection, checked
// like every other connection to the server (the CA file when the client has
// one, else the fingerprint the media library pinned at the login), events
// split at blank lines and posted to the main frame.
//
// Sections: events / subscription thread
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/json/ZBJson.h"
#include "log/log.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/ServerErrors.h"
#include "netclient/NQNetClient.h"
#include "platform/ui/winuser.h"
#include "socket/NQSockwire.h"

namespace {
// The server's events are short; a text that does not fit this is taken as a
// broken stream.
constexpr int kEventBufferBytes = 64 * 1024;
constexpr int kHeaderBufferBytes = 1024;
constexpr unsigned long kSocketTimeoutMs = 5000;

std::string g_serverCAFile;

void PostToFrame(UINT message, WPARAM wParam, LPARAM lParam) {
    if (HWND frame = g_hMainFrameWnd.load()) PostMessageW(frame, message, wParam, lParam);
}

void PostRelogin() { PostToFrame(WM_COMMAND, ID_RELOGIN, 0); }

// The pause before a new attempt: 50 steps of 100 ms while running is set.
void PauseWhile(const std::atomic<bool>& running) {
    for (int step = 0; step < 50 && running.load(); ++step) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}
}  // namespace

void SetServerCAFileForEvents(const std::string& path) { g_serverCAFile = path; }

// ---- events -------------------------------------------------------------------------------

ServerEventAction DecodeServerEvent(const char* text, size_t length) {
    ServerEventAction action;
    ZBJson json(false);
    if (!text || !json.parse(text, length)) return action;
    const std::string type = json.getString("type", "");
    const uint32_t device = static_cast<uint32_t>(json.getNumber("device", 0));
    if (type == "link") {
        action.kind = ServerEventAction::kPostToFrame;
        action.message = DeviceEventMessage(device);
        action.wParam = DeviceEventWParam(kDeviceEventLink, static_cast<uint32_t>(json.getNumber("status", 10)));
    } else if (type == "alarm") {
        action.kind = ServerEventAction::kPostToFrame;
        action.message = DeviceEventMessage(device);
        action.wParam = DeviceEventWParam(static_cast<uint32_t>(json.getNumber("alarm_type", 0)),
                                          static_cast<uint32_t>(json.getNumber("alarm_value", 0)));
    } else if (type == "import_progress") {
        action.kind = ServerEventAction::kImportProgress;
        action.progress = json.getNumber("progress", 0);
    } else if (type == "access_card_import") {
        action.kind = ServerEventAction::kPostToImportWindow;
        action.message = WM_IMPORT_PROGRESS;
        action.wParam = static_cast<WPARAM>(device);
        action.lParam = static_cast<LPARAM>(json.getNumber("res", 0));
    }
    return action;
}

void OnServerEvent(const char* text, CEntranceGuardServer* proxy) {
    const ServerEventAction a = DecodeServerEvent(text, text ? std::strlen(text) : 0);
    switch (a.kind) {
    case ServerEventAction::kPostToFrame: PostToFrame(a.message, a.wParam, a.lParam); break;
    case ServerEventAction::kImportProgress:
        if (proxy) proxy->SetImportProgress(a.progress);
        break;
    case ServerEventAction::kPostToImportWindow:
        if (HWND w = g_hImportWnd.load()) PostMessageW(w, a.message, a.wParam, a.lParam);
        break;
    case ServerEventAction::kIgnore: break;
    }
}

// ---- subscription thread ------------------------------------------------------------------

bool CEntranceGuardServer::StartEventSubscription() {
    if (running_.load() && !threadEnded_.load() && subscribedCookie_ == cookie_) return true;
    // A thread of an earlier session (its cookie is dead) or one that ended
    // by itself is joined before the new one.
    StopEventSubscription();
    subscribedCookie_ = cookie_;
    threadEnded_ = false;
    sessionEnd_ = kSessionLive;
    running_ = true;
    eventThread_ = std::make_unique<std::thread>([this] { EventSubscribeThread(); });
    return true;
}

void CEntranceGuardServer::StopEventSubscription() {
    running_ = false;
    if (eventThread_ && eventThread_->joinable()) eventThread_->join();
    eventThread_.reset();
}

unsigned CEntranceGuardServer::EventSubscribeThread() {
    const std::string host = HostA();
    const int port = Port();
    const std::string subscribe = "event_notify_subscribe?cookie=" + subscribedCookie_ + "\r\n\r\n";
    WriteLog("Event subscription to %s:%d started", host.c_str(), port);
    // The subscription ends with its session: the reason is kept for the
    // main window, which is asked once for a new login.
    auto end = [this](SessionEnd why, const char* logText) {
        WriteLog("%s", logText);
        sessionEnd_ = why;
        threadEnded_ = true;
        PostRelogin();
        return 0u;
    };
    // Attempts in a row that got no answer: a lost link is tried once more
    // after the pause (a short break in the network changes nothing), a
    // second failure ends the subscription.
    int failures = 0;
    while (running_.load()) {
        if (failures >= 2) return end(kSessionLinkLost, "Event subscription: the server cannot be reached");
        if (failures > 0) {
            PauseWhile(running_);
            if (!running_.load()) break;
        }
        CNQSockwire sock(true);
        if (!sock.Create(host.c_str(), port, kSocketTimeoutMs, kSocketTimeoutMs, kSocketTimeoutMs))
            return end(kSessionLinkLost, "Event subscription: no socket for the server");
        // The same trust as the library's requests: never an unchecked peer.
        char pin[80] = {};
        if (!g_serverCAFile.empty())
            sock.SetTlsCAFile(g_serverCAFile.c_str());
        else if (NQNET_EGServerGetPinnedFingerprint(host.c_str(), port, pin, sizeof pin) == 1)
            sock.SetTlsPinnedSha256(pin);
        else
            return end(kSessionLinkLost, "Event subscription: no pinned certificate for the server");
        std::vector<char> header(kHeaderBufferBytes, 0);
        if (sock.Connect() != 1 || sock.Send(subscribe.data(), static_cast<int>(subscribe.size())) != 1 ||
            sock.Recv(header.data(), kHeaderBufferBytes, "\r\n\r\n") <= 0) {
            ++failures;
            continue;
        }
        // The cookie is dead: asking again with it can never succeed.
        if (!std::strstr(header.data(), "Response=OK"))
            return end(kSessionEnded, "Event subscription refused by the server: the session has ended");
        WriteLog("Event subscription holds");
        failures = 0;

        std::vector<char> event(kEventBufferBytes, 0);
        bool lost = false;
        while (running_.load() && !lost) {
            const int ready = sock.SelectRead(1000);
            if (ready == 0) continue;
            std::memset(event.data(), 0, event.size());
            if (ready < 0 || sock.Recv(event.data(), kEventBufferBytes, "\r\n\r\n") <= 0) {
                WriteLog("Event subscription lost");
                lost = true;
                ++failures;
                break;
            }
            OnServerEvent(event.data(), this);
        }
        if (lost) continue;
        // Asked to stop: unsubscribe and read the answer up to its blank line.
        const std::string bye = "event_notify_desubscribe?cookie=" + subscribedCookie_ + "\r\n\r\n";
        if (sock.Send(bye.data(), static_cast<int>(bye.size())) == 1) {
            std::fill(header.begin(), header.end(), 0);
            sock.Recv(header.data(), kHeaderBufferBytes, "\r\n\r\n");
        }
        WriteLog("Event subscription ended");
        return 0;
    }
    return 0;
}
