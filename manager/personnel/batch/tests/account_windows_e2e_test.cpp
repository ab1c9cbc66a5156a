// The account, group and batch windows in the built KDXManager against a
// KDXServer the test starts, driven through the client's test hook: the
// account list with an account added (its login checked by a socket-layer
// client), refused and deleted; the own-account page changing the password;
// a person file imported with the server's progress, a group tree made, the
// persons moved into a group by the batch change and exported as a CSV file
// that Python's csv module reads back; and the batch door-open dialog opening
// the doors of two kdx-doorsim stations.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <cairo.h>

#include "common/json/ZBJson.h"
#include "common/records/PersonelUnit.h"
#include "manager/personnel/batch/BatchPersons.h"
#include "manager/personnel/batch/tests/door_stations.h"
#include "manager/personnel/batch/tests/persons_file.h"
#include "manager/shell/tests/manager_program.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "tests/e2e/server_devices/StationEvents.h"
#include "tests/support/TestPaths.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Message box buttons.
constexpr int kOk = 1, kYes = 6;

// The client's text of a string id as the program shows it without a
// language file: its string table's original text, else the English one,
// else the window's own fallback (also for an original of "~": a text of the
// language files only).
std::string Text(int id, const std::string& fallback) {
    std::ifstream table(kdx_test::SourceDir() + "/language/strings.tsv");
    const std::string key = "1\t" + std::to_string(id) + "\t";
    for (std::string line; std::getline(table, line);) {
        if (line.rfind(key, 0) != 0) continue;
        const std::string rest = line.substr(key.size());
        const std::string original = rest.substr(0, rest.find('\t'));
        std::string english = rest.substr(rest.find('\t') + 1);
        english = english.substr(0, english.find('\t'));  // a fifth column is the Chinese of the language file
        if (original == "~") return fallback;
        return original != "-" ? original : english != "-" ? english : fallback;
    }
    return fallback;
}
// text with each "%s" in turn replaced by the next fill.
std::string Fill(std::string text, const std::vector<std::string>& fills) {
    for (const std::string& fill : fills) {
        const size_t at = text.find("%s");
        if (at != std::string::npos) text.replace(at, 2, fill);
    }
    return text;
}

