// Device rows, sealed device secrets, group membership and folder names.
#include <fstream>
#include <iterator>
#include <map>

#include "common/crypto/secretbox.h"
#include "common/json/ZBJson.h"
#include "server/db/tables/DeviceGroups.h"
#include "server/db/tables/Devices.h"
#include "server/db/tables/tests/TestDb.h"
#include "server/protocol/TableJson.h"

using kdx::tables::DeviceFolderName;

// Every test starts with fresh files and a working secret box from TablesTest. Load reads rows
// through the table code while Column reads the stored text, so a test can tell what was written
// from what the loader makes of it.
class DeviceTableTest : public TablesTest {
protected:
    // Keyed by ID, so a later row with the same ID replaces an earlier one. Indexing the result
    // with an ID that was not loaded creates a default row rather than failing, which is why the
    // tests also check the size.
    std::map<uint32_t, DeviceRow> Load() {
        std::map<uint32_t, DeviceRow> out;
        EXPECT_TRUE(LoadDeviceRows([&](const DeviceRow& r) { out[r.ID] = r; }, sys));
        return out;
    }
    std::string Column(uint32_t id, const char* col) {
        RecordSet rs;
        EXPECT_TRUE(DbQuery(sys, rs, std::string("SELECT [") + col + "] FROM [tbDevice] WHERE ID=?", {FieldValue(id)}));
        rs.MoveFirst();
        return rs.IsEOF() ? "<none>" : rs.Field(0).AsText();
    }
    // The values are picked to show conversions: quotes in the name and password would break SQL
    // built by joining text, the first PIN is longer than the 8 characters that load, and
    // ChannelNum 4 does not come back as 4.
    DeviceRow Station(uint32_t id) {
        DeviceRow r;
        r.ID = id;
        r.Type = 0x0703;
        r.Name = L"Gate 'A' 门口";
        r.Host = L"192.168.1.20";
        r.User = L"admin";
        r.Password = L"str'eam";
        r.WebUser = L"web";
        r.WebPassword = L"webpw";
        r.DoorPin[0] = L"123456789012";
        r.DoorPin[1] = L"42";
        r.ChannelNum = 4;
        r.ChannelCount = 2;
        r.Groups = {10, 20};
        return r;
    }
};

