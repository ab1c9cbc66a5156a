// Text-protocol devices against the door-station simulator: each simulated
// station listens on a loopback address of its own with its services on
// their fixed ports, as a station on the network does.
//
// Sections: fixture / event link / access-log pull / cards / schedules /
// doors and sessions / LAN search
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/json/ZBJson.h"
#include "egserver/device/RecordFile.h"
#include "platform/base/codepage.h"
#include "platform/base/tests/test_util.h"
#include "server/db/AdoDatabase.h"
#include "server/db/Schema.h"
#include "server/db/SchemaUpgrade.h"
#include "server/db/tables/Personel.h"
#include "server/devices/DeviceEvents.h"
#include "server/devices/DeviceMap.h"
#include "server/devices/DeviceSettings.h"
#include "server/devices/DoorConfig.h"
#include "server/devices/EGDevice.h"
#include "server/devices/HTTPEGDevice.h"
#include "server/devices/LanSearch.h"
#include "server/devices/RecordFiles.h"
#include "server/devices/StationWeb.h"
#include "tools/doorsim/DoorStation.h"
#include "tools/doorsim/SearchResponder.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// ---- fixture -----------------------------------------------------------------------------

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = 30s) {
    // Polls every 20 ms on the monotonic clock, so a change of the system time can't shorten or
    // stretch the limit. The condition runs on the calling thread and must do its own locking.
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (done()) return true;
        std::this_thread::sleep_for(20ms);
    }
    // One last look after the deadline, for a condition that came true during the final sleep.
    return done();
}

std::string RandomLoopback() {
    static std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> byte(2, 250);
    return "127." + std::to_string(byte(rng)) + "." + std::to_string(byte(rng)) + "." + std::to_string(byte(rng));
}

// Owns the simulated stations, the devices talking to them and what the devices report. Device
// threads append to events_ and logLines_ while the test reads them, so both lists are used under
// m_ only.
class StationTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KDX_HOME", home_.str().c_str(), 1);
        // Both sinks capture this fixture, so TearDown has to take them out before it is
        // destroyed.
        SetClientEventSink([this](const std::string& json) {
            std::lock_guard<std::mutex> g(m_);
            events_.push_back(json);
        });
        SetDeviceLogSink([this](const std::string& line) {
            std::lock_guard<std::mutex> g(m_);
            logLines_.push_back(line);
        });
        // The settings are global. Setting the defaults keeps what an earlier test chose from
        // reaching this one.
        SetDeviceSettings(DeviceSettings{});
    }
    void TearDown() override {
        // The devices go first, while the stations they talk to, the sinks they report to and the
        // database are still there.
        devices_.clear();
        stations_.clear();
        SetClientEventSink(nullptr);
        SetDeviceLogSink(nullptr);
        if (dbOpen_) DbClose(SystemDataDb);
        unsetenv("KDX_HOME");
    }

    // A station on an address of its own, services on their fixed ports.
    doorsim::Station& StartStation(doorsim::StationConfig cfg = {}) {
        // With fixed service ports two stations can't share an address. Each station therefore
        // gets its own, and a start that fails because an address is taken is tried again on
        // another one.
        cfg.fixedServicePorts = true;
        for (int attempt = 0; attempt < 20; ++attempt) {
            cfg.bindAddress = RandomLoopback();
            auto s = std::make_unique<doorsim::Station>(cfg);
            if (s->Start()) {
                // The stations are held by pointer, so the reference returned here stays valid
                // when a later start makes the vector grow.
                stations_.push_back(std::move(s));
                return *stations_.back();
            }
        }
        // This marks the test as failed but doesn't end it, and the function must still return a
        // station. The caller gets one that was never started.
        ADD_FAILURE() << "no free loopback address";
        stations_.push_back(std::make_unique<doorsim::Station>(cfg));
        return *stations_.back();
    }

    // A record that fits the given station. User and Password are the stream account that the
    // alarm link logs in with; Field50 and Field51 are the web account that Login() uses. The
    // tests spoil one of the two to get a refusal on that side only.
    DEVICE_UNIT RecordFor(doorsim::Station& s, uint32_t id = 10) {
        DEVICE_UNIT r;
        r.ID = id;
        r.Type = 0x0003;
        r.Name = L"Front door";
        r.Host = kdx::Utf8ToWide(s.Config().bindAddress);
        // The ports are read from the running station, so it must have been started before its
        // record is made.
        r.RtspPort = static_cast<uint32_t>(s.MctpPort());
        r.HttpPort = static_cast<uint32_t>(s.HttpPort());
        r.User = L"admin";
        r.Password = L"pass";
        r.Field50 = L"admin";
        r.Field51 = L"webpass";
        r.Field47 = L"1234";
        return r;
    }
    // A device with its threads running.
    CIDevice& Device(const DEVICE_UNIT& r) {
        // MakeDevice chooses the class from the record's type. The fixture keeps a reference, so
        // the device lives until TearDown.
        devices_.push_back(MakeDevice(r));
        return *devices_.back();
    }
    // A device that runs no thread: the operations alone.
    EGDevice& Idle(const DEVICE_UNIT& r) {
        devices_.push_back(std::make_shared<EGDevice>(r));
        // The cast holds because the object was made as an EGDevice on the line above.
        return static_cast<EGDevice&>(*devices_.back());
    }

    // Returns a copy, so a caller can walk through the events while device threads go on adding to
    // them.
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> g(m_);
        return events_;
    }
    // Compares the whole text, so the order of the keys and the spacing must match what the device
    // writes.
    bool HasEvent(const std::string& json) {
        for (const auto& e : Events())
            if (e == json) return true;
        return false;
    }
    // Looks for a part of a line, unlike HasEvent, so a test needs to give only the words that
    // matter.
    bool Logged(const std::string& part) {
        std::lock_guard<std::mutex> g(m_);
        for (const auto& l : logLines_)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    void OpenDatabase() {
        ASSERT_TRUE(DbOpen(SystemDataDb, BuildConnectionString(kdx::Utf8ToWide(home_.str() + "/SystemData.db"))));
        // Set right after opening and before the schema is made, so that TearDown closes the
        // database even if one of the next steps fails.
        dbOpen_ = true;
        ASSERT_TRUE(CreateSchema(SystemDataDb, DbFile::kSystemData));
        // The upgrade works on tables that CreateSchema has made, so the order matters.
        ASSERT_TRUE(UpgradeSchema(SystemDataDb, 0x01000869));
    }

    // Declared first and so destroyed last, which keeps the folder in place for as long as the
    // other members exist.
    TempDir home_;
    std::vector<std::unique_ptr<doorsim::Station>> stations_;
    std::vector<std::shared_ptr<CIDevice>> devices_;
    std::mutex m_;
    std::vector<std::string> events_, logLines_;
    bool dbOpen_ = false;
};

