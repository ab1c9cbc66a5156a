// Texts of the built KDXManager as a new operator reads them, in English and
// in Chinese: a list heading that names what its column holds, a label that
// says which password it asks for, a title with its bracket spaced as the
// language spaces it, folders shown as this system names them, and every
// label, button and list heading of each place whole (the language audit).
// Pictures of each place go to <build>/shown-texts-shots/<language>/.
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "manager/deviceadmin/config/tests/property_station.h"
#include "manager/personnel/tests/personnel_program.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "tests/support/TestPaths.h"

namespace {

using namespace managertest;

struct Language {
    int id;
    const char* name;
};
void PrintTo(const Language& language, std::ostream* out) { *out << language.name; }

// One place: how it opens, what is read there, and what each language must
// show. A heading expected as "|text|" is one whole heading among the others.
struct Place {
    const char* name;
    std::vector<std::string> open;
    std::string read;
    std::string english, chinese;
    int layers = 0;  // dialogs it leaves open, closed one by one
};

class ShownTexts : public PersonnelProgram, public ::testing::WithParamInterface<Language> {
protected:
    std::string Until(const std::string& line, const std::string& text) {
        return PersonnelProgram::Until(line, [&](const std::string& a) { return a.find(text) != std::string::npos; });
    }
};

TEST_P(ShownTexts, EachPlaceShowsWhatItsTextsSayWhole) {
    const Language language = GetParam();
    const fs::path shots = fs::path(kdx_test::BinDir()).parent_path() / "shown-texts-shots" / language.name;
    fs::remove_all(shots);
    fs::create_directories(shots);

    // A station the properties page shows, a person to export, and the
    // folders the settings name in their Windows form.
    e2e::DoorSim sim;
    const std::string addr = proptest::StartStation(sim);
    const auto ports = sim.StationPorts("A");
    ASSERT_GT(ports.mctp, 0);
    const std::string added = admin_->Command(
        0, "{\"list\":[" + e2e::DeviceItem("Gate", addr.c_str(), ports.mctp, ports.http, "1234") + "]}");
    ASSERT_EQ(e2e::TestOperator::Number(added, "added"), 1) << added;
    // Logged in to the station before the client asks it (no box saying the login failed).
    ASSERT_TRUE(servertest::WaitFor(
        [&] {
            return e2e::TestOperator::Inner(admin_->Command(5, "{}")).find("\"link_status\":0") != std::string::npos;
        },
        60s));
    ASSERT_NO_FATAL_FAILURE(AddPerson(9601, "Reader", "0012345601", 3));
    const fs::path exports = home_ / "exports", snapshots = home_ / "snapshots";
    fs::create_directories(exports);
    fs::create_directories(snapshots);
    const std::string exportsWin = kdx::WideToUtf8(kdx::UnmapPath(exports.string()));
    const std::string snapshotsWin = kdx::WideToUtf8(kdx::UnmapPath(snapshots.string())) + "\\";
    ASSERT_EQ(exportsWin.substr(0, 2), "C:") << "the setting as the original system writes it";

    fs::create_directory_symlink(fs::path(kdx_test::BinDir()) / "language", home_ / "language");
    WriteAutoLogin();
    std::ofstream(home_ / "Data" / "config.ini", std::ios::app)
        << "[Selected Language]\r\nLanguage ID=" << language.id << "\r\n[Export]\r\nPath=" << exportsWin
        << "\r\n[LocalCfg]\r\nSnapshotPath=" << snapshotsWin << "\r\n";
    EnableCommands();
    StartLoggedIn();
    ASSERT_TRUE(WaitLog("Device list: 1 devices")) << Log();
    const char* home = std::getenv("HOME");

    const std::vector<Place> places = {
        {"shift-list", {"page 22"}, "sched-headings 22", "|Time frames|", "|时间段|"},
        {"special-schedules", {"page 24"}, "sched-headings 24", "|Time frame|", "|时间段|"},
        // Every heading of the alarm log, as the language table names them.
        {"alarm-log",
         {"page 11"},
         "control-text 1058",
         "headings Number|Device name|Time|Event type|Name|Room number|",
         "headings 编号|设备名|时间|操作类型|姓名|房号|"},
        {"alarm-log-phone", {"page 11"}, "control-text 1058", "|(Account) Telephone", "|(账号)电话"},
        {"add-device", {"page 4", "dev-add-open"}, "control-text 9010", "text Web password", "text Web 密码", 1},
        {"add-device-stream", {"page 4", "dev-add-open"}, "control-text 9004", "text Password", "text 密码", 1},
        {"device-properties",
         {"page 4", "dev-config-click Gate => clicked"},
         "control-text 1171",
         "text IP camera properties (",
         "text IP 摄像机属性(",
         0},
        {"device-properties-web",
         {"page 4", "dev-config-click Gate => clicked"},
         "control-text 1159",
         "text Web password",
         "text WEB 密码"},
        {"snapshot-folder",
         {"page 7"},
         "control-text 1100",
         "text " + snapshots.string() + "/",
         "text " + snapshots.string() + "/"},
        {"person-export",
         {"page 1", "person-search 0 9601 => rows 1", "person-tick 0", "person-tool 6"},
         "control-text 1025",
         "text " + exports.string() + "/",
         "text " + exports.string() + "/",
         1},
        {"folder-browser",
         {"page 1", "person-search 0 9601 => rows 1", "person-tick 0", "person-tool 6", "frame-dialogs => 1",
          "frame-click 3"},
         "control-text 14148",
         std::string("text ") + (home ? home : "/"),
         std::string("text ") + (home ? home : "/"),
         2},
    };
    std::vector<std::string> faults;
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        for (const std::string& line : place.open) {
            // "<command> => <answer>": sent again until the answer holds the text.
            const size_t arrow = line.find(" => ");
            if (arrow == std::string::npos)
                Command(line);
            else
                EXPECT_NE(Until(line.substr(0, arrow), line.substr(arrow + 4)).find(line.substr(arrow + 4)),
                          std::string::npos)
                    << line;
        }
        if (place.layers > 0) {
            const std::string open = std::to_string(place.layers);
            EXPECT_EQ(Until("frame-dialogs", open), open) << "did not open";
        }
        const std::string& want = language.id == 1033 ? place.english : place.chinese;
        const std::string shown = Until(place.read, want);
        EXPECT_NE(shown.find(want), std::string::npos) << shown;
        if (place.read.rfind("control-text", 0) == 0 && want.rfind("text ", 0) == 0) {
            EXPECT_EQ(shown.find("C:\\"), std::string::npos) << shown;
        }
        // Two readings alike: a page fills from the server after it shows.
        std::string last;
        const std::string audit = PersonnelProgram::Until("lang-audit", [&](const std::string& a) {
            const bool same = a == last;
            last = a;
            return same;
        });
        if (audit != "ok") faults.push_back(std::string(place.name) + ": " + audit);
        EXPECT_EQ(Command("lang-dump " + (shots / (std::string(place.name) + ".png")).string()), "written");
        for (int layer = place.layers; layer > 0; --layer) {
            EXPECT_EQ(Command("lang-close"), "closing");
            const std::string left = std::to_string(layer - 1);
            EXPECT_EQ(Until("frame-dialogs", left), left);
        }
    }

