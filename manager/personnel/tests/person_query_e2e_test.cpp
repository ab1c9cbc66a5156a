// The proxy's person queries against a KDXServer started by the test: paging
// through more persons than one query may hold, the card and user-id checks,
// the all-person arrays, and an editor save read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "common/CLanguage.h"
#include "common/strings/ProgramStrings.h"
#include "manager/personnel/EGManagePane.h"
#include "manager/personnel/PersonForm.h"
#include "manager/personnel/PersonnalListView.h"
#include "manager/personnel/PersonnelResource.h"
#include "manager/shell/controls/tests/controls_test_support.h"
#include "manager/personnel/PersonSearch.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/PersonQueries.h"
#include "netclient/NQNetClient.h"
#include "server/protocol/CommandTable.h"
#include "tests/e2e/server_commands/ServerUnderTest.h"
#include "tests/e2e/server_commands/TestOperator.h"

namespace {

// Must stay above the query limit, or the tests no longer show the cut. Expected counts rest on it
// too: names starting with P1 include 10000 to 10500.
constexpr int kStoredPersons = 10500;
constexpr char kOperator[] = "admin";
// Replaces the factory password in SetUpTestSuite; each test's login then uses it.
constexpr char kPassword[] = "Abcdef12";

// The suite shares one server and one store, while each test gets its own proxy and login. A
// person saved by one test stays for the next, so new test data must keep clear of the counts the
// others expect; the editor test uses number 20001, beyond the filled range.
class PersonQueries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new e2e::ServerProgram;
        ASSERT_TRUE(server_->Prepare({"VerifierIterations=4096"}));
        ASSERT_TRUE(server_->Start()) << server_->Log();
        // Persons 1..10500 straight into the store; the last one's card carries leading zeros.
        server_->Sql("SystemData",
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                         std::to_string(kStoredPersons) +
                         ") INSERT INTO tbPersonel(ID, PersonName, Sex, Department, RoomNum, CardNum, CardEnable, "
                         "CardStartValidDate, CardEndValidDate, CardPassword, fdUserName, fdGroupID, TelPhone) "
                         "SELECT i, 'P' || i, i % 2, '0;0;235959', i, CASE WHEN i = " +
                         std::to_string(kStoredPersons) +
                         " THEN '000ABC12' ELSE printf('%08X', i) END, 1, 20240101, 20301231, '', "
                         "'user' || i, i % 3, '' FROM n");
        // The result of the insert is not looked at, so this count is what shows that the store
        // was filled.
        ASSERT_EQ(server_->Sql("SystemData", "SELECT COUNT(*) FROM tbPersonel"), std::to_string(kStoredPersons));
        e2e::TestOperator admin(server_->Port(), server_->CaFile());
        ASSERT_FALSE(admin.Login("admin", "quorv").empty());
        // The factory password allows nothing but its own change.
        const std::string changed =
            admin.Command(35, std::string(R"({"oper":"modify","id":1,"user_name":"admin","password":")") + kPassword +
                                  R"(","right":-1})");
        ASSERT_EQ(e2e::TestOperator::Member(changed, "res"), "ok") << changed;
        setenv("KDX_HOME", server_->Home().c_str(), 1);
        ASSERT_EQ(NQNET_Startup(0, 0, nullptr, 0), 1);
    }
    // The network layer started in SetUpTestSuite is closed while the server still runs, and only
    // then is the server deleted.
    static void TearDownTestSuite() {
        NQNET_Cleanup();
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        proxy_.Server().Host = L"127.0.0.1";
        proxy_.Server().TransSvrPort = static_cast<uint32_t>(server_->Port());
        std::string res;
        // Login reports success as 1, whereas SendCommand below reports it as 0.
        ASSERT_EQ(proxy_.Login(kOperator, kPassword, res), 1) << res;
    }

    static e2e::ServerProgram* server_;
    CEntranceGuardServer proxy_;
};
e2e::ServerProgram* PersonQueries::server_ = nullptr;

