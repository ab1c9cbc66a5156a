// The export and import sequences against a scripted server link: which
// sections a selection writes, which failures stop the export, and what an
// import sends back.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "manager/deviceadmin/config/ConfigExport.h"
#include "manager/deviceadmin/config/KdxCfgFile.h"

namespace {

// Stands in for the server on both sides: it answers an export with canned data and records what
// an import sends. Export requests are not recorded, so a link used for both keeps the import
// traffic alone in sent.
class FakeLink : public CfgServerLink {
public:
    std::map<int, int> commandResult;  // by command number; 0 when absent
    std::string devicesText = R"({"list":[{"name":"gate, east"}]})";
    size_t groupCount = 2;
    int importResult = 0;
    std::vector<std::string> sent;  // "cmd:<n>:<data>" / "data:<kind>:<bytes>"

    int Command(int cmd, const std::string& data, std::string* text) override {
        // Recorded before the result is looked up, so a command that is set to fail still appears
        // in sent.
        if (cmd == 30) sent.push_back("cmd:30:" + data);
        *text = cmd == 34 ? R"({"users":["op"]})" : cmd == 5 ? devicesText : cmd == 13 ? "{\"list\":[]}" : "";
        // The text is filled in even when the result is a failure, so a caller has to judge by the
        // result and not by whether text came back.
        const auto it = commandResult.find(cmd);
        return it == commandResult.end() ? 0 : it->second;
    }
    void Persons(std::vector<uint8_t>* r) override { r->assign(2 * kCfgPersonRecordSize, 0x50); }
    int Groups(std::vector<uint8_t>* r) override {
        r->assign(groupCount * kCfgGroupRecordSize, 0x47);
        return 0;
    }
    int AttendanceBlock(size_t index, std::vector<uint8_t>* out) override {
        // Lengths follow the block index so that blocks can be told apart. Block 9 needs the SMTP
        // record size, or an import of the exported file would be refused while being planned.
        out->assign(index == 9 ? kCfgSmtpRecordSize : index, static_cast<uint8_t>(index));
        return 0;
    }
    int Logs(std::vector<uint8_t>* out) override {
        out->assign(40, 0x4C);
        return 0;
    }
    int ImportData(uint32_t kind, std::span<const uint8_t> data) override {
        sent.push_back("data:" + std::to_string(kind) + ":" + std::to_string(data.size()));
        return importResult;
    }
};

class ConfigExportTest : public ::testing::Test {
protected:
    // The test's name is part of the directory, so tests run side by side in separate processes do
    // not overwrite each other's files.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("kdxcfg-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        path_ = (dir_ / "KDXManager Config.cfg").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Decodes the file at path_ and returns its section types in file order. It leaves the decoded
    // bytes in content_, so a test that searches the content must call this first.
    std::vector<uint32_t> SectionTypes() {
        std::ifstream in(path_, std::ios::binary);
        file_.assign(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(CfgContentFromFile(file_, &content_), CfgReadError::None);
        CfgContent c;
        EXPECT_TRUE(ParseCfgContent(content_, &c));
        std::vector<uint32_t> types;
        for (const auto& s : c.sections) types.push_back(s.type);
        // The count in the header has to match the sections really written; a section left out
        // during the export must not be counted.
        EXPECT_EQ(c.sectionCount, types.size());
        return types;
    }

    std::filesystem::path dir_;
    std::string path_;
    std::vector<uint8_t> file_, content_;
    FakeLink link_;
};

TEST_F(ConfigExportTest, SelectionDecidesTheSections) {
    struct Case {
        uint32_t selection;
        std::vector<uint32_t> types;
    };
    // A selection is not a list of section types. Personnel (0x4) also brings attendance (0x108),
    // and 0x300 writes attendance although neither 0x4 nor 0x8 is set. Each pass exports over the
    // file of the pass before.
    for (const Case& k : {Case{0x1, {1}}, Case{0x2, {2}}, Case{0x4, {4, 0x108}}, Case{0x300, {0x108, 0x100}},
                          Case{0x108, {0x108, 0x100}}, Case{0x10F, {1, 2, 4, 0x108, 0x100}}}) {
        CConfigExport ex(&link_, 0x01000105);
        ASSERT_TRUE(ex.ExportConfig(path_, k.selection)) << k.selection;
        EXPECT_EQ(SectionTypes(), k.types) << k.selection;
        EXPECT_FALSE(std::filesystem::exists(path_ + ".temp"));
    }
}

TEST_F(ConfigExportTest, DeviceListThatCannotBeFetchedIsLeftOut) {
    for (int failing : {0, 1}) {
        // The first pass has a successful command with text that is not JSON, the second a failed
        // command with valid JSON. Both drop the device section and let the export go on, whereas
        // a refused operator list fails it.
        link_.devicesText = failing ? "{}" : "not json";
        link_.commandResult[5] = failing ? -10 : 0;
        CConfigExport ex(&link_, 1);
        ASSERT_TRUE(ex.ExportConfig(path_, 0x3));
        EXPECT_EQ(SectionTypes(), std::vector<uint32_t>{1});
    }
}

TEST_F(ConfigExportTest, DeviceSecretsNeverReachTheFile) {
    link_.devicesText =
        R"({"list":[{"name":"gate, east","rtsp_user":"admin","rtsp_password":"S3cret-rtsp","web_password":"S3cret-web",)"
        R"("doorpinpassword":"S3cret-pin","doorpinpassword2":"S3cret-pin2","webport":80}],"total":1})";
    ASSERT_TRUE(CConfigExport(&link_, 1).ExportConfig(path_, 0x2));
    ASSERT_EQ(SectionTypes(), std::vector<uint32_t>{2});
    const std::string text(content_.begin(), content_.end());
    // All four password values share this prefix, so one search covers them. The user name and
    // port checked below show that the entry is stripped of its secrets and not dropped whole.
    EXPECT_EQ(text.find("S3cret"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("rtsp_user":"admin")"), std::string::npos);
    EXPECT_NE(text.find(R"("webport":80)"), std::string::npos);
}

TEST_F(ConfigExportTest, FailuresLeaveNoFile) {
    struct Case {
        const char* what;
        uint32_t selection;
        std::function<void(FakeLink&)> arrange;
    };
    for (const Case& k : {Case{"51 groups", 0x4, [](FakeLink& l) { l.groupCount = 51; }},
                          Case{"operators refused", 0x1, [](FakeLink& l) { l.commandResult[34] = -10; }},
                          Case{"work shifts refused", 0x8, [](FakeLink& l) { l.commandResult[13] = -3; }}}) {
        // A fresh link for each case keeps one case's failure from carrying over into the next.
        FakeLink link;
        k.arrange(link);
        CConfigExport ex(&link, 1);
        EXPECT_FALSE(ex.ExportConfig(path_, k.selection)) << k.what;
        EXPECT_FALSE(std::filesystem::exists(path_)) << k.what;
    }
    // Fifty groups is the largest number accepted. This successful export has to come after the
    // loop, because its file would break the checks there that none exists.
    link_.groupCount = 50;
    EXPECT_TRUE(CConfigExport(&link_, 1).ExportConfig(path_, 0x4));
}

TEST_F(ConfigExportTest, ImportSendsTheSelectedSectionsBack) {
    ASSERT_TRUE(CConfigExport(&link_, 1).ExportConfig(path_, 0x10F));
    std::vector<std::pair<int, int>> progress;
    FakeLink target;
    CConfigExport im(&target, 1);
    im.progress = [&](int pos, int end) { progress.emplace_back(pos, end); };
    // Unlike the export, this selection lacks 0x8, yet the attendance blocks are sent because 0x4
    // covers them.
    ASSERT_TRUE(im.ImportConfig(path_, 0x107));
    ASSERT_EQ(target.sent.size(), 2u + 2u + kCfgAttendanceBlocks + 1u);
    EXPECT_NE(target.sent[0].find(R"("type":"user")"), std::string::npos);
    EXPECT_NE(target.sent[1].find("gate, east"), std::string::npos);
    // Two records of 960 bytes; the next line is two group records of 76.
    EXPECT_EQ(target.sent[2], "data:4:1920");
    EXPECT_EQ(target.sent[3], "data:8:152");
    // Attendance starts at entry 4, so entry 13 is block 9, the SMTP record, sent as kind 0x8000.
    EXPECT_EQ(target.sent[13], "data:32768:488");
    EXPECT_EQ(target.sent.back(), "data:256:40");
    // Progress counts the file's five sections, not the larger number of transfers.
    EXPECT_EQ(progress.back(), std::make_pair(5, 5));
    EXPECT_TRUE(std::filesystem::exists(path_ + ".temp"));  // the decoded copy stays

    // Logs only: the sections before are read whole and passed over.
    target.sent.clear();
    ASSERT_TRUE(im.ImportConfig(path_, 0x100));
    EXPECT_EQ(target.sent, std::vector<std::string>{"data:256:40"});
}

TEST_F(ConfigExportTest, ImportStopsOnTransferFailureOnly) {
    ASSERT_TRUE(CConfigExport(&link_, 1).ExportConfig(path_, 0x104));
    FakeLink refusing;
    refusing.importResult = -1;
    EXPECT_TRUE(CConfigExport(&refusing, 1).ImportConfig(path_, 0x104));
    // A result of -1 is taken as the server refusing one item: the remaining items are still sent
    // and the import reports success.
    EXPECT_EQ(refusing.sent.size(), 2u + kCfgAttendanceBlocks + 1u);

    FakeLink broken;
    broken.importResult = -3;
    EXPECT_FALSE(CConfigExport(&broken, 1).ImportConfig(path_, 0x104));
    // A result of -3 ends the import at once, so the persons are the one item sent.
    EXPECT_EQ(broken.sent.size(), 1u);
}

TEST_F(ConfigExportTest, ShortOrMissingFileFailsTheImport) {
    ASSERT_TRUE(CConfigExport(&link_, 1).ExportConfig(path_, 0x1));
    std::filesystem::resize_file(path_, std::filesystem::file_size(path_) - 1);
    FakeLink target;
    EXPECT_FALSE(CConfigExport(&target, 1).ImportConfig(path_, 0x1));
    EXPECT_FALSE(CConfigExport(&target, 1).ImportConfig(path_ + "-missing", 0x1));
    // Both failures are found before anything goes to the server, so a truncated file cannot be
    // imported in part.
    EXPECT_TRUE(target.sent.empty());
}

}  // namespace
