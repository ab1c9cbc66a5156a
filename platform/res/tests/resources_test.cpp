// A resource script compiled at build time (sample.rc) and looked up through
// the Windows names and the template tables; and the script parser on its own.
#include <gtest/gtest.h>

#include "platform/base/codepage.h"
#include "platform/res/src/rc/script.h"
#include "platform/res/tests/map_reader.h"
#include "platform/res/tests/resource.h"
#include "platform/res/winres.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include "tests/support/TestPaths.h"

namespace {
// Reads a file below the test directory in binary mode, so that no byte is translated. A file that
// cannot be opened gives an empty string, which the size comparison in the caller then exposes.
std::string FileBytes(const char* rel) {
    std::ifstream in(std::filesystem::path(kdx_test::TestDir()) / rel, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
}  // namespace

TEST(CompiledResources, StringsLoadWithWindowsBufferRules) {
    struct Case {
        UINT id;
        // The size counts characters including the terminator: with 6, five characters of "Hello,
        // world" fit and the call returns 5, not the full 12.
        int size;
        const wchar_t* expect;
        int result;
    } cases[] = {
        {IDS_HELLO, 64, L"Hello, world", 12},
        {IDS_HELLO, 6, L"Hello", 5},  // truncated, terminated
        {IDS_CHINESE, 64, L"门禁服务器", 5},
        {IDS_QUOTES, 64, L"Say \"hi\"\tnow", 12},
        {IDS_EMPTY, 64, L"", 0},
        {9999, 64, L"", 0},
    };
    for (const Case& k : cases) {
        wchar_t buf[64];
        // Filling the buffer first makes a missing terminator visible, and shows that an unknown
        // id really clears the text instead of leaving the buffer as it was.
        std::wmemset(buf, L'x', 64);
        EXPECT_EQ(LoadStringW(nullptr, k.id, buf, k.size), k.result) << k.id;
        EXPECT_STREQ(buf, k.expect) << k.id;
    }
    const wchar_t* direct = nullptr;
    // With size 0 the function writes a pointer through the buffer argument, so the address of the
    // pointer variable is passed in its place.
    EXPECT_EQ(LoadStringW(nullptr, IDS_CHINESE, reinterpret_cast<LPWSTR>(&direct), 0), 5);
    ASSERT_NE(direct, nullptr);
    // The text is compared by the returned length, without relying on a terminator.
    EXPECT_EQ(std::wmemcmp(direct, L"门禁服务器", 5), 0);
}

TEST(CompiledResources, BinaryResourcesByIdNameTypeAndLanguage) {
    std::string png = FileBytes("res/Check.png");
    HMODULE self = kdx::res::ModuleHandle(L"res_tests.exe");
    ASSERT_NE(self, nullptr);
    // The null handle and the program's explicit handle have to lead to the same tables.
    for (HMODULE m : {static_cast<HMODULE>(nullptr), self}) {
        HRSRC r = FindResourceExW(m, L"PNG", MAKEINTRESOURCEW(IDB_CHECK_OFF), 2052);
        ASSERT_NE(r, nullptr);
        // Sizes are checked with an assertion first, since the memcmp below reads png.size() bytes
        // from both sides.
        ASSERT_EQ(SizeofResource(m, r), png.size());
        const void* data = LockResource(LoadResource(m, r));
        EXPECT_EQ(std::memcmp(data, png.data(), png.size()), 0);
    }
    EXPECT_NE(FindResourceW(nullptr, L"#110", L"png"), nullptr);  // "#n" and any case
    EXPECT_NE(FindResourceW(nullptr, L"background", RT_BITMAP), nullptr);
    EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_MAINFRAME), RT_GROUP_ICON), nullptr);
    EXPECT_NE(FindResourceExW(nullptr, L"PNG", MAKEINTRESOURCEW(IDB_CHECK_OFF), 1033), nullptr);  // falls back
    // An unused number is not found, and on the next line a used number is not found under another
    // type: type and name must both match before the language fallback applies.
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(111), L"PNG"), nullptr);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(IDB_CHECK_OFF), RT_BITMAP), nullptr);
    // Null handles are accepted, so the result of a failed search can be passed on without a check
    // in between.
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
    EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
    EXPECT_EQ(kdx::res::ModuleHandle(L"ZBFC.dll"), nullptr);
}

