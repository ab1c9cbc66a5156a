// The library as a viewer of the server's relay: a relayed session
// (NQNET_ClientStart_Trans) through the device-link library's listener in its
// plain mode, the GStreamer RTSP server as the device.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "egserver/relay/tests/RelayPeers.h"
#include "egserver/tests/TestHost.h"
#include "netclient/NQNetClient.h"

using namespace relaytest;
using testhost::Host;

namespace {

int StateAfter(NQNET_HANDLE h, int wanted, std::chrono::seconds limit) {
    int state = NQNET_GetClientState(h);
    for (auto end = std::chrono::steady_clock::now() + limit; state != wanted && std::chrono::steady_clock::now() < end;
         state = NQNET_GetClientState(h))
        std::this_thread::sleep_for(50ms);
    return state;
}

}  // namespace

TEST(RelayViewer, ARelayedSessionShowsTheOperatorsCookie) {
    Host::EnablePlainMode();
    Host& host = Host::Instance();
    GstDevice device({"--mount", "/cam9"});
    ASSERT_GT(device.Port(), 0);
    host.SetDevice(190, Device(device.Port(), "cam9"));
    ASSERT_EQ(NQNET_Startup(0, 0, nullptr, 0), 1);
    NQNET_SetWaitTime(5, 0, 1);  // one attempt: a refusal ends the session
    ClientParam p{};
    p.transport = 1;
    std::snprintf(p.address, sizeof p.address, "127.0.0.1:%d", host.Port());

    // Refused without the operator's cookie and with one the server does not know.
    for (const char* cookie : {"", "WRONG"}) {
        SCOPED_TRACE(cookie);
        ASSERT_EQ(NQNET_SetServerCookie(cookie), 1);
        NQNET_HANDLE h = NQNET_ClientStart_Trans(&p, 190, 1);
        ASSERT_NE(h, nullptr);
        EXPECT_NE(StateAfter(h, 0, 5s), 0);
        NQNET_ClientStop(h);
    }
    // A cookie that would add lines to the relay's requests is not taken.
    EXPECT_EQ(NQNET_SetServerCookie("GOOD\nchannel:1"), 0);

    ASSERT_EQ(NQNET_SetServerCookie("GOOD"), 1);
    NQNET_HANDLE h = NQNET_ClientStart_Trans(&p, 190, 1);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(StateAfter(h, 0, 30s), 0);
    // The relay may count the viewer after the viewer reports itself playing:
    // the count is waited for as the state is.
    int clients = 0;
    for (auto end = std::chrono::steady_clock::now() + 30s;
         NQEGGetSourceClientCount(190, &clients), clients != 1 && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(clients, 1);
    NQNET_ClientStop(h);
    NQNET_SetServerCookie(nullptr);
    NQNET_Cleanup();
    EXPECT_EQ(NQEGStopSource(190), 0);
}
