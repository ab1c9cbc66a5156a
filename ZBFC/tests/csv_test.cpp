// Comma-separated files: the bytes on disk (CR LF line ends), fields and
// lines read back, the size limits, quoting (RFC 4180) both ways, and the
// last record of a file without a final line end.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ZBFC/ZBCsvFile.h"

namespace {
// Gives each test its own directory, named by process and test, so that parallel runs do not
// collide; SetUp makes it and TearDown removes it with its contents. Put and Bytes work on the raw
// bytes on disk, while Fields reads through ZBCsvFile, so the written form and the parsed form can
// be checked separately.
class CsvTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir =
            std::filesystem::temp_directory_path() / ("zbfc-csv-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Path(const char* name) const { return (dir / name).string(); }
    // Widens byte by byte, which keeps the path intact only while it is ASCII.
    std::wstring WPath(const char* name) const {
        const std::string p = Path(name);
        return std::wstring(p.begin(), p.end());
    }
    std::string Bytes(const char* name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // caller opens the file.
    void Put(const char* name, const std::string& bytes) const { std::ofstream(Path(name), std::ios::binary) << bytes; }
    // Every field with its answer, until -1.
    std::vector<std::pair<std::wstring, int>> Fields(const char* name) const {
        ZBCsvFile f;
        EXPECT_TRUE(f.Open(WPath(name).c_str(), 1));
        std::vector<std::pair<std::wstring, int>> out;
        ZBString field;
        // The cap of 100 entries turns a Read that never answers -1 into a wrong field count
        // instead of an endless loop.
        for (int answer; (answer = f.Read(field)) != -1 && out.size() < 100;)
            out.emplace_back(std::wstring(static_cast<const wchar_t*>(field)), answer);
        return out;
    }
    std::filesystem::path dir;
};
}  // namespace

TEST_F(CsvTest, LineEndsAreCrLfOnDiskAndLfWhenRead) {
    ZBCsvFile f;
    ASSERT_TRUE(f.Open(WPath("a.csv").c_str(), 0));
    // The answer counts the characters passed in: 4 here, although 5 bytes reach the disk once the
    // LF has become CR LF.
    EXPECT_EQ(f.Write(L"a,b\n"), 4);
    f.Close();
    EXPECT_EQ(Bytes("a.csv"), "a,b\r\n");
    const auto fields = Fields("a.csv");
    ASSERT_EQ(fields.size(), 2u);
    // Answer 0 means that more of the record follows, 1 that this piece ends it.
    EXPECT_EQ(fields[0], std::make_pair(std::wstring(L"a"), 0));
    EXPECT_EQ(fields[1], std::make_pair(std::wstring(L"b"), 1));

    ASSERT_TRUE(f.Open(WPath("a.csv").c_str(), 2));  // append
    f.Write(L"门禁,2\n");
    f.Close();
    ASSERT_TRUE(f.Open(WPath("a.csv").c_str(), 1));
    EXPECT_TRUE(f.ReadLine() == L"a,b");
    EXPECT_TRUE(f.ReadLine() == L"门禁,2");
    EXPECT_TRUE(f.ReadLine() == L"");
    // The modes that open are 0 to write, 1 to read and 2 to append; 3 is refused.
    EXPECT_FALSE(f.Open(WPath("a.csv").c_str(), 3));
    EXPECT_FALSE(f.Open(L"/no/such/folder/x.csv", 0));
    const std::wstring longPath(259, L'x');
    EXPECT_FALSE(f.Open(longPath.c_str(), 0));
}

TEST_F(CsvTest, SizeLimits) {
    ZBCsvFile f;
    ASSERT_TRUE(f.Open(WPath("b.csv").c_str(), 0));
    // An oversized text is refused whole, not cut to 2,048: the file ends up holding only the y's.
    EXPECT_EQ(f.Write(std::wstring(2049, L'x').c_str()), 0);
    EXPECT_EQ(f.Write(std::wstring(2048, L'y').c_str()), 2048);
    f.Close();
    EXPECT_EQ(Bytes("b.csv"), std::string(2048, 'y'));

    // An unquoted field of 1,500 bytes comes as 1,024 and then 476.
    Put("c.csv", std::string(1500, 'z') + "\n" + std::string(1022, 'w') + "\n");
    const auto fields = Fields("c.csv");
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].first.size(), 1024u);
    // The first piece answers 0, just as a field ended by a comma does, so the answer alone does
    // not show that a field was split.
    EXPECT_EQ(fields[0].second, 0);
    EXPECT_EQ(fields[1].first.size(), 476u);
    EXPECT_EQ(fields[1].second, 1);
    EXPECT_EQ(fields[2].first, std::wstring(1022, L'w'));
}

TEST_F(CsvTest, QuotedFieldsBothWays) {
    const struct {
        const wchar_t* field;
        const wchar_t* quoted;
    } cases[] = {
        {L"plain", L"plain"},
        {L"a,b", L"\"a,b\""},
        {L"say \"hi\"", L"\"say \"\"hi\"\"\""},
        {L"two\nlines", L"\"two\nlines\""},
        {L"", L""},
    };
    ZBCsvFile f;
    ASSERT_TRUE(f.Open(WPath("q.csv").c_str(), 0));
    for (const auto& c : cases) {
        // Quotes are added only where the text needs them, and inner ones are doubled: the 8
        // characters of say "hi" become 12.
        EXPECT_TRUE(ZBCsvFile::Quote(c.field) == c.quoted);
        f.Write(ZBCsvFile::Quote(c.field));
        f.Write(L",");
    }
    // Five cases, each followed by a comma, and this last field make one record of six fields; the
    // line end inside the quoted case does not end it.
    f.Write(L"end\n");
    f.Close();
    const auto fields = Fields("q.csv");
    ASSERT_EQ(fields.size(), 6u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(fields[i].first, cases[i].field);
        EXPECT_EQ(fields[i].second, 0);
    }
    EXPECT_EQ(fields[5], std::make_pair(std::wstring(L"end"), 1));

    // A quote that never closes, or a quoted field past 4,096 bytes: -1.
    Put("open.csv", "\"never closed,\n");
    EXPECT_TRUE(Fields("open.csv").empty());
    Put("huge.csv", "\"" + std::string(5000, 'h') + "\"\n");
    // A quoted field over the limit is not handed out in pieces as an unquoted one is; the first
    // Read already answers -1.
    EXPECT_TRUE(Fields("huge.csv").empty());
}

TEST_F(CsvTest, TheLastRecordWithoutALineEndIsKept) {
    Put("d.csv", "x,y\r\nlast,one");
    const auto fields = Fields("d.csv");
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[2], std::make_pair(std::wstring(L"last"), 0));
    // The end of the file closes the record as a line end would, so the last field still answers
    // 1.
    EXPECT_EQ(fields[3], std::make_pair(std::wstring(L"one"), 1));
    ZBCsvFile f;
    ASSERT_TRUE(f.Open(WPath("d.csv").c_str(), 1));
    EXPECT_TRUE(f.ReadLine() == L"x,y");
    EXPECT_TRUE(f.ReadLine() == L"last,one");
    // This empty string comes from the end of the file, as d.csv has no blank line.
    EXPECT_TRUE(f.ReadLine() == L"");
    EXPECT_EQ(f.IsEndl(), 0);
}