// The event text for device 10, the default id of RecordFor. In these tests 12 is a live link, 11
// a refused login and 10 a station that can't be reached.
std::string Link(int status) { return R"({"device":10,"type":"link","status":)" + std::to_string(status) + "}"; }
std::string Alarm(int type, int value) {
    return R"({"device":10,"type":"alarm","alarm_type":)" + std::to_string(type) + R"(,"alarm_value":)" +
           std::to_string(value) + "}";
}

// ---- event link --------------------------------------------------------------------------

TEST_F(StationTest, EventLinkReportsItselfAndCarriesAlarmBlocks) {
    doorsim::Station& s = StartStation();
    CIDevice& d = Device(RecordFor(s));
    ASSERT_TRUE(WaitUntil([&] { return HasEvent(Link(12)); })) << "logged in, link alive";
    EXPECT_TRUE(d.SessionValid());
    // The state kept in the device uses other numbers than the event: a live link is 0 here and 12
    // in the event.
    EXPECT_EQ(d.GetLinkStatus(), 0u);
    ASSERT_EQ(s.AlarmSubscribers(), 1);

    // Text before the first command is skipped, and one send may carry several blocks. CMD:ALARM
    // gives its two numbers as type and value, so @5@1 becomes type 5, value 1. The tamper block
    // gives type 1 with its second number, 3, as the value.
    s.PushAlarmText("noise CMD:ALARM MCTP/1.0\n@5@1\nEND\nCMD:TAMPER_ALARM MCTP/1.0\n@9@3\nEND\n");
    // Each line of an MD block is an alarm of its own with type 0 and the line's second number as
    // the value, here 2 and 7.
    s.PushAlarmText("CMD:MD MCTP/1.0\n@1@2@3@4@5@6@7@8\n@1@7@3@4@5@6@7@8\nEND\n");
    s.PushAlarmText("CMD:ALARMCENTER MCTP/1.0\n@1\nEND\n");  // an echo: one number, no alarm
    // This block is cut in the middle of its numbers. The pause makes the two parts arrive apart,
    // so the device has to keep the first until the rest is there.
    s.PushAlarmText("CMD:ALARM MCTP/1.0\n@6");
    std::this_thread::sleep_for(100ms);
    s.PushAlarmText("@2\nEND\n");
    ASSERT_TRUE(WaitUntil([&] { return HasEvent(Alarm(6, 2)); }));
    std::vector<std::string> alarms;
    for (const auto& e : Events())
        if (e.find("\"alarm\"") != std::string::npos) alarms.push_back(e);
    // The full list is compared, so it checks the order and also that the echo added nothing.
    EXPECT_EQ(alarms, (std::vector<std::string>{Alarm(5, 1), Alarm(1, 3), Alarm(0, 2), Alarm(0, 7), Alarm(6, 2)}));
}

TEST_F(StationTest, RefusedLoginsAreLinkStates) {
    doorsim::Station& s = StartStation();
    DEVICE_UNIT r = RecordFor(s);
    r.Password = L"wrong";  // the stream account of the alarm link
    Device(r);
    EXPECT_TRUE(WaitUntil([&] { return HasEvent(Link(11)); })) << "the alarm centre refused the login";
    {
        std::lock_guard<std::mutex> g(m_);
        events_.clear();
    }

    // Here the stream password is right and the web password wrong. Login() runs on this thread,
    // so its result and its event can be checked without waiting.
    DEVICE_UNIT web = RecordFor(s, 20);
    web.Field51 = L"wrong";
    EGDevice& idle = Idle(web);
    EXPECT_FALSE(idle.Login());
    EXPECT_EQ(idle.GetLinkStatus(), 11u);
    EXPECT_FALSE(idle.SessionValid());
    EXPECT_TRUE(HasEvent(R"({"device":20,"type":"link","status":11})"));

    DEVICE_UNIT longer = RecordFor(s, 30);
    // A password of 64 characters is too long and is refused before use. The log gives its length,
    // and the last check makes sure that no piece of it appears there.
    longer.Field51 = std::wstring(64, L'p');
    EXPECT_FALSE(Idle(longer).Login());
    EXPECT_TRUE(Logged("Device 30: the web password has 64 characters")) << "refused, not cut";
    EXPECT_FALSE(Logged("pppp")) << "the value itself is never logged";
}

