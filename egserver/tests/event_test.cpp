// Event push end to end: subscribers over openssl s_client receive every
// posted text in order, each followed by a blank line.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "egserver/tests/Subprocess.h"
#include "egserver/tests/TestHost.h"

namespace {
using namespace std::chrono_literals;
using testhost::Host;

size_t Count(UINT message) {
    size_t n = 0;
    for (const auto& x : Host::Instance().Notices()) n += x.message == message;
    return n;
}

std::unique_ptr<Subprocess> Subscribe(const std::string& cookie) {
    Host& h = Host::Instance();
    auto s = std::make_unique<Subprocess>(
        std::vector<std::string>{kOpenssl, "s_client", "-quiet", "-verify_return_error", "-CAfile", h.CaFile(),
                                 "-connect", "127.0.0.1:" + std::to_string(h.Port())},
        true);
    s->Write("event_notify_subscribe?cookie=" + cookie + "\r\n\r\n");
    return s;
}

bool HasReply(const std::string& o, const std::string& text) { return o.find(text) != std::string::npos; }

TEST(EventPush, TwoSubscribersReceiveEveryEventInOrder) {
    Host& h = Host::Instance();
    const size_t subscribedBefore = Count(NQEG_WM_EVENT_SUBSCRIBED);
    auto a = Subscribe("GOOD");
    auto b = Subscribe("GOOD");
    for (auto* s : {a.get(), b.get()})
        ASSERT_TRUE(s->ReadUntil([](const std::string& o) { return HasReply(o, "Response=OK\r\n\r\n"); }, 30s))
            << s->Output();
    ASSERT_TRUE(h.WaitNotice(NQEG_WM_EVENT_SUBSCRIBED, subscribedBefore + 2, 30s));
    for (const auto& n : h.Notices())
        if (n.message == NQEG_WM_EVENT_SUBSCRIBED) {
            EXPECT_EQ(n.cookie, "GOOD");
        }

    std::string expected = "Response=OK\r\n\r\n";
    for (int i = 0; i < 200; ++i) {
        std::string text = "{\"event\":\"alarm\",\"seq\":" + std::to_string(i) + "}";
        EXPECT_EQ(NQEGPostEventToClients(text.c_str()), 0);
        expected += text + "\r\n\r\n";
    }
    for (auto* s : {a.get(), b.get()}) {
        ASSERT_TRUE(s->ReadUntil([&](const std::string& o) { return o.size() >= expected.size(); }, 60s));
        EXPECT_EQ(s->Output(), expected);
    }
}

TEST(EventPush, RefusedCookieAndEndRequest) {
    Host& h = Host::Instance();
    const size_t closedBefore = Count(NQEG_WM_EVENT_CLOSED);
    const size_t subscribedBefore = Count(NQEG_WM_EVENT_SUBSCRIBED);
    auto bad = Subscribe("WRONG");
    ASSERT_TRUE(bad->ReadUntil(
        [](const std::string& o) { return HasReply(o, "Response=Error\r\nMessage=Authentication Required\r\n\r\n"); },
        30s));
    ASSERT_TRUE(h.WaitNotice(NQEG_WM_EVENT_CLOSED, closedBefore + 1, 30s));
    EXPECT_EQ(Count(NQEG_WM_EVENT_SUBSCRIBED), subscribedBefore);

    auto good = Subscribe("GOOD");
    ASSERT_TRUE(good->ReadUntil([](const std::string& o) { return HasReply(o, "Response=OK\r\n\r\n"); }, 30s));
    ASSERT_TRUE(h.WaitNotice(NQEG_WM_EVENT_SUBSCRIBED, subscribedBefore + 1, 30s));
    good->Write("event_notify_desubscribe?cookie=GOOD\r\n\r\n");
    ASSERT_TRUE(
        good->ReadUntil([](const std::string& o) { return o == "Response=OK\r\n\r\nResponse=OK\r\n\r\n"; }, 30s))
        << good->Output();
    ASSERT_TRUE(h.WaitNotice(NQEG_WM_EVENT_CLOSED, closedBefore + 2, 30s));
}

// The end request in the subscription's own segment, each its own record:
// the listener may read both from the socket at once, and the session still
// answers the second.
TEST(EventPush, EndRequestArrivingWithTheSubscriptionIsAnswered) {
    Host& h = Host::Instance();
    const size_t closedBefore = Count(NQEG_WM_EVENT_CLOSED);
    testhost::TlsClient c;
    ASSERT_TRUE(c.Connect(h.Port()));
    ASSERT_TRUE(c.SendRecordsAtOnce(
        {"event_notify_subscribe?cookie=GOOD\r\n\r\n", "event_notify_desubscribe?cookie=GOOD\r\n\r\n"}));
    const std::string both = "Response=OK\r\n\r\nResponse=OK\r\n\r\n";
    std::string got;
    ASSERT_TRUE(c.ReadUntil(
        got, [&](const std::string& o) { return o.size() >= both.size(); }, 30s))
        << got;
    EXPECT_EQ(got, both);
    ASSERT_TRUE(h.WaitNotice(NQEG_WM_EVENT_CLOSED, closedBefore + 1, 30s));
}

// A session reused by a later subscriber never hands it what was posted for
// an earlier one.
TEST(EventPush, ParkedSessionDropsItsQueue) {
    Host& h = Host::Instance();
    const size_t closedBefore = Count(NQEG_WM_EVENT_CLOSED);
    const size_t subscribedBefore = Count(NQEG_WM_EVENT_SUBSCRIBED);
    {
        auto first = Subscribe("GOOD");
        ASSERT_TRUE(first->ReadUntil([](const std::string& o) { return HasReply(o, "Response=OK"); }, 30s));
        ASSERT_TRUE(h.WaitNotice(NQEG_WM_EVENT_SUBSCRIBED, subscribedBefore + 1, 30s));
    }  // the client goes away
    NQEGPostEventToClients("{\"stale\":1}");
    ASSERT_TRUE(h.WaitNotice(NQEG_WM_EVENT_CLOSED, closedBefore + 1, 30s));
    NQEGPostEventToClients("{\"stale\":2}");
    auto second = Subscribe("GOOD");
    ASSERT_TRUE(second->ReadUntil([](const std::string& o) { return HasReply(o, "Response=OK"); }, 30s));
    ASSERT_TRUE(h.WaitNotice(NQEG_WM_EVENT_SUBSCRIBED, subscribedBefore + 2, 30s));
    NQEGPostEventToClients("{\"fresh\":1}");
    ASSERT_TRUE(second->ReadUntil([](const std::string& o) { return HasReply(o, "fresh"); }, 30s));
    EXPECT_EQ(second->Output(), "Response=OK\r\n\r\n{\"fresh\":1}\r\n\r\n");
}

TEST(EventPush, SubscribersAroundOneThatLeftKeepReceivingInOrder) {
    Host& h = Host::Instance();
    const size_t closedBefore = Count(NQEG_WM_EVENT_CLOSED);
    const size_t subscribedBefore = Count(NQEG_WM_EVENT_SUBSCRIBED);
    std::vector<std::unique_ptr<Subprocess>> subs;
    for (int i = 0; i < 4; ++i) {
        subs.push_back(Subscribe("GOOD"));
        ASSERT_TRUE(subs.back()->ReadUntil([](const std::string& o) { return HasReply(o, "Response=OK"); }, 30s));
    }
    ASSERT_TRUE(h.WaitNotice(NQEG_WM_EVENT_SUBSCRIBED, subscribedBefore + 4, 30s));
    subs.erase(subs.begin() + 1);  // one in the middle goes away
    NQEGPostEventToClients("{\"probe\":0}");
    ASSERT_TRUE(h.WaitNotice(NQEG_WM_EVENT_CLOSED, closedBefore + 1, 30s));
    std::string expected;
    for (int i = 1; i <= 50; ++i) {
        const std::string text = "{\"seq\":" + std::to_string(i) + "}";
        NQEGPostEventToClients(text.c_str());
        expected += text + "\r\n\r\n";
    }
    for (auto& s : subs) {
        ASSERT_TRUE(s->ReadUntil([&](const std::string& o) { return HasReply(o, "{\"seq\":50}\r\n\r\n"); }, 60s))
            << s->Output();
        const std::string& o = s->Output();
        EXPECT_EQ(o.substr(o.find("{\"seq\":1}")), expected);
    }
}

// Events larger than the socket takes at once, posted while the subscriber
// is not yet reading: the write cut short by the full socket is finished
// from where it stopped, before the events queued behind it.
TEST(EventPush, EventsCutByAFullSocketArriveWholeAndInOrder) {
    Host& h = Host::Instance();
    const size_t subscribedBefore = Count(NQEG_WM_EVENT_SUBSCRIBED);
    testhost::TlsClient late;
    ASSERT_TRUE(late.Connect(h.Port()));
    ASSERT_TRUE(late.Send("event_notify_subscribe?cookie=GOOD\r\n\r\n"));
    ASSERT_TRUE(h.WaitNotice(NQEG_WM_EVENT_SUBSCRIBED, subscribedBefore + 1, 30s));
    std::string expected = "Response=OK\r\n\r\n";
    for (int i = 0; i < 250; ++i) {
        const std::string text =
            "{\"seq\":" + std::to_string(i) + ",\"pad\":\"" + std::string(16000, char('a' + i % 26)) + "\"}";
        ASSERT_EQ(NQEGPostEventToClients(text.c_str()), 0);
        expected += text + "\r\n\r\n";
    }
    std::string got;
    ASSERT_TRUE(late.ReadUntil(
        got, [&](const std::string& o) { return o.size() >= expected.size(); }, 60s))
        << got.size() << " of " << expected.size() << " bytes";
    EXPECT_TRUE(got == expected) << "the stream differs from the posted events";
}

// A subscriber that never reads is dropped (and the host told) instead of
// letting its queue grow without end, and meanwhile holds back neither the
// posts nor a subscriber that reads: that one gets every batch, whole and in
// order, before the next is posted, and stays subscribed after the other is
// dropped.
TEST(EventPush, ClientThatDoesNotReadIsDisconnectedWithoutHoldingBackTheOthers) {
    Host& h = Host::Instance();
    const size_t subscribedBefore = Count(NQEG_WM_EVENT_SUBSCRIBED);
    testhost::TlsClient idle, reader;
    ASSERT_TRUE(idle.Connect(h.Port()));
    ASSERT_TRUE(idle.Send("event_notify_subscribe?cookie=GOOD\r\n\r\n"));
    ASSERT_TRUE(reader.Connect(h.Port()));
    ASSERT_TRUE(reader.Send("event_notify_subscribe?cookie=GOOD\r\n\r\n"));
    std::string got;
    ASSERT_TRUE(reader.ReadUntil(
        got, [](const std::string& o) { return o == "Response=OK\r\n\r\n"; }, 30s));
    ASSERT_TRUE(h.WaitNotice(NQEG_WM_EVENT_SUBSCRIBED, subscribedBefore + 2, 30s));
    // The ends of these two sessions, not of earlier tests' that may still
    // be arriving: notices after both subscriptions, of their sessions.
    const std::vector<testhost::Notice> start = h.Notices();
    std::vector<WPARAM> ours;
    for (size_t i = 0, seen = 0; i < start.size(); ++i)
        if (start[i].message == NQEG_WM_EVENT_SUBSCRIBED && seen++ >= subscribedBefore) ours.push_back(start[i].wParam);
    ASSERT_EQ(ours.size(), 2u);
    const auto endsOfOurs = [&] {
        const std::vector<testhost::Notice> now = h.Notices();
        size_t n = 0;
        for (size_t i = start.size(); i < now.size(); ++i)
            n += now[i].message == NQEG_WM_EVENT_CLOSED &&
                 std::find(ours.begin(), ours.end(), now[i].wParam) != ours.end();
        return n;
    };

    constexpr int kBatch = 16;
    const std::string pad(16384, 'e');
    int seq = 0;
    // Past its bound (8 MB queued, or a write that has waited 5 s) the idle
    // one is dropped; the posts go on until then or 2,000 events of 16 KB.
    while (endsOfOurs() == 0 && seq < 2000) {
        std::string expected;
        for (int i = 0; i < kBatch; ++i, ++seq) {
            const std::string text = "{\"seq\":" + std::to_string(seq) + ",\"pad\":\"" + pad + "\"}";
            ASSERT_EQ(NQEGPostEventToClients(text.c_str()), 0);
            expected += text + "\r\n\r\n";
        }
        got.clear();
        ASSERT_TRUE(reader.ReadUntil(
            got, [&](const std::string& o) { return o.size() >= expected.size(); }, 60s))
            << "batch ending at " << seq << ": " << got.size() << " of " << expected.size() << " bytes";
        ASSERT_TRUE(got == expected) << "batch ending at " << seq << " differs from the posted events";
    }
    for (auto until = std::chrono::steady_clock::now() + 60s;
         endsOfOurs() == 0 && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(endsOfOurs(), 1u) << "still connected after " << seq << " events";
    EXPECT_TRUE(idle.WaitClosed(30s));

    NQEGPostEventToClients("{\"after\":1}");
    got.clear();
    ASSERT_TRUE(reader.ReadUntil(
        got, [](const std::string& o) { return HasReply(o, "{\"after\":1}\r\n\r\n"); }, 30s));
    EXPECT_EQ(got, "{\"after\":1}\r\n\r\n");
    EXPECT_EQ(endsOfOurs(), 1u) << "only the one that did not read was dropped";
}

}  // namespace
