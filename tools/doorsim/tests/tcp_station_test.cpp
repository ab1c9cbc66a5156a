// End-to-end tests of the text-protocol device calls against the simulator:
// card and schedule commands, the alarm-centre subscription, the access-log
// pull into record files, the keep-door-open setting and the simulator's
// bound on connections.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "egserver/device/CardWire.h"
#include "egserver/device/DeviceHost.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "egserver/device/RecordFile.h"
#include "tools/doorsim/tests/device_fixture.h"

using namespace devtest;
namespace wire = kdx::cardwire;

namespace {
// Starts from a zeroed record, so fields not set here are 0 or empty. The strings are copied
// without a length check and must fit their fields.
PERSONEL_UNIT Person(const char* card, const char* name) {
    PERSONEL_UNIT p{};
    std::strcpy(p.CardNum, card);
    std::strcpy(p.PersonName, name);
    std::strcpy(p.CardPassword, "4321");
    p.RoomNum = 101;
    p.CardEnable = 1;
    p.fdDoorRight = 1;
    return p;
}

class TcpStation : public DeviceTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, and the port is known only once the station has
        // started.
        DeviceTest::SetUp();
        StartStation();
        port_ = station_->MctpPort();
    }
    // The call takes a pointer to a record that may be changed, so it gets a copy. The value is
    // the operation: 1 writes the card, 2 removes it and -1 only checks the login.
    int SetCard(const PERSONEL_UNIT& p, int value, int* error, const char* password = "pass") {
        PERSONEL_UNIT copy = p;
        return NQEGSetPersonCard("127.0.0.1", port_, "admin", password, &copy, value, error);
    }
    int port_ = 0;
};

// Reduces the host's messages with number 62, the alarms, to param and value in order of arrival.
std::vector<std::pair<int, int>> Alarms(Host& h) {
    std::vector<std::pair<int, int>> out;
    for (auto& m : h.Messages(62)) out.emplace_back(m.param, m.value);
    return out;
}
}  // namespace

TEST_F(TcpStation, PersonCardsAreWrittenReadBackAndDeleted) {
    int error = 0;
    ASSERT_EQ(SetCard(Person("1001", "Alice"), 1, &error), 1);
    // The protocol has no acknowledgement after the record: a second write on
    // its own connection may be stored first unless the first one has landed.
    ASSERT_TRUE(WaitUntil([&] { return station_->Cards().size() == 1; }));
    ASSERT_EQ(SetCard(Person("1002", "Bob"), 1, &error), 1);
    ASSERT_TRUE(WaitUntil([&] { return station_->Cards().size() == 2; }));
    auto records = station_->ReceivedCardRecords();
    ASSERT_EQ(records.size(), 2u);
    // The record length tells which layout was sent; this station takes the version 1 record, and
    // CardLoginOutcomes covers version 0.
    EXPECT_EQ(records[0].size(), wire::kCardRecordV1);
    EXPECT_STREQ(reinterpret_cast<const char*>(records[0].data() + wire::kNameOff), "Alice");
    // The door right travels as the character '1', not as the number 1.
    EXPECT_EQ(records[0][wire::kDoorRightOff], '1');

    std::vector<PERSONEL_UNIT> out(4);
    ASSERT_EQ(NQEGGetPersonCardsEx("127.0.0.1", port_, "admin", "pass", out.data(), 4, &error), 2);
    EXPECT_STREQ(out[0].CardNum, "1001");
    EXPECT_STREQ(out[1].PersonName, "Bob");
    EXPECT_EQ(out[1].RoomNum, 101u);
    // The caller's capacity bounds what the station's count can make us write.
    std::vector<PERSONEL_UNIT> one(2);
    // The second element lies just past the capacity of 1 passed below. Its fill pattern must
    // survive although the station holds two cards.
    std::memset(&one[1], 0x5A, sizeof one[1]);
    EXPECT_EQ(NQEGGetPersonCardsEx("127.0.0.1", port_, "admin", "pass", one.data(), 1, &error), 1);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(&one[1])[0], 0x5A);

    ASSERT_EQ(SetCard(Person("1001", "Alice"), 2, &error), 1);  // operation 2 removes
    ASSERT_TRUE(WaitUntil([&] { return station_->Cards().size() == 1; }));
    // This form takes no capacity, so the caller's array has to be large enough for what the
    // station holds; here one card is left and there is room for four.
    EXPECT_EQ(NQEGGetPersonCards("127.0.0.1", port_, "admin", "pass", out.data(), &error), 1);
    EXPECT_STREQ(out[0].CardNum, "1002");
}