TEST_F(StationTest, AStationThatVanishesIsReportedAndRelinked) {
    doorsim::Station& s = StartStation();
    Device(RecordFor(s));
    ASSERT_TRUE(WaitUntil([&] { return HasEvent(Link(12)); }));
    // The ports are noted before the stop, since the station must come back where the device's
    // record points.
    const int mctp = s.MctpPort(), http = s.HttpPort();
    s.Stop();
    ASSERT_TRUE(WaitUntil([&] { return HasEvent(Link(10)); }));
    // Leaves the station down for a while, so that wrong reports of a live link would have time to
    // show.
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(s.Start(mctp, http));
    const size_t before = Events().size();
    ASSERT_TRUE(WaitUntil([&] {
        auto e = Events();
        // The event of the first login is still in the list, so the search begins behind what was
        // there before.
        for (size_t i = before; i < e.size(); ++i)
            if (e[i] == Link(12)) return true;
        return false;
    })) << ::testing::PrintToString(Events());
    // alive, down, alive: no "alive" between the first "down" and the return
    auto e = Events();
    size_t firstDown = 0;
    while (firstDown < e.size() && e[firstDown] != Link(10)) ++firstDown;
    // With the events 12, 10, 10 and a count of 3 before the return, this looks at entries 1 and
    // 2.
    for (size_t i = firstDown; i < before; ++i) EXPECT_NE(e[i], Link(12)) << i;
}

// ---- access-log pull ------------------------------------------------------------------------

doorsim::TcpLogRecord Rec(uint32_t time, uint32_t card, uint32_t kind = 0x10000000u, const char* text = "") {
    doorsim::TcpLogRecord r;
    // The date in the record is the same for all, even for those filed under another day. The day
    // of a file comes from the AddTcpLogs call and not from its records.
    r.date = 20240101;
    r.time = time;
    r.card = card;
    r.kind = kind;
    r.text = text;
    return r;
}

TEST_F(StationTest, LogPullFillsTheRecordFilesOnceAndOnDemand) {
    // Stations number their day files from 1; index 0 with the last mark
    // says the station holds none.
    doorsim::Station& s = StartStation();
    // The first kind starts with the hexadecimal digit 3, which must come out as the unit's type.
    // The second card number is above 2147483647, so it comes out right only if it is handled as
    // unsigned.
    s.AddTcpLogs(20240101, 1, {Rec(80000, 42, 0x3A123456u, "0123456789abcdefghij"), Rec(80001, 2147483653u)});
    s.AddTcpLogs(20240101, 2, {Rec(90000, 7)});
    s.AddTcpLogs(20240102, 1, {Rec(1, 1), Rec(2, 2), Rec(3, 3)});
    // A file the server holds from before: two whole records and a piece.
    fs::create_directories(RecordFolder(10));
    // 1500 bytes are 2 x 704 = 1408 and a rest of 92, which is less than a record.
    std::ofstream(RecordFolder(10) + "20240102_1.log2", std::ios::binary) << std::string(1500, 'o');

    CIDevice& d = Device(RecordFor(s));
    const std::string day0 = RecordFolder(10) + "20240101_1.log2";
    // One request for each of the three day files. The contents are waited for separately below,
    // as the requests alone don't show that the data has reached the disk.
    ASSERT_TRUE(WaitUntil([&] { return s.LogRequests().size() == 3 && !d.LogPullPending(); }));
    std::vector<DEVICE_LOG_UNIT> units;
    ASSERT_TRUE(WaitUntil([&] {
        // Emptied before each try, so that units from an earlier read can't count towards the two.
        units.clear();
        return kdx::records::ReadRecordUnits(day0, &units) && units.size() == 2;
    }));
    EXPECT_EQ(units[0].type, 3u);
    // The door field holds the id of the device, and card numbers are filled up with zeros to ten
    // digits.
    EXPECT_EQ(units[0].door, 10u);
    EXPECT_STREQ(units[0].cardNum, "0000000042");
    EXPECT_STREQ(units[0].text, "0123456789abcdefghi") << "19 bytes of the 20-byte field";
    EXPECT_STREQ(units[1].cardNum, "2147483653");
    // The position is counted in the station's 48-byte records and not in the 704-byte records of
    // the file, so two whole records held give 2 x 48 = 96.
    EXPECT_EQ(s.LogRequests()[2], (std::vector<uint32_t>{20240102, 1, 96})) << "asked behind the whole records";
    // The odd 92 bytes must be gone: the new record starts at 1408, and the file ends at 2112.
    EXPECT_TRUE(WaitUntil([&] { return fs::file_size(RecordFolder(10) + "20240102_1.log2") == 1408 + 704; }))
        << "new records from the last whole one on";

    // On demand: only what is new comes, nothing twice.
    s.AddTcpLogs(20240101, 2, {Rec(90001, 8), Rec(90002, 9)});
    EXPECT_TRUE(d.RequestLogPull());
    // Each round asks for all three files again, so the count goes from 3 to 6, and index 4 is the
    // second file of the second round.
    ASSERT_TRUE(WaitUntil([&] { return s.LogRequests().size() == 6 && !d.LogPullPending(); }));
    // One record was held for this file, so the request starts at 48, and the two new records
    // bring the file to three.
    EXPECT_EQ(s.LogRequests()[4], (std::vector<uint32_t>{20240101, 2, 48}));
    EXPECT_TRUE(WaitUntil([&] { return fs::file_size(RecordFolder(10) + "20240101_2.log2") == 3 * 704; }));

    // Held (record disk short of space): nothing is pulled until released.
    d.StopLogRecord();
    d.RequestLogPull();
    // That nothing happens can't be waited for, so the test gives a pull half a second to show
    // itself.
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(s.LogRequests().size(), 6u);
    d.StartLogRecord();
    // No further request is made after the release, yet the three files are asked for again.
    EXPECT_TRUE(WaitUntil([&] { return s.LogRequests().size() == 9; }));
}

