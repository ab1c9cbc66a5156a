// Login throughput of honest operators with the login throttle in place
// (its table filled by guessers from 8,000 other addresses) against the same
// logins with the throttle switched off, in one process: the listener of the
// device-link library with the server's command dispatch behind it, 16
// client threads over TLS, each logging its own account in again and again
// (step 1, proof, step 2). Rounds alternate between the two modes; medians.
// Last line: "ratio login_throughput_throttle <on/off> goal 0.9".
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/crypto/codec.h"
#include "common/crypto/scram.h"
#include "common/json/ZBJson.h"
#include "egserver/NQEGServer.h"
#include "platform/base/tests/test_util.h"
#include "server/db/AdoDatabase.h"
#include "server/db/Schema.h"
#include "server/db/tables/Operators.h"
#include "server/db/tables/SessionList.h"
#include "server/db/tables/TableSettings.h"
#include "server/protocol/CommandDispatch.h"
#include "server/protocol/LoginThrottle.h"

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kClients = 16;
constexpr int kLoginsEach = 25;
constexpr int kRounds = 7;

// One "config" request on its own TLS connection; the reply body.
std::string Request(SSL_CTX* ctx, int port, const std::string& envelope) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string all;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        SSL* ssl = SSL_new(ctx);
        SSL_set_fd(ssl, fd);
        const std::string req =
            "GET /manager?action=config&time=1 HTTP/1.1\r\nContent-Length: " + std::to_string(envelope.size()) +
            "\r\nHost: 127.0.0.1\r\nCookie: UserType=admin; usercookie=\r\n\r\n" + envelope;
        if (SSL_connect(ssl) == 1 && SSL_write(ssl, req.data(), int(req.size())) == int(req.size())) {
            char buf[4096];
            for (;;) {
                const int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0) break;
                all.append(buf, size_t(n));
                const size_t end = all.find("\r\n\r\n"), len = all.find("Content-Length: ");
                if (end != std::string::npos && len != std::string::npos &&
                    all.size() >= end + 4 + size_t(std::atoi(all.c_str() + len + 16)))
                    break;
            }
        }
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    close(fd);
    const size_t end = all.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : all.substr(end + 4);
}

std::string Envelope(const std::string& data) {
    ZBJson e(true);
    e.addNumber("cmd", 33);
    e.addString("cookie", "");
    e.addString("data", data);
    return e.writeBuffer();
}

std::string Field(const std::string& json, const char* key) {
    ZBJson j(false);
    if (!j.parse(json.c_str())) return {};
    const char* v = j.getString(key, "");
    return v ? v : "";
}

// Every client's logins; the logins per second (failures count as none).
double Round(int port, int* failures) {
    std::atomic<int> ok{0};
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < kClients; ++c) {
        threads.emplace_back([&, c] {
            SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
            SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
            const std::string user = "op" + std::to_string(c);
            kdx::crypto::ScramKeys keys;
            bool derived = false;
            for (int i = 0; i < kLoginsEach; ++i) {
                const std::string first = Request(ctx, port, Envelope(R"({"user":")" + user + "\"}"));
                if (!derived) {
                    std::vector<uint8_t> salt;
                    kdx::crypto::Base64Decode(Field(first, "salt"), salt);
                    ZBJson j(false);
                    j.parse(first.c_str());
                    derived = kdx::crypto::DeriveScramKeys("pw-" + user, salt.data(), salt.size(),
                                                           uint32_t(j.getNumber("iterations", 0)), keys);
                }
                const auto proof =
                    kdx::crypto::ClientProof(keys, kdx::crypto::LoginAuthMessage(Field(first, "challenge_code"), user));
                const std::string second =
                    Request(ctx, port,
                            Envelope(R"({"user":")" + user + R"(","auth_code":")" +
                                     kdx::crypto::HexEncode(proof.data(), proof.size()) + "\"}"));
                if (Field(second, "res") == "ok")
                    ++ok;
                else
                    std::fprintf(stderr, "login of %s refused: step 1 %s, step 2 %s\n", user.c_str(), first.c_str(),
                                 second.c_str());
            }
            SSL_CTX_free(ctx);
        });
    }
    for (auto& t : threads) t.join();
    *failures += kClients * kLoginsEach - ok.load();
    return ok.load() / std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
}  // namespace

int main() {
    char tmpl[] = "/tmp/kdx-login-bench-XXXXXX";
    const std::string home = mkdtemp(tmpl);
    setenv("KDX_HOME", home.c_str(), 1);
    std::filesystem::create_directories(home + "/Data");
    std::filesystem::create_directories(home + "/data");
    if (std::system(("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout '" + home +
                     "/Data/server.key' -out '" + home + "/Data/server.crt' >/dev/null 2>&1")
                        .c_str()) != 0)
        return 1;
    kdx::tables::SetTableSettings({4096, {}});  // the derivation is the client's, once per thread
    if (!OpenServerDatabases(CreateSchema) || !UpgradeOperatorPasswords()) return 1;
    for (int c = 0; c < kClients; ++c) {
        const std::wstring n = L"op" + std::to_wstring(c);
        AddUser(n, L"pw-" + n, 0x20);
    }
    LoadOperatorSessions();
    NQEGLibSetup();
    NQEGSetCmdCallback(OnCmdCallback);
    SetLoginPeerSource(NQEGRequestPeerAddress);
    const int port = FreePort();
    NQEGServerConfig cfg{};
    std::snprintf(cfg.bindAddress, sizeof cfg.bindAddress, "127.0.0.1");
    cfg.listenPort = port;
    if (NQEGServerRun(&cfg) != 0) return 1;

    // A throttle table as guessers leave it: many addresses, each held back.
    auto& throttle = LoginThrottle::Instance();
    for (uint32_t a = 0; a < 8000; ++a)
        for (int i = 0; i < 6; ++i) throttle.Failed(0x0A000000 + a, "admin", Clock::now());

    std::vector<double> on, off;
    int failures = 0;
    for (int r = 0; r < kRounds; ++r) {
        // Each mode goes first in every other round: a machine that slows
        // down over the run favours neither.
        for (const bool enabled : {r % 2 == 0, r % 2 != 0}) {
            throttle.SetEnabled(enabled);
            (enabled ? on : off).push_back(Round(port, &failures));
        }
    }
    NQEGServerStop();
    NQEGLibClose();
    DbClose(SystemDataDb);
    DbClose(ClientLogDb);
    DbClose(LogIndexDb);
    std::filesystem::remove_all(home);

    std::printf("logins/s with the throttle: %.1f (median of %d rounds)\n", Median(on), kRounds);
    std::printf("logins/s without it:        %.1f\n", Median(off));
    std::printf("failed logins: %d of %d\n", failures, 2 * kRounds * kClients * kLoginsEach);
    // A refused login costs less than an accepted one: a round with any
    // is no measure of the throttle's cost.
    if (failures > 0 || Median(on) <= 0 || Median(off) <= 0) {
        std::fprintf(stderr, "logins failed: no ratio\n");
        return 1;
    }
    std::printf("ratio login_throughput_throttle %.3f goal 0.9\n", Median(on) / Median(off));
    return 0;
}
