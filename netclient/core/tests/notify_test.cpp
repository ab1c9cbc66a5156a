// Notifications: by the process-wide callback (with the session's user value),
// by a message posted to the session's notify window, or not at all; a
// callback that throws stays with the host.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "netclient/core/ClientSession.h"
#include "netclient/core/Notify.h"
#include "platform/ui/winuser.h"

using namespace netclient;

namespace {
// Checks the ways a notification can reach the host, using a callback that records, one that
// throws, and a real window. Record appends its arguments to g_calls, which the tests then compare
// field by field. The callback is process-wide and the first one set stays in force, so the
// fixture resets it before and after each test; otherwise one test's callback would decide the
// next one's result.
struct Call {
    NQNET_HANDLE handle;
    uint32_t cls, detail;
    uintptr_t user;
};
// No lock: the tests raise notifications and read this list on one thread, and expect the callback
// to have run by the time the raising call returns.
std::vector<Call> g_calls;
void Record(NQNET_HANDLE h, uint32_t c, uint32_t d, uintptr_t u) { g_calls.push_back({h, c, d, u}); }
void Throw(NQNET_HANDLE, uint32_t, uint32_t, uintptr_t) { throw std::runtime_error("host failure"); }

class Notifications : public ::testing::Test {
protected:
    void SetUp() override {
        ResetClientNotifyCallback();
        g_calls.clear();
        session.handle = &session;
        // Wider than 32 bits, so a user value cut to 32 bits on its way to the callback would fail
        // the comparison.
        session.param.userValue = 0xABCD1234ABCDull;
    }
    void TearDown() override { ResetClientNotifyCallback(); }
    ClientSession session;
};
}  // namespace

TEST_F(Notifications, CallbackCarriesTheSessionsValuesAndTheFirstCallbackStays) {
    EXPECT_EQ(SetClientNotifyCallback(Record), Record);
    EXPECT_EQ(SetClientNotifyCallback(Throw), Record);  // the first one stays in force
    NotifyStreamState(session, kStateConnectFailed);
    NotifyStreamState(session, kStateRelayNoChannel);  // raised, not stored
    // With no session there is no user value to pass on, so the callback gets 0.
    NotifyClient(nullptr, kNotifyLocalReplayEnd, 0, 0);
    ASSERT_EQ(g_calls.size(), 3u);
    EXPECT_EQ(g_calls[0].handle, &session);
    EXPECT_EQ(g_calls[0].cls, 0x100u);
    EXPECT_EQ(g_calls[0].detail, 4u);
    EXPECT_EQ(g_calls[0].user, 0xABCD1234ABCDull);
    EXPECT_EQ(g_calls[1].detail, 8u);
    EXPECT_EQ(session.state.load(), kStateConnectFailed);
    EXPECT_EQ(g_calls[2].cls, 7u);
    EXPECT_EQ(g_calls[2].user, 0u);
}

TEST_F(Notifications, AThrowingCallbackDoesNotReachTheRaiser) {
    SetClientNotifyCallback(Throw);
    EXPECT_NO_THROW(NotifySession(session, kNotifyAlarmState2, 3));
}

TEST_F(Notifications, WithoutACallbackTheNotifyWindowGetsAMessage) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"NetclientNotifyTest";
    RegisterClassExW(&wc);
    HWND w = CreateWindowExW(0, L"NetclientNotifyTest", L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    session.param.notifyWindow = w;
    session.param.notifyMessage = WM_USER + 77;
    NotifySession(session, kNotifyMotion, 0x8);
    NotifyStreamState(session, kStateStreaming);
    MSG m;
    // Messages come out in the order they were raised, with the class in wParam and the detail in
    // lParam: motion gives 0 and 8, the stream state 0x100 and 0.
    ASSERT_TRUE(PeekMessageW(&m, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_USER + 77));
    EXPECT_EQ(m.wParam, 0u);
    EXPECT_EQ(m.lParam, 8);
    ASSERT_TRUE(PeekMessageW(&m, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.wParam, 0x100u);
    EXPECT_EQ(m.lParam, 0);
    // Two notifications, two messages: an empty queue shows that neither was posted twice.
    EXPECT_FALSE(PeekMessageW(&m, w, 0, 0, PM_REMOVE));

    // no window and no callback: nothing, and the raiser goes on
    session.param.notifyWindow = nullptr;
    NotifySession(session, kNotifyMotion, 1);
    DestroyWindow(w);
}