TEST_F(StationTest, LogPullComesAgainEveryPeriod) {
    DeviceSettings quick;
    quick.logPullSeconds = 1;
    // Set before the device is made, so that it starts with the short period.
    SetDeviceSettings(quick);
    doorsim::Station& s = StartStation();
    s.AddTcpLogs(20240101, 1, {Rec(1, 1)});
    Device(RecordFor(s));
    // The first pull is due to the start of the device, so three logins mean that at least two
    // more rounds followed.
    EXPECT_TRUE(WaitUntil([&] { return s.Counter("log_login") >= 3; }));
}

// ---- cards ---------------------------------------------------------------------------------

PERSONEL_UNIT Person(uint32_t id, const char* card, const char* name) {
    // Zeroed first, so the fields a test doesn't set are empty. The card is enabled and valid from
    // 2024 to the end of 2030.
    PERSONEL_UNIT p{};
    p.ID = id;
    std::snprintf(p.CardNum, sizeof p.CardNum, "%s", card);
    std::snprintf(p.PersonName, sizeof p.PersonName, "%s", name);
    p.CardEnable = 1;
    p.CardStartValidDate = 20240101;
    p.CardEndValidDate = 20301231;
    return p;
}

TEST_F(StationTest, CardsAreWrittenReadBackDeletedAndImported) {
    OpenDatabase();
    doorsim::StationConfig cfg;
    cfg.hexCardNumbers = true;
    doorsim::Station& s = StartStation(cfg);
    ASSERT_TRUE(InsertPersonel(SystemDataDb, Person(1, "0000012345", "Zhang San")));
    // 305419896 is 0x12345678. The station reports the hexadecimal form, and reading back must
    // give the ten decimal digits again.
    ASSERT_TRUE(InsertPersonel(SystemDataDb, Person(2, "0305419896", "Li, Si")));
    PERSONEL_UNIT other = Person(3, "77", "Wang Wu");
    other.CardType = 1;  // not a card the upload carries
    ASSERT_TRUE(InsertPersonel(SystemDataDb, other));
    EGDevice& d = Idle(RecordFor(s));
    ASSERT_TRUE(d.Login());

    ZBJson sync(false);
    // Persons 1 and 2 are sent. Person 3 has another card type and there is no person 9; neither
    // makes the call fail.
    ASSERT_TRUE(sync.parse(R"({"uuid_list":"1,2,3,9"})"));
    std::string result;
    EXPECT_TRUE(d.SyncUsers(&sync, &result)) << result;
    ASSERT_EQ(s.Cards().size(), 2u);
    EXPECT_STREQ(s.Cards()[1].PersonName, "Li, Si") << "the comma travels quoted";

    // Read back: the station reports its numbers the hexadecimal way.
    ZBJson request(false), reply;
    ASSERT_TRUE(request.parse(R"({"page":1,"pageSize":10})"));
    // Asks for the JSON form, so no record array is passed. The cards come as text inside "data",
    // and the return value is their number.
    EXPECT_EQ(d.GetCardsPage(&request, &reply, nullptr, 0, 0), 2);
    const std::string data = reply.getString("data", "");
    EXPECT_NE(data.find(R"("card_num":"0000012345")"), std::string::npos) << data;
    EXPECT_NE(data.find(R"("card_num":"0305419896")"), std::string::npos) << data;
    EXPECT_NE(data.find(R"("name":"Li, Si")"), std::string::npos) << data;

    ZBJson del(false);
    // The list ends with a comma, and the empty entry behind it must do no harm to the remaining
    // card.
    ASSERT_TRUE(del.parse(R"({"card_number_list":"0000012345,"})"));
    EXPECT_TRUE(d.DeleteCards(&del, &result));
    ASSERT_EQ(s.Cards().size(), 1u);

    // Import: a known number is skipped, new ones (even twice the same) are added.
    PERSONEL_UNIT fresh = Person(0, "0000000555", "");
    s.AddCard(fresh);
    s.AddCard(fresh);
    int error = 0;
    // The station now holds the card of person 2, already in the database, and the same new number
    // twice, which makes two imports.
    EXPECT_EQ(d.ImportCardsFromDevice(0, &error), 2);
    std::vector<PERSONEL_UNIT> all;
    ASSERT_TRUE(LoadAllPersonel(SystemDataDb, all));
    // Three persons from before and two imported ones. Their ids go on from the highest, so they
    // are 4 and 5.
    ASSERT_EQ(all.size(), 5u);
    EXPECT_STREQ(all[3].CardNum, "0000000555");
    EXPECT_STREQ(all[3].PersonName, "00000004") << "a card without a name is named by its new id";
    EXPECT_EQ(all[4].ID, 5u);
}

