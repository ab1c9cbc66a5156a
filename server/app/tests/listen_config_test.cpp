// The configuration dialog's decisions: port check, limit rule, taking over
// the listen settings, and the start-with-the-system switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/base/paths.h"
#include "platform/base/registry.h"
#include "server/app/ListenConfig.h"
#include "server/db/AdoDatabase.h"
#include "server/db/Schema.h"

namespace {
// Tests the decisions taken when listen settings are edited: which port text is accepted, how the
// forward limit is normalised, whether a change needs a restart, and which program the autostart
// entry names. The settings test uses an in-memory database, whose schema has to be created before
// the NetworkCfg row can be loaded. The autostart test works on real files, under a temporary
// XDG_CONFIG_HOME.
TEST(ListenConfig, PortTextMustBeDigitsInRange) {
    // Both ends of the range belong to it: 554 and 65535 pass, 553 and 65536 do not. Leading zeros
    // are tolerated, so 00600 reads as 600.
    const struct {
        const wchar_t* text;
        int port;  // 0: refused
    } cases[] = {{L"554", 554}, {L"65535", 65535}, {L"5000", 5000}, {L"553", 0},         {L"65536", 0},  {L"5a00", 0},
                 {L"", 0},      {L"-600", 0},      {L" 600", 0},    {L"99999999999", 0}, {L"00600", 600}};
    for (const auto& c : cases) {
        int port = -1;
        EXPECT_EQ(ParseListenPort(c.text, &port), c.port != 0) << c.text;
        if (c.port) {
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
}

TEST(ListenConfig, LimitRuleAndTakingOver) {
    EXPECT_EQ(NormaliseForwardLimit(0), 10u);
    // Out of range means the default of 10, not the nearest bound, so 51 does not become 50.
    EXPECT_EQ(NormaliseForwardLimit(51), 10u);
    EXPECT_EQ(NormaliseForwardLimit(50), 50u);
    EXPECT_EQ(NormaliseForwardLimit(1), 1u);

    CAdoDatabase db;
    ASSERT_TRUE(DbOpen(db, BuildConnectionString(L":memory:")));
    ASSERT_TRUE(CreateSchema(db, DbFile::kSystemData));
    ListenSettings inForce;
    ASSERT_EQ(LoadNetworkCfg(db, inForce), 1);

    // nothing changed: the row is written again, no restart needed
    EXPECT_FALSE(ApplyListenSettings(db, inForce, inForce));
    ListenSettings wanted = inForce;
    wanted.port = 6001;
    // 0 breaks the limit rule, so the stored row must show 10.
    wanted.transPerChannel = 0;
    EXPECT_TRUE(ApplyListenSettings(db, inForce, wanted));
    ListenSettings stored;
    ASSERT_EQ(LoadNetworkCfg(db, stored), 1);
    EXPECT_EQ(stored.port, 6001);
    EXPECT_EQ(stored.transPerChannel, 10);
    EXPECT_EQ(stored.ip, inForce.ip);
}

TEST(ListenConfig, StartWithTheSystemMatchesThisProgramOnly) {
    char tmpl[] = "/tmp/kdx-autostart-XXXXXX";
    std::string home = mkdtemp(tmpl);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    const std::wstring self = L"/opt/kdx/KDXServer", other = L"/opt/kdx-old/KDXServer";
    EXPECT_FALSE(IsAutostartSet(self));
    SetAutostart(true, self);
    EXPECT_TRUE(IsAutostartSet(self));
    EXPECT_FALSE(IsAutostartSet(other));
    EXPECT_TRUE(std::filesystem::exists(kdx::AutostartDir() + "/kdx-EntranceGuardServer.desktop"));
    SetAutostart(true, other);
    EXPECT_FALSE(IsAutostartSet(self));
    // Switching off under one path also removes the entry written for the other, since both share
    // a single desktop file.
    SetAutostart(false, self);
    EXPECT_FALSE(IsAutostartSet(other));
    EXPECT_FALSE(std::filesystem::exists(kdx::AutostartDir() + "/kdx-EntranceGuardServer.desktop"));
    std::filesystem::remove_all(home);
}
}  // namespace