TEST_F(TcpStation, CardLoginOutcomes) {
    int error = 0;
    // A refused login returns 0 and puts the reason in error.
    EXPECT_EQ(SetCard(Person("1", "A"), 1, &error, "wrong"), 0);
    EXPECT_EQ(error, -2);
    error = 0;
    // The login succeeds and the call returns 1, yet no record may reach the station.
    EXPECT_EQ(SetCard(Person("1", "A"), -1, &error), 1);  // login check only
    EXPECT_TRUE(station_->ReceivedCardRecords().empty());

    // Another login result from the station comes back negated: 5 becomes -5.
    station_->Config().loginResult = 5;
    EXPECT_EQ(SetCard(Person("1", "A"), 1, &error), 0);
    EXPECT_EQ(error, -5);
    PERSONEL_UNIT out[2];
    // Cleared so that the -5 below has to come from the read call and not from the write before
    // it.
    error = 0;
    EXPECT_EQ(NQEGGetPersonCards("127.0.0.1", port_, "admin", "pass", out, &error), 0);
    EXPECT_EQ(error, -5);
    // 1 is the station's answer for an accepted login; the version checks below need it back.
    station_->Config().loginResult = 1;

    // A station that reports version 0 gets the record in the version 0 length.
    station_->Config().cardVersion = 0;
    EXPECT_EQ(SetCard(Person("2", "B"), 1, &error), 1);
    station_->Config().cardVersion = 2;
    EXPECT_EQ(SetCard(Person("3", "C"), 1, &error), 1);  // unknown version: nothing sent
    // Both calls returned 1, but only the version 0 one sent a record, so the count stays at one.
    ASSERT_TRUE(WaitUntil([&] { return station_->ReceivedCardRecords().size() == 1; }));
    auto records = station_->ReceivedCardRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].size(), wire::kCardRecordV0);

    error = 0;
    // Nothing is expected to listen on port 1. The write call reports the failed connection as 0
    // with error -1, while the read call below returns -1 itself.
    EXPECT_EQ(NQEGSetPersonCard("127.0.0.1", 1, "admin", "pass", &out[0], 1, &error), 0);
    EXPECT_EQ(error, -1);
    EXPECT_EQ(NQEGGetPersonCards("127.0.0.1", 1, "admin", "pass", out, &error), -1);
}

TEST_F(TcpStation, SchedulesArePushed) {
    VALID_CARD_SCHEDULE_UNIT v{};
    v.id = 3;
    v.holidayid = 2;
    std::strcpy(v.name, "Weekdays");
    std::strcpy(v.datetime, "1@08:00-18:00");
    HOLIDAY_SCHEDULE_UNIT h{};
    h.id = 2;
    std::strcpy(h.name, "Holidays");
    std::strcpy(h.date, "20240101@20241225");
    PERSON_GROUP_UNIT g{};
    g.id = 7;
    g.schid = 3;
    std::strcpy(g.name, "Staff");
    EXPECT_EQ(NQEGSetGroupSchedule("127.0.0.1", port_, "admin", "pass", &v, 24, 0), 0);
    EXPECT_EQ(NQEGSetGroupSchedule("127.0.0.1", port_, "admin", "pass", &h, 25, 0), 0);
    // The last argument differs from the group's id on purpose: it shows up in the header of the
    // received record.
    EXPECT_EQ(NQEGSetGroupSchedule("127.0.0.1", port_, "admin", "pass", &g, 26, 1), 0);
    // Kind 27 returns 0 as well but sends nothing, which is why three schedules are awaited below.
    EXPECT_EQ(NQEGSetGroupSchedule("127.0.0.1", port_, "admin", "pass", &g, 27, 0), 0);
    EXPECT_EQ(NQEGSetGroupSchedule("127.0.0.1", port_, "admin", "nope", &g, 26, 0), -2);
    ASSERT_TRUE(WaitUntil([&] { return station_->ReceivedSchedules().size() == 3; }));
    // Keyed by kind, so the order in which the station stored the pushes does not matter.
    std::map<uint32_t, std::pair<uint32_t, std::string>> byKind;  // kind -> id, text
    for (auto& r : station_->ReceivedSchedules())
        byKind[wire::ReadU32(r.data())] = {wire::ReadU32(r.data() + 4), reinterpret_cast<char*>(r.data() + 8)};
    // A record is a 4-byte kind, a 4-byte id and the text from offset 8. For a card schedule the
    // text is the name, "@", the holiday id, and then the times, with a comma after both parts.
    EXPECT_EQ(byKind[24], std::make_pair(3u, std::string("Weekdays@2,1@08:00-18:00,")));
    EXPECT_EQ(byKind[25], std::make_pair(2u, std::string("Holidays,20240101@20241225,")));
    // The header holds the last argument of the call, 1; the group's own id 7 and its schedule id
    // 3 are in the text.
    EXPECT_EQ(byKind[26], std::make_pair(1u, std::string("7@3@Staff")));
}

