#pragma once
// The attendance suites' server session: a KDXServer started for the test
// (its factory password changed, as the server insists before anything
// else), an operator with every right, and the client's proxy logged in as
// it, the media library's pins kept in a temporary program folder. Record
// blocks are read as the pages read them: whole records, bounded.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "manager/attendance/schedules/ScheduleRules.h"
#include "manager/shell/EntranceGuardServer.h"
#include "netclient/NQNetClient.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"

namespace attendance_test {

namespace fs = std::filesystem;
using namespace attendance;

constexpr char kOperator[] = "attend1";
constexpr char kPassword[] = "Abcdef12";

class AttendanceServerSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Prepare({"VerifierIterations=4096"}));
        ASSERT_TRUE(server_.Start()) << server_.Log();
        {
            e2e::TestOperator factory(server_.Port(), server_.CaFile());
            ASSERT_FALSE(factory.Login("admin", "quorv").empty());
            factory.Command(35, R"({"oper":"modify","id":1,"user_name":"admin","password":"Adm1n-pass","right":-1})");
        }
        e2e::TestOperator admin(server_.Port(), server_.CaFile());
        ASSERT_FALSE(admin.Login("admin", "Adm1n-pass").empty());
        const std::string added = admin.Command(35, std::string(R"({"oper":"add","user_name":")") + kOperator +
                                                        R"(","password":")" + kPassword + R"(","right":-1})");
        ASSERT_EQ(e2e::TestOperator::Member(added, "res"), "ok") << added;

        char tmpl[] = "/tmp/kdx-attend-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home_ = tmpl;
        fs::create_directories(home_ / "Data");
        // The media library keeps its pins in this folder's Data/server_pins.
        setenv("KDX_HOME", home_.c_str(), 1);
        ASSERT_EQ(NQNET_Startup(0, 0, nullptr, 0), 1);
        started_ = true;
        proxy_ = std::make_unique<CEntranceGuardServer>();
        proxy_->Server().Host = L"127.0.0.1";
        proxy_->Server().TransSvrPort = static_cast<uint32_t>(server_.Port());
        std::string res;
        ASSERT_EQ(proxy_->Login(kOperator, kPassword, res), 1) << res;
    }

    void TearDown() override {
        proxy_.reset();
        if (started_) NQNET_Cleanup();
        unsetenv("KDX_HOME");
        server_.keep = HasFailure();
        if (!home_.empty()) fs::remove_all(home_);
    }

    // The time frames as the pane reads them: room for what the call may
    // write, the first 32 kept.
    std::vector<TIMEFRAME_UNIT> TimeFrames() {
        std::vector<TIMEFRAME_UNIT> buffer(kTimeFrameReplyRecords);
        int bytes = 0;
        EXPECT_EQ(proxy_->GetTimeFrame(reinterpret_cast<char*>(buffer.data()), &bytes), 0);
        buffer.resize(static_cast<size_t>(KeptRecords(bytes, sizeof(TIMEFRAME_UNIT), kMaxTimeFrames)));
        return buffer;
    }

    template <typename Unit, typename Get>
    std::vector<Unit> Block(Get get) {
        char* body = nullptr;
        int bytes = 0;
        EXPECT_EQ(get(&body, &bytes), 0);
        std::vector<Unit> out(static_cast<size_t>(KeptRecords(bytes, sizeof(Unit), 10000)));
        if (!out.empty()) std::memcpy(out.data(), body, out.size() * sizeof(Unit));
        NQNET_FreeBuffer(body);
        return out;
    }

    e2e::ServerProgram server_;
    fs::path home_;
    std::unique_ptr<CEntranceGuardServer> proxy_;

private:
    bool started_ = false;
};

}  // namespace attendance_test