// The suite's tests share one server (ManagerProgram::SetUpTestSuite): each
// finds no person, group or device and only the administrator and oper1,
// and leaves the server so; a test that changes oper1 has it put back. They
// share the kept client too, but for the two whose client must start after
// their own set-up: the door stations linked first, oper1 without every right.
class AccountWindows : public managertest::ManagerProgram {
protected:
    void SetUp() override {
        ManagerProgram::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(Sql("SELECT COUNT(*) FROM tbPersonel"), "0");
        ASSERT_EQ(Sql("SELECT COUNT(*) FROM tbPersonGroup"), "0");
        ASSERT_EQ(Sql("SELECT COUNT(*) FROM tbDevice"), "0");
        ASSERT_EQ(Sql("SELECT group_concat(UserName) FROM (SELECT UserName FROM tbUser ORDER BY ID)"), "admin,oper1");
    }
    void TearDown() override {
        ManagerProgram::TearDown();
        // What a test left behind, failed or not, so that the next one finds the server as it was.
        const std::string persons = Sql("SELECT group_concat(ID) FROM tbPersonel");
        if (!persons.empty()) {
            const std::string gone = admin_->Command(31, R"({"uuid_list":")" + persons + "\"}");
            EXPECT_EQ(e2e::TestOperator::Member(gone, "res"), "ok") << gone;
        }
        // Groups below others first.
        std::istringstream groups(Sql("SELECT ID FROM tbPersonGroup ORDER BY ID DESC"));
        for (std::string id; std::getline(groups, id);)
            if (!id.empty()) {
                EXPECT_TRUE(admin_->Action("setpersongroup", "oper=2&id=" + id).ok) << id;
            }
        std::istringstream devices(Sql("SELECT ID FROM tbDevice"));
        for (std::string id; std::getline(devices, id);)
            if (!id.empty()) {
                const std::string gone = admin_->Command(2, R"({"id":)" + id + "}");
                EXPECT_EQ(e2e::TestOperator::Member(gone, "res"), "ok") << gone;
            }
        std::istringstream accounts(Sql("SELECT ID FROM tbUser WHERE UserName NOT IN ('admin', 'oper1')"));
        for (std::string id; std::getline(accounts, id);)
            if (!id.empty()) {
                const std::string gone = admin_->Command(35, R"({"oper":"delete","id":)" + id + "}");
                EXPECT_EQ(e2e::TestOperator::Member(gone, "res"), "ok") << gone;
            }
    }
    // Waits until the verb's answer holds part; the last answer.
    std::string Until(const std::string& line, const std::string& part, std::chrono::seconds limit = 60s) {
        std::string answer;
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            answer = Command(line);
            if (answer.find(part) != std::string::npos) return answer;
            std::this_thread::sleep_for(200ms);
        } while (std::chrono::steady_clock::now() < end);
        return answer;
    }
    // Lines written to the hook at once, so that the client takes them with
    // no pause between (an operator's quick hands); waits for each answer.
    void Together(const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& line : lines) out += line + "\n";
        ASSERT_EQ(write(commands_, out.data(), out.size()), static_cast<ssize_t>(out.size()));
        for (const std::string& line : lines) ASSERT_TRUE(WaitLog("Test command " + line + ": ")) << Log();
    }
    // The open message box's text, then pressed with button.
    std::string Answer(int button) {
        const std::string shown = Until("acct-dialog", "box: ");
        Command("acct-press " + std::to_string(button));
        return shown;
    }
    // The account of name in the server's list (command 34): "id right", or "".
    std::string ServerAccount(const std::string& name) {
        ZBJson outer(false), data(false);
        if (!outer.parse(admin_->Command(34, "").c_str()) || !data.parse(outer.getString("data", ""))) return "";
        auto* list = dynamic_cast<ZBJsonArray*>(data.getArray("list"));
        for (int i = 0; list && i < list->getSize(); ++i) {
            ZBJson* item = list->getItem(static_cast<unsigned>(i));
            if (item && name == item->getString("user_name", ""))
                return std::to_string(item->getNumber("id", 0)) + " " + std::to_string(item->getNumber("right", 0));
        }
        return "";
    }
    bool CanLogIn(const std::string& user, const std::string& password) {
        e2e::TestOperator client(server_.Port(), server_.CaFile());
        return !client.Login(user, password).empty();
    }
    std::string Sql(const std::string& statement) { return server_.Sql("SystemData", statement); }

    // The main window written as PNG, with the rectangle of a pane in it.
    struct Picture {
        cairo_surface_t* image = nullptr;
        int x = 0, y = 0, width = 0, height = 0;  // the pane
        ~Picture() {
            if (image) cairo_surface_destroy(image);
        }
        // The pixel at (px, py) of the pane, 0xRRGGBB.
        uint32_t At(int px, int py) const {
            cairo_surface_flush(image);
            const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(image) +
                                                                (y + py) * cairo_image_surface_get_stride(image));
            return row[x + px] & 0xFFFFFF;
        }
        // How many pixels of the pane's rectangle are not white.
        int Inked(int left, int top, int right, int bottom) const {
            int n = 0;
            for (int py = top; py < bottom; ++py)
                for (int px = left; px < right; ++px) n += At(px, py) != 0xFFFFFF;
            return n;
        }
    };
    void Dump(const std::string& pane, Picture* picture) {
        const fs::path png = home_ / (pane + ".png");
        ASSERT_EQ(Command("dump " + png.string()), "written");
        std::istringstream where(Command("acct-where " + pane));
        ASSERT_TRUE(where >> picture->x >> picture->y >> picture->width >> picture->height) << where.str();
        picture->image = cairo_image_surface_create_from_png(png.c_str());
        ASSERT_EQ(cairo_surface_status(picture->image), CAIRO_STATUS_SUCCESS);
        ASSERT_LE(picture->x + picture->width, cairo_image_surface_get_width(picture->image));
        ASSERT_LE(picture->y + picture->height, cairo_image_surface_get_height(picture->image));
    }
};