TEST_F(TcpStation, AlarmsReachTheHostInOrder) {
    void* h = NQNET_KDXStartTCPEventNotify("127.0.0.1", port_, "admin", "pass", host_.get());
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return station_->Counter("alarm_keepalive") >= 1; }));
    // Pushed text reaches only a subscriber the station has taken in.
    ASSERT_TRUE(WaitUntil([&] { return station_->AlarmSubscribers() == 1; }));
    // Two blocks in one push have to be told apart. The plain alarm gives both its numbers, 3 and
    // 7; the tamper alarm gives param 1 and its second number, 8.
    station_->PushAlarmText("CMD:ALARM MCTP/1.0 SC\n@3@7\nEND\nCMD:TAMPER_ALARM MCTP/1.0 SC\n@3@8\nEND\n");
    // The motion block has two rows and gives two messages with param 0. The push then stops in
    // the middle of a row, so the reader has to keep "@5" until "@9" arrives and makes it 5 and 9.
    station_->PushAlarmText("CMD:MD MCTP/1.0 SC\n@1@21@3@4@5@6@7@8\n@1@22@3@4@5@6@7@8\nEND\nCMD:ALARM X\n@5");
    station_->PushAlarmText("@9\nEND\n");
    EXPECT_TRUE(host_->WaitFor([](auto& m) {
        int n = 0;
        for (auto& x : m) n += x.message == 62;
        // One alarm, one tamper alarm, two motion rows and the row sent in two pieces make five.
        return n >= 5;
    }));
    EXPECT_EQ(Alarms(*host_), (std::vector<std::pair<int, int>>{{3, 7}, {1, 8}, {0, 21}, {0, 22}, {5, 9}}));
    EXPECT_FALSE(host_->Messages(61).empty());
    // Message 61 reports the state of the link; in these tests param 12 is up, 10 is no connection
    // and 11 is a refused login.
    EXPECT_EQ(host_->Messages(61).back().param, 12);

    // The station goes away: link down, then a new subscription when it is back.
    station_->Stop();
    EXPECT_TRUE(host_->WaitFor([](auto& m) { return !m.empty() && m.back().message == 61 && m.back().param == 10; }));
    // The subscription from the start of the test is still running with the old port, so the
    // station has to come back on that same port to be found.
    StartStation();
    ASSERT_TRUE(WaitUntil([&] { return station_->AlarmSubscribers() == 1; }));
    station_->PushAlarmText("CMD:ALARM X\n@4@4\nEND\n");
    // The link's own notices may follow the alarm (the station takes the
    // subscriber in before the library has posted the link up).
    EXPECT_TRUE(host_->WaitFor([](auto& m) {
        return std::any_of(m.begin(), m.end(), [](auto& x) { return x.message == 62 && x.value == 4; });
    }));
    NQNET_KDXStopEventNotify(h);
}

