// The JSON wrapper: round trips, ownership of handed-out wrappers, defaults,
// malformed and truncated input, 8-bit texts and numbers at their limits.
#include "common/json/ZBJson.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(ZBJson, NewObjectPrintsEmptyObjectAndHolderToo) {
    ZBJson built(true);
    EXPECT_STREQ(built.writeBuffer(), "{}");
    ZBJson holder(false);
    EXPECT_STREQ(holder.writeBuffer(), "{}");
    ZBJsonArray arr(true);
    EXPECT_STREQ(arr.writeBuffer(), "[]");
}

TEST(ZBJson, BuildsEnvelopeWithNestedPayloadAndReadsItBack) {
    ZBJson data(true);
    data.addString("user", "admin");
    IJson* list = data.addArray("list");
    ASSERT_NE(list, nullptr);
    auto* arr = static_cast<ZBJsonArray*>(list);
    for (int i = 0; i < 3; ++i) {
        ZBJson* item = arr->addItem();
        ASSERT_NE(item, nullptr);
        item->addNumber("id", i * 10);
    }
    ZBJson envelope(true);
    envelope.addNumber("cmd", 33);
    envelope.addString("cookie", std::string("abc"));
    envelope.addString("data", data.writeBuffer());
    // Members print in the order added, the payload as an escaped string.
    EXPECT_STREQ(
        envelope.writeBuffer(),
        R"({"cmd":33,"cookie":"abc","data":"{\"user\":\"admin\",\"list\":[{\"id\":0},{\"id\":10},{\"id\":20}]}"})");

    ZBJson outer(false);
    ASSERT_TRUE(outer.parse(envelope.writeBuffer()));
    EXPECT_EQ(outer.getNumber("cmd", -1), 33);
    ZBJson inner(false);
    ASSERT_TRUE(inner.parse(outer.getString("data", nullptr)));
    EXPECT_STREQ(inner.getString("user", nullptr), "admin");
    auto* got = static_cast<ZBJsonArray*>(inner.getArray("list"));
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->getSize(), 3);
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(got->getItem(i)->getNumber("id", -1), int(i) * 10);
    EXPECT_EQ(got->getItem(3), nullptr);
    // The same wrapper comes back for the same node.
    EXPECT_EQ(got, inner.getArray("list"));
    EXPECT_EQ(got->getItem(1), got->getItem(1));
}

TEST(ZBJson, MissingAndOtherKindMembersGiveDefaults) {
    ZBJson j(false);
    ASSERT_TRUE(j.parse(R"({"n":5,"s":"x","a":[1],"o":{},"t":true,"z":null})"));
    const char* def = "dflt";
    EXPECT_EQ(j.getString("missing", nullptr), nullptr);
    EXPECT_EQ(j.getString("missing", def), def);  // the pointer itself
    EXPECT_EQ(j.getString("a", def), def);
    EXPECT_EQ(j.getString("z", def), def);
    EXPECT_STREQ(j.getString("n", def), "5");
    EXPECT_EQ(j.getString("n", def), j.getString("n", def));  // kept once, not once per call
    EXPECT_EQ(j.getNumber("missing", 554), 554);
    EXPECT_EQ(j.getNumber("s", -1), -1);
    EXPECT_EQ(j.getNumber("t", -1), 1);
    EXPECT_EQ(j.getArray("missing"), nullptr);
    EXPECT_EQ(j.getArray("o"), nullptr);
    EXPECT_EQ(j.getItem("missing"), nullptr);
    ASSERT_NE(j.getItem("o"), nullptr);
    ZBJson member(j.getItem("o"), true);  // borrowed: the parent keeps the node
    member.addNumber("k", 1);
    EXPECT_STREQ(j.writeBuffer(), R"({"n":5,"s":"x","a":[1],"o":{"k":1},"t":true,"z":null})");
    // Elements that are not objects are skipped by callers.
    EXPECT_EQ(static_cast<ZBJsonArray*>(j.getArray("a"))->getItem(0), nullptr);
    EXPECT_EQ(static_cast<ZBJsonArray*>(j.getArray("a"))->getSize(), 1);
}

TEST(ZBJson, MalformedTruncatedAndWrongKindInputFailsAndLeavesDefaults) {
    const char* bad[] = {
        "",      "   ", "{",        R"({"a":)", R"({"a":1,)", R"({"a":"unterminated)",
        "[1,2]", "42",  "\"text\"", "null",     R"({'a':1})", R"({"a":01x})",
    };
    for (const char* text : bad) {
        ZBJson j(false);
        ASSERT_TRUE(j.parse(R"({"a":7})"));
        EXPECT_FALSE(j.parse(text)) << text;
        EXPECT_EQ(j.getNumber("a", -1), -1) << text;
        EXPECT_STREQ(j.writeBuffer(), "{}") << text;
    }
    ZBJson j(false);
    EXPECT_FALSE(j.parse(nullptr));
    // Parsing stops after the first complete value, as cJSON does; what follows
    // is not read.
    EXPECT_TRUE(j.parse(R"({"a":1}})"));
    // Each prefix of a valid text short of its end is rejected, read within its length.
    const std::string full = R"({"user":"a","list":[{"id":1}],"n":-3})";
    for (size_t n = 0; n < full.size(); ++n) EXPECT_FALSE(j.parse(full.data(), n)) << n;
    EXPECT_TRUE(j.parse(full.data(), full.size()));
    EXPECT_EQ(j.getNumber("n", 0), -3);
    // Nesting deeper than the parser's limit is refused, not a stack overflow.
    std::string deep = "{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_FALSE(j.parse(deep.c_str()));
    ZBJsonArray arr(false);
    EXPECT_FALSE(arr.parse("{}"));
    EXPECT_TRUE(arr.parse("[{}]"));
    EXPECT_EQ(arr.getSize(), 1);
}

