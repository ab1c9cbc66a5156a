// The server's certificate: CA file, pins, trust on first use.
#include "netclient/core/ServerTrust.h"

#include <cctype>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "common/SharedPath.h"
#include "netclient/core/Library.h"
#include "platform/base/paths.h"
#include "socket/NQSockwire.h"

namespace netclient {
namespace {
// Guards g_caFile and the pins file. It is not recursive, so code holding it must not call
// ServerPin, SetServerPin or ForgetServerPin, which take it themselves.
std::mutex g_lock;
std::string g_caFile;

std::string PinFile() { return kdx::WritableFolder("Data") + "server_pins"; }
std::string Key(const std::string& host, int port) { return host + ":" + std::to_string(port); }

// Upper-case digits are refused too, so one certificate has just one spelling and LearnServerPin
// can compare pins as plain strings.
bool IsFingerprint(const std::string& hex) {
    if (hex.size() != 64) return false;
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c))) return false;
    return true;
}

// The pins file as a map (the caller holds g_lock); bad lines are skipped.
std::map<std::string, std::string> LoadPins() {
    // The file is read afresh on each call and nothing is cached. A missing file gives an empty
    // map, and of two lines with the same key the later one wins.
    std::map<std::string, std::string> pins;
    std::ifstream in(PinFile());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string key, hex;
        if (fields >> key >> hex && IsFingerprint(hex)) pins[key] = hex;
    }
    return pins;
}

bool SavePins(const std::map<std::string, std::string>& pins) {
    const std::string path = PinFile();
    if (!CreateDirectoryForPath(path)) return false;
    // The new list goes to a temporary file that is renamed over the old one, so the pins file
    // itself is never open for writing. The inner block closes the stream, and so flushes it,
    // before the rename.
    const std::string temp = path + ".new";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const auto& [key, hex] : pins) out << key << ' ' << hex << '\n';
        if (!out) return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}
}  // namespace

void SetServerCAFile(const std::string& path) {
    std::lock_guard<std::mutex> lk(g_lock);
    g_caFile = path;
}

std::string ServerPin(const std::string& host, int port) {
    std::lock_guard<std::mutex> lk(g_lock);
    auto pins = LoadPins();
    auto it = pins.find(Key(host, port));
    return it == pins.end() ? std::string() : it->second;
}

bool SetServerPin(const std::string& host, int port, const std::string& sha256Hex) {
    // A blank or line break in the host would split the key when LoadPins reads the line back
    // field by field.
    if (!IsFingerprint(sha256Hex) || host.find_first_of(" \t\r\n") != std::string::npos) return false;
    std::lock_guard<std::mutex> lk(g_lock);
    auto pins = LoadPins();
    pins[Key(host, port)] = sha256Hex;
    return SavePins(pins);
}

void ForgetServerPin(const std::string& host, int port) {
    std::lock_guard<std::mutex> lk(g_lock);
    auto pins = LoadPins();
    // erase returns 0 when the host has no pin, and the file is then left untouched.
    if (pins.erase(Key(host, port))) SavePins(pins);
}

bool PrepareServerSocket(CNQSockwire& socket, const std::string& host, int port) {
    std::string ca;
    {
        // The lock covers only the copy of the path, because ServerPin below takes the same lock.
        std::lock_guard<std::mutex> lk(g_lock);
        ca = g_caFile;
    }
    // The CA file goes before any pin: with one set, a stored pin is not consulted and nothing is
    // to be learned.
    if (!ca.empty()) {
        socket.SetTlsCAFile(ca.c_str());
        return false;
    }
    const std::string pin = ServerPin(host, port);
    if (!pin.empty()) {
        socket.SetTlsPinnedSha256(pin.c_str());
        return false;
    }
    // Reached only with neither a CA file nor a pin. Until LearnServerPin has stored one, later
    // calls for this host and port end here as well.
    socket.DisableTlsVerify();
    return true;
}

bool LearnServerPin(CNQSockwire& socket, const std::string& host, int port) {
    char hex[65] = {};
    if (!socket.GetPeerCertSha256(hex, sizeof hex)) return false;
    {
        // Another connection may have pinned it meanwhile; the first pin stays.
        std::lock_guard<std::mutex> lk(g_lock);
        auto pins = LoadPins();
        // When two first contacts overlap, the later one succeeds only if it met the same
        // certificate as the stored pin.
        if (pins.count(Key(host, port))) return pins[Key(host, port)] == hex;
    }
    // The block above has released g_lock, which SetServerPin takes again. A pin that cannot be
    // saved makes the learning fail.
    if (!SetServerPin(host, port, hex)) return false;
    NetLog("server %s:%d: certificate %s pinned on first contact", host.c_str(), port, hex);
    return true;
}

std::string PresentedFingerprint(const std::string& host, int port) {
    constexpr unsigned long kProbeMs = 5000;
    // A separate, short-lived connection that only reads the certificate and is closed again. The
    // result must not be taken as a check of the peer.
    CNQSockwire probe(true);
    if (!probe.Create(host.c_str(), port, kProbeMs, kProbeMs, kProbeMs)) return {};
    probe.DisableTlsVerify();
    char hex[65] = {};
    const bool seen = probe.Connect() == 1 && probe.GetPeerCertSha256(hex, sizeof hex);
    probe.Close();
    return seen ? hex : std::string();
}

PinnedConnect ConnectPinned(CNQSockwire& socket, const std::string& host, int port) {
    // The pin is read once, and this copy decides both how the connection is checked and how a
    // failure is interpreted below.
    const std::string pin = ServerPin(host, port);
    if (pin.empty())
        socket.DisableTlsVerify();
    else if (!socket.SetTlsPinnedSha256(pin.c_str()))
        return PinnedConnect::kRefused;
    if (socket.Connect() == 1) {
        // With a pin, Connect has already made the check, so nothing is learned. Without one, the
        // connection counts only if its certificate could be pinned; otherwise it is closed and
        // refused.
        if (!pin.empty() || LearnServerPin(socket, host, port)) return PinnedConnect::kConnected;
        socket.Close();
        NetLog("station %s:%d refused: its certificate could not be pinned (or another was, meanwhile)", host.c_str(),
               port);
        return PinnedConnect::kRefused;
    }
    socket.Close();
    // Without a pin there was no certificate check to fail, so the peer was simply not reached.
    if (pin.empty()) return PinnedConnect::kNoConnection;
    // With a pin, a failed Connect may mean a wrong certificate or an absent peer. A second,
    // unchecked connection decides: a fingerprint means refused, an empty answer means no
    // connection.
    const std::string seen = PresentedFingerprint(host, port);
    if (seen.empty()) return PinnedConnect::kNoConnection;
    NetLog("station %s:%d refused: certificate %s, pinned %s", host.c_str(), port, seen.c_str(), pin.c_str());
    return PinnedConnect::kRefused;
}

}  // namespace netclient
