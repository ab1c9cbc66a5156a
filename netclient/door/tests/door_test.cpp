// Web door opening against the door-station simulator's HTTP(S) API (and a
// scripted station for the older remote-PIN method).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "netclient/NQNetClient.h"
#include "netclient/core/ServerTrust.h"
#include "netclient/core/tests/MediaTestSupport.h"
#include "netclient/door/WebDoorOpen.h"
#include "tools/doorsim/DoorStation.h"

using namespace netclient;
using namespace nctest;

namespace {

// Every test gets a fixture object of its own, and with it a fresh directory behind KDX_HOME.
// SetUp sets the variable before the test body starts a station or calls the client, and that
// order has to stay.
class Door : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KDX_HOME", home_.str().c_str(), 1);
        std::filesystem::create_directories(home_.path / "Data");
    }
    static doorsim::StationConfig Config(bool https, bool enabled = true) {
        doorsim::StationConfig c;
        c.https = https;
        c.openDoorEnabled = enabled;
        return c;
    }
    // Hands back the export's own code, 0 for an opened door. https is what the caller asks for,
    // not what the station speaks, so a test can set the two against each other. The final 1 turns
    // up in the request as type=1.
    int Open(doorsim::Station& s, int https, const char* password = "webpass") {
        return NQNET_ClientKDXOpenDoor("127.0.0.1", s.HttpPort(), https, "1234", password, 0, 1);
    }
    TempDir home_;
};

TEST_F(Door, ChallengeOpenOverHttpsPinsTheStationAndRefusesAnotherCertificate) {
    doorsim::Station st(Config(true));
    ASSERT_TRUE(st.Start());
    EXPECT_EQ(Open(st, 1), 0);
    EXPECT_EQ(st.DoorsOpened(), 1);
    EXPECT_EQ(ServerPin("127.0.0.1", st.HttpPort()), st.CertificateSha256()) << "pinned on first contact";
    const auto requests = st.HttpRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], "GET /goform/apicmd?cmd=0&user=admin");
    // rfind from position 0 can match only at the start, so this is a prefix test that leaves the
    // authcode value open.
    EXPECT_EQ(requests[1].rfind("GET /goform/apicmd?cmd=1&user=admin&authcode=", 0), 0u);
    EXPECT_NE(requests[1].find("&type=1"), std::string::npos);

    // The certificate changes only after the first open has pinned the old one; the request count
    // must then stay at the two from before.
    st.Fault().otherCertificate = true;
    EXPECT_EQ(Open(st, 1), -8);
    EXPECT_EQ(st.DoorsOpened(), 1);
    EXPECT_EQ(st.HttpRequests().size(), 2u) << "nothing reaches a station with another certificate";
}

TEST_F(Door, HttpsNeverFallsBackToHttpButHttpMovesUpToHttps) {
    doorsim::Station plain(Config(false));
    ASSERT_TRUE(plain.Start());
    // The same station opens for the plain http call below, so the -8 here comes from the scheme
    // alone.
    EXPECT_EQ(Open(plain, 1), -8);
    EXPECT_EQ(plain.DoorsOpened(), 0);
    EXPECT_EQ(Open(plain, 0), 0) << "plain http when the caller asks for it";

    doorsim::Station tls(Config(true));
    ASSERT_TRUE(tls.Start());
    EXPECT_EQ(Open(tls, 0), 0);
    EXPECT_EQ(tls.DoorsOpened(), 1);
}

TEST_F(Door, ADisabledOpenFunctionIsSwitchedOnForOneOpenAndOffAgain) {
    doorsim::Station st(Config(true, false));
    ASSERT_TRUE(st.Start());
    EXPECT_EQ(Open(st, 1), 0);
    EXPECT_EQ(st.DoorsOpened(), 1);
    EXPECT_FALSE(st.Config().openDoorEnabled) << "the station is left as it was";
    const auto r = st.HttpRequests();
    // Seven requests: a challenge that is turned down, two for the login, the switch to 1, a
    // second challenge, the open and the switch back to 0. r[5] is not compared; the door count
    // above stands for it.
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[0], "GET /goform/apicmd?cmd=0&user=admin");
    EXPECT_EQ(r[1], "GET /goform/login?cmd=login&user=admin&type=0");
    EXPECT_EQ(r[2].rfind("GET /goform/login?cmd=login&user=admin&authcode=", 0), 0u);
    EXPECT_EQ(r[3], "GET /goform/config?cmd=set&P15424=1");
    EXPECT_EQ(r[4], "GET /goform/apicmd?cmd=0&user=admin");
    EXPECT_EQ(r[6], "GET /goform/config?cmd=set&P15424=0");

    // A wrong admin password: the login fails, nothing is switched.
    EXPECT_EQ(Open(st, 1, "wrong"), -11);
    EXPECT_EQ(st.DoorsOpened(), 1);
    // Another login constant than the station's: the same.
    ASSERT_TRUE(SetStationLoginConstant("KDX7100Other12345"));
    EXPECT_EQ(Open(st, 1), -11);
    // The constant is set on the client side, not on this station, so the default goes back before
    // other tests run.
    ASSERT_TRUE(SetStationLoginConstant(kdx::station::kDefaultLoginConstant));
    EXPECT_EQ(NQNET_ClientSetStationLoginConstant(nullptr), 0);
}

TEST_F(Door, RefusalsAndUnexpectedReplies) {
    doorsim::Station st(Config(false));
    ASSERT_TRUE(st.Start());
    // Another message than the disabled text: no login is tried.
    st.Fault().resCode = 5;
    EXPECT_EQ(Open(st, 0), -8);
    // Just the challenge went out; a login would have raised the count.
    EXPECT_EQ(st.HttpRequests().size(), 1u);
    st.Fault().resCode = 0;
    // A wrong PIN: the station refuses the open.
    EXPECT_EQ(NQNET_ClientKDXOpenDoor("127.0.0.1", st.HttpPort(), 0, "9999", "webpass", 0, 1), -14);
    EXPECT_EQ(NQNET_ClientKDXOpenDoor("127.0.0.1/x@evil", st.HttpPort(), 0, "1234", "webpass", 0, 1), -8);
    EXPECT_EQ(st.DoorsOpened(), 0);
}

TEST_F(Door, AStationWithoutResultCodesIsOpenedByItsRemotePin) {
    std::string request;
    TcpPeer older([&](int fd) {
        const std::string r = TcpPeer::ReadUntil(fd, "\r\n\r\n");
        // request doubles as the state: empty until the first call, which is answered by a body
        // without ResCode, 10 bytes as its Content-Length says. The next call falls through, is
        // recorded and gets code 0.
        if (request.empty()) {
            request = "first";
            TcpPeer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\n<Response>");
            return;
        }
        request = r;
        const std::string body = "<Response><ResCode>0</ResCode></Response>";
        TcpPeer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body);
    });
    EXPECT_EQ(NQNET_ClientKDXOpenDoor("127.0.0.1", older.Port(), 0, "12&34", "pw", 0, 2), 0);
    // The & of the PIN has to arrive as %26, or it would begin a new parameter; the space ending
    // the pattern shows that type comes last.
    EXPECT_NE(request.find("GET /goform/apicmd?remotepin=12%2634&type=2 "), std::string::npos) << request;
    // admin:pw as Basic authorisation, not in the URL
    EXPECT_NE(request.find("Authorization: Basic YWRtaW46cHc="), std::string::npos) << request;
}

}  // namespace