TEST(CompiledResources, DialogTemplateTable) {
    const kdx::res::DialogTemplate* d = kdx::res::FindDialog(nullptr, MAKEINTRESOURCEW(IDD_LOGIN));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->cx, 220);
    EXPECT_EQ(d->cy, 120);
    EXPECT_EQ(d->style, 0x40u | 0x80u | 0x80000000u | 0x00C00000u | 0x00080000u);
    EXPECT_EQ(d->exStyle, 0x40000u);
    EXPECT_STREQ(d->caption, L"登录");
    EXPECT_STREQ(d->fontFace, L"宋体");
    EXPECT_EQ(d->pointSize, 9);
    EXPECT_EQ(d->charSet, 0x86);
    // An assertion rather than an expectation, because the loop below indexes eight controls.
    ASSERT_EQ(d->controlCount, 8);
    struct Expect {
        const wchar_t* cls;
        const wchar_t* text;
        // Controls without an id of their own are expected to hold -1.
        int id;
        short x, y, cx, cy;
        // These are the final values, after the statement's defaults and the script's own styles
        // are combined. The two Edit rows show it: 0x50810080 against 0x508000A0, where the bit
        // 0x00010000 has gone through NOT WS_TABSTOP and 0x20 has been added.
        DWORD style, exStyle;
    } want[] = {
        {L"Static", L"用户名:", -1, 10, 12, 40, 8, 0x50020000, 0},
        {L"Edit", L"", IDC_USER, 55, 10, 150, 14, 0x50810080, 0},
        {L"Edit", L"", IDC_PASSWORD, 55, 30, 150, 14, 0x508000A0, 0},  // NOT WS_TABSTOP clears a default
        {L"Button", L"&Remember", IDC_REMEMBER, 55, 50, 80, 10, 0x50010003, 0},
        {L"SysListView32", L"", IDC_LIST, 10, 65, 200, 30, 0x50800005, 0x200},
        {L"Button", L"OK", 1, 110, 100, 50, 14, 0x50010001, 0},
        {L"Button", L"Cancel", 2, 165, 100, 50, 14, 0x50010000, 0},
        {L"Static", L"", -1, 10, 95, 20, 20, 0x50000003, 0},
    };
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const auto& c = d->controls[i];
        EXPECT_STREQ(c.className, want[i].cls);
        EXPECT_STREQ(c.text, want[i].text);
        EXPECT_EQ(c.id, want[i].id);
        EXPECT_EQ(c.x, want[i].x);
        EXPECT_EQ(c.y, want[i].y);
        EXPECT_EQ(c.cx, want[i].cx);
        EXPECT_EQ(c.cy, want[i].cy);
        EXPECT_EQ(c.style, want[i].style) << std::hex << c.style;
        EXPECT_EQ(c.exStyle, want[i].exStyle);
    }
    // The last control names its picture by number. That number is kept in textId while its text
    // stays empty, as the table above expects.
    EXPECT_EQ(d->controls[7].textId, IDR_MAINFRAME);
    EXPECT_EQ(kdx::res::FindDialog(nullptr, MAKEINTRESOURCEW(999)), nullptr);
}

