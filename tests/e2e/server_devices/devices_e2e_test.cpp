// The built server driving a text-protocol station of kdx-doorsim: an
// operator adds the station with command 0, subscribes to the event push
// and sees its link and alarms; the access logs arrive in the record files
// by period and on demand; a station that vanishes comes back with its link
// states in order and its pull resumes without duplicates; the device is
// there again after a restart. Cards, schedules, doors and the LAN search
// through the program are the commands' suite (tests/e2e/server_commands).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "server/app/tests/server_process.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"
#include "tests/e2e/server_devices/StationEvents.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::TestOperator;
using servertest::WaitFor;

namespace {

constexpr int kPullSeconds = 15;
constexpr uint64_t kRecord = 704;  // one access-log record in a record file

using e2e::Events;
using e2e::RandomLoopback;
uint64_t Size(const fs::path& p) { return e2e::FileSize(p); }

class DevicesProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Prepare({"VerifierIterations=4096", "LogPullSeconds=" + std::to_string(kPullSeconds)}));
        // Station A on an address of its own (its services' ports are fixed),
        // holding 5 access-log records.
        for (int attempt = 0; attempt < 5 && !sim_.StationPorts("A").mctp; ++attempt) {
            addr_ = RandomLoopback();
            if (!sim_.Start({"--station", "name=A,addr=" + addr_ + ",fixed=1,logs=5"})) sim_.Stop();
        }
        ASSERT_GT(sim_.StationPorts("A").mctp, 0);
    }
    void TearDown() override { server_.keep = HasFailure(); }

    void StartAndLogIn() {
        ASSERT_TRUE(server_.Start()) << server_.Log();
        admin_ = std::make_unique<TestOperator>(server_.Port(), server_.CaFile());
        ASSERT_FALSE(admin_->Login("admin", "quorv").empty());
    }
    fs::path Records(const char* day) const { return server_.Home() / "KDXLog" / "10" / day; }

    e2e::ServerProgram server_;
    e2e::DoorSim sim_;
    std::string addr_;
    std::unique_ptr<TestOperator> admin_;
};

TEST_F(DevicesProgram, StationIsLinkedReportsAlarmsDeliversLogsAndSurvivesAbsenceAndRestart) {
    StartAndLogIn();
    const auto ports = sim_.StationPorts("A");
    const std::string added = admin_->Command(
        0, R"({"list":[{"name":"Gate A","type":3,"addr":")" + addr_ +
               R"(","rtsp_user":"admin","rtsp_password":"pass","web_user":"admin","web_password":"webpass",)"
               R"("doorpinpassword":"1234","rtspport":)" +
               std::to_string(ports.mctp) + R"(,"webport":)" + std::to_string(ports.http) + R"(,"https":0}]})");
    ASSERT_EQ(TestOperator::Member(added, "res"), "ok") << added;
    // The unchanged link state is reported again at every keep-alive of the
    // alarm link, so a subscriber that comes after the device still sees it.
    auto events = std::make_unique<Events>(server_, admin_->Cookie());
    ASSERT_EQ(events->Answer(), "Response=OK");
    const std::string link12 = R"({"device":10,"type":"link","status":12})";
    const std::string link10 = R"({"device":10,"type":"link","status":10})";
    ASSERT_GE(events->Find(link12), 0) << server_.Log();

    // The alarm link's events.
    EXPECT_EQ(sim_.Command("alarm A CMD:ALARM MCTP/1.0\\n@5@1\\nEND\\n"), "ok 1");
    EXPECT_GE(events->Find(R"({"device":10,"type":"alarm","alarm_type":5,"alarm_value":1})"), 0);
    EXPECT_EQ(sim_.Command("alarm A CMD:TAMPER_ALARM MCTP/1.0\\n@0@3\\nEND\\n"), "ok 1");
    EXPECT_GE(events->Find(R"({"device":10,"type":"alarm","alarm_type":1,"alarm_value":3})"), 0);

    // The first pull comes with the device; then by period and on demand.
    const fs::path day1 = Records("20240101_1.log2"), day2 = Records("20240102_1.log2");
    ASSERT_TRUE(WaitFor([&] { return Size(day1) == 5 * kRecord; }, 60s));
    EXPECT_EQ(sim_.Command("logs A 20240102 1 3"), "ok 3");
    ASSERT_TRUE(WaitFor([&] { return Size(day2) == 3 * kRecord; }, std::chrono::seconds(2 * kPullSeconds + 10)))
        << "the periodic pull";
    EXPECT_EQ(sim_.Command("logs A 20240102 1 2"), "ok 2");
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(TestOperator::Member(admin_->Command(29, R"({"chan":10})"), "res"), "ok");
    EXPECT_TRUE(WaitFor([&] { return Size(day2) == 5 * kRecord; }, 60s));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(kPullSeconds - 3)) << "on demand";

    // The station vanishes and comes back: down, then alive again, in order.
    const size_t before = events->Count();
    EXPECT_EQ(sim_.Command("down A"), "ok");
    const int down = events->Find(link10, before);
    ASSERT_GE(down, 0);
    EXPECT_EQ(sim_.Command("up A"), "ok");
    EXPECT_GE(events->Find(link12, static_cast<size_t>(down)), down);
    // The pull resumes behind what the files hold: nothing twice.
    EXPECT_EQ(sim_.Command("logs A 20240103 1 2"), "ok 2");
    admin_->Command(29, R"({"chan":0})");
    EXPECT_TRUE(WaitFor([&] { return Size(Records("20240103_1.log2")) == 2 * kRecord; }, 60s));
    EXPECT_EQ(Size(day1), 5 * kRecord);
    EXPECT_EQ(Size(day2), 5 * kRecord);

    // A restart finds the device again, linked.
    events.reset();
    EXPECT_EQ(server_.Stop(), 0);
    EXPECT_NE(server_.Log().find("Devices loaded: 0"), std::string::npos);
    StartAndLogIn();
    events = std::make_unique<Events>(server_, admin_->Cookie());
    EXPECT_GE(events->Find(link12), 0);
    EXPECT_NE(admin_->Command(5, "{}").find("Gate A"), std::string::npos);
    EXPECT_NE(server_.Log().find("Devices loaded: 1"), std::string::npos);
    events.reset();
    EXPECT_EQ(server_.Stop(), 0);
}

}  // namespace
