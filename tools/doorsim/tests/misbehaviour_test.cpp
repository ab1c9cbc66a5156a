// A misbehaving station (dropped links, slow or malformed replies, lies about
// counts, truncated blocks, refused connections) gives error results or a
// reconnect, never a crash or a wait past the documented time-outs.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "egserver/device/CardWire.h"
#include "egserver/device/LogWire.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "tools/doorsim/tests/device_fixture.h"

using namespace devtest;
using Clock = std::chrono::steady_clock;

namespace {
// Base of the tests that switch faults on in a running station. Faults apply from the next
// exchange on and stay until cleared, so each test sets them, makes its calls and clears them
// again.
class Misbehaving : public DeviceTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        StartStation();
    }
    // Runs fn and checks it returned within limit.
    template <typename F>
    auto Timed(F fn, std::chrono::seconds limit = std::chrono::seconds(15)) {
        // Measures and does not interrupt: a call that never returns hangs the test instead of
        // failing it. The result is handed on even when the limit is missed, so the caller's own
        // check still runs.
        auto start = Clock::now();
        auto result = fn();
        EXPECT_LT(Clock::now() - start, limit);
        return result;
    }
    // Resets just the faults named here. Others, such as resCode or otherCertificate, keep their
    // value.
    void ClearFaults() {
        auto& f = station_->Fault();
        f.dropMidReply = f.malformed = f.truncated = f.lieCounts = f.refuseConnections = false;
        f.slowMs = 0;
    }
};

using FaultSetter = std::function<void(doorsim::Faults&)>;
// The faults that every call must survive, each with a name for the failure text. A setter only
// switches its own fault on, so ClearFaults has to run before the next one or the faults would add
// up. The delay of 6500 ms is well under the 15 seconds that Timed allows.
const std::vector<std::pair<const char*, FaultSetter>> kLinkFaults = {
    {"malformed", [](doorsim::Faults& f) { f.malformed = true; }},
    {"drop", [](doorsim::Faults& f) { f.dropMidReply = true; }},
    {"truncated", [](doorsim::Faults& f) { f.truncated = true; }},
    {"slow", [](doorsim::Faults& f) { f.slowMs = 6500; }},
    {"refused", [](doorsim::Faults& f) { f.refuseConnections = true; }},
};
}  // namespace

TEST_F(Misbehaving, CardCommandsReportTransportErrors) {
    const int port = station_->MctpPort();
    // Zeroed first, so that all fields but the card number are empty.
    PERSONEL_UNIT p{};
    std::strcpy(p.CardNum, "77");
    for (auto& [name, set] : kLinkFaults) {
        ClearFaults();
        set(station_->Fault());
        // Starts at 0, so the -1 checked below must have been written by the call. The two
        // commands report differently: the card call returns 0 and puts -1 into error, the
        // schedule call returns -1 itself.
        int error = 0;
        EXPECT_EQ(Timed([&] { return NQEGSetPersonCard("127.0.0.1", port, "admin", "pass", &p, 1, &error); }), 0)
            << name;
        EXPECT_EQ(error, -1) << name;
        HOLIDAY_SCHEDULE_UNIT h{};
        EXPECT_EQ(Timed([&] { return NQEGSetGroupSchedule("127.0.0.1", port, "admin", "pass", &h, 25, 0); }), -1)
            << name;
    }
    ClearFaults();
    // Two cards on the station, both fitting into out, so the failures below come from the
    // transfer and not from a short buffer.
    station_->AddCard(p);
    station_->AddCard(p);
    PERSONEL_UNIT out[4];
    int error = 0;
    station_->Fault().lieCounts = true;  // announces 1,002 cards and sends 2
    // A list that ends before the announced count is an error as a whole; the call does not return
    // the 2 cards it did get.
    EXPECT_EQ(Timed([&] { return NQEGGetPersonCardsEx("127.0.0.1", port, "admin", "pass", out, 4, &error); }), -1);
    ClearFaults();
    station_->Fault().truncated = true;  // the last record arrives half
    EXPECT_EQ(Timed([&] { return NQEGGetPersonCardsEx("127.0.0.1", port, "admin", "pass", out, 4, &error); }), -1);
    station_->Fault().truncated = false;
    station_->Fault().malformed = true;
    // Cleared again because the earlier calls had the same variable. Here the return value is 0,
    // like that of an empty list, and only error shows the failure.
    error = 0;
    EXPECT_EQ(Timed([&] { return NQEGGetPersonCardsEx("127.0.0.1", port, "admin", "pass", out, 4, &error); }), 0);
    EXPECT_EQ(error, -1);
}

