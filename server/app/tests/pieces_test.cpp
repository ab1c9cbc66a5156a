// The smaller pieces of the server program: its version word, the device
// work queue, the first-start certificate and the settings file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include "server/app/DeviceWorkQueue.h"
#include "server/app/ServerApp.h"
#include "server/app/ServerCertificate.h"
#include "server/app/ServerSettings.h"

namespace fs = std::filesystem;

namespace {
// Covers four separate parts of the server: packing the version words, the device work queue,
// creating the certificate pair and reading the settings file. The queue test holds the worker
// still with a flag so that queue lengths can be checked exactly, then lets it go and waits on a
// condition variable. The certificate and settings tests each work in a fresh folder from this
// helper and remove it at the end.
fs::path TempDir() {
    char tmpl[] = "/tmp/kdx-app-XXXXXX";
    return fs::path(mkdtemp(tmpl));
}

TEST(ServerPieces, FileVersionPacksIntoTheSchemaTarget) {
    // Each 16-bit half gives its low byte: 1, 0, 8 and 105 become 01, 00, 08 and 69 in
    // hexadecimal.
    EXPECT_EQ(PackFileVersion((1u << 16) | 0, (8u << 16) | 105), 0x01000869u);
    EXPECT_EQ(PackFileVersion((2u << 16) | 3, (4u << 16) | 5), 0x02030405u);
}

TEST(ServerPieces, DeviceWorkQueueIsDrainedAndBounded) {
    std::mutex m;
    std::condition_variable cv;
    std::vector<DeviceWork> done;
    std::atomic<bool> hold{true};
    // Runs on the queue's worker and waits until hold is cleared, so the first item stays out of
    // the queue and unfinished while the test fills it.
    DeviceWorkQueue q([&](const DeviceWork& w) {
        while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> g(m);
        done.push_back(w);
        cv.notify_all();
    });
    q.Start();
    // The worker holds the first item; the rest wait, each once.
    ASSERT_TRUE(q.Push({10, "login"}));
    // Wait about a second at most for the worker to take the first item; were it still queued, the
    // size checked below would be 2 and not 1.
    for (int i = 0; i < 50 && q.Size() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(q.Push({20, "ping"}));
    // A waiting duplicate counts as accepted but is not added again.
    EXPECT_TRUE(q.Push({20, "ping"}));
    EXPECT_EQ(q.Size(), 1u);
    // Every id is new here, so no push is dropped as a duplicate and the size grows by one until
    // the limit.
    for (int id = 0; q.Size() < DeviceWorkQueue::kMaxItems; ++id) ASSERT_TRUE(q.Push({1000 + id, "ping"}));
    EXPECT_FALSE(q.Push({99999, "ping"}));
    hold = false;
    std::unique_lock<std::mutex> g(m);
    // The extra one is the item the worker already held when the queue was full.
    ASSERT_TRUE(
        cv.wait_for(g, std::chrono::seconds(60), [&] { return done.size() == DeviceWorkQueue::kMaxItems + 1; }));
    EXPECT_EQ(done[0], (DeviceWork{10, "login"}));
    EXPECT_EQ(done[1], (DeviceWork{20, "ping"}));
    g.unlock();
    q.Stop();
}

TEST(ServerPieces, FirstStartCertificateIsAPairReadableByItsOwnerOnly) {
    fs::path dir = TempDir();
    std::string data = (dir / "Data").string(), error;
    ASSERT_EQ(EnsureServerCertificate(data, "KDXServer", &error), CertificateOutcome::kCreated) << error;
    for (const char* name : {"server.crt", "server.key"}) {
        struct stat st;
        ASSERT_EQ(stat((data + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    FILE* c = std::fopen((data + "/server.crt").c_str(), "r");
    FILE* k = std::fopen((data + "/server.key").c_str(), "r");
    X509* cert = PEM_read_X509(c, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_PrivateKey(k, nullptr, nullptr, nullptr);
    std::fclose(c);
    std::fclose(k);
    ASSERT_TRUE(cert && key);
    EXPECT_EQ(X509_check_private_key(cert, key), 1);
    EXPECT_EQ(X509_verify(cert, key), 1);  // self-signed
    X509_free(cert);
    EVP_PKEY_free(key);

    // present: left alone; only one of the two: refused, nothing overwritten
    EXPECT_EQ(EnsureServerCertificate(data, "KDXServer", &error), CertificateOutcome::kPresent);
    // Half a pair must not be completed: a new key would not match the certificate that stayed.
    fs::remove(data + "/server.key");
    auto before = fs::last_write_time(data + "/server.crt");
    EXPECT_EQ(EnsureServerCertificate(data, "KDXServer", &error), CertificateOutcome::kFailed);
    EXPECT_FALSE(fs::exists(data + "/server.key"));
    EXPECT_EQ(fs::last_write_time(data + "/server.crt"), before);
    fs::remove_all(dir);
}

TEST(ServerPieces, SettingsComeFromConfigIniWithTheirDefaults) {
    fs::path dir = TempDir();
    std::string programDir = dir.string() + "/";
    // No config.ini exists yet, so this load shows the defaults.
    ServerSettings s = LoadServerSettings(std::wstring(programDir.begin(), programDir.end()));
    EXPECT_EQ(s.instanceName, L"KDXServer");
    EXPECT_EQ(s.windowText, L"KDXServer");
    EXPECT_EQ(s.firstListenPort, 5000);
    EXPECT_EQ(s.adminPassword, "quorv");

    fs::create_directories(dir / "Data");
    std::ofstream(dir / "Data" / "config.ini") << "[STRING]\r\nKDXServer=Site A\r\n[KDXServer]\r\nwindow text=Site A "
                                                  "server\r\nListenPort=6123\r\nListenIP=127.0.0.1\r\n"
                                                  "VerifierIterations=10\r\n";
    s = LoadServerSettings(std::wstring(programDir.begin(), programDir.end()));
    EXPECT_EQ(s.instanceName, L"Site A");
    EXPECT_EQ(s.windowText, L"Site A server");
    EXPECT_EQ(s.firstListenPort, 6123);
    EXPECT_EQ(s.firstListenIp, "127.0.0.1");
    EXPECT_EQ(s.verifierIterations, 600000u);  // too few rounds are not taken
    fs::remove_all(dir);
}
}  // namespace