TEST_F(StationTest, CardPagesAndRefusedTexts) {
    doorsim::Station& s = StartStation();
    // The cards are numbered from 1, so the number of a card also tells its place in the station's
    // list.
    for (int i = 0; i < 2500; ++i) {
        char card[16];
        std::snprintf(card, sizeof card, "%010d", i + 1);
        s.AddCard(Person(0, card, "n"));
    }
    EGDevice& d = Idle(RecordFor(s));
    std::vector<PERSONEL_UNIT> page(1000);
    // Now the records form, with page and page size as arguments. Page 3 begins behind 2 x 1000
    // cards, so its first is number 2001 and 500 are left. Page 4 lies behind the end and gives 0,
    // not an error.
    EXPECT_EQ(d.GetCardsPage(nullptr, nullptr, page.data(), 1, 1000), 1000);
    EXPECT_STREQ(page[0].CardNum, "0000000001");
    EXPECT_EQ(d.GetCardsPage(nullptr, nullptr, page.data(), 3, 1000), 500);
    EXPECT_STREQ(page[0].CardNum, "0000002001");
    EXPECT_EQ(d.GetCardsPage(nullptr, nullptr, page.data(), 4, 1000), 0);
    EXPECT_EQ(d.GetCardsPage(nullptr, nullptr, page.data(), 0, 1000), 0) << "page 0 gives none";
    // LoadDeviceCards gets no array length, so the caller has to provide enough room.
    std::vector<PERSONEL_UNIT> all(10000);
    EXPECT_EQ(LoadDeviceCards(&d, all.data()), 2500);

    // An identity number that fills its whole field has no room for its
    // terminator in the person record: the card is refused, not cut.
    doorsim::Station& t = StartStation();
    PERSONEL_UNIT bad = Person(0, "0000000001", "n");
    // Fills the field to its last byte, which leaves no place for a terminating zero.
    std::memset(bad.AuthNum, '9', sizeof bad.AuthNum);
    t.AddCard(bad);
    t.AddCard(Person(0, "0000000002", "m"));
    EGDevice& e = Idle(RecordFor(t, 20));
    // The refused card isn't counted and leaves no gap: the next card takes place 0 of the result.
    EXPECT_EQ(e.GetCardsPage(nullptr, nullptr, page.data(), 1, 10), 1);
    EXPECT_STREQ(page[0].CardNum, "0000000002");
    EXPECT_TRUE(Logged("Device 20: card 0 of the station has an over-long identity number"));
}

// ---- schedules ------------------------------------------------------------------------------

TEST_F(StationTest, SchedulesArePushedAndReadBack) {
    OpenDatabase();
    doorsim::Station& s = StartStation();
    EGDevice& d = Idle(RecordFor(s));
    ASSERT_TRUE(d.Login());
    // A text that no outcome gives, so that the empty string below shows that a successful push
    // sets the result itself.
    std::string result = "unset";
    d.SyncSchedules(&result);
    EXPECT_EQ(result, "");
    // No person group: one empty group, then ten schedules and ten holiday lists.
    // (the station stores a record after the push has sent it)
    ASSERT_TRUE(WaitUntil([&] { return s.ReceivedSchedules().size() == 21u; }, 10s));

    ASSERT_TRUE(DbExecute(SystemDataDb,
                          "INSERT INTO [tbPersonGroup] ([fdParentID],[fdName],[fdScheduleID]) "
                          "VALUES (0,'Staff',2),(0,'Guests',3)"));
    ASSERT_TRUE(DbExecute(SystemDataDb,
                          "UPDATE [tbValidCardSchedule] SET [fdDateTime]='1@08:00-18:00' "
                          "WHERE [fdID]=4"));
    d.SyncSchedules(&result);
    EXPECT_EQ(result, "");
    // The second push sends everything again, now with two groups: 2 + 10 + 10 = 22 more records.
    ASSERT_TRUE(WaitUntil([&] { return s.ReceivedSchedules().size() == 21u + 22u; }, 10s));
    ZBJson groups;
    PERSON_GROUP_UNIT records[100] = {};
    EXPECT_EQ(d.GetCardGroups(&groups, records), 2);
    // The records are in the order of the groups and count from 0, so index 1 is the second group
    // inserted.
    EXPECT_EQ(records[1].schid, 3);
    EXPECT_STREQ(records[1].name, "Guests");
    EXPECT_NE(std::string(groups.getString("data", "")).find(R"({"groupid":1,"schid":2,"groupname":"Staff"})"),
              std::string::npos)
        << groups.getString("data", "");
    ZBJson schedules;
    EXPECT_TRUE(GetCardSchedules(d, &schedules));
    // The keys count from 0 while the database ids count from 1, so the row with id 4 changed
    // above is read as schedule_3.
    EXPECT_STREQ(schedules.getString("schedule_3", ""), "schedule_4@0,1@08:00-18:00,");
    ZBJson holidays;
    EXPECT_TRUE(GetCardHolidays(d, &holidays));
    EXPECT_STREQ(holidays.getString("holiday_0", ""), "Holiday 1,");

    s.Config().loginResult = 5;  // the station left management-centre mode
    d.SyncSchedules(&result);
    // A refused login and a missing connection must be told apart, and the text of the result is
    // what carries the difference.
    EXPECT_EQ(result, "no center mode");
    s.Stop();
    d.SyncSchedules(&result);
    EXPECT_EQ(result, "connect failed");
}

