// The built server driving an HTTP door station of kdx-doorsim over HTTPS
// with the station's own certificate: an operator adds the station with
// command 0 (model 6: the HTTP device class), and through the server's
// commands its doors open, persons go to it as user files (CSV and the
// prepared form) and come back as card pages, cards are deleted and
// imported, groups and schedules are reconciled; its websocket events reach
// a subscribed operator; its access log is pulled behind a cursor that holds
// across a restart; a changed certificate is refused and logged. Texts that
// try to add fields or rows arrive at the station as data.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/crypto/codec.h"
#include "server/app/tests/server_process.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"
#include "tests/e2e/server_devices/StationEvents.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::TestOperator;
using servertest::WaitFor;

namespace {

constexpr uint64_t kRecord = 704;
constexpr int kHttpModel = 3 + (6 << 8);  // door station, model 6

using e2e::RandomLoopback;
uint64_t Size(const fs::path& p) { return e2e::FileSize(p); }

using Record = std::map<std::string, std::string>;

// The simulator's answer of records ("ok k=v&k=v k=v ..."), values decoded.
std::vector<Record> Records(const std::string& answer) {
    std::vector<Record> out;
    std::istringstream in(answer.substr(answer.rfind("ok", 0) == 0 ? 2 : 0));
    std::string one;
    while (in >> one) {
        Record r;
        std::istringstream fields(one);
        std::string pair;
        while (std::getline(fields, pair, '&')) {
            const size_t eq = pair.find('=');
            r[pair.substr(0, eq)] = eq == std::string::npos ? "" : kdx::crypto::PercentDecode(pair.substr(eq + 1));
        }
        out.push_back(r);
    }
    return out;
}

const Record* FindBy(const std::vector<Record>& list, const std::string& key, const std::string& value) {
    for (const Record& r : list)
        if (r.count(key) && r.at(key) == value) return &r;
    return nullptr;
}

// Whether an event containing part came in time.
bool Saw(e2e::Events& events, const std::string& part) { return events.Find(part) >= 0; }

class HttpStationProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The server logs in with the web user typed for the station (the
        // simulator's is "admin"); the account setting only stands in for a
        // station without one, so it names another here.
        ASSERT_TRUE(server_.Prepare({"VerifierIterations=4096", "LogPullSeconds=600", "HttpStationAccount=kdxmgr"}));
        for (int attempt = 0; attempt < 5 && !sim_.StationPorts("H").http; ++attempt) {
            addr_ = RandomLoopback();
            if (!sim_.Start({"--station", "name=H,addr=" + addr_ + ",https=1"})) sim_.Stop();
        }
        ASSERT_GT(sim_.StationPorts("H").http, 0);
    }
    void TearDown() override { server_.keep = HasFailure(); }

    void StartAndLogIn() {
        ASSERT_TRUE(server_.Start()) << server_.Log();
        admin_ = std::make_unique<TestOperator>(server_.Port(), server_.CaFile());
        ASSERT_FALSE(admin_->Login("admin", "quorv").empty());
    }
    std::string Cmd(int cmd, const std::string& data) { return admin_->Command(cmd, data); }
    static std::string Res(const std::string& reply) { return TestOperator::Member(reply, "res"); }
    std::vector<Record> Sim(const std::string& what) { return Records(sim_.Command(what + " H")); }
    int Count(const std::string& key) { return std::atoi(sim_.Command("count H " + key).substr(3).c_str()); }
    fs::path Records10(const char* name) const { return server_.Home() / "KDXLog" / "10" / name; }

    e2e::ServerProgram server_;
    e2e::DoorSim sim_;
    std::string addr_;
    std::unique_ptr<TestOperator> admin_;
};