TEST_F(AccountWindows, AccountListAddsRefusesAndDeletes) {
    KeptClient();
    ASSERT_EQ(Command("page 12"), "shown 0");
    const std::string super = Text(212, "Super administrator"), ordinary = Text(213, "Ordinary user");
    const std::string addTitle = "dialog: " + Text(154, "Add");
    EXPECT_EQ(Command("acct-accounts"), "admin|" + super + "; oper1|" + super + " [selected none, rights 0, add]");

    // A new account with the personnel and video rights.
    ASSERT_EQ(Command("acct-button 1091"), "pressed");
    ASSERT_EQ(Until("acct-dialog", addTitle), addTitle);
    EXPECT_EQ(Command("acct-item 1086"), ordinary);
    Command("acct-set 1087 clerk");
    Command("acct-set 1088 Clerk2024x");
    Command("acct-rights 34");
    Command("acct-press 1");
    EXPECT_EQ(Until("acct-accounts", "[selected clerk"), "admin|" + super + "; oper1|" + super + "; clerk|" + ordinary +
                                                             " [selected clerk, rights 34, add, modify, delete]");
    EXPECT_EQ(ServerAccount("clerk").substr(ServerAccount("clerk").find(' ') + 1), "34");
    EXPECT_TRUE(CanLogIn("clerk", "Clerk2024x"));

    // The editor's refusals keep it open and send nothing.
    const struct {
        const char* name;
        const char* password;
        std::string message;
    } refusals[] = {
        {"   ", "Clerk2024x", "box: " + Text(145, "The name may not be empty.")},
        {"clerk", "Clerk2024x", "box: " + Text(513, "The name already exists.")},
        {"a234567890123456789012345678901x", "Clerk2024x",
         "box: " + Text(169, "User") + "\\n" + Text(416, "Maximum length:") + "31"},
    };
    ASSERT_EQ(Command("acct-button 1091"), "pressed");
    ASSERT_EQ(Until("acct-dialog", addTitle), addTitle);
    for (const auto& r : refusals) {
        Command(std::string("acct-set 1087 ") + r.name);
        Command(std::string("acct-set 1088 ") + r.password);
        Command("acct-press 1");
        EXPECT_EQ(Answer(kOk), r.message) << r.name;
        EXPECT_EQ(Until("acct-dialog", addTitle), addTitle);
    }
    Command("acct-press 2");
    EXPECT_EQ(Until("acct-dialog", "none"), "none");
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tbUser"), "3");

    // The super administrator's row cannot be deleted; the clerk's can.
    ASSERT_EQ(Command("acct-select admin"), "selected");
    EXPECT_EQ(Command("acct-accounts").substr(Command("acct-accounts").find('[')),
              "[selected admin, rights 62, add, modify]");
    EXPECT_EQ(Command("acct-button 1089"), "disabled");
    ASSERT_EQ(Command("acct-select clerk"), "selected");
    ASSERT_EQ(Command("acct-button 1089"), "pressed");
    EXPECT_EQ(Answer(kOk), "box: Delete it?");
    EXPECT_EQ(Until("acct-accounts", "[selected none"),
              "admin|" + super + "; oper1|" + super + " [selected none, rights 34, add, modify]");
    EXPECT_EQ(ServerAccount("clerk"), "");

    // The page as the program shows it: the list on the left half with the
    // two names, the rights tree on the right half.
    Picture page;
    Dump("accounts", &page);
    ASSERT_GT(page.width, 400);
    EXPECT_GT(page.Inked(2, 60, page.width / 2 - 2, 100), 50);
    EXPECT_GT(page.Inked(page.width / 2 + 2, 40, page.width - 2, 120), 50);
}