// ---- doors and sessions -------------------------------------------------------------------

TEST_F(StationTest, DoorsOpenAndSettingsRoundTripAcrossAnExpiredSession) {
    doorsim::Station& s = StartStation();
    EGDevice& d = Idle(RecordFor(s));
    ASSERT_TRUE(d.Login());
    int lock = 5;
    EXPECT_EQ(d.OpenDoor(0, &lock), 0);
    EXPECT_EQ(lock, 5);
    EXPECT_EQ(s.DoorsOpened(), 1);

    ZBJson set(false);
    // Takes in a number, a number given as text, a text with the separators of the request, and an
    // empty value. The empty one isn't written, so reading back finds no such key.
    ASSERT_TRUE(set.parse(R"({"duration_0":5,"forced_door_open_time_0":"10","type_1":"a&P1=2","holiday_1":""})"));
    EXPECT_EQ(SetDoorConfig(d, &set), 0);
    s.ExpireSessions();  // the next read needs a new login, once
    ZBJson get;
    EXPECT_TRUE(GetDoorConfig(d, &get));
    EXPECT_STREQ(get.getString("duration_0", ""), "5");
    EXPECT_STREQ(get.getString("forced_door_open_time_0", ""), "10");
    EXPECT_STREQ(get.getString("type_1", ""), "a&P1=2") << "a value cannot add a setting";
    EXPECT_EQ(get.getString("holiday_1", nullptr), nullptr);

    // A station that refuses every session is asked a bounded number of times.
    s.Fault().rejectSessions = true;
    auto logins = [&] {
        int n = 0;
        // A login is known by "authcode=" in its request, so each request that has it adds 1.
        for (const auto& r : s.HttpRequests()) n += r.find("authcode=") != std::string::npos;
        return n;
    };
    const int before = logins();
    ZBJson again;
    EXPECT_FALSE(GetDoorConfig(d, &again));
    // The operation fails in the end, after exactly the permitted number of new logins.
    EXPECT_EQ(logins() - before, kMaxRelogins);
}

// ---- HTTP stations ------------------------------------------------------------------------------

class HttpStationTest : public StationTest {
protected:
    // Makes the class directly and not through MakeDevice, so the test calls the operations
    // itself, as with Idle().
    HTTPEGDevice& Http(doorsim::Station& s) {
        DEVICE_UNIT r = RecordFor(s);
        r.Type = 0x0603;
        devices_.push_back(std::make_shared<HTTPEGDevice>(r));
        return static_cast<HTTPEGDevice&>(*devices_.back());
    }
    static int Logins(doorsim::Station& s) {
        int n = 0;
        for (const auto& r : s.HttpRequests()) n += r.find("authcode=") != std::string::npos;
        return n;
    }
};

TEST_F(HttpStationTest, SessionsRefusalsAndTheBoundedRelogin) {
    // The third setting is the account that HTTP stations are logged in with. The simulator knows
    // "admin" and "kdxmgr" but not "guest".
    SetDeviceSettings(DeviceSettings{300, {}, "admin"});
    doorsim::Station& s = StartStation();
    HTTPEGDevice& d = Http(s);
    ASSERT_TRUE(d.Login());
    EXPECT_TRUE(d.SessionValid());
    EXPECT_FALSE(d.SessionId().empty());
    EXPECT_NE(d.SessionText().find("sid=" + d.SessionId()), std::string::npos);
    EXPECT_TRUE(d.KeepSession());
    EXPECT_EQ(s.Counter("keepalive"), 1);
    // An ended session is renewed once and the keep-alive repeated.
    s.ExpireSessions();
    const int before = Logins(s);
    EXPECT_TRUE(d.KeepSession());
    // The first try meets the ended session, one login renews it, and the repeated call succeeds.
    EXPECT_EQ(Logins(s) - before, 1);

    // A station that refuses every session is asked a bounded number of times.
    s.Fault().rejectSessions = true;
    const int rejected = Logins(s);
    EXPECT_FALSE(d.KeepSession());
    EXPECT_EQ(Logins(s) - rejected, kMaxRelogins);
    s.Fault().rejectSessions = false;

    // The account is the setting's ("kdxmgr" unless set) whatever the
    // record's web user, with the web password; an account the station does
    // not have is refused (11).
    SetDeviceSettings(DeviceSettings{300, {}, "kdxmgr"});
    EXPECT_TRUE(d.Login());
    d.SetWebUser(L"someone");
    // Succeeds although the record now names a user that the login must not take from there.
    EXPECT_TRUE(d.Login());
    SetDeviceSettings(DeviceSettings{300, {}, "guest"});
    EXPECT_FALSE(d.Login());
    // A failed login also ends the earlier session, so no old session id is left in the session
    // text.
    EXPECT_FALSE(d.SessionValid());
    EXPECT_EQ(d.SessionText(), "");
    EXPECT_TRUE(HasEvent(Link(11)));
    SetDeviceSettings(DeviceSettings{300, {}, "admin"});
    EXPECT_TRUE(d.Login());
    s.Stop();
    EXPECT_FALSE(d.Login());
    // With the station gone the event is 10, whereas the refused account before it gave 11.
    EXPECT_TRUE(HasEvent(Link(10)));
}

