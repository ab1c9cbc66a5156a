// The group tree and the group editor's checks, the batch card texts and
// virtual numbers, the batch change and chunked delete payloads, the
// personnel and list CSV lines (read back by python's csv module), the
// export file name, the import file check, and the door worker's run.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/json/ZBJson.h"
#include "manager/devices/CIDevice.h"
#include "manager/devices/DeviceMap.h"
#include "manager/personnel/batch/BatchDoorOpen.h"
#include "manager/personnel/batch/BatchPersons.h"
#include "manager/personnel/batch/PersonExport.h"
#include "manager/personnel/batch/PersonGroups.h"
#include "manager/personnel/batch/PersonImport.h"

namespace {

// Calls the group, card, export, import and door helpers directly on records built by hand and
// compares exact results. JSON payloads are either compared as text or parsed back with ZBJson,
// and files go to fresh temporary folders. The door worker gets lambdas in place of the server
// call and the result display, so a whole run can be replayed in order. G, Person and TempPath
// build the inputs. The last test is the one that touches the global device map; it adds its own
// entry and takes it out again.
PERSON_GROUP_UNIT G(int id, int parent, const char* name) {
    PERSON_GROUP_UNIT g{};
    g.id = id;
    g.parentid = parent;
    std::snprintf(g.name, sizeof g.name, "%s", name);
    return g;
}

// mkdtemp replaces the X's in place, so the template must be a writable array and not a string
// literal. Every call makes a new folder, and the file named in the result does not exist yet.
std::string TempPath(const char* name) {
    char tmpl[] = "/tmp/kdx-batch-XXXXXX";
    return std::string(mkdtemp(tmpl)) + "/" + name;
}

TEST(PersonGroups, TreeWalksCountsAndLoops) {
    // 1 <- 2 <- 3 (grandchild); 4 names a parent that is not loaded; 5 and 6 loop.
    const PERSON_GROUP_UNIT groups[] = {G(1, 0, "A"),  G(2, 1, "B"), G(3, 2, "C"),
                                        G(4, 99, "D"), G(5, 6, "E"), G(6, 5, "F")};
    const int n = 6;
    EXPECT_TRUE(IsSubGroupOf(3, 1, groups, n));
    EXPECT_TRUE(IsSubGroupOf(3, 2, groups, n));
    // The walk goes upward from the first argument (3, 2, 1), so swapping the two ids must give
    // false.
    EXPECT_FALSE(IsSubGroupOf(1, 3, groups, n));
    EXPECT_FALSE(IsSubGroupOf(4, 1, groups, n));
    EXPECT_FALSE(IsSubGroupOf(5, 1, groups, n));  // ends despite the loop
    // 99 appears only as the parent of group 4 and has no row of its own, which is why the walk
    // from 4 ends without reaching 1.
    EXPECT_EQ(FindGroup(99, groups, n), nullptr);

    // A person of the grandchild counts for all three rows; one of an unknown group for none.
    const std::vector<int32_t> persons = {3, 3, 2, 1, 77};
    EXPECT_EQ(CountGroupPersons(1, persons, groups, n), 4);
    // Of {3, 3, 2, 1, 77}, the two persons in 3 and the one in 2 count for group 2; the person in
    // its parent, group 1, does not.
    EXPECT_EQ(CountGroupPersons(2, persons, groups, n), 3);
    EXPECT_EQ(CountGroupPersons(3, persons, groups, n), 2);
    EXPECT_EQ(CountGroupPersons(4, persons, groups, n), 0);
}

TEST(PersonGroups, EditorChecksInOrder) {
    const PERSON_GROUP_UNIT groups[] = {G(1, 0, "A"), G(2, 1, "B"), G(3, 2, "C")};
    // An edited id of 0 stands for adding a group. The length rows show that the name field takes
    // 63 UTF-8 bytes: 63 letters pass, 64 fail, and 22 characters of three bytes need 66.
    struct Case {
        std::wstring name;
        int edited, parent;
        GroupEditCheck want;
    } cases[] = {
        {L"", 0, 0, GroupEditCheck::kEmpty},
        {std::wstring(63, L'x'), 0, 0, GroupEditCheck::kOk},
        {std::wstring(64, L'x'), 0, 0, GroupEditCheck::kTooLong},
        // 22 three-byte characters fit no 63-byte name field.
        {std::wstring(22, L'\u4e2d'), 0, 0, GroupEditCheck::kTooLong},
        {L"a@b", 0, 0, GroupEditCheck::kForbiddenChar},
        {L"B", 0, 0, GroupEditCheck::kTaken},
        {L"B", 2, 1, GroupEditCheck::kOk},             // its own name when editing
        {L"A", 1, 1, GroupEditCheck::kParentIsSelf},   // itself as parent
        {L"A", 1, 3, GroupEditCheck::kParentIsBelow},  // a grandchild as parent
        {L"A", 1, 2, GroupEditCheck::kParentIsBelow},  // a child as parent
        {L"New", 0, 3, GroupEditCheck::kOk},           // adding checks no parent
    };
    // The message gives the name's length and the edited id, enough to tell which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(CheckGroupEdit(c.name, c.edited, c.parent, groups, 3), c.want) << c.name.size() << " " << c.edited;
    const PERSON_GROUP_UNIT r = MakeGroupRecord(0, 2, 4, L"Stra\u00dfe");
    // The sharp s becomes two UTF-8 bytes. The literal is split because a hex escape would
    // otherwise take the following "e" as a further hex digit.
    EXPECT_STREQ(r.name,
                 "Stra\xc3\x9f"
                 "e");
    // Parent and schedule are neighbouring ints, so a swap would still compile; the different
    // values 2 and 4 catch it.
    EXPECT_EQ(r.parentid, 2);
    EXPECT_EQ(r.schid, 4);
}

TEST(BatchPersons, CardTextsVirtualNumbersAndPayloads) {
    // 305419896 is 0x12345678, written as hex with the least significant byte first: 78 56 34 12.
    EXPECT_EQ(CardTextFor(1, "305419896"), "78563412");
    EXPECT_EQ(CardTextFor(255, "305419896"), "78563412");
    EXPECT_EQ(CardTextFor(0, "0012345"), "0012345");
    EXPECT_EQ(CardTextFor(1, "4294967297"), "01000000");  // low 32 bits
    // Empty text stays empty here and does not turn into "00000000", the form of card number zero.
    EXPECT_EQ(CardTextFor(1, ""), "");

    // The lowest free numbers are handed out in rising order: with 1, 2, 4 and 7 in use the gaps
    // give 3, 5 and 6, then 8 follows the highest. With nothing in use, counting starts at 1.
    EXPECT_EQ(AssignVirtualNumbers(4, {1, 2, 4, 7}), (std::vector<uint32_t>{3, 5, 6, 8}));
    EXPECT_EQ(AssignVirtualNumbers(2, {}), (std::vector<uint32_t>{1, 2}));

    BatchPersonChanges only;
    EXPECT_FALSE(only.Any());
    only.cardType = true;
    only.cardTypeValue = 255;
    // Fields not marked for change still travel, with values that mean "leave alone": 0 for the
    // date and time, -1 for schedule, group and enable.
    EXPECT_EQ(UpdatePersonsPayload({5, 6, 404}, only),
              R"({"uuid_list":"5,6,404","valid_date":0,"valid_time":0,"sch":-1,"group":-1,"card_type":255,)"
              R"("card_enable":-1})");
    BatchPersonChanges all;
    // cardTypeValue is left at its default, so the card_type of 0 expected below comes from the
    // flag alone. Likewise an enable value of 0 is a real change and must not come out as -1.
    all.enable = all.validity = all.group = all.schedule = all.cardType = true;
    all.enableValue = 0;
    all.validDate = 20301231;
    all.validTime = 235959;
    all.groupId = 3;
    all.scheduleId = 2;
    EXPECT_EQ(UpdatePersonsPayload({1}, all),
              R"({"uuid_list":"1","valid_date":20301231,"valid_time":235959,"sch":2,"group":3,"card_type":0,)"
              R"("card_enable":0})");

    // 2500 queued persons go in three commands of 1000, 1000 and 500.
    std::deque<uint32_t> queue;
    for (uint32_t i = 1; i <= 2500; ++i) queue.push_back(i);
    std::vector<size_t> sizes;
    // NextDeleteChunk takes its ids out of the queue, and an empty string signals that the queue
    // is used up; without that removal the loop would not end.
    for (std::string chunk; !(chunk = NextDeleteChunk(queue)).empty();) {
        ZBJson json(false);
        ASSERT_TRUE(json.parse(chunk.c_str()));
        const std::string list = json.getString("uuid_list", "");
        // The ids are joined by commas, so a chunk holds one id more than it has commas.
        sizes.push_back(static_cast<size_t>(std::count(list.begin(), list.end(), ',') + 1));
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{1000, 1000, 500}));
}

