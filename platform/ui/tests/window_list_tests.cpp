// The window list other processes read: any title survives the round trip, and
// damaged lists are refused whole.
#include <gtest/gtest.h>

#include "platform/ui/src/core/window_list.h"

using namespace kdx::ui::remote;

TEST(WindowList, TitlesOfAnyTextSurviveTheRoundTrip) {
    const std::wstring titles[] = {L"",
                                   L"KDXServer",
                                   L"a b",
                                   L"line\nbreak",
                                   L"100% =x",
                                   L"门禁服务器",
                                   L"tab\tand\r",
                                   std::wstring(L"nul\0inside", 10),
                                   L"\U0001F6AA door"};
    WindowList list{0x1AB, {}};
    uint32_t h = 0x10020;
    for (const auto& t : titles) list.windows[h += 4] = ListedWindow{77, h % 8 == 0, L"#32770", t};
    const std::string text = FormatWindowList(list);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(std::size(titles)) + 1);
    WindowList back;
    ASSERT_TRUE(ParseWindowList(text, &back));
    EXPECT_EQ(back.tag, 0x1ABu);
    ASSERT_EQ(back.windows.size(), list.windows.size());
    for (auto& [handle, w] : list.windows) {
        EXPECT_EQ(back.windows[handle].title, w.title);
        EXPECT_EQ(back.windows[handle].cls, L"#32770");
        EXPECT_EQ(back.windows[handle].visible, w.visible);
    }
}

TEST(WindowList, DamagedListsAreRefused) {
    const char* bad[] = {
        "",                                     // nothing
        "KDXWIN 2 1\n",                         // unknown version
        "KDXWIN 1 1\n5 1 1 =a\n",               // a field missing
        "KDXWIN 1 1\n5 1 1 =a =b",              // cut before the line's end
        "KDXWIN 1 1\n5 1 1 a =b\n",             // field without its marker
        "KDXWIN 1 1\n5 1 1 =%4 =b\n",           // escape cut short
        "KDXWIN 1 1\n5 1 1 =%zz =b\n",          // escape not hexadecimal
        "KDXWIN 1 1\n0 1 1 =a =b\n",            // no window 0
        "KDXWIN 1 1\n99999999999 1 1 =a =b\n",  // handle beyond 32 bits
        "KDXWIN 1 1\n5x 1 1 =a =b\n",           // handle not a number
    };
    for (const char* text : bad) {
        WindowList list;
        EXPECT_FALSE(ParseWindowList(text, &list)) << text;
    }
    // Invalid UTF-8 is kept as replacement characters, not refused.
    WindowList list;
    ASSERT_TRUE(ParseWindowList("KDXWIN 1 1\n5 1 1 =%FF =%C3\n", &list));
    EXPECT_EQ(list.windows[5].cls, L"\xFFFD");
}