TEST_F(DeviceTableTest, InsertLoadUpdateDeleteWithSealedSecrets) {
    EXPECT_TRUE(Load().empty()) << "an empty table makes no object";
    ASSERT_EQ(InsertDevice(Station(30), sys), 1);
    EXPECT_EQ(Column(30, "Field49"), "10;20;");
    EXPECT_EQ(Column(30, "PTZPollInterval"), "5");
    for (const char* col : {"Password", "Field51", "Field47", "Field48"})
        EXPECT_TRUE(kdx::crypto::SecretBox::IsSealed(Column(30, col))) << col;
    // Looks for the part after the quote, so the password would be found even if the quote had
    // been doubled or escaped on its way into the row.
    EXPECT_EQ(Column(30, "Password").find("eam"), std::string::npos);

    auto rows = Load();
    ASSERT_EQ(rows.size(), 1u);
    const DeviceRow& r = rows[30];
    EXPECT_EQ(r.Name, L"Gate 'A' 门口");
    EXPECT_EQ(r.Password, L"str'eam");
    EXPECT_EQ(r.WebPassword, L"webpw");
    EXPECT_EQ(r.DoorPin[0], L"12345678") << "door PINs load cut to 8";
    EXPECT_EQ(r.DoorPin[1], L"42");
    EXPECT_EQ(r.ChannelNum, 1u) << "stored 4, loads 1";
    EXPECT_EQ(r.Groups, (std::vector<int>{10, 20}));
    EXPECT_TRUE(r.IsHttpStation());

    // Starts from the loaded row and changes both kinds of field. Type, ParentID and ChannelCount
    // must still read 0x0703, 0 and 2 afterwards although u carries 1, 99 and 7, while Describe
    // and the emptied group list must reach the row.
    DeviceRow u = r;
    u.Type = 0x0001;
    u.ParentID = 99;
    u.ChannelCount = 7;
    u.Describe = L"lobby";
    u.Groups = {};
    u.PlayStreamMode = 0;
    ASSERT_EQ(UpdateDevice(u, sys), 1);
    EXPECT_EQ(Column(30, "Type"), std::to_string(0x0703)) << "kind and model are fixed";
    EXPECT_EQ(Column(30, "ParentID"), "0");
    EXPECT_EQ(Column(30, "ChannelCount"), "2");
    EXPECT_EQ(Column(30, "PlayStreamMode"), "1");
    EXPECT_EQ(Column(30, "PTZPollInterval"), "0");
    EXPECT_EQ(Column(30, "Field49"), "");
    EXPECT_EQ(Column(30, "Describe"), "lobby");
    u.ID = 31;
    EXPECT_EQ(UpdateDevice(u, sys), 1) << "no row with the id is not a failure";

    // Each id counts only with its closing semicolon, so "20;30" yields 20 alone. The text is
    // written directly to the column because InsertDevice always closes the last id, as "10;20;"
    // above shows.
    for (const auto& [text, groups] :
         std::vector<std::pair<std::string, std::vector<int>>>{{"20;30;", {20, 30}}, {"20;30", {20}}, {"", {}}}) {
        ASSERT_TRUE(DbExecute(sys, "UPDATE [tbDevice] SET [Field49]=? WHERE ID=30", {FieldValue(text)}));
        EXPECT_EQ(Load()[30].Groups, groups) << text;
    }

    ASSERT_EQ(InsertDevice(Station(40), sys), 1);
    EXPECT_EQ(DeleteDevice(0, sys), 0) << "id 0 never means every device";
    EXPECT_EQ(Load().size(), 2u);
    // As with UpdateDevice, 1 says that the statement ran, not that a row was removed: there is no
    // device 12345, and only the next call brings the count from 2 to 1.
    EXPECT_EQ(DeleteDevice(12345, sys), 1);
    EXPECT_EQ(DeleteDevice(40, sys), 1);
    EXPECT_EQ(Load().size(), 1u);
    EXPECT_EQ(DeleteAllDevices(sys), 1);
    EXPECT_TRUE(Load().empty());
}

TEST_F(DeviceTableTest, OlderPlainSecretsAreReadAndSealedOnce) {
    // Bypasses InsertDevice, which would seal the values, to get a row with its secrets in plain
    // text.
    ASSERT_TRUE(DbExecute(sys,
                          "INSERT INTO [tbDevice] ([ID],[Type],[Name],[Password],[Field47]) "
                          "VALUES (10, 2, 'old', 'plainpw', '1234')"));
    EXPECT_EQ(Load()[10].Password, L"plainpw");
    ASSERT_TRUE(UpgradeDeviceSecrets(sys));
    EXPECT_TRUE(kdx::crypto::SecretBox::IsSealed(Column(10, "Password")));
    // Kept for comparison after the second upgrade; a run that sealed the value again would change
    // this text.
    std::string sealed = Column(10, "Field47");
    ASSERT_TRUE(UpgradeDeviceSecrets(sys));
    EXPECT_EQ(Column(10, "Field47"), sealed) << "sealed values stay as they are";
    EXPECT_EQ(Load()[10].DoorPin[0], L"1234");
    // Checking the column is not enough, since SQLite can leave old content in free pages and in
    // the write-ahead log after an update. If the log file does not exist, the stream reads
    // nothing and the check passes.
    for (const char* name : {"SystemData.db", "SystemData.db-wal"}) {
        std::ifstream f(dir_ / name, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find("plainpw"), std::string::npos) << "the plain value left " << name;
    }

    // Everything from here on runs without a key, so checks that need to unseal a value belong
    // above this line. SetUp installs a new box for the next test.
    kdx::tables::SetSecretBox(nullptr);
    EXPECT_EQ(Load()[10].Password, L"") << "without the key a sealed value reads empty";
    EXPECT_EQ(InsertDevice(Station(20), sys), 0) << "secrets are never written in the clear";
    DeviceRow plain;
    plain.ID = 50;
    EXPECT_EQ(InsertDevice(plain, sys), 1) << "a device without secrets needs no key";
    // The upgrade reports failure without a box even though the secrets of row 10 are sealed
    // already and row 50 has none.
    EXPECT_FALSE(UpgradeDeviceSecrets(sys));
}