TEST_F(Misbehaving, KeepDoorOpenWithoutEndMark) {
    station_->Fault().malformed = true;
    char text[32] = {};
    // The -3 is a result of its own for a reply that never ends properly, apart from the -1 of the
    // card calls.
    EXPECT_EQ(NQNET_KDXKeepDoorOpen("127.0.0.1", station_->MctpPort(), text, sizeof text, 1), -3);
}

TEST_F(Misbehaving, AlarmLinkReconnectsAfterBadLogins) {
    station_->Fault().malformed = true;
    void* h = NQNET_KDXStartTCPEventNotify("127.0.0.1", station_->MctpPort(), "admin", "pass", host_.get());
    // Two messages show that the link tried again after the first failure. Each of them must be 61
    // with 10, the report for a failed login.
    EXPECT_TRUE(host_->WaitFor([](auto& m) { return m.size() >= 2; }));
    for (auto& m : host_->Messages()) EXPECT_EQ(std::make_pair(m.message, m.param), std::make_pair(61, 10));
    ClearFaults();
    // The link has to recover by itself once the fault is gone, and no alarm may be pushed before
    // it is subscribed.
    ASSERT_TRUE(WaitUntil([&] { return station_->AlarmSubscribers() == 1; }));
    // Garbage and an over-long block on the open link are dropped; later alarms still arrive.
    station_->PushAlarmText(std::string(3000, 'x') + "CMD:ALARM X\n" + std::string(2000, 'y'));
    station_->PushAlarmText("CMD:ALARM X\n@6@66\nEND\n");
    // The value 66 is the last number of the line @6@66. It has to be the newest message, which
    // shows that the reader found the start of a block again after the garbage.
    EXPECT_TRUE(host_->WaitFor([](auto& m) { return !m.empty() && m.back().message == 62 && m.back().value == 66; }));
    auto start = Clock::now();
    NQNET_KDXStopEventNotify(h);
    // Stopping must also be quick while the link is open and idle.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
}

TEST_F(Misbehaving, LogPullKeepsWholeRecordsAcrossBrokenTransfers) {
    std::vector<doorsim::TcpLogRecord> recs;
    // The times 1 to 40 serve as sequence numbers, so order and duplicates can be read from the
    // stored units.
    for (uint32_t i = 1; i <= 40; ++i) {
        doorsim::TcpLogRecord r;
        r.date = 20240501;
        r.time = i;
        recs.push_back(r);
    }
    station_->AddTcpLogs(20240501, 1, recs);
    // The plus sign turns each lambda into a function pointer. Two lambdas have different types,
    // and the braced list needs a single one.
    for (auto fault :
         {+[](doorsim::Faults& f) { f.dropMidReply = true; }, +[](doorsim::Faults& f) { f.lieCounts = true; }}) {
        ClearFaults();
        fault(station_->Fault());
        size_t before = station_->LogRequests().size();
        void* pull = NQEGStartLogRecord("127.0.0.1", station_->MctpPort(), "admin", "pass", host_.get());
        // Two more requests mean the pull met the fault and asked again, so the broken transfer
        // was really handled before the stop.
        ASSERT_TRUE(WaitUntil([&] { return station_->LogRequests().size() >= before + 2; }));
        EXPECT_EQ(Timed([&] { return NQEGStopLogRecord(pull); }), 1);
    }
    ClearFaults();
    void* pull = NQEGStartLogRecord("127.0.0.1", station_->MctpPort(), "admin", "pass", host_.get());
    // Waits for exactly 40; records stored twice by the repeated attempts would push the count
    // past it and fail the test.
    ASSERT_TRUE(WaitUntil([&] { return Units("20240501_1.log2").size() == 40; }));
    NQEGStopLogRecord(pull);
    auto path = std::filesystem::path(host_->Folder()) / "20240501_1.log2";
    // A remainder would mean that half a record from a dropped transfer was left in the file.
    EXPECT_EQ(std::filesystem::file_size(path) % sizeof(DEVICE_LOG_UNIT), 0u);
    auto units = Units("20240501_1.log2");
    for (uint32_t i = 0; i < units.size(); ++i) EXPECT_EQ(units[i].time, i + 1);  // in order, none twice
}