TEST_F(TcpStation, RefusedAndUnresolvableSubscriptionsKeepTrying) {
    void* refused = NQNET_KDXStartTCPEventNotify("127.0.0.1", port_, "admin", "bad", host_.get());
    EXPECT_TRUE(host_->WaitFor([](auto& m) {
        int n = 0;
        for (auto& x : m) n += x.message == 61 && x.param == 11;
        // A second refusal shows that the library tries again after the first.
        return n >= 2;
    }));
    NQNET_KDXStopEventNotify(refused);

    // A host of its own keeps these messages apart from those of the refused subscription.
    Host other(host_->Folder());
    // Names under .invalid are reserved never to resolve, so this attempt fails at the lookup.
    void* unresolved = NQNET_KDXStartTCPEventNotify("no-such-station.invalid", port_, "a", "b", &other);
    EXPECT_TRUE(other.WaitFor([](auto& m) { return m.size() >= 2; }, 30000));
    for (auto& m : other.Messages()) EXPECT_EQ(m.param, 10);
    // The stop probably falls into a wait between two attempts, and it has to return well before a
    // long retry pause would end.
    auto start = std::chrono::steady_clock::now();
    NQNET_KDXStopEventNotify(unresolved);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
}

namespace {
doorsim::TcpLogRecord Rec(uint32_t date, uint32_t time, uint32_t card, uint32_t kind, const char* text) {
    doorsim::TcpLogRecord r;
    r.date = date;
    r.time = time;
    r.card = card;
    r.kind = kind;
    // Three different values, so the checks on sub1 to sub3 show which of these fields each was
    // filled from.
    r.w12 = 12;
    r.w16 = 16;
    r.w24 = 24;
    r.text = text;
    return r;
}
}  // namespace

TEST_F(TcpStation, LogPullFillsRecordFilesAndResumesWithoutDuplicates) {
    // The kind packs type and door into its top digits: 0x35ABCDEF is type 3, door 5. The other
    // records cover card 0, a text of 22 characters, and a card above 2147483647 that a signed
    // number could not hold.
    station_->AddTcpLogs(
        20240101, 1,
        {Rec(20240101, 80000, 12345, 0x35ABCDEFu, "door A"),
         Rec(20240101, 80100, 0, 0x10000000u, "01234567890123456789xx"), Rec(20240101, 80200, 3000000000u, 0, "")});
    station_->AddTcpLogs(20240102, 1, {Rec(20240102, 90000, 7, 0x20000000u, "b")});
    void* pull = NQEGStartLogRecord("127.0.0.1", port_, "admin", "pass", host_.get());
    ASSERT_NE(pull, nullptr);
    // One pull works through the day files in the background, so the second day's file is awaited
    // before the first is read.
    ASSERT_TRUE(WaitUntil([&] { return Units("20240102_1.log2").size() == 1; }));
    uint32_t days[LogRecordDays()] = {};
    // The day list is complete once the pull has finished the last entry.
    ASSERT_TRUE(WaitUntil([&] { return NQEGLogRecordGetSyncDate(pull, days) == 2; }));
    EXPECT_EQ(days[0], 20240101u);
    EXPECT_EQ(days[1], 20240102u);
    auto u = Units("20240101_1.log2");
    ASSERT_EQ(u.size(), 3u);
    EXPECT_EQ(u[0].type, 3u);
    EXPECT_EQ(u[0].door, 5u);
    EXPECT_STREQ(u[0].cardNum, "0000012345");
    // The three fields come over in a different order: sub1 from w24, sub2 from w12 and sub3 from
    // w16.
    EXPECT_EQ(u[0].sub1, 24u);
    EXPECT_EQ(u[0].sub2, 12u);
    EXPECT_EQ(u[0].sub3, 16u);
    EXPECT_STREQ(u[0].text, "door A");
    // Card 0 means no card and becomes an empty string, not ten zeros.
    EXPECT_STREQ(u[1].cardNum, "");
    // The text is cut to 20 characters, so the "xx" is gone.
    EXPECT_STREQ(u[1].text, "01234567890123456789");
    EXPECT_STREQ(u[2].cardNum, "3000000000");
    EXPECT_EQ(NQEGStopLogRecord(pull), 1);

    // A restart asks only for what is not held yet.
    station_->AddTcpLogs(20240101, 1, {Rec(20240101, 100000, 1, 0, "new")});
    pull = NQEGStartLogRecord("127.0.0.1", port_, "admin", "pass", host_.get());
    // The three records held from the first pull plus the new one; a pull from the beginning would
    // add the old ones again.
    ASSERT_TRUE(WaitUntil([&] { return Units("20240101_1.log2").size() == 4; }));
    EXPECT_EQ(Units("20240101_1.log2")[3].time, 100000u);
    EXPECT_EQ(Units("20240102_1.log2").size(), 1u);
    auto req = station_->LogRequests();
    ASSERT_GE(req.size(), 3u);
    // The first two requests belong to the first pull, one for each day. The third names the day,
    // the file number and a byte offset: three records of 48 bytes are held, so it starts at 144.
    EXPECT_EQ(req[2], (std::vector<uint32_t>{20240101, 1, 3 * 48}));

    // Woken during the wait, it pulls again at once (a wake during a pull is
    // lost, so the test repeats it until the first pull is over).
    station_->AddTcpLogs(20240102, 1, {Rec(20240102, 110000, 2, 0, "woken")});
    ASSERT_TRUE(WaitUntil([&] {
        NQEGLogRecordWakeUp(pull);
        return Units("20240102_1.log2").size() == 2;
    }));
    EXPECT_EQ(Units("20240102_1.log2")[1].time, 110000u);
    EXPECT_EQ(Units("20240101_1.log2").size(), 4u);
    EXPECT_EQ(NQEGStopLogRecord(pull), 1);
    // A null handle is accepted by both calls: stopping it returns 0 and waking it returns 1.
    EXPECT_EQ(NQEGStopLogRecord(nullptr), 0);
    EXPECT_EQ(NQEGLogRecordWakeUp(nullptr), 1);
}