TEST_F(AccountWindows, ImportGroupsBatchChangeAndExport) {
    KeptClient();

    // A personnel file with a comma and quotes in the names.
    const std::string file = PersonsFile("wx", "7700000", 200, 3);
    const fs::path persons = home_ / "persons.csv", empty = home_ / "empty.csv";
    std::ofstream(persons, std::ios::binary) << file;
    std::ofstream(empty, std::ios::binary) << "\nEnable,UserId\n";

    // A file whose first line is empty is refused before anything is sent.
    EXPECT_EQ(Command("acct-import " + empty.string()), "opening");
    EXPECT_EQ(Answer(kOk), "box: " + Text(684, "No valid data found."));
    EXPECT_TRUE(WaitLog("Person import dialog ended with 2"));
    EXPECT_EQ(Log().find("Person import: "), std::string::npos);

    EXPECT_EQ(Command("acct-import " + persons.string()), "opening");
    EXPECT_EQ(Answer(kYes), "box: " + Text(688, "Overwrite the data that has the same card number?"));
    ASSERT_TRUE(WaitLog("Person import dialog ended with 1")) << Log();
    EXPECT_NE(Log().find("overwrite 1"), std::string::npos);
    EXPECT_NE(Log().find("Person import: progress 100"), std::string::npos);
    ASSERT_EQ(Sql("SELECT COUNT(*) FROM tbPersonel"), "3");

    // A group tree: Staff, and Night below it.
    ASSERT_EQ(Command("page 15"), "shown 0");
    EXPECT_EQ(Command("acct-groups"), "");
    for (const char* add : {"Staff", "Night"}) {
        ASSERT_EQ(Command("acct-group-add"), "pressed");
        ASSERT_EQ(Until("acct-dialog", "dialog: Group"), "dialog: Group");
        Command(std::string("acct-set 1078 ") + add);
        if (std::string(add) == "Night") {
            EXPECT_EQ(Command("acct-choose 1511 Staff"), "chosen 1");
        }
        Command("acct-press 1");
        EXPECT_EQ(Until("acct-dialog", "none"), "none");
    }
    const std::string none = Text(662, "None");
    EXPECT_EQ(Command("acct-groups"), "Staff/" + none + "/0/" + none + "; Night/Staff/0/" + none);

    // The editor's refusals, the dialog kept open after each.
    ASSERT_EQ(Command("acct-group-add"), "pressed");
    ASSERT_EQ(Until("acct-dialog", "dialog: Group"), "dialog: Group");
    const struct {
        const char* name;
        std::string message;
    } refusals[] = {
        {"a@b", "box: " + Fill(Text(665, "This special character may not be entered: %s"), {"@"})},
        {"Night", "box: " + Text(513, "The name already exists.")},
        {"", "box: " + Text(145, "The name may not be empty.")},
    };
    for (const auto& r : refusals) {
        Command(std::string("acct-set 1078 ") + r.name);
        Command("acct-press 1");
        EXPECT_EQ(Answer(kOk), r.message) << r.name;
        EXPECT_EQ(Until("acct-dialog", "dialog: Group"), "dialog: Group");
    }
    Command("acct-press 2");
    ASSERT_EQ(Until("acct-dialog", "none"), "none");
    // Staff under its own child, and under itself.
    ASSERT_EQ(Command("acct-group-row modify 0"), "pressed");
    ASSERT_EQ(Until("acct-dialog", "dialog: Group"), "dialog: Group");
    EXPECT_EQ(Command("acct-choose 1511 Night"), "chosen 2");
    Command("acct-press 1");
    EXPECT_EQ(Answer(kOk), "box: " + Fill(Text(587, "%s is already a parent group of %s."), {"Staff", "Night"}));
    EXPECT_EQ(Command("acct-choose 1511 Staff"), "chosen 1");
    Command("acct-press 1");
    EXPECT_EQ(Answer(kOk), "box: " + Text(528, "The parent group cannot be the group itself."));
    Command("acct-press 2");
    ASSERT_EQ(Until("acct-dialog", "none"), "none");
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tbPersonGroup"), "2");

    // The three persons moved into Night by the batch change.
    const std::string ids = Sql("SELECT group_concat(ID, ' ') FROM tbPersonel");
    EXPECT_EQ(Command("acct-batch-edit " + ids), "opening");
    ASSERT_EQ(Until("acct-dialog", "dialog: Batch change"), "dialog: Batch change");
    const std::string rows = Command("acct-item 1530");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), ';'), 2) << rows;
    Command("acct-press 1");
    EXPECT_EQ(Answer(kOk), "box: " + Text(621, "Choose at least one item to change."));
    EXPECT_EQ(Command("acct-check 1532 1"), "checked");
    EXPECT_EQ(Command("acct-choose 1324 Night"), "chosen 2");
    Command("acct-press 1");
    EXPECT_EQ(Answer(kOk), "box: " + Text(189, "Changed successfully."));
    Command("acct-press 2");
    ASSERT_EQ(Until("acct-dialog", "none"), "none");
    const std::string night = Sql("SELECT ID FROM tbPersonGroup WHERE fdName='Night'");
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tbPersonel WHERE fdGroupID=" + night), "3");
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tbPersonel WHERE CardEnable=1"), "3");  // left as it was
    // A person below Staff counts for Staff too.
    EXPECT_EQ(Until("acct-groups", "/3/"), "Staff/" + none + "/3/" + none + "; Night/Staff/3/" + none);
    {
        // The page as the program shows it: the tool bar's grey band over
        // the list, whose two rows of 30 pixels carry text and whose rest is white.
        Picture page;
        Dump("groups", &page);
        ASSERT_GT(page.width, 700);
        ASSERT_GT(page.height, 200);
        EXPECT_EQ(page.At(page.width - 60, 20), 0xF0F0F0u);
        const int listTop = 42, headerAndRows = 30 + 2 * 30;
        EXPECT_GT(page.Inked(0, listTop + 30, 300, listTop + headerAndRows), 100);
        EXPECT_EQ(page.Inked(10, listTop + headerAndRows + 40, 300, listTop + headerAndRows + 100), 0);
    }

    // The export: every person back in a file Python's csv module reads.
    const fs::path exported = home_ / "exported.csv";
    EXPECT_EQ(Command("acct-export"), "opening");
    ASSERT_EQ(Until("acct-dialog", "dialog: Export"), "dialog: Export");
    Command("acct-set 1025 " + exported.string());
    Command("acct-press 1");
    EXPECT_EQ(Answer(kOk), "box: " + Text(266, "Export succeeded."));
    EXPECT_TRUE(WaitLog("Person export: 3 persons written"));
    const std::string script =
        "import csv,sys\nrows=list(csv.reader(open(sys.argv[1],newline='')))\n"
        "print(len(rows[0]),len(rows)-1,sorted(r[2] for r in rows[1:]),"
        "sorted(r[17].strip() for r in rows[1:]))\n";
    std::ofstream(home_ / "read.py") << script;
    FILE* pipe = popen(("python3 " + (home_ / "read.py").string() + " " + exported.string()).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char out[512] = {};
    const size_t got = std::fread(out, 1, sizeof out - 1, pipe);
    pclose(pipe);
    EXPECT_EQ(std::string(out, got), "23 3 ['Doe, \"J1\"', 'Doe, \"J2\"', 'Doe, \"J3\"'] ['" + night + "', '" + night +
                                         "', '" + night + "']\n");
    // The folder is kept for the next export, in the setting's Windows form.
    EXPECT_NE(ConfigText().find("Path=" + kdx::WideToUtf8(kdx::UnmapPath(home_.string())) + "\r\n"), std::string::npos)
        << ConfigText();
}

