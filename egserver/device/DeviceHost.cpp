/*
 * Holds the process-wide state the device clients share: the host's callbacks, the station
 * settings and the certificate pins. The message callback and the notifier are atomics read
 * without a lock, while settings, pins and the pin callback are guarded by g_lock. Pins are keyed
 * by host text and port. EnsureStationPin stores the fingerprint seen on first contact, and
 * CheckPinMismatch later compares a new one with it. Network access and host callbacks run outside
 * the lock.
 */
#include "egserver/device/DeviceHost.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

#include "egserver/device/StationSecrets.h"
#include "socket/NQSockwire.h"

namespace kdx::device {

namespace {
std::atomic<MessageCallback> g_message{nullptr};
std::atomic<HostNotifier> g_notifier{nullptr};

std::mutex g_lock;  // settings and pins
std::string g_admin = station::kDefaultAdminAccount;
std::string g_constant = station::kDefaultLoginConstant;
std::map<std::pair<std::string, int>, std::string> g_pins;
PinCallback g_pinCallback = nullptr;
void* g_pinContext = nullptr;

void ReportPin(const std::string& host, int port, const std::string& hex, int event) {
    PinCallback cb;
    void* ctx;
    {
        // Callback and context are copied together so they always match. The call follows after
        // the lock is released, because g_lock is not recursive and the callback may call back
        // into the pin functions.
        std::lock_guard<std::mutex> g(g_lock);
        cb = g_pinCallback;
        ctx = g_pinContext;
    }
    if (cb) cb(host.c_str(), port, hex.c_str(), event, ctx);
}

// The fingerprint the station presents now, read over a connection that
// checks nothing and carries nothing.
bool PresentedFingerprint(const std::string& host, int port, std::string* hex) {
    if (!CNQSockwire::InitSSL()) return false;
    CNQSockwire s(true);
    s.DisableTlsVerify();
    if (!s.Create(host.c_str(), port, 5000, 5000, 5000) || !s.Connect()) return false;
    char buf[80] = {};
    if (!s.GetPeerCertSha256(buf, sizeof buf)) return false;
    *hex = buf;
    return true;
}

bool ValidHex(const char* hex) {
    int digits = 0;
    for (const char* p = hex; *p; ++p) {
        if (*p == ':') continue;
        bool ok = (*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f') || (*p >= 'A' && *p <= 'F');
        if (!ok) return false;
        ++digits;
    }
    // 64 digits are the 32 bytes of a SHA-256 value; colons are not counted.
    return digits == 64;
}

// Brings accepted input into one form, so pins compare as plain strings: "AB:0C" becomes "ab0c".
// Expects text that passed ValidHex.
std::string CanonicalHex(const char* hex) {
    std::string out;
    for (const char* p = hex; *p; ++p)
        if (*p != ':') out += static_cast<char>(*p >= 'A' && *p <= 'F' ? *p - 'A' + 'a' : *p);
    return out;
}
}  // namespace

void SetHostMessageCallback(MessageCallback cb) { g_message.store(cb); }

void HostMessage(int message, int param, void* data, void* userdata) {
    // Loaded once, so a callback cleared by another thread between test and call cannot turn into
    // a null call.
    if (MessageCallback cb = g_message.load()) cb(message, param, data, userdata);
}

void SetHostNotifier(HostNotifier fn) { g_notifier.store(fn); }

void NotifyLogFolderMissing() {
    if (HostNotifier fn = g_notifier.load()) fn(NQEG_WM_LOG_FOLDER_MISSING, static_cast<WPARAM>(-3), 0);
}

std::string AdminAccount() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_admin;
}

std::string LoginConstant() {
    std::lock_guard<std::mutex> g(g_lock);
    return g_constant;
}

bool SetStationSetting(const char* name, const char* value) {
    if (!name || !value) return false;
    std::lock_guard<std::mutex> g(g_lock);
    std::string n = name;
    if (n == "admin_account")
        g_admin = value;
    else if (n == "login_constant")
        g_constant = value;
    else
        return false;
    return true;
}

void SetPinCallback(PinCallback cb, void* context) {
    std::lock_guard<std::mutex> g(g_lock);
    g_pinCallback = cb;
    g_pinContext = context;
}

bool SetStationPin(const char* host, int port, const char* sha256Hex) {
    if (!host) return false;
    std::lock_guard<std::mutex> g(g_lock);
    auto key = std::make_pair(std::string(host), port);
    if (!sha256Hex || !*sha256Hex) {
        g_pins.erase(key);
        return true;
    }
    // A malformed pin is refused and the one already stored stays in force.
    if (!ValidHex(sha256Hex)) return false;
    g_pins[key] = CanonicalHex(sha256Hex);
    return true;
}

std::string StationPin(const std::string& host, int port) {
    std::lock_guard<std::mutex> g(g_lock);
    // The host is matched as written, so a name and its numeric address have separate pins.
    auto it = g_pins.find({host, port});
    return it == g_pins.end() ? std::string() : it->second;
}

bool EnsureStationPin(const std::string& host, int port, std::string* pin) {
    *pin = StationPin(host, port);
    if (!pin->empty()) return true;
    std::string hex;
    // The station is contacted without the lock, so a slow connect does not block other users of
    // the settings. On failure *pin stays empty.
    if (!PresentedFingerprint(host, port, &hex)) return false;
    {
        std::lock_guard<std::mutex> g(g_lock);
        // emplace keeps an existing entry, so threads racing on first contact all return the same
        // pin and only the one that added it reports.
        auto [it, added] = g_pins.emplace(std::make_pair(host, port), hex);
        *pin = it->second;
        if (!added) return true;  // another thread pinned it first
    }
    ReportPin(host, port, hex, kPinLearned);
    return true;
}

bool CheckPinMismatch(const std::string& host, int port) {
    std::string pin = StationPin(host, port);
    std::string hex;
    // False also covers a station without a pin and one that cannot be reached.
    if (pin.empty() || !PresentedFingerprint(host, port, &hex) || hex == pin) return false;
    // Only reports; the stored pin is not replaced.
    ReportPin(host, port, hex, kPinMismatch);
    return true;
}

}  // namespace kdx::device