TEST_F(PersonQueries, AllPersonsArePagedInOrderUpToTheLimit) {
    std::vector<std::shared_ptr<PERSONEL_UNIT>> all;
    EXPECT_EQ(proxy_.QueryPersons(8, "", &all, 0), 0);
    ASSERT_EQ(all.size(), kPersonQueryLimit);
    // Comparing every ID with its position catches a person lost or repeated where two pages meet,
    // as well as a wrong order.
    for (size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i]->ID, i + 1) << i;
    EXPECT_STREQ(all[9999]->PersonName, "P10000");
    EXPECT_STREQ(all[9999]->fdUserName, "user10000");
    // Cards were filled in as eight hexadecimal digits of the person's number: 10000 is 2710.
    EXPECT_STREQ(all[9999]->CardNum, "00002710");
    EXPECT_EQ(all[9999]->RoomNum, 10000u);
    // The insert writes 235959 only as the last part of the Department text, '0;0;235959'.
    EXPECT_EQ(all[9999]->card_end_valid_time, 235959u);
    EXPECT_EQ(all[9999]->CardEndValidDate, 20301231u);

    // A name search pages too: "P1" is in 1, 10..19, 100..199, 1000..1999 and 10000..10500.
    std::vector<std::shared_ptr<PERSONEL_UNIT>> named;
    proxy_.QueryPersons(1, "P1", &named, 0);
    // 1612 persons, fewer than the limit, so here the full count must arrive and a missing page
    // would show.
    EXPECT_EQ(named.size(), 1u + 10 + 100 + 1000 + 501);

    // The all-person arrays stop at their capacity.
    CPersonBaseInfo* base = nullptr;
    // The call allocates the array, returns the number of entries and leaves the caller to free it
    // with delete[].
    EXPECT_EQ(proxy_.LoadPersonBaseInfos(&base), kPersonBaseCapacity);
    ASSERT_NE(base, nullptr);
    // The last entry holding the id equal to the capacity shows that the array is full and runs on
    // from person 1.
    EXPECT_EQ(base[kPersonBaseCapacity - 1].id, static_cast<uint32_t>(kPersonBaseCapacity));
    EXPECT_STREQ(base[0].name, "P1");
    EXPECT_STREQ(base[0].cardNum, "00000001");
    delete[] base;
    CPersonAttendanceInfo* att = nullptr;
    EXPECT_EQ(proxy_.LoadPersonAttendanceInfos(&att), kPersonAttendanceCapacity);
    // Groups were filled in as the number modulo 3 and the index is one less than the number:
    // person 6 gives 0, person 7 gives 1.
    EXPECT_EQ(att[5].groupId, 0u);  // person 6
    EXPECT_EQ(att[6].groupId, 1u);
    delete[] att;
}

TEST_F(PersonQueries, SearchRowRequestsFindWhatTheRowSays) {
    // Joins the two halves: MakePersonSearch turns the typed text into type, filter and exact
    // flag, and the proxy sends these to the real server.
    auto search = [&](int type, const wchar_t* text) {
        const PersonSearchRequest r = MakePersonSearch(type, text, 0);
        std::vector<std::shared_ptr<PERSONEL_UNIT>> out;
        proxy_.QueryPersons(r.type, r.filter.c_str(), &out, r.exact);
        return out;
    };
    EXPECT_EQ(search(kSearchNumber, L"12a").size(), kPersonQueryLimit);  // letters: every person
    // The filter becomes 42 and must match the whole number; 420 or 1042 would otherwise come
    // along.
    const auto number = search(kSearchNumber, L"0042");
    ASSERT_EQ(number.size(), 1u);
    EXPECT_EQ(number[0]->ID, 42u);
    // The digits before the letter count, so this searches for 305. Each person's room was filled
    // in with their own number.
    const auto room = search(kSearchRoom, L"305b");
    ASSERT_EQ(room.size(), 1u);
    EXPECT_EQ(room[0]->RoomNum, 305u);
    // Card text goes out unchanged, since its leading zeros are part of the stored number.
    const auto card = search(kSearchCard, L"00000007");
    ASSERT_EQ(card.size(), 1u);
    EXPECT_EQ(card[0]->ID, 7u);
}

TEST_F(PersonQueries, CardAndUserIdChecks) {
    EXPECT_TRUE(proxy_.IsCardNumberUsed("00000007"));
    // This card belongs to the last person stored, beyond those a full query returns, so the check
    // cannot rest on such a list.
    EXPECT_TRUE(proxy_.IsCardNumberUsed("000ABC12"));
    EXPECT_FALSE(proxy_.IsCardNumberUsed("FFFFFFFF"));
    EXPECT_TRUE(proxy_.IsUserIdUsed("user42"));
    EXPECT_FALSE(proxy_.IsUserIdUsed("user"));  // exact, not a prefix
    // User ids are compared with regard to case.
    EXPECT_FALSE(proxy_.IsUserIdUsed("USER42"));
    EXPECT_FALSE(proxy_.IsUserIdUsed("nobody"));
}