TEST_F(AccountWindows, BatchCardsPickerDeleteAndLockTime) {
    // A person already holding the card "99887766".
    BatchCardRow held;
    held.number = 5;
    held.cardText = "99887766";
    held.userId = "heldcard01";
    held.virtualNumber = 1;
    ASSERT_EQ(e2e::TestOperator::Member(admin_->Command(36, BatchCardPersonPayload(held, 20240101)), "res"), "ok");
    KeptClient();

    // Cards swiped on a reader while capturing, as IC cards.
    EXPECT_EQ(Command("acct-batch-cards"), "opening");
    ASSERT_EQ(Until("acct-dialog", "dialog: Batch cards"), "dialog: Batch cards");
    EXPECT_EQ(Command("acct-choose 1385 " + Text(395, "IC card")), "chosen 1");
    // Not capturing yet: nothing, though the start is pressed right after the keys.
    Together({"acct-type 11", "acct-press 1017"});
    Command("acct-type 305419896");
    Command("acct-type 305419896");  // the same card again: selected, no second row
    Command("acct-type 1719109785");
    std::string rows = Until("acct-item 1506", "99887766");
    ASSERT_EQ(std::count(rows.begin(), rows.end(), ';'), 1) << rows;
    EXPECT_EQ(rows.rfind("00000006|78563412|", 0), 0u) << rows;
    EXPECT_NE(rows.find("; 00000007|99887766|"), std::string::npos) << rows;
    Command("acct-press 1018");
    Command("acct-type 42");  // stopped: nothing
    Command("acct-press 1056");
    // The new card is added; the one already held is only logged.
    const std::string added =
        Text(376, "Person No.") + " 00000006(00000006) " + Text(154, "Add") + " " + Text(390, "succeeded");
    EXPECT_TRUE(WaitLog("Batch cards: " + added)) << Log();
    EXPECT_TRUE(WaitLog("Batch cards: " + Fill(Text(443, "Card number %s already exists"), {"99887766"})));
    EXPECT_EQ(std::count(rows.begin(), rows.end(), ';'), 1);
    EXPECT_EQ(Sql("SELECT ID, CardNum, RoomNum, CardType, CardEnable FROM tbPersonel ORDER BY ID"),
              "5|99887766|1|0|0\n6|78563412|2|1|0");
    Command("acct-press 2");
    ASSERT_EQ(Until("acct-dialog", "none"), "none");

    // The person picker: nobody ticked is refused, one ticked is chosen.
    EXPECT_EQ(Command("acct-pick"), "opening");
    ASSERT_EQ(Until("acct-dialog", "dialog: Choose persons"), "dialog: Choose persons");
    rows = Command("acct-item 1497");
    EXPECT_EQ(std::count(rows.begin(), rows.end(), ';'), 1) << rows;
    Command("acct-press 1");
    EXPECT_EQ(Answer(kOk), "box: " + Text(571, "Choose at least one person."));
    Command("acct-tick-row 1497 1 1");
    Command("acct-press 1");
    EXPECT_TRUE(WaitLog("Person picker ended with 1: 6"));

    // Both persons deleted in one chunk.
    EXPECT_EQ(Command("acct-delete 5 6"), "opening");
    EXPECT_TRUE(WaitLog("Person delete ended with 1 after 1 commands"));
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tbPersonel"), "0");

    // The lock time: refused out of range, kept in config.ini when changed.
    EXPECT_EQ(Command("acct-lock"), "opening");
    ASSERT_EQ(Until("acct-dialog", "dialog: Lock time"), "dialog: Lock time");
    EXPECT_EQ(Command("acct-item 1487"), "30");
    for (const char* refused : {"0", "1441", "12a"}) {
        Command(std::string("acct-set 1487 ") + refused);
        Command("acct-press 1");
        EXPECT_EQ(Answer(kOk), "box: Lock after (minutes) must be a number from 1 to 1440") << refused;
    }
    Command("acct-set 1487 45");
    Command("acct-press 1");
    EXPECT_TRUE(WaitLog("Lock time command: 45"));
    EXPECT_NE(ConfigText().find("Lock=45"), std::string::npos) << ConfigText();
}

