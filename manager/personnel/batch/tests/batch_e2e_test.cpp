// The batch work through the client's proxy against a KDXServer the test
// starts: person groups added and read back as a tree, a personnel file
// written by the export imported with the server's progress events, a batch
// change and a chunked delete; and the batch door-open worker reaching two
// kdx-doorsim stations through the server.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/SharedText.h"
#include "common/json/ZBJson.h"
#include "manager/personnel/batch/BatchDoorOpen.h"
#include "manager/personnel/batch/BatchPersons.h"
#include "manager/personnel/batch/PersonExport.h"
#include "manager/personnel/batch/PersonGroups.h"
#include "manager/personnel/batch/PersonImport.h"
#include "manager/personnel/batch/tests/door_stations.h"
#include "manager/personnel/batch/tests/persons_file.h"
#include "manager/shell/EntranceGuardServer.h"
#include "netclient/NQNetClient.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"
#include "tests/e2e/server_devices/StationEvents.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char kOperator[] = "oper1";
constexpr char kPassword[] = "Abcdef12";

class BatchAgainstServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Prepare({"VerifierIterations=4096"}));
        ASSERT_TRUE(server_.Start()) << server_.Log();
        admin_ = std::make_unique<e2e::TestOperator>(server_.Port(), server_.CaFile());
        ASSERT_FALSE(admin_->Login("admin", "quorv").empty());
        const std::string added = admin_->Command(35, std::string(R"({"oper":"add","user_name":")") + kOperator +
                                                          R"(","password":")" + kPassword + R"(","right":-1})");
        ASSERT_EQ(e2e::TestOperator::Member(added, "res"), "ok") << added;
        char tmpl[] = "/tmp/kdx-batch-e2e-XXXXXX";
        home_ = mkdtemp(tmpl);
        fs::create_directories(home_ / "Data");
        setenv("KDX_HOME", home_.c_str(), 1);
        ASSERT_EQ(NQNET_Startup(0, 0, nullptr, 0), 1);
        proxy_.Server().Host = L"127.0.0.1";
        proxy_.Server().TransSvrPort = static_cast<uint32_t>(server_.Port());
        std::string res;
        ASSERT_EQ(proxy_.Login(kOperator, kPassword, res), 1) << res;
    }
    void TearDown() override {
        proxy_.StopEventSubscription();
        NQNET_Cleanup();
        unsetenv("KDX_HOME");
        server_.keep = HasFailure();
        fs::remove_all(home_);
    }
    std::string Send(int cmd, const std::string& payload) {
        char* reply = nullptr;
        int length = 0;
        if (proxy_.SendCommand(cmd, payload.c_str(), &reply, &length) < 0) return "failed";
        const std::string text(reply ? reply : "", reply ? static_cast<size_t>(length) : 0);
        delete[] reply;
        return text;
    }
    std::string Sql(const std::string& statement) { return server_.Sql("SystemData", statement); }

    e2e::ServerProgram server_;
    std::unique_ptr<e2e::TestOperator> admin_;
    CEntranceGuardServer proxy_;
    fs::path home_;
};

