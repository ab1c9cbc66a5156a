// Ids defined twice with different content by the scripts of one program:
// the checker's findings on small scripts, and the tool failing the build.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/res/src/rc/script.h"
#include "platform/res/tests/map_reader.h"
#include "tests/support/TestPaths.h"

namespace {

using Files = std::map<std::string, std::string>;

// Parses each text under its given path, which is the name the findings then use, and returns the
// checker's lines. A script that fails to parse is reported as a test failure but still joins the
// comparison. The reader refers to files without copying it, so it must not outlive this call.
std::vector<std::string> Clashes(const std::vector<std::pair<std::string, std::string>>& scripts,
                                 const Files& files = {}) {
    const kdx::rc::FileReader reader = rctest::MapReader(files);
    std::vector<kdx::rc::ScriptFile> parsed;
    for (const auto& [path, text] : scripts) {
        kdx::rc::ScriptFile f{path, {}};
        std::string error;
        EXPECT_TRUE(kdx::rc::ParseScript(text, path, reader, f.script, error)) << error;
        parsed.push_back(std::move(f));
    }
    return kdx::rc::FindIdClashes(parsed, reader);
}

// Builds a dialog with a single button in which just the id, the button's text and the style can
// vary, so a clash between two of them has one known cause. The id goes into the script as written
// and may be a number or a name.
std::string Dialog(const char* id, const char* button, const char* style = "WS_POPUP") {
    return std::string(id) + " DIALOG 0, 0, 100, 40\nSTYLE " + style + "\nBEGIN\n PUSHBUTTON \"" + button +
           "\", 1, 5, 5, 40, 14\nEND\n";
}

TEST(ResourceIdCheck, FindsIdsDefinedTwiceWithOtherContent) {
    // The two menus share id and pop-up title and differ one level down, so a comparison that
    // stopped at the top items would miss the clash.
    const std::string menuA = "130 MENU\nBEGIN\n POPUP \"File\"\n BEGIN\n  MENUITEM \"Open\", 100\n END\nEND\n";
    const std::string menuB = "130 MENU\nBEGIN\n POPUP \"File\"\n BEGIN\n  MENUITEM \"Close\", 101\n END\nEND\n";
    // Two names share the same bytes and the third has others, which separates a comparison by
    // content from one by file name.
    const Files pictures{{"one.bmp", "BM-one"}, {"copy.bmp", "BM-one"}, {"two.bmp", "BM-two"}};
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> scripts;
        // The complete list of expected lines; empty means no clash.
        std::vector<std::string> want;
    };
    // With three menus the line names a.rc and c.rc, as the third is held against the first
    // definition and the equal one in b.rc adds nothing. The named dialog is written About and
    // ABOUT, and is reported in upper case because names are stored that way.
    const Case cases[] = {
        {"the same dialog twice", {{"a.rc", Dialog("427", "OK")}, {"b.rc", Dialog("427", "OK")}}, {}},
        {"another control text",
         {{"a.rc", Dialog("427", "OK")}, {"b.rc", Dialog("427", "Lock")}},
         {"dialog 427 differs between a.rc and b.rc"}},
        {"another style",
         {{"a.rc", Dialog("427", "OK")}, {"b.rc", Dialog("427", "OK", "WS_CHILD")}},
         {"dialog 427 differs between a.rc and b.rc"}},
        {"a named dialog",
         {{"a.rc", Dialog("About", "OK")}, {"b.rc", Dialog("ABOUT", "Close")}},
         {"dialog \"ABOUT\" differs between a.rc and b.rc"}},
        {"twice in one script",
         {{"a.rc", Dialog("5", "OK") + Dialog("5", "Cancel")}},
         {"dialog 5 differs between a.rc and a.rc"}},
        {"menus", {{"a.rc", menuA}, {"b.rc", menuA}, {"c.rc", menuB}}, {"menu 130 differs between a.rc and c.rc"}},
        {"strings: the same text is no clash",
         {{"a.rc", "STRINGTABLE\nBEGIN\n 5 \"five\"\n 6 \"six\"\nEND\n"},
          {"b.rc", "STRINGTABLE\nBEGIN\n 5 \"five\"\n 6 \"sechs\"\nEND\n"}},
         {"string 6 differs between a.rc and b.rc"}},
        {"bitmaps compare by their bytes",
         {{"a.rc", "140 BITMAP \"one.bmp\"\n141 BITMAP \"one.bmp\"\n"},
          {"b.rc", "140 BITMAP \"copy.bmp\"\n141 BITMAP \"two.bmp\"\n"}},
         {"bitmap 141 (language 0) differs between a.rc and b.rc"}},
        {"other languages of a bitmap",
         {{"a.rc", "LANGUAGE 4, 2\n140 BITMAP \"one.bmp\"\n"}, {"b.rc", "LANGUAGE 9, 1\n140 BITMAP \"two.bmp\"\n"}},
         {}},
        {"a clash met again is one line",
         {{"a.rc", Dialog("7", "OK")}, {"b.rc", Dialog("7", "No") + Dialog("7", "No")}},
         {"dialog 7 differs between a.rc and b.rc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing whole lists also catches a surplus line, such as the same clash reported
        // twice, and a changed order.
        EXPECT_EQ(Clashes(c.scripts, pictures), c.want);
    }
}

// The build runs the tool over a program's scripts: a clash fails it with
// both files named and leaves no stamp; clean scripts write the stamp.
TEST(ResourceIdCheck, TheToolFailsTheBuildOnAClash) {
    const auto dir = std::filesystem::path(testing::TempDir()) / "rc_id_check";
    std::filesystem::create_directories(dir);
    // The stream is a temporary that is closed at the end of its statement, so the text is on disk
    // before the tool reads it. The full path is returned because the tool's message quotes it.
    auto write = [&](const char* name, const std::string& text) {
        std::ofstream(dir / name) << text;
        return (dir / name).string();
    };
    const std::string frame = write("Frame.rc", Dialog("427", "Lock"));
    const std::string accounts = write("Accounts.rc", Dialog("427", "Minutes"));
    const std::string other = write("Other.rc", Dialog("428", "OK"));
    const std::string stamp = (dir / "ids.stamp").string();
    // Runs the checker as the build would and returns its wait status, which is 0 just for a
    // normal exit with code 0. A command that cannot be started gives -1, so it does not pass for
    // success.
    auto run = [&](const std::vector<std::string>& scripts, std::string* said) {
        std::string cmd = kdx_test::BuildPath(KDX_RC_TOOL) + " --check-ids --module Prog --output " + stamp;
        for (const auto& s : scripts) cmd += " " + s;
        // The error stream is joined to the output because popen captures standard output alone,
        // and the message is looked for in either.
        cmd += " 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return -1;
        char buf[512];
        // Text from the previous run is dropped, so that a message found later belongs to this
        // run.
        said->clear();
        while (size_t n = fread(buf, 1, sizeof buf, p)) said->append(buf, n);
        return pclose(p);
    };
    std::string said;
    // This run has to come first: it leaves a stamp behind for the failing run to remove.
    EXPECT_EQ(run({frame, other}, &said), 0) << said;
    EXPECT_TRUE(std::filesystem::exists(stamp));
    // The clashing scripts are kept apart by one with another id, so the pair is found without
    // being neighbours.
    EXPECT_NE(run({frame, other, accounts}, &said), 0);
    EXPECT_NE(said.find("Prog: dialog 427 differs between " + frame + " and " + accounts), std::string::npos) << said;
    // A stamp surviving from the earlier success would let the build take the check as passed.
    EXPECT_FALSE(std::filesystem::exists(stamp));
}

}  // namespace