// A swiped card's row: the person named by its number, the card under the
// spelling the server reads; a card text or user id that does not fit its
// record field goes as none (the dialog then skips the row).
TEST(BatchPersons, CardRowPayloadAndFieldsThatDoNotFit) {
    BatchCardRow row;
    row.number = 42;
    row.cardText = "78563412";
    row.userId = "aB3dE5gH7j";
    row.cardType = 1;
    row.virtualNumber = 9;
    ZBJson sent(false);
    // The date passed in becomes both the start of validity and the creation date, while the end
    // date is the fixed 20991231.
    ASSERT_TRUE(sent.parse(BatchCardPersonPayload(row, 20261215).c_str()));
    EXPECT_STREQ(sent.getString("name", ""), "00000042");
    EXPECT_STREQ(sent.getString("cardNum", ""), "78563412");
    EXPECT_STREQ(sent.getString("userid", ""), "aB3dE5gH7j");
    EXPECT_STREQ(sent.getString("oper", ""), "add");
    // Only the first entry spells out std::pair; the list's element type is deduced from it and
    // the other entries convert to it. The default of -1 makes a missing key fail the comparison.
    for (const auto& [key, value] : {std::pair{"id", 42},
                                     {"virtualnum", 9},
                                     {"cardtype", 1},
                                     {"gender", 2},
                                     {"rightofdoor", 2},
                                     {"cardenable", 0},
                                     {"cardstartvaliddate", 20261215},
                                     {"cardendvaliddate", 20991231},
                                     {"createdate", 20261215}})
        EXPECT_EQ(sent.getNumber(key, -1), value) << key;

    // 23 characters is the longest card text that is sent; the 24th, added below, turns it into
    // none instead of a shortened number.
    row.cardText = std::string(23, '7');
    EXPECT_EQ(SendableCardText(row), row.cardText);
    row.cardText += "7";
    row.userId = std::string(65, 'u');
    EXPECT_EQ(SendableCardText(row), "");
    ASSERT_TRUE(sent.parse(BatchCardPersonPayload(row, 20261215).c_str()));
    // The "?" default tells a key sent with an empty value apart from a key that is absent.
    EXPECT_STREQ(sent.getString("cardNum", "?"), "");
    EXPECT_STREQ(sent.getString("userid", "?"), "");
}