TEST_F(BatchAgainstServer, GroupsImportBatchChangeAndChunkedDelete) {
    // A group tree of three levels.
    PERSON_GROUP_UNIT top = MakeGroupRecord(0, 0, 0, L"Staff");
    ASSERT_EQ(proxy_.SetPersonGroup(&top, 0), 0);
    std::vector<PERSON_GROUP_UNIT> groups;
    ASSERT_EQ(LoadPersonGroups(proxy_, &groups), 0);
    ASSERT_EQ(groups.size(), 1u);
    PERSON_GROUP_UNIT child = MakeGroupRecord(0, groups[0].id, 0, L"Night, shift");
    ASSERT_EQ(proxy_.SetPersonGroup(&child, 0), 0);
    ASSERT_EQ(LoadPersonGroups(proxy_, &groups), 0);
    ASSERT_EQ(groups.size(), 2u);
    const int32_t topId = groups[0].id, childId = groups[1].id;
    EXPECT_STREQ(groups[1].name, "Night, shift");
    EXPECT_TRUE(IsSubGroupOf(childId, topId, groups.data(), 2));
    EXPECT_EQ(CheckGroupEdit(L"Staff", topId, childId, groups.data(), 2), GroupEditCheck::kParentIsBelow);
    EXPECT_EQ(CheckGroupEdit(L"Staff", 0, 0, groups.data(), 2), GroupEditCheck::kTaken);

    // The export's file, with a comma and a quote in a name, goes back in.
    const std::string file = PersonsFile("bx", "8800000", 100, 3);
    const std::string path = (home_ / "persons.csv").string();
    std::ofstream(path, std::ios::binary) << file;
    std::string text;
    ASSERT_EQ(ReadImportFile(path, &text), ImportHeaderCheck::kOk);

    ASSERT_TRUE(proxy_.StartEventSubscription());
    std::this_thread::sleep_for(1s);  // the subscription holds before the import starts
    proxy_.SetImportProgress(0);
    const std::string reply = Send(kCmdRecoverPersons, RecoverPersonsPayload(true, text));
    EXPECT_TRUE(RecoverStarted(RecoverReplyRes(reply.c_str(), static_cast<int>(reply.size())))) << reply;
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (proxy_.ImportProgress() < 100 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(50ms);
    ASSERT_GE(proxy_.ImportProgress(), 100) << server_.Log();
    ASSERT_EQ(Sql("SELECT COUNT(*) FROM tbPersonel"), "3") << server_.Log();
    EXPECT_EQ(Sql("SELECT PersonName FROM tbPersonel WHERE fdUserName='bx002'"), "Doe, \"J2\"");

    // A batch change of the group only.
    const std::string idsText = Sql("SELECT group_concat(ID, ',') FROM tbPersonel");
    std::vector<uint32_t> ids;
    for (int id : SplitToInts(idsText + ",", ",")) ids.push_back(static_cast<uint32_t>(id));
    ASSERT_EQ(ids.size(), 3u);
    BatchPersonChanges change;
    change.group = true;
    change.groupId = childId;
    Send(kCmdUpdatePersons, UpdatePersonsPayload(ids, change));
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tbPersonel WHERE fdGroupID=" + std::to_string(childId)), "3");
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tbPersonel WHERE CardEnable=1"), "3");  // left as it was

    // The delete queue in chunks.
    std::deque<uint32_t> queue(ids.begin(), ids.end());
    for (std::string chunk; !(chunk = NextDeleteChunk(queue)).empty();) Send(kCmdDeletePersons, chunk);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tbPersonel"), "0");
}

// Two stations of the simulator added to the server; the worker opens the
// first door on both, and a third row whose station is offline is skipped.
TEST_F(BatchAgainstServer, DoorWorkerReachesSimulatedStationsThroughTheServer) {
    e2e::DoorSim sim;
    const std::string list = StartTwoDoorStations(sim);
    ASSERT_FALSE(list.empty());
    ASSERT_NE(Send(0, list).find("ok"), std::string::npos);
    const std::string before = sim.Command("settings A");

    BatchDoorJob job;
    job.action = 1;
    job.door = 0;
    job.holdText = L"90";
    // Ids and link states as the device list reports them.
    // Each press reads the link states as the device list reports them; a
    // station whose last login failed (10) is skipped with -13. The operator
    // presses again until both stations are reached.
    std::vector<std::pair<int, int>> results;
    for (int press = 0; press < 40; ++press) {
        const std::string listed = Send(5, "");
        ZBJson envelope(false), devices(false);
        ASSERT_TRUE(envelope.parse(listed.c_str()) && devices.parse(envelope.getString("data", "")));
        auto* items = dynamic_cast<ZBJsonArray*>(devices.getArray("list"));
        ASSERT_TRUE(items && items->getSize() == 2) << listed;
        job.stations.clear();
        std::vector<std::pair<int, int>> expected;
        for (int row = 0; row < 2; ++row) {
            ZBJson* item = items->getItem(static_cast<unsigned>(row));
            const int status = item->getNumber("link_status", -1);
            job.stations.push_back({row, static_cast<uint32_t>(item->getNumber("id", 0)), [status] { return status; }});
            expected.emplace_back(status == 0 || status == 12 ? 0 : status == 11 ? -12 : -13, row);
        }
        job.stations.push_back({2, 999, [] { return 10; }});
        expected.emplace_back(-13, 2);
        std::atomic<bool> running{true};
        results.clear();
        std::thread worker([&] {
            RunBatchDoorJob(
                job, running,
                [this](int cmd, const char* data, char** reply, int* len) {
                    return proxy_.SendCommand(cmd, data, reply, len);
                },
                [&](int code, int row) { results.emplace_back(code, row); });
        });
        worker.join();
        ASSERT_EQ(results, expected) << listed;
        if (results[0].first == 0 && results[1].first == 0) break;
        std::this_thread::sleep_for(500ms);
    }
    ASSERT_EQ(results, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {-13, 2}}));
    // The hold time reached both stations' settings.
    const std::string afterA = sim.Command("settings A"), afterB = sim.Command("settings B");
    EXPECT_NE(afterA, before);
    EXPECT_NE(afterA.find("90"), std::string::npos) << afterA;
    EXPECT_NE(afterB.find("90"), std::string::npos) << afterB;
}

}  // namespace
