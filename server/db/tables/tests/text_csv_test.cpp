// Text rules of the record fields and the personnel CSV reader.
#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "server/db/tables/CsvReader.h"
#include "server/db/tables/TableText.h"

using namespace kdx::tables;

TEST(TableFieldText, DepartmentReadBack) {
    struct Case {
        const char* text;
        uint32_t a, s, e;
    };
    // Blanks around the numbers are skipped, and parts that are missing read as 0.
    const Case cases[] = {
        {"12;93000;235959", 12, 93000, 235959},
        {"7", 7, 0, 0},
        {" 3 ; 4 ;5 ", 3, 4, 5},
        {"", 0, 0, 0},
        {"1234567890;1234567890;1234567890", 0, 0, 0},  // 32 characters: left alone
        {"1;4294967297;2", 1, 1, 2},                    // low 32 bits of a 64-bit number
    };
    for (const auto& c : cases) {
        // Starting from 0 matters: ParseDepartment does not touch the outputs for the 32-character
        // text, so the zeros expected there are these.
        uint32_t a = 0, s = 0, e = 0;
        ParseDepartment(c.text, &a, &s, &e);
        EXPECT_EQ(a, c.a) << c.text;
        EXPECT_EQ(s, c.s) << c.text;
        EXPECT_EQ(e, c.e) << c.text;
    }
    // The values are printed unsigned: the largest one gives ten digits, not -1.
    EXPECT_EQ(FormatDepartment(4294967295u, 4294967295u, 4294967295u), "4294967295;4294967295;4294967295");
}

TEST(TableFieldText, FitFieldStoresEmptyNeverCut) {
    // Four bytes hold three characters and the terminator, so "abc" just fits and "abcd" is one
    // too long.
    char f[4] = {};
    EXPECT_TRUE(FitField(f, "abc"));
    EXPECT_EQ(FieldText(f), "abc");
    char g[4] = {};
    EXPECT_FALSE(FitField(g, "abcd"));
    EXPECT_EQ(FieldText(g), "");
}

TEST(TableFieldText, AnsiTextsConvertAndAsciiPassesAsItIs) {
    kdx::SetAnsiCodePage("GBK");
    struct Case {
        std::string ansi, utf8;
    };
    // The literals are split before the "1" because a hex escape takes in every hex digit that
    // follows: "\xC51" would be read as one escape.
    const Case cases[] = {
        {"", ""},
        {"Card 42;~!", "Card 42;~!"},
        {"\xD5\xC5", "\xE5\xBC\xA0"},  // a GBK character
        {"A\xD5\xC5"
         "1",
         "A\xE5\xBC\xA0"
         "1"},  // ASCII around it
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AnsiToDb(c.ansi), c.utf8) << c.ansi;
        EXPECT_EQ(DbToAnsi(c.utf8), c.ansi) << c.ansi;
    }
    // The code page is shared by the whole process, so GBK must not stay set for the tests that
    // run after this one.
    kdx::SetAnsiCodePage("");
}

TEST(TableFieldText, GroupIds) {
    EXPECT_EQ(JoinIds({10, 20}), "10;20;");
    EXPECT_EQ(JoinIds({}), "");
    EXPECT_EQ(SplitIds("20;30;"), (std::vector<int>{20, 30}));
    // An id counts only once its ';' is there, so the unfinished 30 is dropped. JoinIds ends each
    // id with one, the last included.
    EXPECT_EQ(SplitIds("20;30"), (std::vector<int>{20}));
    EXPECT_TRUE(SplitIds("").empty());
}

namespace {
std::vector<CsvRecord> ReadAll(std::string_view text) {
    CsvReader r(text);
    std::vector<CsvRecord> out;
    CsvRecord rec;
    while (r.Next(rec)) out.push_back(rec);
    return out;
}
}  // namespace

TEST(PersonelCsv, Rfc4180Fields) {
    auto recs = ReadAll(
        "\xEF\xBB\xBFh1,h2\r\n"
        " plain , \"a,b\" ,\"say \"\"hi\"\"\"\r\n"
        "\n   \n"
        "\"two\nlines\",x\n"
        "\"\",last\n"
        "\"q\"\r,z");
    ASSERT_EQ(recs.size(), 5u);
    // A lone CR after the closing quote is passed over and does not end the record.
    EXPECT_EQ(recs[4].fields, (std::vector<std::string>{"q", "z"}));
    EXPECT_EQ(recs[0].fields, (std::vector<std::string>{"h1", "h2"}));
    EXPECT_EQ(recs[1].fields, (std::vector<std::string>{"plain", "a,b", "say \"hi\""}));
    EXPECT_EQ(recs[1].line, 2u);
    EXPECT_EQ(recs[2].fields, (std::vector<std::string>{"two\nlines", "x"}));
    EXPECT_EQ(recs[2].line, 5u);
    EXPECT_EQ(recs[3].fields, (std::vector<std::string>{"", "last"}));
    EXPECT_EQ(recs[3].line, 7u);
    for (auto& r : recs) EXPECT_TRUE(r.error.empty()) << r.line;
    // Counts line breaks plus one, so a final newline adds an empty last line.
    EXPECT_EQ(CsvReader("a\nb\n").LineCount(), 3u);
    EXPECT_EQ(CsvReader("a\nb").LineCount(), 2u);
}

TEST(PersonelCsv, MalformedRecordsAreFlaggedAndReadingGoesOn) {
    auto recs = ReadAll("a\"b,c\n\"x\"y,z\nok,1\n\"open,\nmore");
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[0].error, "stray quote");
    EXPECT_EQ(recs[1].error, "text after closing quote");
    EXPECT_TRUE(recs[2].error.empty());
    EXPECT_EQ(recs[2].line, 3u);
    // An open quote takes in the rest of the text, so "more" belongs to this record and is not a
    // fifth one.
    EXPECT_EQ(recs[3].error, "quoted field not closed");
    // 300 commas separate 301 empty fields; the surplus flags the record without splitting it.
    std::string many(300, ',');
    auto m = ReadAll(many);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].error, "too many fields");
}

TEST(PersonelCsv, OneRecordObjectCarriesNothingOverToTheNext) {
    // The reader writes each record over the strings of the one before.
    const std::string text =
        std::string(300, ',') + "x\nfirst long field of the row,second long field of it,3\n  \"q\"  ,\n";
    CsvReader r(text);
    CsvRecord rec;
    ASSERT_TRUE(r.Next(rec));
    EXPECT_EQ(rec.error, "too many fields");
    // Fields beyond the limit are dropped, but the rest of the line is still consumed, so the next
    // record starts cleanly.
    EXPECT_EQ(rec.fields.size(), CsvReader::kMaxFields);
    ASSERT_TRUE(r.Next(rec));
    EXPECT_TRUE(rec.error.empty());
    EXPECT_EQ(rec.fields, (std::vector<std::string>{"first long field of the row", "second long field of it", "3"}));
    ASSERT_TRUE(r.Next(rec));
    // The comma at the end makes a second, empty field. If the old strings were not cleared, text
    // from the longer row before would show here.
    EXPECT_EQ(rec.fields, (std::vector<std::string>{"q", ""}));
    EXPECT_EQ(rec.line, 3u);
    // The final newline does not produce another record.
    EXPECT_FALSE(r.Next(rec));
}