TEST_F(HttpStationTest, CardsWrittenAsDataPagedAndDeletedInBatches) {
    SetDeviceSettings(DeviceSettings{300, {}, "admin"});
    doorsim::Station& s = StartStation();
    HTTPEGDevice& d = Http(s);
    ASSERT_TRUE(d.Login());
    PERSONEL_UNIT p{};
    // The name looks like further form fields. If it weren't escaped, it would switch door 1 on
    // and replace the card number, which the checks below would show.
    std::snprintf(p.PersonName, sizeof p.PersonName, "%s", "Eve&door_ctrl_1=1&card_num=X");
    std::snprintf(p.CardNum, sizeof p.CardNum, "%s", "E1");
    p.fdDoorRight = 0;
    // The second argument chooses the action: 0 adds the card, 1 changes it and 2 deletes it.
    EXPECT_EQ(d.SetPersonCard(&p, 0, nullptr), 1);
    auto cards = s.HttpCards();
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0]["username"], "Eve&door_ctrl_1=1&card_num=X");
    EXPECT_EQ(cards[0]["door_ctrl_1"], "0");
    EXPECT_EQ(cards[0]["card_num"], "E1");
    // A right of 2 turns door_ctrl_1 from 0 to 1.
    p.fdDoorRight = 2;
    EXPECT_EQ(d.SetPersonCard(&p, 1, nullptr), 1);
    EXPECT_EQ(s.HttpCards()[0]["door_ctrl_1"], "1");
    // The station gave the card its uuid when it was added, so the record gets it from there
    // before the card is deleted.
    p.carduuid = static_cast<uint32_t>(std::stoul(s.HttpCards()[0]["uuid"]));
    EXPECT_EQ(d.SetPersonCard(&p, 2, nullptr), 1);
    EXPECT_TRUE(s.HttpCards().empty());
    int error = 0;
    EXPECT_EQ(d.SetPersonCard(&p, 2, &error), 0) << "no such card";
    EXPECT_EQ(error, -5);

    // 2,500 card holders: read page by page until the station gives an empty
    // one, deleted in batches of 1,000 after one renewed session.
    std::vector<doorsim::HttpCard> many;
    std::string numbers;
    for (int i = 0; i < 2500; ++i) {
        many.push_back({{"card_num", "N" + std::to_string(i)}, {"username", "P" + std::to_string(i)}});
        numbers += (i ? "," : "") + std::string("N") + std::to_string(i);
    }
    s.AddHttpCards(many);
    std::vector<PERSONEL_UNIT> records(10000);
    EXPECT_EQ(LoadDeviceCards(&d, records.data()), 2500);
    bool askedPastTheEnd = false;
    // The 2,500 cards end within page 3, so only a reader that goes on until an empty page asks
    // for page 4.
    for (const auto& r : s.HttpRequests()) askedPastTheEnd |= r.find("type=user_list&page=4&") != std::string::npos;
    EXPECT_TRUE(askedPastTheEnd) << "a short page is not the end";
    ZBJson request(false);
    ASSERT_TRUE(request.parse(("{\"card_number_list\":\"" + numbers + "\"}").c_str()));
    s.ExpireSessions();
    // Taken before the deletion. The 2,500 numbers make batches of 1,000, 1,000 and 500, and
    // renewing the session adds none to the count.
    const int batches = s.Counter("del_batch");
    // On success this call leaves the text alone, so the result tells something only after a
    // failure.
    std::string result = "unchanged";
    EXPECT_TRUE(d.DeleteCards(&request, &result));
    EXPECT_EQ(result, "unchanged");
    EXPECT_TRUE(s.HttpCards().empty());
    EXPECT_EQ(s.Counter("del_batch") - batches, 3);
}

TEST_F(HttpStationTest, DoorsOpenByTheStationsOpenMode) {
    SetDeviceSettings(DeviceSettings{300, {}, "admin"});
    doorsim::StationConfig cfg;
    cfg.doorOpenMode = 2;
    doorsim::Station& s = StartStation(cfg);
    HTTPEGDevice& d = Http(s);
    ASSERT_TRUE(d.Login());
    // Starts with a value other than 5, so the check shows that the call filled it in from the
    // station.
    int lock = 1;
    EXPECT_EQ(d.OpenDoor(0, &lock), 0);
    EXPECT_EQ(lock, 5) << "the station's lock duration";
    // A copy of the requests so far. Its last entry shows how the door was opened, and its size
    // shows later that the refused doors sent nothing.
    const auto byPin = s.HttpRequests();
    EXPECT_NE(byPin.back().find("remotepin="), std::string::npos) << "mode 2 opens by PIN and password";
    EXPECT_EQ(s.DoorsOpened(), 1);
    // A door without a PIN, or no door of the record, sends nothing.
    EXPECT_EQ(d.OpenDoor(1, &lock), -18);
    EXPECT_EQ(d.OpenDoor(5, &lock), -18);
    EXPECT_EQ(s.HttpRequests().size(), byPin.size());
    // Mode 0 with the station's open function switched off: -11.
    s.Config().doorOpenMode = 0;
    s.Config().openDoorEnabled = false;
    EXPECT_EQ(d.OpenDoor(0, &lock), -11);
    // Mode 1 isn't opened from here either and has an error of its own, -19. The count below stays
    // at 1, so neither refusal opened a door.
    s.Config().doorOpenMode = 1;
    EXPECT_EQ(d.OpenDoor(0, &lock), -19);
    EXPECT_EQ(s.DoorsOpened(), 1);
}

