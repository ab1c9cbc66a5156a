// Start and stop of the listener, without and with a certificate.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "egserver/NQEGServer.h"
#include "egserver/tests/Subprocess.h"

namespace {

// Leaves the port at zero, so the kernel picks a free one, then reads the choice back through
// getsockname. The caller owns the returned descriptor and must close it; until then the port
// stays taken.
int ListeningSocket(int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 1);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return fd;
}

TEST(Lifecycle, RefusesToListenWithoutCertificateThenRunsAndStops) {
    // mkdtemp overwrites the X's in place, so the template has to be a writable array, not a
    // pointer to a literal.
    char tmpl[] = "/tmp/kdx-egs-life-XXXXXX";
    const std::string home = ::mkdtemp(tmpl);
    ::setenv("KDX_HOME", home.c_str(), 1);
    ASSERT_EQ(NQEGLibSetup(), 1);
    // NQEG_ERR_RUNNING covers both wrong states: a stop with no listener here, and a second run
    // while one is up further down.
    EXPECT_EQ(NQEGServerStop(), NQEG_ERR_RUNNING);
    EXPECT_EQ(NQEGPostEventToClients("nobody listens"), 0);

    int busyPort;
    // Held open across the next two runs, so that the port is already in use for both.
    int busy = ListeningSocket(&busyPort);
    NQEGServerConfig cfg{};
    std::strcpy(cfg.bindAddress, "127.0.0.1");
    cfg.listenPort = busyPort + 0;
    // Two obstacles exist at once, a missing certificate and a taken port. Getting the TLS error
    // shows that the certificate is dealt with before the port.
    EXPECT_EQ(NQEGServerRun(&cfg), NQEG_ERR_TLS);  // no Data/server.crt yet

    // The files appear only after NQEGLibSetup, so the next run has to look for them afresh.
    std::filesystem::create_directories(home + "/Data");
    RunProgram({kOpenssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                "-keyout", home + "/Data/server.key", "-out", home + "/Data/server.crt"});
    EXPECT_EQ(NQEGServerRun(&cfg), NQEG_ERR_LISTEN);  // the port is taken
    // Starts at -1 so that the zero expected after a successful run must have been written by the
    // call.
    int count = -1;
    EXPECT_EQ(NQEGGetClientCount(&count), NQEG_ERR_RUNNING);
    ::close(busy);

    EXPECT_EQ(NQEGServerRun(&cfg), NQEG_OK);
    EXPECT_EQ(NQEGServerRun(&cfg), NQEG_ERR_RUNNING);
    EXPECT_EQ(NQEGGetClientCount(&count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(NQEGStopClient(nullptr, -1), NQEG_ERR_ARGUMENT);
    // Non-null, but the address of a local int, so it gets past a plain null check.
    EXPECT_EQ(NQEGStopClient(reinterpret_cast<CClient*>(&count), -1), -1);  // not a session handle
    EXPECT_EQ(NEGGetSourceInfo(1, nullptr), -1);
    EXPECT_EQ(NQEGServerStop(), NQEG_OK);
    EXPECT_EQ(NQEGServerStop(), NQEG_ERR_RUNNING);
    // A second start reuses the context made by the first.
    EXPECT_EQ(NQEGServerRun(&cfg), NQEG_OK);
    EXPECT_EQ(NQEGServerStop(), NQEG_OK);
    EXPECT_EQ(NQEGLibClose(), 0);
    std::filesystem::remove_all(home);
}

// The host's device threads post events whenever a station reports, also
// while the listener starts and stops: each post reaches the subscribers
// or is dropped, and never meets a client list being taken down.
TEST(Lifecycle, EventsPostedWhileTheListenerStartsAndStops) {
    char tmpl[] = "/tmp/kdx-egs-life-XXXXXX";
    const std::string home = ::mkdtemp(tmpl);
    ::setenv("KDX_HOME", home.c_str(), 1);
    std::filesystem::create_directories(home + "/Data");
    RunProgram({kOpenssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-days", "2", "-subj", "/CN=127.0.0.1", "-keyout", home + "/Data/server.key", "-out",
                home + "/Data/server.crt"});
    ASSERT_EQ(NQEGLibSetup(), 1);
    // The probe socket is closed at once, which frees the port for the listener; all 30 rounds
    // then use that same port.
    int port;
    ::close(ListeningSocket(&port));
    NQEGServerConfig cfg{};
    std::strcpy(cfg.bindAddress, "127.0.0.1");
    cfg.listenPort = port;

    // Atomic because four posting threads read it while this thread sets it.
    std::atomic<bool> done{false};
    std::vector<std::thread> posters;
    for (int i = 0; i < 4; ++i)
        posters.emplace_back([&] {
            while (!done) NQEGPostEventToClients(R"({"device":1,"type":"alarm","alarm_type":3,"alarm_value":1})");
        });
    for (int round = 0; round < 30; ++round) {
        ASSERT_EQ(NQEGServerRun(&cfg), NQEG_OK) << "round " << round;
        ASSERT_EQ(NQEGServerStop(), NQEG_OK) << "round " << round;
    }
    // The posters hold references to locals and call into the library, so they are joined before
    // NQEGLibClose and before the test returns.
    done = true;
    for (auto& t : posters) t.join();
    EXPECT_EQ(NQEGLibClose(), 0);
    std::filesystem::remove_all(home);
}

}  // namespace