TEST(CompiledResources, MenuTableAndBinaryTemplate) {
    const kdx::res::MenuTemplate* m = kdx::res::FindMenu(nullptr, MAKEINTRESOURCEW(IDR_MAINFRAME));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->count, 2);
    const auto& file = m->items[0];
    EXPECT_STREQ(file.text, L"&File");
    EXPECT_EQ(file.flags, kdx::res::kMenuPopup);
    ASSERT_EQ(file.childCount, 3);
    EXPECT_STREQ(file.children[0].text, L"&Open...\tCtrl+O");
    EXPECT_EQ(file.children[0].id, ID_FILE_OPEN);
    EXPECT_EQ(file.children[1].flags, kdx::res::kMenuSeparator);
    // The script's id is a macro that adds 1 to another, so the compiler has to evaluate it: 32771
    // + 1 = 32772.
    EXPECT_EQ(file.children[2].id, ID_FILE_OPEN + 1);
    EXPECT_EQ(file.children[2].flags, kdx::res::kMenuGrayed);
    EXPECT_EQ(m->items[1].flags, kdx::res::kMenuHelp);

    // The same menu as the standard binary template (what LoadMenuIndirect reads).
    HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(IDR_MAINFRAME), RT_MENU);
    ASSERT_NE(r, nullptr);
    const auto* w = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, r)));
    // Builds each 16-bit value from two bytes, low byte first, so the check depends neither on the
    // host's byte order nor on the alignment of the data.
    auto word = [&](size_t i) { return w[2 * i] | (w[2 * i + 1] << 8); };
    EXPECT_EQ(word(0), 0);     // version
    EXPECT_EQ(word(1), 0);     // header size
    EXPECT_EQ(word(2), 0x10);  // POPUP, not last
    EXPECT_EQ(word(3), L'&');
    // Words 3 to 7 hold the five characters of "&File", one 16-bit unit each although wchar_t is
    // wider on Linux, and word 8 is the terminator. A pop-up stores no id, so the flags of its
    // first child follow directly in word 9.
    EXPECT_EQ(word(8), 0);  // end of "&File"
    EXPECT_EQ(word(9), 0);  // first item: no flags
    // An ordinary item has its id after its flags. 32771 is 0x8003, stored as the bytes 03 and 80,
    // so this also tests that the upper byte is not lost or sign-extended.
    EXPECT_EQ(word(10), ID_FILE_OPEN);
    // The template ends with the terminator of the last item's text, and this is the low byte of
    // that final word.
    EXPECT_EQ(w[SizeofResource(nullptr, r) - 2], 0);
}

TEST(ScriptParser, ReportsErrorsWithTheirLine) {
    struct Case {
        const char* script;
        // A fragment the message must contain, with the line number where it matters. An empty one
        // marks the script that parses and fails later.
        const char* where;
    } cases[] = {
        {"STRINGTABLE\nBEGIN\n 1 \"open\n END", "sample.rc:3:"},
        {"1 DIALOGEX 0, 0, 10, 10\nBEGIN\n CONTROL \"x\", 1, \"Button\", NO_SUCH_STYLE, 1, 2, 3, 4\nEND",
         ":3: unknown name"},
        {"1 MENU\nBEGIN\n POPUP \"x\"\n BEGIN\n", "unexpected end"},
        {"#include \"missing.h\"\n", "cannot open include file"},
        {"#if 1\nSTRINGTABLE BEGIN END\n", "missing #endif"},
        {"1 DIALOG 0,0,1,1\nBEGIN\n WIDGET 1\nEND", ":3: expected a control statement"},
        {"#define A (1/0)\nSTRINGTABLE BEGIN A \"x\" END", "division by zero"},
        {"1 PNG \"nothing.png\"", ""},  // parses; the missing file is the code generator's error
    };
    // No file exists for this reader, which drives both the failing include and the missing
    // picture.
    auto reader = [](const std::string&, const std::string&, std::string&, std::string&) { return false; };
    for (const Case& k : cases) {
        kdx::rc::Script s;
        std::string err;
        bool ok = kdx::rc::ParseScript(k.script, "dir/sample.rc", reader, s, err);
        if (!*k.where) {
            EXPECT_TRUE(ok) << err;
            std::string cpp;
            // The parser merely records the file's name; the generator is the first to ask for its
            // bytes, and its message has to name the file.
            EXPECT_FALSE(kdx::rc::GenerateCpp(s, "m", false, reader, cpp, err));
            EXPECT_NE(err.find("nothing.png"), std::string::npos);
            continue;
        }
        EXPECT_FALSE(ok) << k.script;
        EXPECT_NE(err.find(k.where), std::string::npos) << err;
    }
}

