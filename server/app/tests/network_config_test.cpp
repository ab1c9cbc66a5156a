// The start-up check of the listen address against a real NetworkCfg row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/app/NetworkConfig.h"
#include "server/db/AdoDatabase.h"
#include "server/db/Schema.h"

namespace {
struct Row {
    std::wstring ip;
    int port = 0, trans = 0;
};

Row Stored(CAdoDatabase& db) {
    ListenSettings s;
    EXPECT_EQ(LoadNetworkCfg(db, s), 1);
    return {s.ip, s.port, s.transPerChannel};
}

struct Case {
    const char* stored;
    std::vector<std::wstring> own;
    const wchar_t* inForce;
    const wchar_t* afterwards;  // the row's address after the check
};

TEST(NetworkConfig, StartupCheckOfTheListenAddress) {
    const Case cases[] = {
        // a first start answers this computer only, and the row stays as it is
        {"0.0.0.0", {L"192.168.1.5"}, L"127.0.0.1", L"0.0.0.0"},
        {"127.0.0.1", {L"192.168.1.5"}, L"127.0.0.1", L"127.0.0.1"},
        {"192.168.1.5", {L"10.0.0.2", L"192.168.1.5"}, L"192.168.1.5", L"192.168.1.5"},
        {"10.250.1.9", {L"192.168.1.5", L"10.0.0.2"}, L"192.168.1.5", L"192.168.1.5"},
        // no address of ours to take: loopback, never every network
        {"10.250.1.9", {}, L"127.0.0.1", L"10.250.1.9"},
        {"", {}, L"127.0.0.1", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        CAdoDatabase db;
        ASSERT_TRUE(DbOpen(db, BuildConnectionString(L":memory:")));
        SchemaDefaults d;
        d.listenIp = c.stored;
        d.listenPort = 6000;
        d.transPerChannel = 7;
        // Has to come before CreateSchema, which fills the new row from these defaults.
        SetSchemaDefaults(d);
        ASSERT_TRUE(CreateSchema(db, DbFile::kSystemData));
        ListenSettings s;
        CheckNetworkConfig(db, s, [&] { return c.own; });
        EXPECT_EQ(s.ip, c.inForce);
        EXPECT_EQ(s.port, 6000);
        Row r = Stored(db);
        EXPECT_EQ(r.ip, c.afterwards);
        EXPECT_EQ(r.port, 6000);
        EXPECT_EQ(r.trans, 7);
    }
    // The defaults outlive each database, so they are put back for the tests that follow.
    SetSchemaDefaults({});
}

TEST(NetworkConfig, SavedAddressIsAValueNotSql) {
    CAdoDatabase db;
    ASSERT_TRUE(DbOpen(db, BuildConnectionString(L":memory:")));
    ASSERT_TRUE(CreateSchema(db, DbFile::kSystemData));
    // Pasted into the statement, the quote would end the string and the rest would set ListenPort
    // to 1; reading back 7000 rules that out.
    ListenSettings s{L"1.2.3.4', [ListenPort]=1 --", 7000, 3};
    ASSERT_TRUE(SaveNetworkCfg(db, s));
    Row r = Stored(db);
    EXPECT_EQ(r.ip, s.ip);
    EXPECT_EQ(r.port, 7000);
    EXPECT_EQ(r.trans, 3);
}

TEST(NetworkConfig, FailedQueryChangesNothing) {
    CAdoDatabase db;
    ASSERT_TRUE(DbOpen(db, BuildConnectionString(L":memory:")));  // no tables
    ListenSettings s{L"10.1.1.1", 5000, 4};
    EXPECT_EQ(LoadNetworkCfg(db, s), 0);
    CheckNetworkConfig(db, s, [] { return std::vector<std::wstring>{}; });
    EXPECT_EQ(s.ip, L"10.1.1.1");
}
}  // namespace