namespace {
using Bytes = std::vector<uint8_t>;

// Appends one batch as the station sends it: the count, a flag in byte 4 for the last batch, then
// the records. In step with that it appends to units the bytes the record file should hold. These
// come from the library's own ConvertRecord, so the comparison tests the reassembly and not the
// conversion.
void PutBatch(Bytes* out, uint32_t date, uint32_t firstTime, uint32_t count, bool last, Bytes* units) {
    uint8_t head[kdx::logwire::kBatchHeader] = {};
    kdx::cardwire::WriteU32(head, count);
    head[4] = last ? 1 : 0;
    out->insert(out->end(), head, head + sizeof head);
    for (uint32_t i = 0; i < count; ++i) {
        doorsim::TcpLogRecord r;
        r.date = date;
        r.time = firstTime + i;
        // Records with and without a card alternate: i = 0 gives 1000, i = 1 gives 0, i = 2 gives
        // 1002.
        r.card = i % 2 ? 0 : 1000 + i;
        r.kind = 0x21000000u;
        r.text = "piece " + std::to_string(firstTime + i);
        uint8_t w[kdx::logwire::kRecord];
        kdx::logwire::EncodeRecord(r, w);
        out->insert(out->end(), w, w + sizeof w);
        // What the record file holds for it: the record as a unit.
        DEVICE_LOG_UNIT u;
        kdx::logwire::ConvertRecord(w, &u);
        const auto* b = reinterpret_cast<const uint8_t*>(&u);
        units->insert(units->end(), b, b + sizeof u);
    }
}

// A station of the "LOG" service on an ephemeral port that writes its bytes
// in the pieces given (each one segment, with a pause behind it), so that the
// pull sees headers, records and the end marker cut apart.
class PieceStation {
public:
    PieceStation() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed, so the port is 0 and the system picks a free one; getsockname then reads it back
        // in network byte order.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~PieceStation() {
        // Joined before the sockets are closed, since the thread still uses them. The thread may
        // sit in recv until the client hangs up, so the test stops its pull first.
        if (thread_.joinable()) thread_.join();
        if (conn_ >= 0) ::close(conn_);
        ::close(listener_);
    }
    int Port() const { return port_; }
    // head: the login reply and day list; days: each day's reply, sent after
    // its 12-byte request; cuts: offsets within each piece to cut at.
    void Serve(Bytes head, std::vector<size_t> headCuts, std::vector<Bytes> days,
               std::vector<std::vector<size_t>> dayCuts) {
        // Copies the arguments, because Serve returns at once while the thread goes on using them.
        thread_ = std::thread([=, this] {
            pollfd p{listener_, POLLIN, 0};
            // A plain accept would wait forever if no client came, and the destructor would then
            // never get past its join.
            if (::poll(&p, 1, 20000) != 1) return;
            conn_ = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            // Without TCP_NODELAY the system could hold back small pieces and merge them, which
            // would undo the cuts.
            int one = 1;
            ::setsockopt(conn_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::string login;
            // Read byte by byte up to the end line, so that nothing sent after the login is
            // swallowed.
            char c;
            while (login.find("\nEND\n") == std::string::npos && ::recv(conn_, &c, 1, 0) == 1) login += c;
            SendCut(head, headCuts);
            for (size_t d = 0; d < days.size(); ++d) {
                uint8_t req[kdx::logwire::kRequest];
                size_t got = 0;
                // The request may itself arrive in parts. Zero or less from recv means the client
                // has gone or failed, and the thread ends.
                while (got < sizeof req) {
                    ssize_t n = ::recv(conn_, req + got, sizeof req - got, 0);
                    if (n <= 0) return;
                    got += static_cast<size_t>(n);
                }
                // Each day needs an entry in dayCuts, even if it is an empty list.
                SendCut(days[d], dayCuts[d]);
            }
        });
    }

private:
    // Sends the bytes in pieces that end at the given offsets. These count from the start of b and
    // must rise. The full size is added as the last cut: for 100 bytes, the cuts 5 and 60 give
    // pieces of 5, 55 and 40.
    void SendCut(const Bytes& b, std::vector<size_t> cuts) {
        cuts.push_back(b.size());
        size_t from = 0;
        for (size_t to : cuts) {
            // MSG_NOSIGNAL turns a send to a closed connection into an error; otherwise SIGPIPE
            // would end the whole test program.
            if (::send(conn_, b.data() + from, to - from, MSG_NOSIGNAL) != static_cast<ssize_t>(to - from)) return;
            from = to;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    int listener_ = -1, conn_ = -1, port_ = 0;
    std::thread thread_;
};

// Binary mode keeps the bytes as they are. A missing file gives an empty result and so fails the
// comparison.
Bytes FileBytes(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}
}  // namespace

TEST_F(Misbehaving, LogPullFromPiecesWritesTheSameRecordFiles) {
    const std::string reply = "CMD:AUTH_USERNAME LOG/1.0 SC\n@1@0@\nEND\n";
    Bytes head(reply.begin(), reply.end());
    for (uint32_t d = 0; d < 2; ++d) {
        uint8_t e[kdx::logwire::kDayEntry] = {};
        kdx::cardwire::WriteU32(e, 20240601 + d);
        kdx::cardwire::WriteU32(e + 4, 1);
        // Byte 8 marks the last entry of the day list. Date and index 1 together give the file
        // name, as in 20240601_1.log2.
        e[8] = d == 1 ? 1 : 0;
        head.insert(head.end(), e, e + sizeof e);
    }
    Bytes first, second, firstUnits, secondUnits;
    PutBatch(&first, 20240601, 1, 3, false, &firstUnits);
    // A batch of no records that is not the last one: the pull has to read on and not take the
    // zero count for the end.
    PutBatch(&first, 20240601, 0, 0, false, &firstUnits);
    // Taken before the last batch is added, so it is the offset where that header starts.
    const size_t lastHeader = first.size();
    PutBatch(&first, 20240601, 10, 5, true, &firstUnits);
    PutBatch(&second, 20240602, 1, 2, true, &secondUnits);

    // With 8-byte headers and 48-byte records the first reply puts its batches at 0, 152 and 160
    // and ends at 408. The second has 104 bytes, and its cuts at 55 and 103 each leave one byte of
    // a record for the next piece.
    PieceStation station;
    // The day list cut inside its first entry; the first day's reply inside
    // its first header, inside a record, after the empty batch's header,
    // inside the last batch's header (the end marker) and one byte before
    // its end; the second day a record's width off the record boundaries.
    station.Serve(head, {reply.size() + 5}, {first, second},
                  {{5, 8 + 20, 8 + 48 + 30, lastHeader, lastHeader + 4, first.size() - 1}, {8 + 47, 8 + 95}});
    void* pull = NQEGStartLogRecord("127.0.0.1", station.Port(), "admin", "pass", host_.get());
    ASSERT_NE(pull, nullptr);
    const auto dir = std::filesystem::path(host_->Folder());
    uint32_t days[LogRecordDays()] = {};
    // Waits until both days count as synced; the array must have room for LogRecordDays() entries.
    ASSERT_TRUE(WaitUntil([&] { return NQEGLogRecordGetSyncDate(pull, days) == 2; }));
    // Stopped before the files are read, so that nothing is still being written, and before
    // station is destroyed.
    NQEGStopLogRecord(pull);
    // Compared byte by byte, so a lost, doubled or shifted record cannot go unnoticed.
    EXPECT_EQ(FileBytes(dir / "20240601_1.log2"), firstUnits);
    EXPECT_EQ(FileBytes(dir / "20240602_1.log2"), secondUnits);
}

TEST_F(Misbehaving, HttpCallsFailCleanly) {
    const int port = station_->HttpPort();
    char* cookie = nullptr;
    // The login comes before any fault, so that the calls below fail through the link and not for
    // want of a session.
    ASSERT_EQ(NQNET_KDXLogin("127.0.0.1", port, 0, "admin", "webpass", &cookie, nullptr), 0);
    for (auto& [name, set] : kLinkFaults) {
        ClearFaults();
        set(station_->Fault());
        char* xml = nullptr;
        EXPECT_EQ(Timed([&] { return NQNET_KDXGetCards("127.0.0.1", port, 0, cookie, 1, 10, &xml, nullptr); }), -1)
            << name;
        // A failed call leaves the pointer null, so the loop has nothing to free.
        EXPECT_EQ(xml, nullptr);
        // The opener reports a broken link as -8, where the card list gives -1.
        EXPECT_EQ(Timed([&] { return NQNET_KDXOpenDoorByBase("127.0.0.1", port, 0, cookie, "1234", "webpass"); }), -8)
            << name;
        char* c2 = nullptr;
        // Only "not 0" is asked here, as the loop runs through several kinds of failure.
        EXPECT_NE(Timed([&] { return NQNET_KDXLogin("127.0.0.1", port, 0, "admin", "webpass", &c2, nullptr); }), 0)
            << name;
        EXPECT_EQ(c2, nullptr);
    }
    ClearFaults();
    // A malformed log page stores nothing.
    doorsim::HttpLogItem item;
    item.id = 1;
    item.time = "20240101000000";
    station_->AddHttpLogs({item});
    station_->Fault().malformed = true;
    size_t before = station_->HttpRequests().size();
    void* pull = NQNET_KDXStartHTTPLogRecord(false, "127.0.0.1", port, 0, cookie, host_.get());
    // At least one page must have been requested, or the empty file below would prove nothing. The
    // stop then lets the pull finish before the folder is read.
    ASSERT_TRUE(WaitUntil([&] { return station_->HttpRequests().size() > before; }));
    NQNET_KDXStopHTTPLogRecord(pull);
    EXPECT_TRUE(Units("20240101_0.log2").empty());
    std::free(cookie);
}

TEST_F(Misbehaving, WebsocketReconnectsWhenTheStationDropsIt) {
    const int port = station_->HttpPort();
    char* cookie = nullptr;
    char* sid = nullptr;
    ASSERT_EQ(NQNET_KDXLogin("127.0.0.1", port, 0, "admin", "webpass", &cookie, &sid), 0);
    station_->Fault().dropMidReply = true;  // closes right after the handshake
    void* h = NQNET_KDXStartWebSocketEventNotify("127.0.0.1", port, 0, cookie, sid, host_.get());
    // The third connect shows that the client came back after two dropped links, which must have
    // left at least two messages.
    ASSERT_TRUE(WaitUntil([&] { return station_->Counter("ws_connect") >= 3; }));
    EXPECT_GE(host_->Messages(61).size(), 2u);
    // Checked while the fault is still on, because the link that holds afterwards adds a message
    // with another param.
    for (auto& m : host_->Messages(61)) EXPECT_EQ(m.param, 11);
    ClearFaults();
    ASSERT_TRUE(WaitUntil([&] { return station_->WsSubscribers() == 1; }));
    NQNET_KDXStopEventNotify(h);
    // Freed only after the subscription that was started with them has stopped.
    std::free(cookie);
    std::free(sid);
}
