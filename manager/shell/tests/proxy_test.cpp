// The proxy's reading of server replies and event texts, and the operator
// messages of failed calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/CLanguage.h"
#include "common/strings/ProgramStrings.h"
#include "common/json/ZBJson.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/FrameMessages.h"
#include "manager/shell/ServerErrors.h"

namespace {

// A command 13 reply whose "data" text holds the given list items.
std::string WorkShiftReply(const std::string& items, int cmd = 13) {
    ZBJson data(false);
    // Parsing the items first makes a typing error in a test's literal fail here instead of
    // looking like a fault of the parser under test. The object is then written back to text,
    // because "data" carries a string.
    EXPECT_TRUE(data.parse(("{\"list\":[" + items + "]}").c_str()));
    ZBJson reply(true);
    reply.addNumber("cmd", cmd);
    reply.addString("res", "ok");
    reply.addString("data", data.writeBuffer());
    return reply.writeBuffer();
}

TEST(WorkShifts, PairsAreReadUpToTheCapAndBadItemsSkipped) {
    std::string days;
    // Thirty pairs, "0:100;1:101;" up to "29:129;", with a separator after the last one.
    for (int i = 0; i < 30; ++i) days += std::to_string(i) + ":" + std::to_string(100 + i) + ";";
    const std::string reply = WorkShiftReply(
        "{\"id\":7,\"perid_unit\":2,\"name\":\"Early\",\"timeframe_to_days\":\"1:2;x;3;4:5:6;7:8\"},"
        "{\"id\":8,\"name\":\"Long\",\"timeframe_to_days\":\"" +
        days + "\"},{}");
    // Filled with garbage so that the defaults checked below must have been written by the parser.
    WORK_SHIFT_UNIT out[4];
    std::memset(out, 0xAB, sizeof out);
    // The result counts the records written, the empty item included, not the capacity of four.
    ASSERT_EQ(ParseWorkShiftsReply(reply.data(), static_cast<int>(reply.size()), out, 4), 3);

    EXPECT_EQ(out[0].id, 7u);
    EXPECT_EQ(out[0].perid_unit, 2u);
    EXPECT_STREQ(out[0].name, "Early");
    // "x" and "3" are no pairs; "4:5:6" reads as 4:5.
    ASSERT_EQ(out[0].pairCount, 3u);
    EXPECT_EQ(out[0].pairs[0][0], 1u);
    EXPECT_EQ(out[0].pairs[1][1], 5u);
    // Kept pairs are packed without gaps: of "1:2;x;3;4:5:6;7:8" the pairs 1:2, 4:5 and 7:8
    // remain, so 7:8 sits at index 2.
    EXPECT_EQ(out[0].pairs[2][0], 7u);

    // Pairs beyond the cap are dropped from the end, and the count stays within the array.
    EXPECT_EQ(out[1].pairCount, static_cast<uint32_t>(kWorkShiftPairs));
    EXPECT_EQ(out[1].pairs[24][0], 24u);
    EXPECT_EQ(out[1].pairs[24][1], 124u);
    // A missing number reads as -1, which in this unsigned field is 4294967295 and not 0.
    EXPECT_EQ(out[1].perid_unit, static_cast<uint32_t>(-1));

    // An empty item: the defaults.
    EXPECT_EQ(out[2].id, static_cast<uint32_t>(-1));
    EXPECT_STREQ(out[2].name, "");
    EXPECT_EQ(out[2].pairCount, 0u);
}

TEST(WorkShifts, CapacityAndMalformedRepliesGiveNoOverrun) {
    const std::string two = WorkShiftReply("{\"id\":1},{\"id\":2}");
    WORK_SHIFT_UNIT one[1];
    // With room for one record the second item is left out. The result is 1, so a caller cannot
    // tell from it that the list was longer.
    EXPECT_EQ(ParseWorkShiftsReply(two.data(), static_cast<int>(two.size()), one, 1), 1);
    EXPECT_EQ(one[0].id, 1u);

    // A name longer than its field is cut with its zero.
    const std::string longName = WorkShiftReply("{\"name\":\"" + std::string(100, 'n') + "\"}");
    EXPECT_EQ(ParseWorkShiftsReply(longName.data(), static_cast<int>(longName.size()), one, 1), 1);
    EXPECT_EQ(std::strlen(one[0].name), 63u);

    // Each text breaks one step further in: nothing to parse, no JSON, no "data", "data" holding
    // an array instead of an object, and a "list" that is a number. All give 0, the same as an
    // empty list would.
    for (const char* bad : {"", "not json", "{\"cmd\":13}", "{\"data\":\"[1,2]\"}", "{\"data\":\"{\\\"list\\\":3}\"}"})
        EXPECT_EQ(ParseWorkShiftsReply(bad, static_cast<int>(std::strlen(bad)), one, 1), 0) << bad;
    EXPECT_EQ(ParseWorkShiftsReply(nullptr, 0, one, 1), 0);
    // The length bounds the read: the text behind it is not looked at.
    EXPECT_EQ(ParseWorkShiftsReply(two.data(), 5, one, 1), 0);
}

TEST(WorkShifts, PairsTextIsWrittenInOrderWithoutTrailingSeparator) {
    WORK_SHIFT_UNIT ws{};
    EXPECT_EQ(WorkShiftPairsText(ws), "");
    ws.pairCount = 2;
    ws.pairs[0][0] = 3;
    // Above 2147483647, so the text must be written from an unsigned number; as a signed 32-bit
    // value it would read -294967296.
    ws.pairs[0][1] = 4000000000u;
    // A zero is an ordinary value here. Only pairCount decides which pairs are written.
    ws.pairs[1][0] = 0;
    ws.pairs[1][1] = 9;
    EXPECT_EQ(WorkShiftPairsText(ws), "3:4000000000;0:9");
}

// The parser goes by the keys it finds and not by "cmd": the second text below has no "cmd" at all
// and is read just the same.
TEST(Smtp, ReplyOfAnotherCommandStillFillsTheRecord) {
    const char* reply =
        "{\"cmd\":12,\"server_addr\":\"mail.example.org\",\"sender_email\":\"a@b\",\"user\":\"u\","
        "\"password\":\"p\",\"ssl\":1}";
    SMTP_SERVER_UNIT s;
    ParseSmtpReply(reply, static_cast<int>(std::strlen(reply)), &s);
    EXPECT_STREQ(s.serveraddr, "mail.example.org");
    EXPECT_STREQ(s.senderemail, "a@b");
    EXPECT_STREQ(s.user, "u");
    EXPECT_STREQ(s.password, "p");
    EXPECT_EQ(s.ssl, 1);
    EXPECT_EQ(s.port, 25);  // missing: the default

    const std::string longUser = "{\"user\":\"" + std::string(200, 'x') + "\",\"port\":465}";
    // The same record is used again on purpose: the server address of the first reply must be gone
    // afterwards, so each parse starts from defaults. The 200-character user is cut to leave room
    // for its zero.
    ParseSmtpReply(longUser.data(), static_cast<int>(longUser.size()), &s);
    EXPECT_EQ(std::strlen(s.user), sizeof s.user - 1);
    EXPECT_STREQ(s.serveraddr, "");
    EXPECT_EQ(s.port, 465);
}

TEST(ServerEvents, EachTypeBecomesItsMessage) {
    // The expected fields of one decoded event. For a link, wParam has 0x0100 in its high word and
    // the status in the low one: status 12 gives 0x0100000C. For an alarm the type is in the high
    // word: type 3 with value 65537 (0x10001, low 16 bits 1) gives 0x00030001. An import result
    // puts the device in wParam and the signed result in lParam.
    struct Case {
        const char* text;
        ServerEventAction::Kind kind;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        int32_t progress;
    } cases[] = {
        {R"({"device":30,"type":"link","status":12})", ServerEventAction::kPostToFrame, 0x2B10 + 30, 0x0100000C, 0, 0},
        // without "status": 10, no connection
        {R"({"device":30,"type":"link"})", ServerEventAction::kPostToFrame, 0x2B10 + 30, 0x0100000A, 0, 0},
        // device 0 posts 0x2B10 itself; the value keeps its low 16 bits
        {R"({"type":"alarm","alarm_type":3,"alarm_value":65537})", ServerEventAction::kPostToFrame, 0x2B10, 0x00030001,
         0, 0},
        {R"({"type":"import_progress","progress":42})", ServerEventAction::kImportProgress, 0, 0, 0, 42},
        {R"({"device":20,"type":"access_card_import","res":-3})", ServerEventAction::kPostToImportWindow,
         WM_IMPORT_PROGRESS, 20, -3, 0},
        {R"({"device":20,"type":"other"})", ServerEventAction::kIgnore, 0, 0, 0, 0},
        {"not json\r\n\r\n", ServerEventAction::kIgnore, 0, 0, 0, 0},
        {"[1,2]", ServerEventAction::kIgnore, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Text that is no JSON and JSON that is no object both decode to kIgnore with the other
        // fields zero, so the comparisons below hold for ignored events too.
        const ServerEventAction a = DecodeServerEvent(c.text, std::strlen(c.text));
        EXPECT_EQ(a.kind, c.kind) << c.text;
        EXPECT_EQ(a.message, c.message) << c.text;
        EXPECT_EQ(a.wParam, c.wParam) << c.text;
        EXPECT_EQ(a.lParam, c.lParam) << c.text;
        EXPECT_EQ(a.progress, c.progress) << c.text;
    }
}

TEST(ServerEvents, ProgressIsStoredAndImportResultsNeedAWindow) {
    CEntranceGuardServer proxy;
    // Progress is kept in the proxy passed as the second argument, to be read later through
    // ImportProgress, and needs no window.
    OnServerEvent(R"({"type":"import_progress","progress":77})", &proxy);
    EXPECT_EQ(proxy.ImportProgress(), 77);
    // No import window and no frame: nothing to post to, nothing happens.
    g_hImportWnd = nullptr;
    // Both handles are globals shared by the whole process, so they are cleared here instead of
    // relying on what ran before.
    g_hMainFrameWnd = nullptr;
    OnServerEvent(R"({"device":20,"type":"access_card_import","res":1})", &proxy);
    // A link event must also cope without a proxy.
    OnServerEvent(R"({"device":20,"type":"link","status":0})", nullptr);
    // The events in between carry no progress and leave the stored value alone.
    EXPECT_EQ(proxy.ImportProgress(), 77);
}

TEST(ServerErrors, TableOfCodes) {
    using E = ServerErrorEntry;
    // The texts are looked up through the shared CLanguage instance, so the program's strings have
    // to be set before ServerErrorText is called below.
    CLanguage::instance()->SetResourceStrings(ProgramStringTable(CLanguage::kClientProgram));
    // A shown code has either a publicId or a programId, and a code with neither shows nothing.
    // -10 and -3 share message 100033 and differ only in relogin, so the two cannot be merged by
    // their text. 0, positive codes and unlisted negative ones show nothing.
    struct Case {
        int code;
        int publicId;
        int programId;
        E::Relogin relogin;
    } cases[] = {
        {-10, 100033, 0, E::kAlways}, {-7, 100052, 0, E::kWhenConfirmed},
        {-6, 0, 264, E::kNone},       {-5, 100032, 0, E::kNone},
        {-4, 100024, 0, E::kNone},    {-3, 100033, 0, E::kNone},
        {-2, 100022, 0, E::kNone},    {-11, 100200, 0, E::kNone},
        {-1, 0, 0, E::kNone},         {-8, 0, 0, E::kNone},
        {-9, 0, 0, E::kNone},         {-12, 0, 0, E::kNone},
        {0, 0, 0, E::kNone},          {5, 0, 0, E::kNone},
    };
    for (const Case& c : cases) {
        const E e = ServerErrorFor(c.code);
        EXPECT_EQ(e.publicId, c.publicId) << c.code;
        EXPECT_EQ(e.programId, c.programId) << c.code;
        EXPECT_EQ(e.relogin, c.relogin) << c.code;
        EXPECT_EQ(e.shown(), c.publicId != 0 || c.programId != 0) << c.code;
        // Whatever is shown has a text, with or without a language file.
        if (e.shown()) {
            EXPECT_FALSE(ServerErrorText(e).empty()) << c.code;
        }
    }
    // A changed certificate has a message of its own, not "unreachable".
    EXPECT_NE(ServerErrorText(ServerErrorFor(-11)), ServerErrorText(ServerErrorFor(-10)));
    EXPECT_EQ(ServerErrorText(ServerErrorFor(-6)), L"用户名或密码错误");
}

TEST(Proxy, HostIsRefusedWhenTooLongAndCallsWithoutServerFail) {
    CEntranceGuardServer proxy;
    proxy.Server().Host = std::wstring(254, L'a');
    // 254 characters is the longest host that is accepted.
    EXPECT_EQ(proxy.HostA().size(), 254u);
    proxy.Server().Host = std::wstring(255, L'a');
    // A longer host becomes empty and is not cut, since a shortened name would point to a
    // different server.
    EXPECT_EQ(proxy.HostA(), "");
    // With the host refused the command has nowhere to go. The call reports that by a negative
    // result, and no subscription is running afterwards.
    EXPECT_LT(proxy.SendCommand(5, "", nullptr, nullptr), 0);
    EXPECT_FALSE(proxy.SubscriptionRunning());
}

}  // namespace
