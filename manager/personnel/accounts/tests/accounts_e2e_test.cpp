// The account commands through the client's proxy against a KDXServer the
// test starts: the forced change of the factory password, an account added
// with the video right, its rights changed without touching its password,
// the server refusing an ordinary operator's account change, the own
// password change, and the delete. The list never carries a password.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "manager/personnel/accounts/OperatorAccounts.h"
#include "manager/shell/EntranceGuardServer.h"
#include "netclient/NQNetClient.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"

namespace fs = std::filesystem;

namespace {

class AccountsAgainstServer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Prepare({"VerifierIterations=4096"}));
        ASSERT_TRUE(server_.Start()) << server_.Log();
        char tmpl[] = "/tmp/kdx-accounts-XXXXXX";
        home_ = mkdtemp(tmpl);
        fs::create_directories(home_ / "Data");
        // The media library keeps its pins in this folder's Data/server_pins.
        setenv("KDX_HOME", home_.c_str(), 1);
        ASSERT_EQ(NQNET_Startup(0, 0, nullptr, 0), 1);
    }
    void TearDown() override {
        NQNET_Cleanup();
        unsetenv("KDX_HOME");
        fs::remove_all(home_);
    }
    // 1 logged in, 0 refused.
    int LoginAs(CEntranceGuardServer& proxy, const char* user, const char* password) {
        proxy.Server().Host = L"127.0.0.1";
        proxy.Server().TransSvrPort = static_cast<uint32_t>(server_.Port());
        std::string res;
        return proxy.Login(user, password, res);
    }
    // The server's "res" of one account command.
    static std::string Res(CEntranceGuardServer& proxy, const std::string& payload) {
        char* reply = nullptr;
        int length = 0;
        if (proxy.SendCommand(kCmdManageUsers, payload.c_str(), &reply, &length) < 0) return "failed";
        const std::string text(reply ? reply : "", reply ? static_cast<size_t>(length) : 0);
        delete[] reply;
        return text;
    }
    std::vector<OperatorAccount> List(CEntranceGuardServer& proxy) {
        std::vector<OperatorAccount> accounts;
        EXPECT_EQ(LoadAccounts(proxy, &accounts), 0);
        return accounts;
    }

    e2e::ServerProgram server_;
    fs::path home_;
};

TEST_F(AccountsAgainstServer, AccountsAreManagedWithinTheOperatorsRights) {
    CEntranceGuardServer master;
    ASSERT_EQ(LoginAs(master, "admin", "quorv"), 1);
    ASSERT_EQ(master.Rights(), -1);
    // The factory password replaced on the logged-in super administrator.
    {
        const auto first = List(master);
        const OperatorAccount* self = FindAccount(first, L"admin");
        ASSERT_NE(self, nullptr);
        ASSERT_EQ(FindMasterAccount(first), self);
        ASSERT_EQ(SendAccountChange(master, ModifyAccountPayload(self->id, L"admin", L"Master123x", RIGHT_ALL)), 0);
    }
    {
        CEntranceGuardServer again;
        EXPECT_EQ(LoginAs(again, "admin", "quorv"), 0);
        ASSERT_EQ(LoginAs(again, "admin", "Master123x"), 1);
    }
    // The change ended the session: log in again, as the client does.
    ASSERT_EQ(LoginAs(master, "admin", "Master123x"), 1);

    ASSERT_EQ(SendAccountChange(master, AddAccountPayload(L"guard", L"Guard1234", kNewAccountRights)), 0);
    auto accounts = List(master);
    const OperatorAccount* guard = FindAccount(accounts, L"guard");
    ASSERT_NE(guard, nullptr);
    EXPECT_EQ(guard->right, RIGHT_VIDEO);
    const uint32_t guardId = guard->id;
    // A rights change with an empty password keeps the stored one.
    ASSERT_EQ(SendAccountChange(master, ModifyAccountPayload(guardId, L"guard", L"", RIGHT_VIDEO | RIGHT_DEVICES)), 0);
    CEntranceGuardServer ordinary;
    ASSERT_EQ(LoginAs(ordinary, "guard", "Guard1234"), 1);
    EXPECT_EQ(ordinary.Rights(), RIGHT_VIDEO | RIGHT_DEVICES);
    const auto seen = List(master);
    EXPECT_FALSE(ButtonsForRow(ordinary.Rights(), L"guard", *FindAccount(seen, L"admin")).modify);

    // The server holds the rights too: an ordinary operator adds nobody and
    // cannot raise his own rights.
    EXPECT_NE(Res(ordinary, AddAccountPayload(L"intruder", L"Intrude12", RIGHT_VIDEO)).find("no right"),
              std::string::npos);
    EXPECT_NE(Res(ordinary, ModifyAccountPayload(guardId, L"guard", L"", RIGHT_ALL)).find("no right"),
              std::string::npos);
    accounts = List(master);
    EXPECT_EQ(FindAccount(accounts, L"intruder"), nullptr);
    EXPECT_EQ(FindAccount(accounts, L"guard")->right, RIGHT_VIDEO | RIGHT_DEVICES);

    // The own password: the id from the list, the rights from the login.
    // The server admits account commands only with the account right, so
    // the operator here holds it.
    ASSERT_EQ(SendAccountChange(master, AddAccountPayload(L"keeper", L"Keeper1234", RIGHT_ADMIN | RIGHT_VIDEO)), 0);
    CEntranceGuardServer keeper;
    ASSERT_EQ(LoginAs(keeper, "keeper", "Keeper1234"), 1);
    ASSERT_EQ(CheckPasswordChange(L"Keeper1234", L"Keeper1234", L"Keeper5678", L"Keeper5678"),
              PasswordChangeCheck::kOk);
    const auto ownList = List(keeper);
    const OperatorAccount* own = FindAccount(ownList, L"keeper");
    ASSERT_NE(own, nullptr);
    const std::string res = Res(keeper, ModifyAccountPayload(own->id, L"keeper", L"Keeper5678", keeper.Rights()));
    EXPECT_NE(res.find("\"ok\""), std::string::npos) << res;
    {
        CEntranceGuardServer relogin;
        EXPECT_EQ(LoginAs(relogin, "keeper", "Keeper1234"), 0);
        EXPECT_EQ(LoginAs(relogin, "keeper", "Keeper5678"), 1);
    }

    // Delete; the last super administrator stays whatever is asked.
    ASSERT_EQ(SendAccountChange(master, DeleteAccountPayload(guardId)), 0);
    const auto afterDelete = List(master);
    const OperatorAccount* admin = FindAccount(afterDelete, L"admin");
    ASSERT_NE(admin, nullptr);
    EXPECT_EQ(SendAccountChange(master, DeleteAccountPayload(admin->id)), 0);
    accounts = List(master);
    EXPECT_EQ(FindAccount(accounts, L"guard"), nullptr);
    EXPECT_NE(FindMasterAccount(accounts), nullptr);
    // No password ever comes back in the list, nor reaches the server's log.
    EXPECT_EQ(server_.Log().find("Keeper5678"), std::string::npos);
    EXPECT_EQ(server_.Log().find("Master123x"), std::string::npos);
}

}  // namespace