// Needs no database, hence no fixture. Separators, reserved characters and an embedded NUL each
// become one underscore, so the length is kept: "a:b" gives "a_b". Dots and spaces at the end are
// dropped, and a name with nothing left becomes "_". Dots elsewhere stay, as in ".._.._etc". The
// NUL case passes its length of 3, because the literal alone would end after the x.
TEST(DeviceFolderName, StaysOneComponent) {
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"Gate 1", L"Gate 1"},
        {L"门口机", L"门口机"},
        {L"../../etc", L".._.._etc"},
        {L"..", L"_"},
        {L".", L"_"},
        {L"", L"_"},
        {L"a\\b", L"a_b"},
        {L"cam. ", L"cam"},
        {std::wstring(L"x\0y", 3), L"x_y"},
        {L"a:b*?<>|\"", L"a_b______"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(DeviceFolderName(in), out);
    EXPECT_EQ(DeviceFolderName(std::wstring(500, L'n')).size(), 120u);
}

TEST_F(DeviceTableTest, GroupsAreNumberedAndMembershipFollowsTheList) {
    // Throughout this file, a ZBJson made with true is written to and one made with false is
    // parsed into.
    ZBJson names(true);
    EXPECT_EQ(ListDeviceGroupsJson(names, sys), 1);
    EXPECT_STREQ(names.writeBuffer(), "{\"list\":[]}");
    // 128 is one more than the TEXT(127) declared for fdName; SQLite does not enforce that width,
    // so the full name is stored and the listing has to deal with it.
    ASSERT_TRUE(DbExecute(sys, "INSERT INTO [tbDeviceGroup] ([fdID],[fdName]) VALUES (1, 'Hall'), (2, ?)",
                          {FieldValue(std::string(128, 'n'))}));
    ZBJson names2(true);
    EXPECT_EQ(ListDeviceGroupsJson(names2, sys), 1);
    EXPECT_STREQ(names2.writeBuffer(), "{\"list\":[{\"name\":\"Hall\",\"id\":1},{\"name\":\"\",\"id\":2}]}")
        << "a name of 128 characters is sent empty";

    std::vector<DeviceRow> made;
    // The callback collects each row that AddDeviceJson makes, which is how the test learns the ID
    // that was chosen.
    auto add = [&](const std::string& json) {
        ZBJson req(false);
        EXPECT_TRUE(req.parse(json.c_str()));
        return AddDeviceJson(
            req, [&](const DeviceRow& r) { made.push_back(r); }, nullptr, sys);
    };
    ASSERT_EQ(add(R"({"name":"Lobby's","type":9})"), 1);
    EXPECT_EQ(made.back().ID, 10u) << "first group of an empty table";
    EXPECT_EQ(Column(10, "Name"), "Lobby's");
    // Puts in a highest ID that is not a multiple of ten. The next group takes the next multiple
    // above it, 30 rather than 35, and the one after that takes 40.
    ASSERT_TRUE(DbExecute(sys, "INSERT INTO [tbDevice] ([ID],[Type]) VALUES (25, 2)"));
    ASSERT_EQ(add(R"({"name":"B","type":9})"), 1);
    EXPECT_EQ(made.back().ID, 30u);
    ASSERT_EQ(add(R"({"name":"C","type":9})"), 1);
    EXPECT_EQ(made.back().ID, 40u);

    for (uint32_t id : {100u, 110u, 120u})
        ASSERT_TRUE(
            DbExecute(sys, "INSERT INTO [tbDevice] ([ID],[Type],[Field49]) VALUES (?, 2, '')", {FieldValue(id)}));
    // The columns start empty while two of these lists do not, so a later column check shows
    // whether a row was really written. GroupMember holds pointers to these vectors: the calls
    // below change them in place, and they must outlive members.
    std::vector<int> g100 = {30}, g110 = {}, g120 = {30, 40};
    std::vector<GroupMember> members = {{100, &g100}, {110, &g110}, {120, &g120}};
    // 1,500 elements: only the first 1,024 count; ids of 0 or below are skipped.
    std::string list = R"({"list":[{"id":110},{"id":0},{"id":-5},{"id":120})";
    // Four elements are there already, so 1,496 more make 1,500. The many repeats of 100 must not
    // add the group twice: its list stays at a single 30.
    for (int i = 0; i < 1496; ++i) list += R"(,{"id":100})";
    list += "]}";
    // A member whose row cannot be written keeps its old list.
    ASSERT_TRUE(sys.connection().ExecuteNative("CREATE TRIGGER t_fail BEFORE UPDATE ON tbDevice WHEN NEW.ID = 110 "
                                               "BEGIN SELECT RAISE(ABORT, 'refused'); END") == kdx::db::kOk);
    ZBJson req(false);
    ASSERT_TRUE(req.parse(list.c_str()));
    // Returns 1 although the trigger refuses the row of 110. Its list in memory stays empty along
    // with its column, so the two do not drift apart when a write fails.
    EXPECT_EQ(SetDeviceGroupsJson(req, 30, members, sys), 1);
    EXPECT_TRUE(g110.empty());
    EXPECT_EQ(Column(110, "Field49"), "");
    EXPECT_EQ(g120, (std::vector<int>{30, 40}));
    EXPECT_EQ(g100, (std::vector<int>{30})) << "wanted beyond element 1,024 only";
    // Has to go before the later call that expects 110 to be written.
    ASSERT_TRUE(sys.connection().ExecuteNative("DROP TRIGGER t_fail") == kdx::db::kOk);

    ZBJson none(false);
    ASSERT_TRUE(none.parse("{}"));
    // A request without a list wants no members, so group 30 is taken from everyone. Other
    // memberships stay: 120 goes from 30 and 40 to 40 alone, and its column, empty until now,
    // receives the whole remaining list.
    EXPECT_EQ(SetDeviceGroupsJson(none, 30, members, sys), 1);
    EXPECT_TRUE(g100.empty());
    EXPECT_EQ(g120, (std::vector<int>{40}));
    EXPECT_EQ(Column(120, "Field49"), "40;");

    ZBJson want110(false);
    ASSERT_TRUE(want110.parse(R"({"list":[{"id":110}]})"));
    SetDeviceGroupsJson(want110, -1, members, sys);
    EXPECT_EQ(Column(110, "Field49"), "-1;") << "a missing group id is added like any other";

    // This lookup goes by Field38, not by the list in Field49: neither device has 7 in its list,
    // yet both are found. 110 is left without the value and must not appear.
    ASSERT_TRUE(DbExecute(sys, "UPDATE [tbDevice] SET [Field38]=7 WHERE ID IN (100, 120)"));
    ZBJson byOld(false), data(true);
    ASSERT_TRUE(byOld.parse(R"({"id":7})"));
    EXPECT_EQ(ListDeviceIdsByGroupJson(byOld, data, sys), 1);
    EXPECT_STREQ(data.writeBuffer(), "{\"list\":[{\"id\":100},{\"id\":120}]}");
}