TEST_F(AccountWindows, BatchDoorOpenReachesSimulatedStations) {
    e2e::DoorSim sim;
    const std::string list = StartTwoDoorStations(sim);
    ASSERT_FALSE(list.empty());
    ASSERT_NE(admin_->Command(0, list).find("ok"), std::string::npos);
    // Both stations linked before the client reads the device list.
    const auto linked = [&] {
        ZBJson outer(false), devices(false);
        if (!outer.parse(admin_->Command(5, "").c_str()) || !devices.parse(outer.getString("data", ""))) return false;
        auto* items = dynamic_cast<ZBJsonArray*>(devices.getArray("list"));
        int n = 0;
        for (int i = 0; items && i < items->getSize(); ++i)
            if (items->getItem(static_cast<unsigned>(i))->getNumber("link_status", -1) == 0) ++n;
        return n == 2;
    };
    ASSERT_TRUE(servertest::WaitFor(linked, 60s)) << admin_->Command(5, "");

    WriteAutoLogin();
    EnableCommands();
    StartLoggedIn();
    ASSERT_TRUE(WaitLog("Device list: 2 devices"));
    EXPECT_EQ(Command("acct-door"), "opening");
    ASSERT_EQ(Until("acct-dialog", "dialog: Batch door open"), "dialog: Batch door open");
    EXPECT_EQ(Command("acct-item 1286"), "Door A|; Door B|");
    EXPECT_EQ(Command("acct-item 1605"), "60");
    Command("acct-tick-row 1286 0 1");
    Command("acct-tick-row 1286 1 1");
    // A hold time out of range is refused before anything is sent.
    Command("acct-set 1605 4");
    Command("acct-press 1619");
    EXPECT_EQ(Answer(kOk), "box: Hold (s) must be a number from 5 to 480");
    Command("acct-set 1605 90");
    Command("acct-press 1619");
    const std::string opened = Text(638, "Door opened"), closed = Text(682, "Door closed");
    EXPECT_EQ(Until("acct-item 1286", "Door B|" + opened), "Door A|" + opened + "; Door B|" + opened);
    EXPECT_NE(sim.Command("settings A").find("90"), std::string::npos);
    EXPECT_NE(sim.Command("settings B").find("90"), std::string::npos);
    // Only the ticked station is asked to close.
    Command("acct-tick-row 1286 0 0");
    Command("acct-press 1620");
    EXPECT_EQ(Until("acct-item 1286", "Door B|" + closed), "Door A|; Door B|" + closed);
    Command("acct-press 2");
    EXPECT_EQ(Until("acct-dialog", "none"), "none");
}

