// Menu objects: building, finding items by command (through sub-menus) and
// by position, item info, text truncation, ownership of sub-menus, and menus
// read from binary templates, including broken ones.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/winuser_menu.h"

namespace {

// A File menu with a nested Recent sub-menu:
//   0 Open (10)   1 separator   2 Recent > [0 One (21)  1 Two (22)]   3 Exit (11)
struct Fixture {
    // The three handles form a chain: bar holds file, and file holds recent. Once attached, a
    // sub-menu belongs to the menu above it.
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    HMENU recent = CreatePopupMenu();
    Fixture() {
        AppendMenuW(recent, MF_STRING, 21, L"One");
        AppendMenuW(recent, MF_STRING, 22, L"Two");
        AppendMenuW(file, MF_STRING, 10, L"&Open\tCtrl+O");
        AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(file, MF_POPUP, reinterpret_cast<UINT_PTR>(recent), L"&Recent");
        AppendMenuW(file, MF_STRING, 11, L"E&xit");
        AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    }
    // Destroying the bar destroys the attached sub-menus too. A sub-menu that a test has taken out
    // with RemoveMenu is no longer reached from here.
    ~Fixture() { DestroyMenu(bar); }
};

// The buffer starts zeroed, so an item that is not found gives an empty string. Texts longer than
// 63 characters would be cut.
std::wstring Text(HMENU m, UINT item, UINT flags) {
    wchar_t buf[64] = {};
    GetMenuStringW(m, item, buf, 64, flags);
    return buf;
}

// Lists a menu's shape as numbers: a separator shows as 0 and an item with a sub-menu as -1, since
// GetMenuItemID has no command id to give for it.
std::vector<UINT> Ids(HMENU m) {
    std::vector<UINT> ids;
    for (int i = 0; i < GetMenuItemCount(m); ++i) ids.push_back(GetMenuItemID(m, i));
    return ids;
}

TEST(MenuObjects, QueriesByPositionAndCommand) {
    Fixture f;
    EXPECT_EQ(GetMenuItemCount(f.file), 4);
    EXPECT_EQ(Ids(f.file), (std::vector<UINT>{10, 0, static_cast<UINT>(-1), 11}));
    EXPECT_EQ(GetSubMenu(f.file, 2), f.recent);
    EXPECT_EQ(GetSubMenu(f.bar, 0), f.file);
    EXPECT_EQ(GetSubMenu(f.file, 0), nullptr);
    EXPECT_EQ(Text(f.file, 0, MF_BYPOSITION), L"&Open\tCtrl+O");
    // By command the search goes through sub-menus, however deep.
    EXPECT_EQ(Text(f.bar, 22, MF_BYCOMMAND), L"Two");
    EXPECT_EQ(Text(f.bar, 11, MF_BYCOMMAND), L"E&xit");
    EXPECT_EQ(GetMenuState(f.bar, 99, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_EQ(GetMenuState(f.file, 9, MF_BYPOSITION), static_cast<UINT>(-1));
    // Compared through a mask, because the state may hold other bits beside the separator flag.
    EXPECT_EQ(GetMenuState(f.file, 1, MF_BYPOSITION) & MF_SEPARATOR, MF_SEPARATOR);
    // A sub-menu item: MF_POPUP and its item count in the high byte.
    EXPECT_EQ(GetMenuState(f.file, 2, MF_BYPOSITION), MF_POPUP | (2u << 8));
}

TEST(MenuObjects, ChangesByCommandAndPosition) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, as the lambdas capture nothing and work only on the
        // fixture passed in.
        void (*change)(Fixture&);
        std::vector<UINT> fileIds;
        std::vector<UINT> recentIds;
    };
    // What Ids() shows for the Recent item, which opens a sub-menu and so has no command id.
    const UINT popup = static_cast<UINT>(-1);
    const Case cases[] = {
        {"insert before a command in a sub-menu",
         [](Fixture& f) { EXPECT_TRUE(InsertMenuW(f.bar, 22, MF_BYCOMMAND | MF_STRING, 30, L"New")); },
         {10, 0, popup, 11},
         {21, 30, 22}},
        {"insert at a position",
         [](Fixture& f) { EXPECT_TRUE(InsertMenuW(f.file, 1, MF_BYPOSITION, 31, L"Save")); },
         {10, 31, 0, popup, 11},
         {21, 22}},
        {"insert at -1 appends",
         [](Fixture& f) { EXPECT_TRUE(InsertMenuW(f.file, static_cast<UINT>(-1), MF_BYPOSITION, 32, L"Z")); },
         {10, 0, popup, 11, 32},
         {21, 22}},
        {"modify by command keeps the place",
         [](Fixture& f) {
             // The search starts at the bar and changes the item inside Recent. The new id 40
             // replaces 21, so later lookups must use 40.
             EXPECT_TRUE(ModifyMenuW(f.bar, 21, MF_BYCOMMAND | MF_STRING | MF_CHECKED, 40, L"Uno"));
             EXPECT_EQ(Text(f.recent, 40, MF_BYCOMMAND), L"Uno");
             EXPECT_EQ(GetMenuState(f.recent, 0, MF_BYPOSITION) & MF_CHECKED, MF_CHECKED);
         },
         {10, 0, popup, 11},
         {40, 22}},
        {"delete by command in a sub-menu",
         [](Fixture& f) { EXPECT_TRUE(DeleteMenu(f.bar, 21, MF_BYCOMMAND)); },
         {10, 0, popup, 11},
         {22}},
        {"remove by position",
         [](Fixture& f) { EXPECT_TRUE(RemoveMenu(f.file, 0, MF_BYPOSITION)); },
         {0, popup, 11},
         {21, 22}},
        {"missing command changes nothing",
         [](Fixture& f) {
             // The two command calls fail because no item has the id 77. The two position calls
             // fail because the last position in File is 3.
             EXPECT_FALSE(DeleteMenu(f.bar, 77, MF_BYCOMMAND));
             EXPECT_FALSE(InsertMenuW(f.bar, 77, MF_BYCOMMAND, 1, L"x"));
             EXPECT_FALSE(ModifyMenuW(f.file, 9, MF_BYPOSITION, 1, L"x"));
             EXPECT_FALSE(RemoveMenu(f.file, 4, MF_BYPOSITION));
         },
         {10, 0, popup, 11},
         {21, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh menu for each case, so the cases do not depend on their order. Both id lists are
        // compared, which also shows a change that landed in the wrong menu.
        Fixture f;
        c.change(f);
        EXPECT_EQ(Ids(f.file), c.fileIds);
        EXPECT_EQ(Ids(f.recent), c.recentIds);
    }
}

TEST(MenuObjects, CheckEnableRadioAndDefault) {
    Fixture f;
    // The answer is the state before the call: the item starts unchecked, and the next line gets
    // the check set here.
    EXPECT_EQ(CheckMenuItem(f.bar, 22, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
    EXPECT_EQ(CheckMenuItem(f.bar, 22, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
    // MF_BYCOMMAND is zero, so leaving it out still means a search by command. An unknown command
    // answers -1.
    EXPECT_EQ(CheckMenuItem(f.bar, 99, MF_CHECKED), static_cast<DWORD>(-1));
    // Position 3 in File is Exit, command 11, so the next two lines reach the same item from the
    // bar.
    EXPECT_EQ(EnableMenuItem(f.file, 3, MF_BYPOSITION | MF_GRAYED), MF_ENABLED);
    EXPECT_EQ(GetMenuState(f.bar, 11, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_EQ(EnableMenuItem(f.bar, 11, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));

    // Checks 22 and clears the check of the others from 21 to 22. It also gives the chosen item
    // the radio mark, which the info call below reads back.
    EXPECT_TRUE(CheckMenuRadioItem(f.recent, 21, 22, 22, MF_BYCOMMAND));
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE;
    ASSERT_TRUE(GetMenuItemInfoW(f.recent, 1, TRUE, &mii));
    EXPECT_TRUE(mii.fType & MFT_RADIOCHECK);
    EXPECT_TRUE(mii.fState & MFS_CHECKED);
    EXPECT_EQ(GetMenuState(f.recent, 0, MF_BYPOSITION) & MF_CHECKED, 0u);

    EXPECT_EQ(GetMenuDefaultItem(f.file, FALSE, 0), static_cast<UINT>(-1));
    EXPECT_TRUE(SetMenuDefaultItem(f.file, 11, FALSE));
    EXPECT_EQ(GetMenuDefaultItem(f.file, FALSE, 0), 11u);
    // The same default item again, asked for by position: command 11 sits at position 3.
    EXPECT_EQ(GetMenuDefaultItem(f.file, TRUE, 0), 3u);
    // Passing -1 clears the default, so the menu is back to having none.
    EXPECT_TRUE(SetMenuDefaultItem(f.file, static_cast<UINT>(-1), FALSE));
    EXPECT_EQ(GetMenuDefaultItem(f.file, FALSE, 0), static_cast<UINT>(-1));
}

TEST(MenuObjects, ItemInfoRoundTripAndTruncatedTexts) {
    Fixture f;
    HMENU extra = CreatePopupMenu();
    MENUITEMINFOW in{};
    in.cbSize = sizeof in;
    in.fMask = MIIM_ID | MIIM_FTYPE | MIIM_STRING | MIIM_DATA | MIIM_STATE | MIIM_SUBMENU;
    in.fType = MFT_OWNERDRAW;
    in.fState = MFS_CHECKED | MFS_GRAYED;
    in.wID = 50;
    // Needs more than 32 bits, so a value cut to half its width on the way would not compare
    // equal.
    in.dwItemData = 0x1234567890ULL;
    in.hSubMenu = extra;
    wchar_t text[] = L"Owner drawn";
    in.dwTypeData = text;
    ASSERT_TRUE(InsertMenuItemW(f.file, 1, TRUE, &in));

    wchar_t buf[64];
    MENUITEMINFOW out{};
    out.cbSize = sizeof out;
    out.fMask = in.fMask;
    out.dwTypeData = buf;
    // On the way in, cch is the room in the buffer; on the way out it is the length of the text,
    // 11 here.
    out.cch = 64;
    ASSERT_TRUE(GetMenuItemInfoW(f.file, 1, TRUE, &out));
    EXPECT_EQ(out.wID, 50u);
    EXPECT_EQ(out.fType, MFT_OWNERDRAW);
    EXPECT_EQ(out.fState, MFS_CHECKED | MFS_GRAYED);
    EXPECT_EQ(out.dwItemData, in.dwItemData);
    EXPECT_EQ(out.hSubMenu, extra);
    EXPECT_STREQ(buf, L"Owner drawn");
    EXPECT_EQ(out.cch, 11u);

    // Back to a plain string item by position, as owner-drawn menus are undone.
    MENUITEMINFOW plain{};
    plain.cbSize = sizeof plain;
    // This mask covers type and text together, so the plain type takes the place of MFT_OWNERDRAW
    // in the same call that sets the new text.
    plain.fMask = MIIM_TYPE;
    plain.fType = MFT_STRING;
    wchar_t again[] = L"Plain again";
    plain.dwTypeData = again;
    ASSERT_TRUE(SetMenuItemInfoW(f.file, 1, TRUE, &plain));
    EXPECT_EQ(Text(f.file, 1, MF_BYPOSITION), L"Plain again");

    // Texts never pass the caller's room; a null buffer asks for the length.
    wchar_t small[5];
    // Filled with a marker so that a missing terminator or an unexpected write shows up.
    std::wmemset(small, L'#', 5);
    // Room for 5 includes the terminator, so 4 characters are copied.
    EXPECT_EQ(GetMenuStringW(f.file, 0, small, 5, MF_BYPOSITION), 4);
    EXPECT_STREQ(small, L"&Ope");
    // The length of the whole text: 5 for "&Open", 1 for the tab and 6 for "Ctrl+O".
    EXPECT_EQ(GetMenuStringW(f.file, 0, nullptr, 0, MF_BYPOSITION), 12);
    EXPECT_EQ(GetMenuStringW(f.file, 0, small, 0, MF_BYPOSITION), 0);
    EXPECT_EQ(small[0], L'&');  // untouched without room
    MENUITEMINFOW q{};
    q.cbSize = sizeof q;
    q.fMask = MIIM_STRING;
    q.dwTypeData = small;
    // Room for 3 leaves two characters and the terminator, and cch comes back as the 2 copied, not
    // the full length.
    q.cch = 3;
    ASSERT_TRUE(GetMenuItemInfoW(f.file, 11, FALSE, &q));
    EXPECT_STREQ(small, L"E&");
    EXPECT_EQ(q.cch, 2u);
    q.dwTypeData = nullptr;
    ASSERT_TRUE(GetMenuItemInfoW(f.file, 11, FALSE, &q));
    // Without a buffer, cch gives the full length of "E&xit", whatever small number it held
    // before.
    EXPECT_EQ(q.cch, 5u);

    // A wrong structure size is refused.
    q.cbSize = 12;
    EXPECT_FALSE(GetMenuItemInfoW(f.file, 11, FALSE, &q));
}

TEST(MenuObjects, SubMenusBelongToTheirItems) {
    Fixture f;
    // RemoveMenu hands the sub-menu back, DeleteMenu and DestroyMenu destroy it.
    EXPECT_TRUE(RemoveMenu(f.file, 2, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(f.recent));
    EXPECT_TRUE(AppendMenuW(f.file, MF_POPUP, reinterpret_cast<UINT_PTR>(f.recent), L"Again"));
    // Removing Recent left three items, so the one appended again is at position 3.
    EXPECT_TRUE(DeleteMenu(f.file, 3, MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(f.recent));

    HMENU a = CreatePopupMenu(), b = CreatePopupMenu();
    EXPECT_TRUE(AppendMenuW(a, MF_POPUP, reinterpret_cast<UINT_PTR>(b), L"b"));
    // A menu cannot hold itself or a menu that holds it.
    EXPECT_FALSE(AppendMenuW(b, MF_POPUP, reinterpret_cast<UINT_PTR>(a), L"loop"));
    EXPECT_FALSE(AppendMenuW(a, MF_POPUP, reinterpret_cast<UINT_PTR>(a), L"self"));
    // A handle that names no menu is refused when the item is added, rather than when the menu is
    // used.
    EXPECT_FALSE(AppendMenuW(a, MF_POPUP, 0x12345, L"no such menu"));
    EXPECT_TRUE(DestroyMenu(a));
    EXPECT_FALSE(IsMenu(b));
    // The handle went invalid with the first call. The error code is read straight afterwards,
    // before another call can replace it.
    EXPECT_FALSE(DestroyMenu(a));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_MENU_HANDLE);
    EXPECT_EQ(GetMenuItemCount(a), -1);
}

TEST(MenuObjects, WindowMenuIsStoredAndGoesWithTheWindow) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"MenuObjectTest";
    RegisterClassExW(&wc);
    HWND w = CreateWindowExW(0, L"MenuObjectTest", L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
    HMENU m = CreateMenu();
    EXPECT_TRUE(SetMenu(w, m));
    EXPECT_EQ(GetMenu(w), m);
    EXPECT_TRUE(DrawMenuBar(w));
    // Taking the menu off breaks the tie to the window, so the menu's life is the caller's concern
    // until it is set again.
    EXPECT_TRUE(SetMenu(w, nullptr));
    EXPECT_EQ(GetMenu(w), nullptr);
    EXPECT_TRUE(IsMenu(m));  // taken off, still the caller's
    EXPECT_TRUE(SetMenu(w, m));
    // The menu is attached once more at this point, so it is destroyed together with the window.
    DestroyWindow(w);
    EXPECT_FALSE(IsMenu(m));
}

// ---- templates ------------------------------------------------------------------------------------------
struct Bytes {
    // The template built so far. The methods append to it and return the object itself, so that
    // one item can be written as one chain.
    std::vector<unsigned char> b;
    // Writes 16 bits with the low byte first: 0x1234 becomes 34 12.
    Bytes& W(unsigned v) {
        b.push_back(static_cast<unsigned char>(v & 0xFF));
        b.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
        return *this;
    }
    // The low half goes first here as well, so the four bytes run from lowest to highest.
    Bytes& D(unsigned v) { return W(v & 0xFFFF).W(v >> 16); }
    // Writes UTF-16 units and a closing zero. A character such as U+1F600 takes two units, so the
    // text tests surrogate pairs as well.
    Bytes& S(const std::u16string& s) {
        for (char16_t c : s) W(c);
        return W(0);
    }
    // Pads to a multiple of 4 counted from the start of the buffer; 10 bytes grow to 12, and 12
    // stay as they are.
    Bytes& Align() {
        while (b.size() % 4) b.push_back(0);
        return *this;
    }
};

// POPUP "&File" { MENUITEM "&Open", 10; MENUITEM SEPARATOR; POPUP "Sub" { MENUITEM "Deep", 20, GRAYED } ;
//                 MENUITEM "E&xit", 11, CHECKED }
std::vector<unsigned char> NormalTemplate() {
    Bytes t;
    t.W(0).W(0);
    // A pop-up has flags and text but no id, unlike the commands below. MF_END marks the last item
    // of its level, and File is the only one on the bar.
    t.W(MF_POPUP | MF_END).S(u"&File");
    t.W(0).W(10).S(u"&Open");
    t.W(0).W(0).S(u"");
    // No MF_END here, because Exit still follows on the same level. Deep carries it on the next
    // line, which closes Sub and returns to File.
    t.W(MF_POPUP).S(u"Sub");
    t.W(MF_GRAYED | MF_END).W(20).S(u"Deep \U0001F600");
    t.W(MF_CHECKED | MF_END).W(11).S(u"E&xit");
    return t.b;
}

// The same as an extended template, with a radio item and a popup id.
std::vector<unsigned char> ExtendedTemplate() {
    Bytes t;
    // The offset 4 skips the double word that follows it, so the first item starts at byte 8,
    // already aligned.
    t.W(1).W(4).D(0);
    // Each item has type, state and id, then a word of flags: 0x01 opens a pop-up and 0x80 ends a
    // level. A pop-up has one more double word after its padded text, and leaving it out would
    // shift everything behind it.
    t.D(0).D(0).D(100).W(0x01 | 0x80).S(u"&File").Align().D(0);
    t.D(0).D(0).D(10).W(0).S(u"&Open").Align();
    t.D(MFT_SEPARATOR).D(0).D(0).W(0).S(u"").Align();
    t.D(0).D(0).D(101).W(0x01).S(u"Sub").Align().D(0);
    t.D(MFT_RADIOCHECK).D(MFS_GRAYED).D(20).W(0x80).S(u"Deep \U0001F600").Align();
    t.D(0).D(MFS_CHECKED).D(11).W(0x80).S(u"E&xit").Align();
    return t.b;
}

// One check for both formats. A failed ASSERT leaves only this helper, and the calling test goes
// on.
void ExpectFileMenu(HMENU bar) {
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(GetMenuItemCount(bar), 1);
    HMENU file = GetSubMenu(bar, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Text(bar, 0, MF_BYPOSITION), L"&File");
    EXPECT_EQ(GetMenuItemCount(file), 4);
    EXPECT_EQ(GetMenuItemID(file, 0), 10u);
    EXPECT_NE(GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, 0u);
    // The template holds the last character as two UTF-16 units. Where wchar_t is 32 bits wide,
    // the loader has to join them for this to match.
    EXPECT_EQ(Text(bar, 20, MF_BYCOMMAND), L"Deep \U0001F600");
    EXPECT_NE(GetMenuState(bar, 20, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_NE(GetMenuState(bar, 11, MF_BYCOMMAND) & MF_CHECKED, 0u);
}

TEST(MenuTemplates, NormalAndExtendedTemplatesGiveTheSameMenu) {
    const auto normal = NormalTemplate();
    HMENU a = kdx::ui::LoadMenuFromTemplate(normal.data(), normal.size());
    ExpectFileMenu(a);
    DestroyMenu(a);
    // This call gets no length and must find the end from the template itself, whereas
    // LoadMenuFromTemplate is told the size.
    HMENU b = LoadMenuIndirectW(normal.data());
    ExpectFileMenu(b);
    DestroyMenu(b);

    const auto ex = ExtendedTemplate();
    HMENU c = kdx::ui::LoadMenuFromTemplate(ex.data(), ex.size());
    ExpectFileMenu(c);
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_ID | MIIM_FTYPE;
    ASSERT_TRUE(GetMenuItemInfoW(c, 0, TRUE, &mii));
    EXPECT_EQ(mii.wID, 100u);  // extended pop-ups keep their ids
    // Command 20 lies two levels down, so this lookup also goes through the sub-menus.
    ASSERT_TRUE(GetMenuItemInfoW(c, 20, FALSE, &mii));
    EXPECT_TRUE(mii.fType & MFT_RADIOCHECK);
    DestroyMenu(c);
}

TEST(MenuTemplates, ShortAndMalformedBytesAreRefused) {
    const auto normal = NormalTemplate();
    const auto ex = ExtendedTemplate();
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    // Each handmade entry has one thing wrong. The offset past the end, for instance, is 0x7FFF in
    // a template of 10 bytes.
    std::vector<Case> cases = {
        {"empty", {}},
        {"header only", {0, 0, 0, 0}},
        {"unknown version", {2, 0, 0, 0, 0x80, 0, 1, 0, 0, 0}},
        {"header offset past the end", {0, 0, 0xFF, 0x7F, 0x80, 0, 1, 0, 0, 0}},
        {"extended offset too small", {1, 0, 2, 0, 0, 0, 0, 0}},
        {"text without terminator", {0, 0, 0, 0, 0x80, 0, 1, 0, 'A', 0, 'B', 0}},
    };
    // Every cut of a good template fails cleanly.
    for (size_t n = 1; n < normal.size(); n += 3)
        cases.push_back(
            {"normal cut", std::vector<unsigned char>(normal.begin(), normal.begin() + static_cast<long>(n))});
    // The steps of 5 here and 3 above are odd, so cuts fall on both odd and even offsets, inside a
    // word as well as between words. The size itself is left out, since the complete template is
    // valid.
    for (size_t n = 1; n < ex.size(); n += 5)
        cases.push_back({"extended cut", std::vector<unsigned char>(ex.begin(), ex.begin() + static_cast<long>(n))});
    // Pop-ups nested far deeper than any menu.
    Bytes deep;
    // Well formed apart from its depth: each pop-up is the last item of its level and the leaf
    // closes the innermost one. Only a limit on nesting can refuse it.
    deep.W(0).W(0);
    for (int i = 0; i < 200; ++i) deep.W(MF_POPUP | MF_END).S(u"x");
    deep.W(MF_END).W(1).S(u"leaf");
    cases.push_back({"nested 200 deep", deep.b});
    for (const Case& c : cases) {
        // Many cuts share a name, so the size in the trace tells which one failed.
        SCOPED_TRACE(c.what + std::string(" ") + std::to_string(c.bytes.size()));
        EXPECT_EQ(kdx::ui::LoadMenuFromTemplate(c.bytes.data(), c.bytes.size()), nullptr);
    }
}

}  // namespace
