/*
 * Checks how a station's XML replies are read. The result code is found by plain text search,
 * while ParseLogPage turns log elements into DEVICE_LOG_UNIT records and returns their number, or
 * a negative value when the page cannot be used. Page builds the replies for the second test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "egserver/device/StationReply.h"

using namespace kdx::device;

TEST(StationReply, ResultCodeByTextSearch) {
    std::string code;
    EXPECT_TRUE(FindResultCode("<R><ResCode>0</ResCode></R>", &code));
    EXPECT_TRUE(IsSuccessCode(code));
    EXPECT_TRUE(FindResultCode("<ResCode>00</ResCode>", &code));
    // Success is judged on the text, so "00" is not the same as "0".
    EXPECT_FALSE(IsSuccessCode(code));
    EXPECT_FALSE(FindResultCode("<ResCode></ResCode>", &code));
    EXPECT_FALSE(FindResultCode("<ResCode>0", &code));
    EXPECT_EQ(ResultCodeNumber("5"), 5);
    // Text without a number and numbers out of range also give 0, so this value alone does not
    // mean success.
    EXPECT_EQ(ResultCodeNumber("abc"), 0);
    EXPECT_EQ(ResultCodeNumber("99999999999999"), 0);
}

namespace {
std::string Page(const std::string& code, int items, const std::string& item = {}) {
    std::string s = "<?xml version=\"1.0\"?><Response><ResCode>" + code + "</ResCode>";
    for (int i = 0; i < items; ++i) s += "<log><id>" + std::to_string(i + 1) + "</id></log>";
    return s + item + "</Response>";
}
}  // namespace

TEST(StationReply, LogPageConversionAndBounds) {
    std::vector<DEVICE_LOG_UNIT> u;
    std::string item =
        "<log><id>41</id><time>20240315093000</time><type>3</type><virtual_num>12</virtual_num>"
        "<door_id>2</door_id><sip_num>" +
        std::string(600, 's') + "</sip_num></log>";
    ASSERT_EQ(ParseLogPage(Page("0", 0, item).c_str(), Page("0", 0, item).size(), 100, &u), 1);
    EXPECT_EQ(u[0].id, 41u);
    EXPECT_EQ(u[0].date, 20240315u);
    // The time 20240315093000 is split after eight digits; 093000 read as a number is 93000.
    EXPECT_EQ(u[0].time, 93000u);
    EXPECT_EQ(u[0].type, 3u);
    EXPECT_EQ(u[0].virtualNum, 12u);
    EXPECT_EQ(u[0].door, 2u);
    EXPECT_EQ(std::string(u[0].text).size(), 512u);
    EXPECT_STREQ(u[0].name, "");
    EXPECT_STREQ(u[0].cardNum, "");

    u.clear();
    std::string odd = Page("0", 0, "<log><id>-1</id></log><log><id>99999999999</id></log><log><id>7x</id></log>");
    ASSERT_EQ(ParseLogPage(odd.c_str(), odd.size(), 100, &u), 3);
    EXPECT_EQ(u[0].id, 0u);  // ids a cursor cannot hold count as none
    EXPECT_EQ(u[1].id, 0u);
    // Digits count up to the first other character.
    EXPECT_EQ(u[2].id, 7u);

    struct {
        std::string body;
        int want;
    } cases[] = {
        {Page("0", 150), 100}, {Page("00", 3), -2},
        {Page("1", 3), -2},    {"<Response><log><id>1</id></log></Response>", -2},
        {"not xml <", -1},     {"", -1},
    };
    for (auto& c : cases) {
        u.clear();
        // 150 items stop at the limit of 100; a page without the code "0" gives -2, and text that
        // is not XML gives -1.
        EXPECT_EQ(ParseLogPage(c.body.c_str(), c.body.size(), 100, &u), c.want) << c.body.substr(0, 80);
    }
}