// Builds a person for the CSV checks. The start time 80000 is 08:00:00 without its leading zero,
// which the export must put back. The account, schedule and group hold the highest values of 32, 8
// and 16 bits, and none of these numbers may show up in the line.
PERSONEL_UNIT Person(const char* user, const char* name, uint8_t doorRight) {
    PERSONEL_UNIT p{};
    p.CardEnable = 1;
    std::snprintf(p.fdUserName, sizeof p.fdUserName, "%s", user);
    std::snprintf(p.PersonName, sizeof p.PersonName, "%s", name);
    std::snprintf(p.CardNum, sizeof p.CardNum, "70000001");
    p.fdDoorRight = doorRight;
    p.CardStartValidDate = 20240101;
    p.card_start_valid_time = 80000;
    p.CardEndValidDate = 20301231;
    p.card_end_valid_time = 235959;
    p.RoomNum = 12;
    p.account = 0xFFFFFFFFu;
    p.fdSchID = 255;
    p.fdGroupID = 65535;
    p.fdAppDoorCtrl = 0x5;
    return p;
}

TEST(PersonExport, PersonelLinesColumnsAndQuoting) {
    const std::string both = PersonelCsvLine(Person("u1", "Ann", 2));
    // Date and time are joined into 14 digits, so 20240101 and 80000 give 20240101080000. The line
    // ends with a comma before the newline, which a CSV reader sees as one more, empty column.
    EXPECT_EQ(both, "1,u1,Ann,0,,70000001,,1,1,0,20240101080000,20301231235959,12,,0,,0,0,1,0,1,0,\n");
    // Door right values map to two columns just before the start date: 2 gives 1,1, then 0 gives
    // 1,0, 1 gives 0,1 and 3 gives 0,0. The search text includes "2024" to pin the match to that
    // place.
    EXPECT_NE(PersonelCsvLine(Person("u2", "Bo", 0)).find(",1,0,0,2024"), std::string::npos);
    EXPECT_NE(PersonelCsvLine(Person("u3", "Cy", 1)).find(",0,1,0,2024"), std::string::npos);
    EXPECT_NE(PersonelCsvLine(Person("u4", "Di", 3)).find(",0,0,0,2024"), std::string::npos);

    // A name with a comma and a quote keeps its columns (python's csv module reads it).
    const std::string path = TempPath("persons.csv");
    {
        std::ofstream out(path, std::ios::binary);
        // Header, quoted person and plain person make the three rows the script expects. The plain
        // row comes last to show that the quotes before it did not swallow the line break.
        out << kPersonelCsvHeader << PersonelCsvLine(Person("u5", "Doe, \"Jane\"", 2)) << both;
    }
    // All three rows must have 23 columns, header included, counting the empty one after the last
    // comma. A failed assert makes python exit with a non-zero status, which the check on
    // std::system sees.
    const std::string script =
        "import csv,sys\n"
        "rows=list(csv.reader(open(sys.argv[1],newline='')))\n"
        "assert len(rows)==3 and all(len(r)==23 for r in rows),rows\n"
        "assert rows[1][2]=='Doe, \"Jane\"',rows[1]\n"
        "assert rows[1][7:9]==['1','1'] and rows[2][1]=='u1'\n";
    const std::string scriptPath = path + ".py";
    // The unnamed stream closes at the end of this statement, so the script is fully on disk
    // before python opens it.
    std::ofstream(scriptPath) << script;
    EXPECT_EQ(std::system(("python3 " + scriptPath + " " + path).c_str()), 0);

    // List files: header titles each followed by ",", cells quoted where needed,
    // an over-long cell left out with its separator kept.
    EXPECT_EQ(ListCsvHeader({"No.", "Name"}), "No.,Name,\n");
    // Unlike the header, a row has no comma after its last cell. The third cell is one character
    // over the limit and leaves an empty column, so "z" stays under its own title.
    EXPECT_EQ(ListCsvLine({"1", "a,b", std::string(kListCellMaxChars + 1, 'x'), "z"}), "1,\"a,b\",,z\n");
    // A title is already dropped at exactly kListCellMaxChars, and its comma goes with it, leaving
    // only the newline.
    EXPECT_EQ(ListCsvHeader({std::string(kListCellMaxChars, 'h')}), "\n");
}

