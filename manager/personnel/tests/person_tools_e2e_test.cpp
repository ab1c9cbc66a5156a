// The personnel list's context menu and the person editor's QR code and
// picture through the built KDXManager: a KDXServer started by the test,
// persons made through a socket-layer operator, the windows driven through
// the client's test hook; the QR bitmaps read back by zbarimg, the picture
// read back from the server's store, the folder opened through a recording
// xdg-open.
#include <unistd.h>

#include <ctime>

#include "manager/personnel/tests/personnel_program.h"
#include "platform/qr/tests/zbar_scan.h"

namespace {

using namespace managertest;

using qrtest::Scan;

// The suite's tests share one server (ManagerProgram::SetUpTestSuite); the
// fixture's tear-down takes their persons and devices off it again.
class PersonTools : public PersonnelProgram {
protected:
    void StartClient() {
        WriteAutoLogin();
        EnableCommands();
        StartLoggedIn();
        ASSERT_EQ(Command("page 1"), "shown 0");
    }
    // Opens the context menu on a row and answers its items once it is tracked.
    std::string MenuOn(int row) {
        EXPECT_EQ(Command("person-menu " + std::to_string(row)), "posted");
        return Until("person-menu-items", [](const std::string& a) { return a != "no menu"; });
    }
    void Pick(int command) {
        EXPECT_EQ(Command("person-menu-pick " + std::to_string(command)), "posted");
        EXPECT_EQ(Until("person-menu-items", [](const std::string& a) { return a == "no menu"; }), "no menu");
    }
    std::string Rows(const std::string& want) {
        return Until("person-rows", [&](const std::string& a) { return a == want; });
    }
};

// ---- the context menu ---------------------------------------------------------------------------------

TEST_F(PersonTools, ContextMenuCommandsActOnTheRightClickedPerson) {
    ASSERT_NO_FATAL_FAILURE(AddPerson(1, "Ann", "A1001", 11));
    ASSERT_NO_FATAL_FAILURE(AddPerson(2, "Bob", "A1002", 12));
    ASSERT_NO_FATAL_FAILURE(AddPerson(3, "Cid", "A1003", 13));
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_EQ(Rows("rows 3"), "rows 3");

    // Three rows selected: modify is greyed, the rest act on Bob's row alone.
    EXPECT_EQ(Command("person-select 0 1 2"), "selected 3");
    EXPECT_EQ(MenuOn(1), "33056:1,33061:0,33057:0,33059:0");
    Pick(33057);
    EXPECT_EQ(
        Until("acct-dialog", [](const std::string& a) { return a.rfind("dialog: ", 0) == 0; }).rfind("dialog: ", 0),
        0u);
    const fs::path exported = home_ / "one.csv";
    Command("acct-set 1025 " + exported.string());
    Command("acct-press 1");
    UntilBox();  // done
    Command("person-box ok");
    EXPECT_TRUE(WaitLog("Person export: 1 persons written")) << Log();
    const std::string csv = readAll(exported);
    EXPECT_NE(csv.find("Bob"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("Ann"), std::string::npos) << csv;

    // One row: modify opens the editor on it; closing it searches again.
    EXPECT_EQ(Command("person-select 0"), "selected 1");
    const std::string items = MenuOn(0);
    EXPECT_EQ(items, "33056:0,33061:0,33057:0,33059:0");
    Pick(33056);
    UntilDialog("editor");
    EXPECT_EQ(Command("person-text 1342"), "Ann");
    Command("person-close");
    UntilDialog("none");
    EXPECT_EQ(Rows("rows 3"), "rows 3");

    // Synchronise opens the synchronisation dialog with that person.
    MenuOn(2);
    Pick(33059);
    UntilDialog("sync");
    Command("person-close");
    UntilDialog("none");

    // Delete: Cancel at the confirmation deletes nothing.
    MenuOn(1);
    Pick(33061);
    UntilBox();  // back up first?
    Command("person-box no");
    UntilBox();  // delete?
    Command("person-box cancel");
    EXPECT_EQ(Command("person-box"), "none");
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tbPersonel"), "3");
    // Confirmed: the batch module's delete dialog takes Bob off the server
    // and the list is searched again; no synchronisation is offered.
    MenuOn(1);
    Pick(33061);
    UntilBox();
    Command("person-box no");
    UntilBox();
    Command("person-box ok");
    UntilBox();  // deletion complete
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tbPersonel WHERE ID=2"), "0");
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM tbPersonel"), "2");
    Command("person-box ok");
    EXPECT_EQ(Rows("rows 2"), "rows 2");
    EXPECT_EQ(Command("person-box"), "none");
    EXPECT_EQ(Command("person-dialog"), "none");
}

// ---- the editor's QR code and picture ------------------------------------------------------------------

TEST_F(PersonTools, EditorWritesTheQrCodeAndUploadsThePictureOnSave) {
    // A recording xdg-open first on the client's PATH: the folder opened lands in a file.
    const fs::path bin = home_ / "bin";
    fs::create_directories(bin);
    const fs::path opened = home_ / "opened.txt";
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << opened.string() << "'\n";
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);

    ASSERT_NO_FATAL_FAILURE(AddPerson(7, "Qr Person", "3735928559", 21));
    StartClient();
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(Until("person-search 0 7", [](const std::string& a) { return a == "rows 1"; }), "rows 1");
    EXPECT_EQ(Command("person-open 0"), "posted");
    UntilDialog("editor");

    // The QR code: valid to the last day chosen, the ID card's number in hexadecimal.
    Command("person-click 1398");
    UntilDialog("valid-date");
    EXPECT_EQ(Command("person-date 1563 20301231"), "set");
    Command("person-click 1");
    UntilDialog("editor");
    const fs::path qr = home_ / "qrcode" / "Qr Person(3735928559).bmp";
    ASSERT_TRUE(servertest::WaitFor([&] { return fs::exists(qr); }, 60s)) << Command("person-photo");
    std::tm end{};
    end.tm_year = 2030 - 1900;
    end.tm_mon = 11;
    end.tm_mday = 31;
    end.tm_hour = 23;
    end.tm_min = 59;
    end.tm_sec = 59;
    end.tm_isdst = -1;
    EXPECT_EQ(Scan(qr), "KDX:DEADBEEF:" + std::to_string(std::mktime(&end)));
    ASSERT_TRUE(servertest::WaitFor([&] { return readAll(opened).find("qrcode") != std::string::npos; }, 60s));
    // Cancel at the date writes nothing more.
    fs::remove(qr);
    Command("person-click 1398");
    UntilDialog("valid-date");
    Command("person-click 2");
    UntilDialog("editor");
    EXPECT_FALSE(fs::exists(qr));

    // A picture over 1 MiB is refused and kept for nothing.
    const fs::path big = home_ / "big.jpg";
    std::ofstream(big, std::ios::binary) << std::string(1048577, 'x');
    Command("person-click 1070");
    EXPECT_EQ(Until("person-file " + big.string(), [](const std::string& a) { return a == "posted"; }), "posted");
    const std::string refused = UntilBox();
    EXPECT_NE(refused.find("1 MB"), std::string::npos) << refused;
    Command("person-box ok");
    EXPECT_EQ(Command("person-photo").rfind("photo ; ", 0), 0u);
    EXPECT_EQ(Command("person-enabled 1056"), "0");

    // A picture chosen turns save on; only the save uploads it.
    const std::string face = "\xff\xd8\xff\xe0" + std::string(200000, 'f');
    const fs::path small = home_ / "face.jpg";
    std::ofstream(small, std::ios::binary) << face;
    Command("person-click 1070");
    EXPECT_EQ(Until("person-file " + small.string(), [](const std::string& a) { return a == "posted"; }), "posted");
    EXPECT_EQ(Until("person-enabled 1056", [](const std::string& a) { return a == "1"; }), "1");
    const fs::path stored = server_.Home() / "Headportrait" / "00000007";
    EXPECT_FALSE(fs::exists(stored));
    Command("person-click 1056");
    ASSERT_TRUE(servertest::WaitFor([&] { return fs::exists(stored) && readAll(stored) == face; }, 60s))
        << Log() << server_.Log();
    EXPECT_EQ(Until("person-enabled 1056", [](const std::string& a) { return a == "0"; }), "0");
    Command("person-close");
    UntilBox();  // synchronise?
    Command("person-box cancel");
    UntilDialog("none");
}

}  // namespace