TEST_F(TcpStation, LogPullRefusedEmptyOrWithoutFolder) {
    // A station without files ends the pull before any request.
    void* empty = NQEGStartLogRecord("127.0.0.1", port_, "admin", "pass", host_.get());
    // The login is awaited so that the empty request list below says something: the pull did reach
    // the station.
    ASSERT_TRUE(WaitUntil([&] { return station_->Counter("log_login") == 1; }));
    NQEGStopLogRecord(empty);
    EXPECT_TRUE(station_->LogRequests().empty());

    // With a record to fetch, the station is no longer empty, so what ends the next pull is the
    // wrong password.
    station_->AddTcpLogs(20240101, 1, {Rec(20240101, 1, 1, 0, "x")});
    void* pull = NQEGStartLogRecord("127.0.0.1", port_, "admin", "wrong", host_.get());
    uint32_t days[LogRecordDays()];
    // The call that counts the synced days also carries the pull's error, here -2 for the refused
    // login.
    ASSERT_TRUE(WaitUntil([&] { return NQEGLogRecordGetSyncDate(pull, days) == -2; }));
    NQEGStopLogRecord(pull);

    // The folder cannot be made (its parent is a file): the host is told.
    std::filesystem::create_directories(root_);
    std::string blocker = (root_ / "file").string();
    {
        std::FILE* f = std::fopen(blocker.c_str(), "w");
        std::fclose(f);
    }
    // The folder would have to lie inside a plain file, so creating it fails whatever rights the
    // test runs with.
    host_->SetFolderAnswer(blocker + "/door");
    kdx::device::SetHostNotifier([](UINT msg, WPARAM w, LPARAM) {
        if (msg == NQEG_WM_LOG_FOLDER_MISSING && static_cast<int>(w) == -3) ++*LogFolderMissing();
    });
    *LogFolderMissing() = 0;
    pull = NQEGStartLogRecord("127.0.0.1", port_, "admin", "pass", host_.get());
    EXPECT_TRUE(WaitUntil([&] { return *LogFolderMissing() >= 1; }));
    NQEGStopLogRecord(pull);
    // Taken out after the pull has stopped, so notices from later tests do not reach this counter.
    kdx::device::SetHostNotifier(nullptr);
}