TEST(PersonExport, FileNamesAreOneSafeComponent) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024. The single digits
    // check the zero padding in 20240305_090702.
    t.tm_year = 124;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 2;
    EXPECT_EQ(ExportFileName(L"D:\\exports", L"Person", t, L".csv"), L"D:\\exports\\Person_20240305_090702.csv");
    // Both kinds of slash become "-", so the title cannot add a folder level; dots may stay when
    // other characters are present. A title of ".." alone is replaced by "export".
    EXPECT_EQ(ExportFileName(L"D:\\e", L"In/Out\\..", t, L".csv"), L"D:\\e\\In-Out-.._20240305_090702.csv");
    EXPECT_EQ(ExportFileName(L"D:\\e", L"..", t, L".csv"), L"D:\\e\\export_20240305_090702.csv");
    EXPECT_EQ(ExportFolderOf(L"D:\\exports\\Person_1.csv"), L"D:\\exports");
    EXPECT_EQ(ExportFolderOf(L"nofolder.csv"), L"");
}

TEST(PersonImport, HeaderChecksAndPayload) {
    struct Case {
        // Only the first line decides: an empty one counts as an empty file even when data
        // follows, and one of bare commas has no columns.
        const char* content;
        ImportHeaderCheck want;
    } cases[] = {
        {"Enable,UserId\n1,u1\n", ImportHeaderCheck::kOk},
        {"\n1,u1\n", ImportHeaderCheck::kEmpty},
        {"", ImportHeaderCheck::kEmpty},
        {",,\n1,u1\n", ImportHeaderCheck::kNoColumns},
    };
    const std::string path = TempPath("import.csv");
    for (const Case& c : cases) {
        // Opening the stream truncates the file left by the previous case, and the temporary
        // closes it before ReadImportFile runs.
        std::ofstream(path, std::ios::binary) << c.content;
        std::string text;
        EXPECT_EQ(ReadImportFile(path, &text), c.want) << c.content;
        // The text is handed over only when the header passes; on a refusal the caller gets an
        // empty string.
        EXPECT_EQ(text.empty(), c.want != ImportHeaderCheck::kOk);
    }
    std::string text;
    EXPECT_EQ(ReadImportFile(path + ".missing", &text), ImportHeaderCheck::kUnreadable);

    ZBJson json(false);
    ASSERT_TRUE(json.parse(RecoverPersonsPayload(false, "A,B\n1,2\n").c_str()));
    EXPECT_EQ(json.getNumber("recover", -1), 0);
    EXPECT_STREQ(json.getString("personel_data", ""), "A,B\n1,2\n");
    // The lengths 20 and 27 include the terminating zero of replies with 19 and 26 characters,
    // while the 4 for "junk" does not. A reply that cannot be parsed gives "?", which
    // RecoverStarted counts as not started.
    EXPECT_EQ(RecoverReplyRes(R"({"cmd":32,"res":""})", 20), "");
    EXPECT_EQ(RecoverReplyRes(R"({"cmd":32,"res":"busying"})", 27), "busying");
    EXPECT_EQ(RecoverReplyRes("junk", 4), "?");
    EXPECT_TRUE(RecoverStarted(""));
    EXPECT_TRUE(RecoverStarted("ok"));
    EXPECT_FALSE(RecoverStarted("busying"));
    EXPECT_FALSE(RecoverStarted("?"));
}