// Takes a form the whole way: checks, payload, server store, query and conversion back to the
// list's record. A field whose stored form differs from the typed one is expected in the form the
// conversion yields.
TEST_F(PersonQueries, AnEditorSaveReadsBackThroughTheConversion) {
    PersonForm f;
    f.number = L"00020001";
    f.userId = L"zs01";
    // The blanks at both ends must be gone when the name is read back.
    f.name = L" \u5f20\u4e09 ";
    f.room = L"808";
    f.telephone = L"192.168.1.10";
    f.cardNum = L"1A2B3C";
    f.cardType = 1;
    f.pin = f.pinAgain = L"4321";
    f.schId = 3;
    // With only the first door off, the right read back below is 1.
    f.door1 = false;
    f.validFrom = 20240101;
    f.validTo = 20991231;
    ASSERT_TRUE(CheckPersonForm(f).ok());
    ASSERT_FALSE(proxy_.IsUserIdUsed("zs01"));
    // As an addition the payload carries the add time, which is read back below; a modification
    // sends it empty.
    const std::string payload = SetPersonPayload(f, true, "20241215093000", 20241215);
    ASSERT_EQ(proxy_.SendCommand(CMD_SET_PERSON, payload.c_str(), nullptr, nullptr), 0);

    std::vector<std::shared_ptr<PERSONEL_UNIT>> found;
    proxy_.QueryPersons(6, "zs01", &found, 1);
    ASSERT_EQ(found.size(), 1u);
    PERSONEL_INFO info;
    UnitToPersonInfo(found[0].get(), &info);
    EXPECT_EQ(info.id, 20001u);
    EXPECT_EQ(info.name, L"\u5f20\u4e09");
    EXPECT_EQ(info.card_num, L"1A2B3C");
    EXPECT_EQ(info.card_type, 1);
    EXPECT_EQ(info.card_passwd, L"4321");
    EXPECT_EQ(info.virtual_num, 808u);
    EXPECT_EQ(info.sip_num, L"C0A8010A:13C4");
    EXPECT_EQ(info.sch_id, 3);
    EXPECT_EQ(info.right_of_door, 1);
    EXPECT_EQ(info.card_start_valid_date, 20240101u);
    EXPECT_EQ(info.card_end_valid_date, 20991231u);
    EXPECT_EQ(info.card_end_valid_time, 235959u);
    EXPECT_EQ(info.add_card_time, L"20241215093000");
    // Both lookups now find the new person; the user id was still free before the save.
    EXPECT_TRUE(proxy_.IsCardNumberUsed("1A2B3C"));
    EXPECT_TRUE(proxy_.IsUserIdUsed("zs01"));
}

// The personnel page against the server: Refresh lists every person the
// empty name search finds, Enter in the search box searches, Escape leaves
// the page as it is.
TEST_F(PersonQueries, ThePersonnelPageSearchesWithEnter) {
    // The page is not handed a proxy when it is created, so the test supplies its own through this
    // global.
    g_pEntranceGuardServer = &proxy_;
    CLanguage::instance()->SetResourceStrings(ProgramStringTable(CLanguage::kClientProgram));
    ctltest::Parent parent;
    ASSERT_TRUE(parent.Make(1000, 420));
    CEGManagePane pane;
    ASSERT_TRUE(pane.Create(IDD_PERSONNEL_PANE, &parent));
    pane.MoveWindow(0, 0, 1000, 420);
    pane.ShowWindow(SW_SHOW);
    ::SetDlgItemTextW(pane.m_hWnd, IDC_PERSONNEL_SEARCH_TEXT, L"P42");
    ::SetFocus(::GetDlgItem(pane.m_hWnd, IDC_PERSONNEL_SEARCH_TEXT));
    uitest::Type(VK_RETURN);
    // By default Escape cancels a dialog and closes it; the visibility check below shows that the
    // page stays.
    uitest::Type(VK_ESCAPE);
    ctltest::Pump();
    CListCtrl& list = pane.List()->GetListCtrl();
    // 111 rows in all. Numbers such as 42000 do not occur, because the store ends at 10500.
    ASSERT_EQ(list.GetItemCount(), 1 + 10 + 100);  // 42, 420..429, 4200..4299
    EXPECT_EQ(list.GetItemText(0, 0).str(), L"00000042");
    EXPECT_EQ(list.GetItemText(0, 2).str(), L"P42");
    EXPECT_TRUE(pane.IsWindowVisible());
    EXPECT_TRUE(uitest::MatchesReference(parent.m_hWnd, "personnel_page_search"));

    // Person number with letters: every person, up to the limit.
    ::SendDlgItemMessageW(pane.m_hWnd, IDC_PERSONNEL_SEARCH_TYPE, CB_SETCURSEL, kSearchNumber, 0);
    ::SetDlgItemTextW(pane.m_hWnd, IDC_PERSONNEL_SEARCH_TEXT, L"4x");
    pane.OnSearch();
    // Exactly the limit: the 111 rows of the earlier search were replaced, not added to.
    EXPECT_EQ(list.GetItemCount(), static_cast<int>(kPersonQueryLimit));
    pane.DestroyWindow();
    parent.DestroyWindow();
    // proxy_ ends with this test, so the global must not keep pointing to it.
    g_pEntranceGuardServer = nullptr;
}

}  // namespace
