// The add-device rules and the device search records: the validation table,
// the model list, which search answers are listed and how, the server's
// search reply read into records, and the add request built from rows.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "common/json/ZBJson.h"
#include "common/records/DeviceGroupIds.h"
#include "manager/devices/CEGDevice.h"
#include "manager/deviceadmin/panes/AddDeviceRules.h"
#include "manager/deviceadmin/panes/DeviceGroupRequests.h"
#include "manager/deviceadmin/panes/DeviceSearchRecords.h"
#include "server/devices/LanSearch.h"

namespace {

// The starting point of the validation table: an input that passes every rule, so that a row has
// to spoil only one field. Fields not set here keep their defaults, which must be valid too.
AddDeviceInput Valid() {
    AddDeviceInput in;
    in.name = L"Door 1";
    in.user = in.webUser = L"admin";
    in.password = in.webPassword = L"pass#1";
    return in;
}

TEST(AddDevice, ValidationTable) {
    // The map holds only a pointer to this object, so it is declared before the map and lives
    // longer.
    CEGDevice existing;
    existing.SetType(0x603);
    existing.SetName(L"Gate");
    DeviceMap map{{5, &existing}};
    using F = AddDeviceCheck::Field;
    // Each row changes one field and names the expected text, field and offending character. The
    // character is set only with text 250. The ranges include both ends: 554 and 65535 pass, 80
    // and 65536 do not, and a port of twenty digits must be refused, not wrap into the range.
    // Names are compared without outer blanks but with case, so " Gate " is taken and "gate" is
    // free.
    struct Case {
        const char* what;
        void (*change)(AddDeviceInput&);
        int textId;
        F field;
        wchar_t badChar;
    } cases[] = {
        {"valid", [](AddDeviceInput&) {}, 0, F::kNone, 0},
        {"blank name", [](AddDeviceInput& i) { i.name = L"   "; }, 145, F::kName, 0},
        {"slash in name", [](AddDeviceInput& i) { i.name = L"Door/1"; }, 250, F::kName, L'/'},
        {"no user", [](AddDeviceInput& i) { i.user.clear(); }, 215, F::kUser, 0},
        {"blank in user", [](AddDeviceInput& i) { i.user = L"ad min"; }, 250, F::kUser, L' '},
        {"bad password char", [](AddDeviceInput& i) { i.password = L"pa$s"; }, 250, F::kPassword, L'$'},
        {"no web user", [](AddDeviceInput& i) { i.webUser.clear(); }, 215, F::kWebUser, 0},
        {"blank in web user", [](AddDeviceInput& i) { i.webUser = L"ad min"; }, 250, F::kWebUser, L' '},
        {"bad web password", [](AddDeviceInput& i) { i.webPassword = L"a b"; }, 250, F::kWebPassword, L' '},
        {"name taken", [](AddDeviceInput& i) { i.name = L" Gate "; }, 143, F::kName, 0},
        {"name differs in case", [](AddDeviceInput& i) { i.name = L"gate"; }, 0, F::kNone, 0},
        {"empty host name", [](AddDeviceInput& i) { i.addressMode = 2; }, 535, F::kHostName, 0},
        {"port 80", [](AddDeviceInput& i) { i.rtspPort = L"80"; }, 100055, F::kRtspPort, 0},
        {"port 554", [](AddDeviceInput& i) { i.rtspPort = L"554"; }, 0, F::kNone, 0},
        {"port 65535", [](AddDeviceInput& i) { i.rtspPort = L"65535"; }, 0, F::kNone, 0},
        {"port 65536", [](AddDeviceInput& i) { i.rtspPort = L"65536"; }, 100055, F::kRtspPort, 0},
        {"port with blank", [](AddDeviceInput& i) { i.rtspPort = L"5 54"; }, 100055, F::kRtspPort, 0},
        {"empty port", [](AddDeviceInput& i) { i.rtspPort.clear(); }, 100055, F::kRtspPort, 0},
        {"huge port", [](AddDeviceInput& i) { i.rtspPort = L"99999999999999999999"; }, 100055, F::kRtspPort, 0},
        {"pin of nine", [](AddDeviceInput& i) { i.pin1 = L"123456789"; }, 100059, F::kPin1, 0},
        {"pin of eight", [](AddDeviceInput& i) { i.pin1 = L"12345678"; }, 0, F::kNone, 0},
        {"pin with letter", [](AddDeviceInput& i) { i.pin1 = L"12a4"; }, 100059, F::kPin1, 0},
        {"any second pin", [](AddDeviceInput& i) { i.pin2 = L"not checked at all"; }, 0, F::kNone, 0},
    };
    for (const Case& c : cases) {
        // A fresh copy for each row, so one row's change cannot leak into the next.
        AddDeviceInput in = Valid();
        c.change(in);
        const AddDeviceCheck r = CheckAddDevice(in, &map);
        EXPECT_EQ(r.textId, c.textId) << c.what;
        EXPECT_EQ(r.field, c.field) << c.what;
        EXPECT_EQ(r.badChar, c.badChar) << c.what;
        // Text ids above 100000, here 100055 and 100059, must be flagged as public strings, the
        // others must not.
        EXPECT_EQ(r.publicString, c.textId > 100000) << c.what;
    }
}

TEST(AddDevice, ModelsAndWebPorts) {
    size_t count = 0;
    const AddDeviceModel* models = AddDeviceModels(&count);
    ASSERT_EQ(count, 8u);
    EXPECT_STREQ(models[0].text, L"KDX5200");  // the first entry is the default
    // The lookup goes by tag, not by position in the list. Tag 3 has a fixed RTSP port, tag 6 an
    // editable one.
    EXPECT_EQ(AddDeviceModelByTag(3)->type, 0x103u);
    EXPECT_FALSE(AddDeviceModelByTag(3)->rtspPortEditable);
    EXPECT_EQ(AddDeviceModelByTag(6)->type, 0x603u);
    EXPECT_TRUE(AddDeviceModelByTag(6)->rtspPortEditable);
    EXPECT_EQ(AddDeviceModelByTag(5)->type, 0x503u);
    // An unknown tag gives a null pointer, so callers have to check before they use the result.
    EXPECT_EQ(AddDeviceModelByTag(9), nullptr);
    EXPECT_STREQ(WebPortForMode(0), L"80");
    EXPECT_STREQ(WebPortForMode(1), L"443");
    // The argument is the number of devices already there: with 1023 one more fits, with 1024 the
    // map is full.
    EXPECT_TRUE(DeviceMapHasRoom(1023));
    EXPECT_FALSE(DeviceMapHasRoom(1024));
}

// Builds a search answer as a device would give it. The structure is zeroed and each copy stops
// one byte short of its field, so the texts are always terminated, even when cut.
NetParam Record(const char* maker, const char* type, const char* model, uint8_t https = 0, uint32_t rtsp = 554) {
    NetParam r{};
    std::strncpy(r.message, maker, sizeof r.message - 1);
    std::strncpy(r.devType, type, sizeof r.devType - 1);
    std::strncpy(r.model, model, sizeof r.model - 1);
    r.https = https;
    r.rtspPort = rtsp;
    r.channels = 4;
    return r;
}

// Neither another case nor a missing last letter may pass as the maker's word.
TEST(DeviceSearch, MakerWordMustMatchExactly) {
    EXPECT_TRUE(IsMakerRecord(Record("velmoracine", "DOORCAM", "")));
    EXPECT_FALSE(IsMakerRecord(Record("VELMORACINE", "DOORCAM", "")));
    EXPECT_FALSE(IsMakerRecord(Record("velmoracin", "DOORCAM", "")));
    NetParam full = Record("", "", "");
    std::memset(full.message, 'v', sizeof full.message);  // no terminator: read within its field only
    EXPECT_FALSE(IsMakerRecord(full));
}

// In these rows bit 1 marks a door device and 4 a DVS; https adds 2 only when it is exactly 1, so
// the value 2 leaves the bits at 1. The tags are multiples of 16, which keeps them clear of the
// protocol bits. A known model does not help an unknown device type: the PRINTER row is not
// listed.
TEST(DeviceSearch, ClassificationTable) {
    struct Case {
        const char* type;
        const char* model;
        uint8_t https;
        bool listed;
        uint32_t bits, tag;
        int image;
    } cases[] = {
        {"DVS", "", 0, true, 4, 16, 0},
        {"DOORCAM", "KDX5100", 0, true, 1, 16, 2},
        {"DOORDEV", "KDX5370", 1, true, 3, 16, 2},
        {"DOORCAM", "KDX5120", 0, true, 1, 80, 2},
        {"DOORCAM", "KDX5220", 1, true, 3, 64, 0},
        {"DOORCAM", "KDX5370", 0, true, 1, 96, 0},
        {"DOORCAM", "KDX5350", 0, true, 1, 112, 0},
        {"DOORCAM", "KDX5360", 0, true, 1, 128, 0},
        {"", "KDX5200", 0, true, 1, 32, 0},
        {"", "IPCAMERA", 2, true, 1, 32, 0},
        {"PRINTER", "KDX5370", 0, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const SearchRowKind k = ClassifySearchRecord(Record("velmoracine", c.type, c.model, c.https));
        EXPECT_EQ(k.listed, c.listed) << c.type << " " << c.model;
        // For a record that is not listed the other values have no meaning and are not compared.
        if (!c.listed) continue;
        EXPECT_EQ(k.protocolBits, c.bits) << c.type << " " << c.model;
        EXPECT_EQ(k.modelTag, c.tag) << c.type << " " << c.model;
        EXPECT_EQ(k.image, c.image) << c.type << " " << c.model;
    }
    const NetParam r = Record("velmoracine", "DOORCAM", "KDX5370", 1, 8554);
    // One number carries three values: the RTSP port above the low byte, then the tag, then the
    // protocol bits. Here that is 8554 * 256 + 96 + 3 = 2189923. MakeSearchAddEntry takes it apart
    // again.
    EXPECT_EQ(SearchRowFlags(r, ClassifySearchRecord(r)), 8554u * 256 + 96 + 3);
}

TEST(DeviceSearch, ServerReplyBecomesRecords) {
    const char* data =
        R"({"list":[{"message":"velmoracine","mac_value":"00:11:22:DD:EE:FF","devmodel":"KDX5370",)"
        R"("ip_value":"10.1.2.3","dev_name":"Door","dev_type":"DOORCAM","https":1},)"
        R"({"message":"VELMORACINE","ip_value":"10.1.2.4"},)"
        R"({"message":"velmoracine","ip_value":"10.1.2.5","dev_name":"A name much longer than the sixty-six bytes of the record's field, cut at it"}]})";
    // The data member is a string that itself holds JSON, so a reply is parsed twice. Building it
    // with ZBJson takes care of the inner quotes.
    ZBJson reply;
    reply.addNumber("cmd", 4);
    reply.addString("data", data);
    std::vector<NetParam> out;
    ASSERT_TRUE(ParseServerSearchReply(reply.writeBuffer(), &out));
    // Three entries go in and two come out: the one with the maker's word in capitals is dropped.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(MacText(out[0]), "00:11:22:DD:EE:FF");
    EXPECT_STREQ(out[0].ip, "10.1.2.3");
    EXPECT_EQ(out[0].rtspPort, 554u);  // the defaults
    EXPECT_EQ(out[0].webPort, 443u);
    EXPECT_EQ(out[0].https, 1);
    // The long name is cut to the field size less one, which leaves room for the terminator.
    EXPECT_EQ(std::strlen(out[1].name), sizeof out[1].name - 1);

    // Text that is not JSON and a reply to another command than 4 are both refused.
    EXPECT_FALSE(ParseServerSearchReply("not json", &out));
    EXPECT_FALSE(ParseServerSearchReply(R"({"cmd":3,"data":"{}"})", &out));

    // A reply longer than the bound is read only up to it.
    std::string many = R"({"list":[)";
    // The 1100 entries must stay above kMaxSearchResults; with a bound as high as that the test
    // would no longer show any cutting.
    for (int i = 0; i < 1100; ++i) many += std::string(i ? "," : "") + R"({"message":"velmoracine"})";
    many += "]}";
    ZBJson big;
    big.addNumber("cmd", 4);
    big.addString("data", many);
    // Emptied first, so that the count below can come only from the big reply.
    out.clear();
    ASSERT_TRUE(ParseServerSearchReply(big.writeBuffer(), &out));
    EXPECT_EQ(out.size(), kMaxSearchResults);
}

TEST(DeviceSearch, CheckedRowsBecomeTheAddRequest) {
    // The name gets the last three bytes of the MAC, with dashes for colons, which tells stations
    // of the same name apart. Without a name the address takes its place.
    EXPECT_EQ(SearchDeviceName(L"Door", L"10.0.0.5", L"00:11:22:DD:EE:FF"), L"Door_DD-EE-FF");
    EXPECT_EQ(SearchDeviceName(L"", L"10.0.0.5", L"00:11:22:DD:EE:FF"), L"10.0.0.5_DD-EE-FF");

    // The flags are those SearchRowFlags makes: 8554 above the low byte, tag 96 for type 0x603,
    // and 3 with the https bit set.
    const SearchAddEntry https = MakeSearchAddEntry(8554 * 256 + 96 + 3, L"Door", L"10.0.0.5", L"443",
                                                    L"00:11:22:DD:EE:FF", L"admin", L"secret");
    EXPECT_EQ(https.type, 0x603u);
    EXPECT_EQ(https.https, 1);
    EXPECT_EQ(https.rtspPort, 8554u);
    EXPECT_EQ(https.webPort, 443u);
    // Here 32 + 1 = 33 gives type 0x203, no https bit, and 0 as the port part, for which 554 is
    // used.
    const SearchAddEntry plain = MakeSearchAddEntry(32 + 1, L"", L"10.0.0.6", L"80", L"AA:BB:CC:00:00:01", L"u", L"p");
    EXPECT_EQ(plain.type, 0x203u);
    EXPECT_EQ(plain.https, 0);
    EXPECT_EQ(plain.rtspPort, 554u);  // no port in the flags

    ZBJson request;
    // The request is parsed back and not compared as text, so the order of its members does not
    // matter.
    ASSERT_TRUE(request.parse(BuildAddDevicesRequest({https, plain}).c_str()));
    auto* list = dynamic_cast<ZBJsonArray*>(request.getArray("list"));
    // The tests on the list must stop here if it is missing, as the next lines use the pointer.
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getSize(), 2);
    ZBJson* first = list->getItem(0);
    EXPECT_STREQ(first->getString("name", ""), "Door_DD-EE-FF");
    EXPECT_EQ(first->getNumber("type", 0), 0x603);
    EXPECT_STREQ(first->getString("addr", ""), "10.0.0.5");
    EXPECT_EQ(first->getNumber("rtspport", 0), 8554);
    EXPECT_EQ(first->getNumber("https", -1), 1);
    // The default "x" differs from the expected empty text, so a missing member would fail here
    // and not pass as an empty one. The -1 for https works the same way.
    EXPECT_STREQ(first->getString("doorpinpassword", "x"), "");
    EXPECT_EQ(list->getItem(1)->getNumber("https", -1), 0);
}

// The group request of commands 7 and 8, the name limit and the member ids.
TEST(DeviceGroupRequests, RequestNameLimitAndMembership) {
    ZBJson made;
    ASSERT_TRUE(made.parse(BuildDeviceGroupRequest(0, L"Lobby", {10, 20}).c_str()));
    // Id 0 has to be written out in the request: if it were left out, the default -1 would show.
    EXPECT_EQ(made.getNumber("id", -1), 0);
    EXPECT_STREQ(made.getString("name", ""), "Lobby");
    EXPECT_EQ(made.getNumber("type", 0), 9);
    auto* list = dynamic_cast<ZBJsonArray*>(made.getArray("list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getSize(), 2);
    EXPECT_EQ(list->getItem(1)->getNumber("id", 0), 20);
    // Every member unticked: an empty list, still sent.
    ZBJson emptied;
    ASSERT_TRUE(emptied.parse(BuildDeviceGroupRequest(30, L"Lobby", {}).c_str()));
    auto* none = dynamic_cast<ZBJsonArray*>(emptied.getArray("list"));
    // A null pointer would mean the list was left out, which is not the same as a list with no
    // members.
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getSize(), 0);
    ZBJson removal;
    ASSERT_TRUE(removal.parse(BuildDeleteGroupRequest(30).c_str()));
    EXPECT_EQ(removal.getNumber("id", 0), 30);

    // The limit of 127 is inclusive. Each g takes one byte in UTF-8, so characters and bytes count
    // the same here.
    EXPECT_TRUE(GroupNameFits(std::wstring(127, L'g')));
    EXPECT_FALSE(GroupNameFits(std::wstring(128, L'g')));

    // An id counts only when a semicolon ends it, so "12" alone gives nothing. Empty parts,
    // letters, 0, negative numbers and numbers too large for 32 bits are skipped, and reading goes
    // on behind them: "99999999999;8;" still gives 8.
    const struct {
        const char* text;
        std::vector<uint32_t> ids;
    } cases[] = {
        {"", {}},         {"30;", {30}},           {"30;40;", {30, 40}}, {"30;x;;40;", {30, 40}},
        {"0;-5;7;", {7}}, {"99999999999;8;", {8}}, {"12", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseDeviceGroupIds(c.text), c.ids) << c.text;
}

}  // namespace