TEST_F(AccountWindows, OwnAccountPageChangesThePassword) {
    // oper1 without every right sees its own account on page 12.
    const std::string own = ServerAccount(managertest::kOperator);
    ASSERT_FALSE(own.empty());
    const std::string changed = admin_->Command(35, R"({"oper":"modify","id":)" + own.substr(0, own.find(' ')) +
                                                        R"(,"user_name":"oper1","password":"","right":63})");
    ASSERT_EQ(e2e::TestOperator::Member(changed, "res"), "ok") << changed;
    operatorChanged_ = true;
    WriteAutoLogin();
    EnableCommands();
    StartLoggedIn();
    ASSERT_EQ(Command("page 12"), "shown 0");
    EXPECT_EQ(Command("acct-own-name"), "oper1");
    EXPECT_EQ(Command("acct-accounts").find("oper1"), std::string::npos);  // the list pane stays empty

    EXPECT_EQ(Command("acct-own Wrong123x Newpass99 Newpass99"), "pressed");
    EXPECT_EQ(Answer(kOk), "box: " + Text(468, "The old password is wrong."));
    EXPECT_EQ(Command("acct-own Abcdef12 Newpass99 Newpass98"), "pressed");
    EXPECT_EQ(Answer(kOk), "box: " + Text(469, "The confirmation does not match."));

    EXPECT_EQ(Command("acct-own Abcdef12 Newpass99 Newpass99"), "pressed");
    EXPECT_EQ(Answer(kOk), "box: " + Text(189, "Changed successfully."));
    EXPECT_TRUE(WaitLog("Own password changed"));
    EXPECT_TRUE(CanLogIn(managertest::kOperator, "Newpass99"));
    EXPECT_FALSE(CanLogIn(managertest::kOperator, managertest::kPassword));
    // No password reached the client's log but in the test hook's own echo of its commands.
    std::istringstream lines(Log());
    for (std::string line; std::getline(lines, line);)
        if (line.find("Newpass99") != std::string::npos) {
            EXPECT_EQ(line.rfind("Test command acct-own ", 0), 0u) << line;
        }
}

}  // namespace