TEST(ScriptParser, ConditionsMacrosAndCodePages) {
    std::map<std::string, std::string> files = {
        {"ids.h", "#define BASE 100\n#define NEXT (BASE + 1)\n#define HIDDEN_BITS (WS_VISIBLE | WS_TABSTOP)\n"},
    };
    // The reader keeps a reference to the map, so files must live as long as the reader is used.
    const kdx::rc::FileReader reader = rctest::MapReader(files);
    // GBK bytes of "门禁" in a script that declares code page 936.
    std::string script =
        "#include \"ids.h\"\n#include <windows.h>\n#pragma code_page(936)\n"
        "#ifdef BASE\nSTRINGTABLE BEGIN NEXT \"\xC3\xC5\xBD\xFB\" END\n#else\nSTRINGTABLE BEGIN 1 \"no\" END\n#endif\n"
        "#if defined(NOPE) || NEXT == 101\n"
        "5 DIALOG 0,0,1,1 BEGIN CONTROL \"\", BASE, BUTTON, NOT HIDDEN_BITS, 1,2,3,4 END\n#endif\n";
    kdx::rc::Script s;
    std::string err;
    ASSERT_TRUE(kdx::rc::ParseScript(script, "x.rc", reader, s, err)) << err;
    // Exactly one string proves that the #else branch was skipped, as it would have added id 1.
    ASSERT_EQ(s.strings.size(), 1u);
    // NEXT expands to (BASE + 1), that is 100 + 1 = 101. The four bytes of the literal decode to
    // two characters under the declared code page.
    EXPECT_EQ(s.strings[101], L"门禁");
    // The dialog exists because its condition comes out as 0 || 1: NOPE is undefined and counts as
    // false, and NEXT equals 101.
    ASSERT_EQ(s.dialogs.size(), 1u);
    // The class was written as the bare word BUTTON and is stored under its usual spelling.
    EXPECT_EQ(s.dialogs[0].controls[0].className, L"Button");
    EXPECT_EQ(s.dialogs[0].controls[0].id, 100);
    // NOT applies to the whole macro, so both bits in its parentheses are cleared from the default
    // style, not just the first.
    EXPECT_EQ(s.dialogs[0].controls[0].style, 0x40000000u);  // WS_CHILD left
    // The include of windows.h is accepted although the reader does not have it, and it is left
    // out of the list, as is the script itself.
    EXPECT_EQ(s.dependencies, std::vector<std::string>{"ids.h"});
}

int ResTestLibraryLoaded();

TEST(CompiledResources, ALibraryKeepsItsOwnResources) {
    // Calling into the library makes the program really depend on it, so a linker that drops
    // unneeded libraries keeps it and its resources get registered at load time.
    ASSERT_EQ(ResTestLibraryLoaded(), 1);
    HMODULE lib = kdx::res::ModuleHandle(L"res_testlib.dll");  // the Windows name finds libres_testlib.so
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(kdx::res::ModuleHandle(L"libres_testlib.so"), lib);
    EXPECT_NE(lib, kdx::res::ModuleHandle(L"res_tests.exe"));
    wchar_t buf[64];
    // Both modules define the same id, so the length shows whose table answered: 16 for the
    // library's text, 12 for the program's.
    EXPECT_EQ(LoadStringW(lib, IDS_HELLO, buf, 64), 16);
    EXPECT_STREQ(buf, L"from the library");
    EXPECT_EQ(LoadStringW(nullptr, IDS_HELLO, buf, 64), 12);  // the program's own
    EXPECT_NE(FindResourceW(lib, MAKEINTRESOURCEW(110), L"PNG"), nullptr);
    // The program has this menu and the library does not: a lookup with a library's handle does
    // not fall back to the program.
    EXPECT_EQ(FindResourceW(lib, MAKEINTRESOURCEW(IDR_MAINFRAME), RT_MENU), nullptr);
}

TEST(CompiledResources, AnUnloadedModuleIsNoLongerFound) {
    // What a library's generated code does when it is loaded and unloaded.
    static const kdx::res::StringEntry strings[] = {{7, L"seven", 5}};
    // Static storage is needed because the registry keeps the pointer. The anchor is the object's
    // own address, which lies in the test program, so this set gets the same handle as the
    // program's generated tables.
    static const kdx::res::ModuleResources mod = {"res_tests", true,    &mod, strings, 1, nullptr,
                                                  0,           nullptr, 0,    nullptr, 0};
    HMODULE self = kdx::res::ModuleHandle(L"res_tests");
    wchar_t buf[16];
    kdx::res::RegisterModule(&mod);
    // The id is absent from the program's own strings, so the search has to go on to the set
    // registered last.
    EXPECT_EQ(LoadStringW(self, 7, buf, 16), 5);
    kdx::res::UnregisterModule(&mod);
    // The handle is still valid, as the program stays loaded; just the one set is gone from the
    // search.
    EXPECT_EQ(LoadStringW(self, 7, buf, 16), 0);
    EXPECT_EQ(LoadStringW(self, IDS_HELLO, buf, 16), 12);  // the module's own tables stay
}