TEST(DoorConfigText, WritesOnlyGivenKeysInTableOrder) {
    // The second case writes one value under two names. In the third, type_0 comes out before
    // type_1 although the JSON has them the other way round, and the empty end time is left out.
    // The last shows a space written as %20.
    struct {
        const char* json;
        const char* text;
    } const cases[] = {
        {R"({"duration_0":5})", "P15430=5"},
        {R"({"forced_door_open_time_0":"10"})", "forced_door_open_time=10&Pforced_door_open_time=10"},
        {R"({"type_1":"1","type_0":"2","end_time_0":""})", "P15429=2&P15455=1"},
        {R"({"type_0":"1 2"})", "P15429=1%202"},
    };
    for (const auto& c : cases) {
        ZBJson j(false);
        ASSERT_TRUE(j.parse(c.json));
        EXPECT_EQ(DoorConfigWriteText(&j), c.text) << c.json;
    }
}

TEST(ResCode, ReadsTheStationsResult) {
    EXPECT_EQ(ReadResCode("<Response><ResCode>0</ResCode></Response>"), 0);
    // A result other than 0 comes back negated, so 408 gives -408. A missing or empty code and
    // text that isn't XML all give -1, so no such answer can pass for success.
    EXPECT_EQ(ReadResCode("<Response><ResCode>408</ResCode></Response>"), -408);
    EXPECT_EQ(ReadResCode("<Response><RetMsg>x</RetMsg></Response>"), -1);
    EXPECT_EQ(ReadResCode("<Response><ResCode></ResCode></Response>"), -1);
    EXPECT_EQ(ReadResCode("not xml <"), -1);
}

// ---- LAN search -------------------------------------------------------------------------------

sockaddr_in At(const std::string& address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // The port goes in as 16 bits in network byte order, as the socket calls expect.
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    return a;
}

TEST_F(StationTest, LanSearchProbesFromEverySocketAndKeepsOneReplyPerMac) {
    doorsim::StationConfig a, b;
    a.name = "A";
    // A first byte of 02 marks a locally administered address, so these can't be the MAC of real
    // hardware.
    a.mac = "02:00:00:00:00:0A";
    b.name = "B";
    b.mac = "02:00:00:00:00:0B";
    doorsim::Station& sa = StartStation(a);
    doorsim::Station& sb = StartStation(b);
    doorsim::SearchResponder first, second;
    const std::string where = RandomLoopback();
    const int p1 = FreePort(), p2 = FreePort();
    // The first responder answers for both stations and the second for A only. Both sit on one
    // address and differ by port.
    ASSERT_TRUE(first.Start(where, p1, {&sa, &sb}));
    ASSERT_TRUE(second.Start(where, p2, {&sa}));  // A answers twice

    // A liar answering with less than a whole record is ignored.
    const int liar = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in liarAt = At(where, FreePort());
    // Bound before the search starts, so that a probe arriving early waits in the socket until the
    // thread reads it.
    ASSERT_EQ(bind(liar, reinterpret_cast<sockaddr*>(&liarAt), sizeof liarAt), 0);
    std::thread lies([&] {
        pollfd p{liar, POLLIN, 0};
        // Two probes are expected, one from each usable local address. The time limit of 5 seconds
        // lets the thread end if one doesn't come.
        for (int i = 0; i < 2 && poll(&p, 1, 5000) > 0; ++i) {
            uint8_t buf[512];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            if (recvfrom(liar, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len) <= 0) break;
            std::vector<uint8_t> reply = sb.SearchReply();
            // With a MAC of its own the reply would appear as a third station if it were accepted.
            // Only 100 bytes of it are sent, so it has to be dropped for its length.
            reply[23] = 0xEE;  // another MAC
            sendto(liar, reply.data(), 100, 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    });

    NQBroadcast::Options o;
    o.targets = {At(where, p1), At(where, p2), liarAt};
    // The last entry can't be used as an address and must be passed over without stopping the
    // probes from the other two.
    o.localAddresses = [] { return std::vector<std::string>{"127.0.0.1", "127.0.0.2", "not an address"}; };
    o.targetGap = 5ms;
    DeviceSearch search;
    search.Start(o);
    // Three whole replies would come to each probing socket, two of them from A, but the results
    // hold one entry for each MAC.
    ASSERT_TRUE(WaitUntil([&] { return search.Results().size() == 2 && first.Probes().size() == 2; }, 10s));
    EXPECT_EQ(first.Probes(), (std::vector<std::string>{"127.0.0.1", "127.0.0.2"}));
    EXPECT_EQ(second.Probes().size(), 2u);
    std::vector<NetParam> found = search.Results();
    EXPECT_EQ(MacText(found[0]), "02:00:00:00:00:0A");
    EXPECT_STREQ(found[1].name, "B");
    EXPECT_EQ(found[1].webPort, static_cast<uint32_t>(sb.HttpPort()));
    // The thread still uses the socket, so it is joined before the socket is closed.
    lies.join();
    close(liar);

    // A new search empties the results and probes again.
    o.targets = {At(where, p2)};
    // Started again without a stop in between. The second responder has seen two probes and gets
    // two more, and as it answers for A only, B must be gone from the results.
    search.Start(o);
    ASSERT_TRUE(WaitUntil([&] { return second.Probes().size() == 4; }, 10s));
    EXPECT_TRUE(WaitUntil([&] { return search.Results().size() == 1; }, 10s));
    // Ends the search while the responders and stations it talks to still exist.
    search.Stop();
}

}  // namespace