// Outside input read whole: a second value or junk after the first, and a
// NUL that would cut a text short, are refused; blanks around and escaped
// backslashes are not.
TEST(ZBJson, ParseWholeRefusesWhatParseWouldCutShort) {
    const struct {
        std::string text;
        bool whole;
    } cases[] = {
        {R"({"user":"admin"})", true},
        {" \r\n{\"user\":\"admin\"}\r\n\t ", true},
        {R"({"path":"a\\u0000b"})", true},  // a backslash, then the letters u0000
        {R"({"user":"admin"}})", false},
        {R"({"user":"admin"} junk)", false},
        {R"({"user":"admin"}{"user":"root"})", false},
        {R"({"user":"admin\u0000zz"})", false},
        {R"({"data":"{\"user\":\"x\\u0000\"}"})", true},  // the inner text is read on its own
        {std::string(R"({"user":"admin"})") + '\0' + "zz", false},
    };
    for (const auto& c : cases) {
        ZBJson j(false);
        EXPECT_EQ(j.parseWhole(c.text.data(), c.text.size()), c.whole) << c.text;
        EXPECT_TRUE(j.parse(c.text.data(), c.text.size()) || !c.whole) << c.text;
    }
    ZBJson inner(false);
    const std::string nested = "{\"user\":\"x\\u0000\"}";
    EXPECT_FALSE(inner.parseWhole(nested.data(), nested.size()));
}

TEST(ZBJson, EightBitTextsPassThroughUnchanged) {
    // UTF-8 Chinese, a GBK (ANSI code page) byte pair and control characters.
    const std::string utf8 = "\xE5\xBC\xA0\xE4\xB8\x89";  // two CJK characters
    const std::string gbk = "\xD5\xC5\xC8\xFD";
    const std::string ctl = "a\"b\\c\n\t\x01";
    ZBJson j(true);
    j.addString("u", utf8);
    j.addString("g", gbk.c_str());
    j.addString("c", ctl);
    ZBJson back(false);
    ASSERT_TRUE(back.parse(j.writeBuffer()));
    EXPECT_EQ(back.getString("u", ""), utf8);
    EXPECT_EQ(back.getString("g", ""), gbk);
    EXPECT_EQ(back.getString("c", ""), ctl);
    // \u escapes come out as UTF-8, surrogate pairs included.
    ASSERT_TRUE(back.parse(R"({"e":"\u5f20\ud83d\ude00"})"));
    EXPECT_EQ(std::string(back.getString("e", "")), "\xE5\xBC\xA0\xF0\x9F\x98\x80");
}

TEST(ZBJson, NumbersAtTheirLimits) {
    ZBJson j(true);
    j.addNumber("max", INT_MAX);
    j.addNumber("min", INT_MIN);
    j.addNumber("zero", 0);
    EXPECT_STREQ(j.writeBuffer(), R"({"max":2147483647,"min":-2147483648,"zero":0})");
    ZBJson back(false);
    ASSERT_TRUE(back.parse(j.writeBuffer()));
    EXPECT_EQ(back.getNumber("max", 0), INT_MAX);
    EXPECT_EQ(back.getNumber("min", 0), INT_MIN);

    struct Case {
        const char* text;
        int want;
    } cases[] = {
        {R"({"v":2147483648})", INT_MAX},
        {R"({"v":-2147483649})", INT_MIN},
        {R"({"v":1e300})", INT_MAX},
        {R"({"v":-1e300})", INT_MIN},
        {R"({"v":3.9})", 3},
        {R"({"v":-3.9})", -3},
        {R"({"v":-0})", 0},
        {R"({"v":1E3})", 1000},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(back.parse(c.text)) << c.text;
        EXPECT_EQ(back.getNumber("v", 42), c.want) << c.text;
    }
}

TEST(ZBJson, WriteBufferStaysValidUntilTheObjectChanges) {
    ZBJson j(true);
    j.addNumber("a", 1);
    char* first = j.writeBuffer();
    EXPECT_EQ(j.writeBuffer(), first);
    EXPECT_STREQ(first, R"({"a":1})");
    j.addNumber("b", 2);
    EXPECT_STREQ(j.writeBuffer(), R"({"a":1,"b":2})");
}

TEST(ZBJson, ArrayWalkSeesElementsAddedAfterAnEarlierWalk) {
    ZBJson j(true);
    auto* arr = static_cast<ZBJsonArray*>(j.addArray("list"));
    arr->addItem()->addNumber("id", 1);
    ASSERT_NE(arr->getItem(0), nullptr);
    arr->addItem()->addNumber("id", 2);
    ASSERT_NE(arr->getItem(1), nullptr);
    EXPECT_EQ(arr->getItem(1)->getNumber("id", 0), 2);
    // An element appended through the raw node is seen as well.
    cJSON_AddItemToArray(j.getItem("list"), cJSON_CreateObject());
    EXPECT_NE(arr->getItem(2), nullptr);
}
