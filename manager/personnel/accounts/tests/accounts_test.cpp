// The account list reply, the payloads of the account command, the editor's
// and the password pages' checks, the pane's buttons, and the lock time.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "common/json/ZBJson.h"
#include "manager/personnel/accounts/LockTime.h"
#include "manager/personnel/accounts/OperatorAccounts.h"

namespace {

// The parser takes a buffer and its length, so both come from the same string; an empty reply goes
// in with length 0.
std::vector<OperatorAccount> Parse(const std::string& reply) {
    return ParseUsersReply(reply.c_str(), static_cast<int>(reply.size()));
}

// The "data" member is itself JSON text held in a JSON string, which is why its quotes are
// escaped: the parser has to decode the outer object first and then the text inside it.
TEST(OperatorAccounts, ListReplyReadsTotalItemsSkipsMissingAndDefaults) {
    // "total" names three items, the array has two; the second lacks "right".
    const std::string reply =
        R"({"cmd":34,"data":"{\"total\":3,\"list\":[{\"id\":1,\"right\":-1,\"user_name\":\"admin\",\"password\":\"\"},)"
        R"({\"id\":7,\"user_name\":\"guard\"}]}"})";
    const auto accounts = Parse(reply);
    // An ASSERT, because the checks below index accounts[1] and must not run on a shorter list.
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].id, 1u);
    EXPECT_EQ(accounts[0].right, -1);
    EXPECT_EQ(accounts[0].userName, L"admin");
    EXPECT_EQ(accounts[1].id, 7u);
    EXPECT_EQ(accounts[1].right, -1);
    // Both finders return pointers into the vector they are given, so the comparison is by address
    // and the vector has to outlive the result.
    EXPECT_EQ(FindAccount(accounts, L"guard"), &accounts[1]);
    // Both rows hold -1 at this point, the second one by default, so this also pins that the first
    // match in list order wins.
    EXPECT_EQ(FindMasterAccount(accounts), &accounts[0]);

    // Unusable replies give an empty list, not a failure.
    for (const char* bad : {"", "not json", R"({"cmd":34})", R"({"cmd":34,"data":"{\"total\":2}"})"})
        EXPECT_TRUE(Parse(bad).empty()) << bad;
    // A "total" beyond the bound reads no more than the bound.
    std::string many = R"({"cmd":34,"data":"{\"total\":99999,\"list\":[)";
    // The array is five rows longer than the bound and "total" is larger still, so neither of them
    // can be what stops the reading at kMaxAccountRows.
    for (int i = 0; i < kMaxAccountRows + 5; ++i) many += std::string(i ? "," : "") + R"({\"id\":1,\"right\":2})";
    many += R"(]}"})";
    EXPECT_EQ(Parse(many).size(), static_cast<size_t>(kMaxAccountRows));
    // A list without a super administrator has no master account.
    EXPECT_EQ(FindMasterAccount(Parse(R"({"data":"{\"total\":1,\"list\":[{\"id\":2,\"right\":32}]}"})")), nullptr);
}

TEST(OperatorAccounts, PayloadsCarryTheFieldsTheServerReads) {
    ZBJson add(false);
    ASSERT_TRUE(add.parse(AddAccountPayload(L"guard \"1\"", L"Abcdef12", kNewAccountRights).c_str()));
    // The fallback differs from the expected value on purpose: a payload without "id" would give
    // -5 and fail, where a fallback of 0 would hide it.
    EXPECT_EQ(add.getNumber("id", -5), 0);
    EXPECT_EQ(add.getNumber("right", 0), 0x20);
    EXPECT_STREQ(add.getString("user_name", ""), "guard \"1\"");
    EXPECT_STREQ(add.getString("password", ""), "Abcdef12");
    EXPECT_STREQ(add.getString("oper", ""), "add");

    ZBJson modify(false);
    ASSERT_TRUE(modify.parse(ModifyAccountPayload(9, L"guard", L"", RightsToSend(-1, 0x4)).c_str()));
    EXPECT_EQ(modify.getNumber("id", 0), 9);
    EXPECT_EQ(modify.getNumber("right", 0), -1);  // a super administrator stays one
    // An empty password still travels as an empty field. Were it left out, the fallback "x" would
    // come back.
    EXPECT_STREQ(modify.getString("password", "x"), "");
    EXPECT_STREQ(modify.getString("oper", ""), "modify");
    // For other operators the ticked bits replace the old rights and are not merged with them:
    // 0x20 with 0x6 ticked gives 0x6, not 0x26.
    EXPECT_EQ(RightsToSend(0x20, 0x6), 0x6);

    // Compared as text, so the order of the keys and the lack of spaces are pinned too.
    EXPECT_EQ(DeleteAccountPayload(4), R"({"id":4,"oper":"delete"})");
}

TEST(OperatorAccounts, NameChecksAndRightsTree) {
    const std::vector<OperatorAccount> rows = {{1, L"admin", -1}, {2, L"guard", 0x20}};
    struct Case {
        std::wstring name;
        // An index into rows, not an account id; -1 stands for a new account, which has no row of
        // its own to be excused from the name comparison.
        int editedRow;
        AccountNameCheck want;
    } cases[] = {
        {L"", -1, AccountNameCheck::kEmpty},
        {std::wstring(31, L'a'), -1, AccountNameCheck::kOk},
        {std::wstring(32, L'a'), -1, AccountNameCheck::kTooLong},
        // Sixteen characters of more than one byte each are over 31 bytes.
        {std::wstring(16, L'\u00e9'), -1, AccountNameCheck::kTooLong},
        {L"guard", -1, AccountNameCheck::kTaken},
        {L"guard", 1, AccountNameCheck::kOk},  // the edited row itself
        {L"guard", 0, AccountNameCheck::kTaken},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckAccountName(c.name, rows, c.editedRow), c.want) << c.name.size();

    int ticked = 0;
    // Collects the bits of the items that show as ticked. With rights of -1 that is 0x02, 0x04,
    // 0x08, 0x10 and 0x20, together 0x3E.
    for (const RightsTreeItem& item : kRightsTree)
        if (RightTicked(-1, item.bit)) ticked |= item.bit;
    EXPECT_EQ(ticked, 0x3E);  // every box for a super administrator, never 0x1
    EXPECT_TRUE(RightTicked(0x24, RIGHT_DEVICES));
    EXPECT_FALSE(RightTicked(0x24, RIGHT_LOGS));
    EXPECT_EQ(RightsLabelText(-1), 212);
    // 0x3F covers each bit of the tree and still gets a different label from -1, so the label
    // depends on the exact value -1 and not on all boxes being ticked.
    EXPECT_EQ(RightsLabelText(0x3F), 213);
}

TEST(OperatorAccounts, ButtonsFollowTheLoggedInOperator) {
    const OperatorAccount master{1, L"admin", -1}, guard{2, L"guard", 0x20};
    // The last two cases differ only in the row: with rights 0x21 an operator may modify the row
    // bearing the own name and no other.
    struct Case {
        int32_t rights;
        const wchar_t* user;
        const OperatorAccount* row;
        bool add, modify, remove;
    } cases[] = {
        {-1, L"admin", &guard, true, true, true},
        {-1, L"admin", &master, true, true, false},  // the super administrator row stays
        {0x21, L"guard", &guard, false, true, false},
        {0x21, L"guard", &master, false, false, false},
    };
    for (const Case& c : cases) {
        const AccountButtons b = ButtonsForRow(c.rights, c.user, *c.row);
        EXPECT_EQ(b.add, c.add);
        EXPECT_EQ(b.modify, c.modify);
        EXPECT_EQ(b.remove, c.remove);
        EXPECT_FALSE(b.treeEnabled);
    }
}

TEST(OperatorAccounts, PasswordChangeChecksInOrder) {
    // The second case differs from the stored password only in the case of one letter, so the
    // comparison must be case-sensitive. "short1A" mixes cases and has a digit, but is only seven
    // characters long.
    struct Case {
        const wchar_t *current, *next, *confirm;
        PasswordChangeCheck want;
    } cases[] = {
        {L"Old12345", L"Newpass12", L"Newpass12", PasswordChangeCheck::kOk},
        {L"old12345", L"Newpass12", L"Newpass12", PasswordChangeCheck::kWrongCurrent},
        {L"Old12345", L"short1A", L"short1A", PasswordChangeCheck::kRule},
        {L"Old12345", L"Newpass12", L"Newpass13", PasswordChangeCheck::kMismatch},
    };
    // The first argument is what was typed as the current password, the second the one it has to
    // match.
    for (const Case& c : cases) EXPECT_EQ(CheckPasswordChange(c.current, L"Old12345", c.next, c.confirm), c.want);
    // 3 + 61 characters make 64 bytes, one too many; the first 63 of them pass below.
    const std::wstring longer = L"Aa1" + std::wstring(61, L'b');  // 64 bytes
    EXPECT_EQ(CheckPasswordChange(L"Old12345", L"Old12345", longer, longer), PasswordChangeCheck::kTooLong);
    EXPECT_EQ(CheckPasswordChange(L"Old12345", L"Old12345", longer.substr(0, 63), longer.substr(0, 63)),
              PasswordChangeCheck::kOk);
}

TEST(LockTime, MinutesTextAndTheStoredValue) {
    // A result of 0 means the text was refused. Accepted are plain digits from 1 to 1440, leading
    // zeros included; a number too large for an int must be refused as well, not wrapped into the
    // range.
    struct Case {
        const wchar_t* text;
        int want;
    } cases[] = {{L"30", 30}, {L"1440", 1440}, {L"1", 1},      {L"0", 0},           {L"1441", 0}, {L"30a", 0},
                 {L" 30", 0}, {L"", 0},        {L"00030", 30}, {L"99999999999", 0}, {L"-5", 0},   {L"+5", 0}};
    for (const Case& c : cases) EXPECT_EQ(ParseLockMinutes(c.text), c.want) << std::wstring(c.text).size();

    char tmpl[] = "/tmp/kdx-locktime-XXXXXX";
    // mkstemp creates the file empty and writes the final name into tmpl, so tmpl must be a
    // writable array and may be copied to path only afterwards.
    const int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string path = tmpl;
    const std::wstring ini(path.begin(), path.end());
    // The file is still empty, so 30 is the default. Storing 30 next therefore counts as unchanged
    // although the file holds no value.
    EXPECT_EQ(ReadLockMinutes(ini), 30);
    EXPECT_FALSE(StoreLockMinutes(ini, 30));  // unchanged: nothing written
    {
        std::ifstream in(path);
        EXPECT_EQ(in.peek(), std::ifstream::traits_type::eof());
    }
    EXPECT_TRUE(StoreLockMinutes(ini, 45));
    EXPECT_EQ(ReadLockMinutes(ini), 45);
    std::remove(path.c_str());
}

}  // namespace