TEST_F(HttpStationProgram, DrivesTheStationThroughTheServerCommands) {
    StartAndLogIn();
    const int http = sim_.StationPorts("H").http;
    ASSERT_EQ(Res(Cmd(0, R"({"list":[{"name":"Web H","type":)" + std::to_string(kHttpModel) + R"(,"addr":")" + addr_ +
                             R"(","web_user":"admin","web_password":"webpass","doorpinpassword":"1234",)"
                             R"("rtspport":554,"webport":)" +
                             std::to_string(http) + R"(,"https":1}]})")),
              "ok");
    auto events = std::make_unique<e2e::Events>(server_, admin_->Cookie());
    ASSERT_EQ(events->Answer(), "Response=OK");
    // Login with cookie and session id: the subscription announces the sid,
    // and the station's keep-alive echo reports the link alive.
    ASSERT_TRUE(Saw(*events, R"({"device":10,"type":"link","status":12})")) << server_.Log();
    EXPECT_NE(sim_.Command("wsrecv H").find("%7B%22sid%22%3A%22"), std::string::npos);
    EXPECT_NE(server_.Log().find("certificate pinned"), std::string::npos);

    // Station events reach the subscribed operator.
    EXPECT_EQ(sim_.Command(R"(ws H {"avsRsp":"kdxEventReport","avs_data":{"type":"5"}})"), "ok 1");
    EXPECT_TRUE(Saw(*events, R"({"device":10,"type":"alarm","alarm_type":10,"alarm_value":0})"));

    // A door opens with the station's challenge; its lock duration comes back.
    const std::string door = Cmd(16, R"({"id":10,"door_index":0})");
    EXPECT_EQ(TestOperator::Number(door, "open_door_res"), 0) << door;
    EXPECT_EQ(TestOperator::Number(door, "lock_duration"), 5);
    EXPECT_EQ(sim_.Command("doors H"), "ok 1");

    // Persons as the station's user file: texts that try to add a field, a
    // row or a quoted end arrive as data, one row each.
    ASSERT_EQ(Res(Cmd(36, R"({"oper":"add","id":9601,"name":"Ann&door_ctrl_1=1","cardNum":"C9601","cardenable":1})")),
              "ok");
    ASSERT_EQ(Res(Cmd(36, R"({"oper":"add","id":9602,"name":"Bo\n1,Mallory,0","cardNum":"C9602","userid":"u2"})")),
              "ok");
    ASSERT_EQ(Res(Cmd(36, R"({"oper":"add","id":9603,"name":"Cy \"Q\", Jr","cardNum":"C9603","userid":"u3"})")), "ok");
    const std::string users = Cmd(26, R"({"id":10,"uuid_list":"9601,9602,9603,777"})");
    EXPECT_EQ(TestOperator::Member(users, "sync_res"), "wait_for_response") << users;
    EXPECT_TRUE(Saw(*events, R"({"device":10,"type":"access_card_import","res":0})"));
    auto cards = Sim("httpcards");
    ASSERT_EQ(cards.size(), 3u) << sim_.Command("httpcards H");
    EXPECT_EQ(Count("csv_rows"), 3);
    ASSERT_NE(FindBy(cards, "card_num", "C9601"), nullptr);
    EXPECT_EQ(FindBy(cards, "card_num", "C9601")->at("username"), "Ann&door_ctrl_1=1");
    EXPECT_EQ(FindBy(cards, "card_num", "C9601")->at("door_ctrl_1"), "0");
    EXPECT_EQ(FindBy(cards, "card_num", "C9602")->at("username"), "Bo 1,Mallory,0");
    EXPECT_EQ(FindBy(cards, "card_num", "C9603")->at("username"), "Cy \"Q\", Jr");
    EXPECT_EQ(FindBy(cards, "card_num", "C9603")->at("user_id"), "u3");
    const auto csv = Sim("uploads");
    ASSERT_EQ(csv.size(), 2u) << "persons without and with a user id";
    EXPECT_EQ(csv[0].at("file"), "user_data.csv");

    // The prepared form goes as it is, with its import password.
    const std::string secret("SEC\0\x01\xff\nDATA", 11);
    const std::string sec = kdx::crypto::Base64Encode(secret.data(), secret.size());
    EXPECT_EQ(TestOperator::Member(Cmd(26, R"({"id":10,"data_type":2,"sec_data":")" + sec +
                                               R"(","sec_data_size":11,"import_pw":"import"})"),
                                   "sync_res"),
              "wait_for_response");
    const auto uploads = Sim("uploads");
    ASSERT_EQ(uploads.size(), 3u);
    EXPECT_EQ(uploads[2].at("file"), "user_data.sec");
    EXPECT_EQ(uploads[2].at("content"), secret);
    EXPECT_EQ(TestOperator::Member(Cmd(26, R"({"id":10,"data_type":2,"sec_data":")" + sec +
                                               R"(","sec_data_size":11,"import_pw":"wrong&x=1"})"),
                                   "sync_res"),
              "connect failed");

    // Card pages as the station gives them.
    const std::string page1 = TestOperator::Inner(Cmd(39, R"({"id":10,"page":1,"pageSize":2})"));
    const std::string page2 = TestOperator::Inner(Cmd(39, R"({"id":10,"page":2,"pageSize":2})"));
    EXPECT_NE(page1.find("Ann&door_ctrl_1=1"), std::string::npos) << page1;
    EXPECT_EQ(page1.find("C9603"), std::string::npos) << page1;
    EXPECT_NE(page2.find("C9603"), std::string::npos) << page2;

    // Groups and schedules: added once, then only changed where they differ.
    ASSERT_EQ(admin_->Action("setpersongroup", "oper=0&id=5&name=A&B\r\n&parentid=0&schid=2").ok, true);
    ASSERT_TRUE(admin_
                    ->Action("setvalidcardschedule", "id=1&name=" + kdx::crypto::PercentEncode("s1&door_ctrl_1=1") +
                                                         "&datetime=" + kdx::crypto::PercentEncode("1@0800@1200") +
                                                         "&holidayid=2")
                    .ok);
    EXPECT_EQ(TestOperator::Member(Cmd(25, R"({"id":10})"), "sync_res"), "");
    auto groups = Sim("httpgroups");
    ASSERT_NE(FindBy(groups, "groupname", "A&B"), nullptr) << sim_.Command("httpgroups H");
    EXPECT_EQ(FindBy(groups, "groupname", "A&B")->at("schid"), "2");
    const auto settings = Sim("settings");
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_EQ(settings[0].at("P15200"), "s1&door_ctrl_1=1@2,1@0800@1200,");
    EXPECT_EQ(settings[0].count("door_ctrl_1"), 0u);
    EXPECT_NE(TestOperator::Inner(Cmd(19, R"({"id":10})")).find("A&B"), std::string::npos);
    EXPECT_EQ(TestOperator::Member(Cmd(25, R"({"id":10})"), "sync_res"), "");
    EXPECT_EQ(Count("group_add"), 1);
    EXPECT_EQ(Count("group_set"), 1) << "the station numbered it 1, the server 5";
    EXPECT_EQ(Sim("httpgroups").size(), 1u);

    // Cards deleted by number, one batch; the rest imported: all known.
    EXPECT_EQ(
        TestOperator::Member(Cmd(27, R"({"id":10,"card_number_list":"C9601,C9602","user_id_list":"u2"})"), "sync_res"),
        "");
    EXPECT_EQ(Count("del_batch"), 1);
    cards = Sim("httpcards");
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].at("card_num"), "C9603");
    const std::string imported = Cmd(28, R"({"id":10})");
    EXPECT_EQ(TestOperator::Number(imported, "add_card_count"), 1) << imported;
    EXPECT_EQ(server_.Sql("SystemData", "SELECT COUNT(*) FROM tbPersonel WHERE CardNum='C9603'"), "1");

    // The access log: a backlog of several pages in one pull, then a restart
    // without the cursor file neither repeats nor loses a record.
    EXPECT_EQ(sim_.Command("httplogs H 20240301 400"), "ok 400");
    EXPECT_EQ(Res(Cmd(29, R"({"chan":10})")), "ok");
    const fs::path day1 = Records10("20240301_0.log2"), day2 = Records10("20240302_0.log2");
    ASSERT_TRUE(WaitFor([&] { return Size(day1) == 400 * kRecord; }, 60s)) << Size(day1);
    EXPECT_TRUE(WaitFor([&] { return Size(Records10("endid")) == 4u; }, 10s));

    // The session is renewed every minute.
    EXPECT_TRUE(WaitFor([&] { return Count("keepalive") > 0; }, 90s));

    events.reset();
    EXPECT_EQ(server_.Stop(), 0);
    fs::remove(Records10("endid"));
    EXPECT_EQ(sim_.Command("httplogs H 20240302 5"), "ok 5");
    StartAndLogIn();
    ASSERT_TRUE(WaitFor([&] { return Size(day2) == 5 * kRecord; }, 60s)) << server_.Log();
    EXPECT_EQ(Size(day1), 400 * kRecord);
    // The cursor is written after the page's records: it may follow a moment later.
    EXPECT_TRUE(WaitFor([&] { return Size(Records10("endid")) == 4u; }, 10s));

    // Another certificate on the station's port: refused and logged.
    sim_.Command("cert H 1");
    const std::string refused = Cmd(16, R"({"id":10,"door_index":0})");
    EXPECT_NE(TestOperator::Number(refused, "open_door_res"), 0) << refused;
    EXPECT_EQ(sim_.Command("doors H"), "ok 1");
    EXPECT_TRUE(WaitFor([&] { return server_.Log().find("presented another certificate") != std::string::npos; }, 30s));
    EXPECT_EQ(server_.Stop(), 0);
}

}  // namespace