TEST_F(TcpStation, KeepDoorOpenSettingRoundTrip) {
    char text[64] = "Mon-Fri@08:00-09:00";
    // The last argument picks the direction: 0 stores the text in the station, 1 reads it into the
    // buffer.
    EXPECT_EQ(NQNET_KDXKeepDoorOpen("127.0.0.1", port_, text, sizeof text, 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return station_->KeepDoorText() == "Mon-Fri@08:00-09:00"; }));
    station_->SetKeepDoorText("Sat@10:00-12:00 and more text than fits");
    char small[16] = {};
    EXPECT_EQ(NQNET_KDXKeepDoorOpen("127.0.0.1", port_, small, sizeof small, 1), 0);
    // The buffer has 16 places: 15 characters fit and the last holds the end mark, so the longer
    // setting is cut there.
    EXPECT_STREQ(small, "Sat@10:00-12:00");
    station_->SetKeepDoorText("");
    EXPECT_EQ(NQNET_KDXKeepDoorOpen("127.0.0.1", port_, small, sizeof small, 1), 0);
    // An empty setting has to overwrite what the previous read left in the same buffer.
    EXPECT_STREQ(small, "");
    EXPECT_EQ(NQNET_KDXKeepDoorOpen("127.0.0.1", 1, small, sizeof small, 1), -10);
    // A name that does not resolve gives -3, apart from the -10 of a refused connection.
    EXPECT_EQ(NQNET_KDXKeepDoorOpen("no-such-station.invalid", port_, small, sizeof small, 1), -3);
    // A long schedule comes back whole into a buffer just large enough for it
    // (its encoded form is a third longer than the text).
    const std::string longText(6000, 'w');
    station_->SetKeepDoorText(longText);
    // One more than the text for the end mark. The 6000 characters take 8000 in encoded form, so
    // the caller's size must not be used as the limit for what is received.
    std::vector<char> exact(longText.size() + 1);
    EXPECT_EQ(NQNET_KDXKeepDoorOpen("127.0.0.1", port_, exact.data(), int(exact.size()), 1), 0);
    EXPECT_EQ(std::string(exact.data()).size(), longText.size());
}

// A fleet of stations in one process stays within its bound: a connection
// past it is closed at once, and one that ended gives back its place and
// its thread.
TEST_F(TcpStation, ConnectionsStayWithinTheProcessBoundAndTheirThreadsEnd) {
    // Reads this process's thread count from the kernel; "Threads:" is 8 characters long, and 0
    // means the line was not found.
    auto threads = [] {
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
        return 0;
    };
    // Opens a plain connection that sends nothing; the caller closes the socket.
    auto connect = [&] {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return s;
    };
    // Closed by the station: the read sees the end within the wait.
    auto closedByStation = [](int s) {
        pollfd p{s, POLLIN, 0};
        char c;
        // An orderly close makes the socket readable and recv return 0. Silence for two seconds,
        // or data, counts as not closed.
        return ::poll(&p, 1, 2000) == 1 && ::recv(s, &c, 1, 0) == 0;
    };
    // Taken while the station is already running, so its own threads are part of the baseline.
    const int before = threads();
    doorsim::SetConnectionLimit(2);
    const int a = connect(), b = connect();
    // Each open connection holds one thread. Waiting for both makes sure that the two places are
    // taken before the third connection comes.
    ASSERT_TRUE(WaitUntil([&] { return threads() == before + 2; }));
    const int c = connect();
    // The system completes the connect in any case, so the refusal shows only as a close right
    // after it.
    EXPECT_TRUE(closedByStation(c));
    ::close(c);
    ::close(a);
    // The place has to be free before the next connection is made, or that one could be turned
    // away as well.
    ASSERT_TRUE(WaitUntil([&] { return threads() == before + 1; }));
    const int d = connect();
    EXPECT_FALSE(closedByStation(d)) << "a place freed by an ended connection";
    ::close(b);
    ::close(d);
    // Raised so that the fifty short connections below are not limited to two places at a time.
    doorsim::SetConnectionLimit(256);
    for (int i = 0; i < 50; ++i) ::close(connect());
    // Back to the exact baseline: the threads of b and d and those of the fifty short connections
    // have to be gone.
    EXPECT_TRUE(WaitUntil([&] { return threads() == before; })) << threads() << " threads, " << before << " before";
}