TEST(BatchDoorOpen, RequestsHoldTimeAndResultTexts) {
    BatchDoorJob open;
    open.door = 1;
    open.holdText = L"90";
    // The door number is part of the key names, so door 1 sends type_1 and duration_1. Closing,
    // action 2, sends type "0" and no duration.
    EXPECT_EQ(DoorRequestJson(open, 7), R"({"id":7,"type_1":"1","duration_1":"90"})");
    BatchDoorJob close;
    close.action = 2;
    EXPECT_EQ(DoorRequestJson(close, 3), R"({"id":3,"type_0":"0"})");
    open.holdText = std::wstring(64, L'9');
    // A hold text of 64 digits is too long and goes out empty, not cut to a shorter and different
    // time; the key itself stays.
    EXPECT_EQ(DoorRequestJson(open, 7), R"({"id":7,"type_1":"1","duration_1":""})");

    // Accepted values run from 5 to 480 inclusive, and 0 means refused. The text must be digits
    // throughout, so a trailing letter or a leading space is refused too.
    struct Hold {
        const wchar_t* text;
        int want;
    } holds[] = {{L"60", 60}, {L"5", 5}, {L"480", 480}, {L"4", 0}, {L"481", 0}, {L"", 0}, {L"6a", 0}, {L" 60", 0}};
    for (const Hold& h : holds) EXPECT_EQ(ParseHoldSeconds(h.text), h.want);

    // The second argument is the action, 1 for open and 2 for close. Success and general failure
    // have a text per action (638 and 682, 637 and 680), while -12 and -13 have texts of their
    // own.
    EXPECT_EQ(DoorResultTextFor(0, 1).id, 638);
    EXPECT_EQ(DoorResultTextFor(0, 2).id, 682);
    EXPECT_EQ(DoorResultTextFor(-12, 1).id, 100079);
    EXPECT_EQ(DoorResultTextFor(-13, 1).id, 100078);
    EXPECT_EQ(DoorResultTextFor(-10, 1).id, 637);
    EXPECT_EQ(DoorResultTextFor(-3, 2).id, 680);
}