    // Saved as shown, the settings keep their Windows form; the export is
    // written where its field showed.
    auto closeBox = [&] {
        if (Until("top-dialog", "box ").rfind("box ", 0) == 0) {
            EXPECT_EQ(Command("top-dialog-close"), "closing");
        }
        EXPECT_EQ(Until("top-dialog", "none"), "none");
    };
    Command("page 7");
    EXPECT_EQ(Command("frame-localcfg-save 4 " + snapshots.string() + "/"), "posted");
    EXPECT_EQ(Until("frame-localcfg", "limit 4"), "limit 4 folder " + snapshotsWin);
    closeBox();
    Command("page 1");
    EXPECT_EQ(Until("person-search 0 9601", "rows 1"), "rows 1");
    Command("person-tick 0");
    Command("person-tool 6");
    EXPECT_EQ(Until("frame-dialogs", "1"), "1");
    EXPECT_EQ(Command("frame-click 1"), "clicked");
    closeBox();
    EXPECT_NE(ConfigText().find("Path=" + exportsWin + "\r\n"), std::string::npos) << ConfigText();
    int written = 0;
    for (const auto& entry : fs::directory_iterator(exports)) written += entry.path().extension() == ".csv";
    EXPECT_EQ(written, 1);

    std::string all;
    for (const std::string& f : faults) all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all << "pictures in " << shots;
}

std::string LanguageName(const ::testing::TestParamInfo<Language>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Languages, ShownTexts, ::testing::Values(Language{1033, "english"}, Language{2052, "chinese"}),
                         LanguageName);

}  // namespace