TEST(BatchDoorOpen, WorkerSkipsUnreachableStationsAndStopsOnAFailedCommand) {
    BatchDoorJob job;
    // Makes a link status function that returns a fixed number; s is captured by value because the
    // inner lambda outlives this call.
    auto status = [](int s) { return [s] { return s; }; };
    job.stations = {{0, 10, status(0)},  {1, 11, status(11)}, {2, 12, status(5)},
                    {3, 13, status(12)}, {4, 14, status(0)},  {5, 15, status(0)}};
    std::vector<std::string> sent;
    std::vector<std::pair<int, int>> results;
    auto report = [&](int code, int row) { results.emplace_back(code, row); };
    std::atomic<bool> running{true};
    // Stands in for the server call. It keeps a copy of each request and answers the first two
    // with "{}", whose length of 2 leaves out the terminating zero.
    auto send = [&](int cmd, const char* data, char** reply, int* len) {
        EXPECT_EQ(cmd, kCmdSetDoorConfig);
        sent.push_back(data);
        if (sent.size() == 3) return -10;  // the server goes away at the third command
        *reply = new char[3]{'{', '}', 0};
        *len = 2;
        return 0;
    };
    RunBatchDoorJob(job, running, send, report);
    // Link status 0 and 12 lead to a command; 11 is reported as -12 and 5 as -13 without one, and
    // the run goes on. The third command belongs to row 4, and its -10 ends the run, so row 5 gets
    // no result.
    EXPECT_EQ(results, (std::vector<std::pair<int, int>>{{0, 0}, {-12, 1}, {-13, 2}, {0, 3}, {-10, 4}}));
    ASSERT_EQ(sent.size(), 3u);
    // The second command must be for device 13, since rows 1 and 2 were passed over.
    EXPECT_NE(sent[1].find("\"id\":13"), std::string::npos);

    // A cleared flag stops before the next station.
    results.clear();
    sent.clear();
    // Row 1 has link status 11 and would be reported as -12 without any command. Its absence from
    // the results shows that the flag is checked before a station is looked at, not just before
    // sending.
    job.stations.resize(2);
    running = true;
    auto stopAfterFirst = [&](int, const char*, char**, int*) {
        running = false;
        return 0;
    };
    RunBatchDoorJob(job, running, stopAfterFirst, report);
    EXPECT_EQ(results, (std::vector<std::pair<int, int>>{{0, 0}}));
}

}  // namespace

namespace {

TEST(BatchDoorOpen, MapStationsReadTheLinkAtTheirTurnAndAGoneDeviceIsOffline) {
    auto* device = new CIDevice;
    device->SetLinkStatus(12);
    {
        // The map is shared, so it is changed under its lock; the inner braces release the lock
        // before the station is made.
        std::lock_guard<std::recursive_mutex> lock(DeviceMapLock());
        TheDeviceMap()[77] = device;
    }
    const BatchDoorStation station = MapDoorStation(3, 77);
    EXPECT_EQ(station.row, 3);
    EXPECT_EQ(station.deviceId, 77u);
    EXPECT_EQ(station.linkStatus(), 12);
    device->SetLinkStatus(11);
    // The new status shows through the station made earlier, so linkStatus looks the device up at
    // each call and keeps no copy.
    EXPECT_EQ(station.linkStatus(), 11);
    ASSERT_TRUE(RemoveDevice(77));
    // Once the device is out of the map the station answers -1. The device pointer is not used
    // after this point.
    EXPECT_EQ(station.linkStatus(), -1);

    BatchDoorJob job;
    job.stations = {station};
    std::atomic<bool> running{true};
    std::vector<int> codes;
    // The send function would report success, so the single offline code shows that -1 was treated
    // as unreachable and no command result was reported.
    RunBatchDoorJob(
        job, running, [](int, const char*, char**, int*) { return 0; }, [&](int code, int) { codes.push_back(code); });
    EXPECT_EQ(codes, std::vector<int>{kDoorResultStationOffline});
}

}  // namespace
