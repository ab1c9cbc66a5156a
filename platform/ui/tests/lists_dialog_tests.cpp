// A combo box on a dialog made from a template, driven through the dialog
// keyboard: arrows stay in the box, Tab passes on, Enter and Escape with the
// list open belong to the list, with it closed to the dialog's buttons.
#include "platform/ui/tests/lists_support.h"

using namespace uitest;
using namespace liststest;

namespace {

// These ids link the template's controls to GetDlgItem and to the first half of each recorded
// command. They must stay different from IDOK and IDCANCEL, which the two buttons use.
constexpr int kComboId = 1284, kEditId = 1077;

// Shared by DialogProc and the test. It is cleared before a step whose commands matter, so that
// Received answers for that step alone.
std::vector<std::pair<int, int>> commands;  // (id, code) the dialog received

// Records each WM_COMMAND and acts on none, so a pressed OK or Cancel leaves the dialog standing
// and the test destroys it itself.
INT_PTR DialogProc(HWND dlg, UINT msg, WPARAM w, LPARAM) {
    if (msg == WM_INITDIALOG) {
        HWND combo = GetDlgItem(dlg, kComboId);
        for (const wchar_t* a : {L"127.0.0.1", L"192.168.1.10", L"192.168.1.20"})
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(a));
        // Starting on row 0 makes the later rows predictable: the first Down lands on 1, the one
        // in the open list on 2.
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
        return TRUE;
    }
    if (msg == WM_COMMAND) commands.emplace_back(LOWORD(static_cast<DWORD>(w)), HIWORD(static_cast<DWORD>(w)));
    return FALSE;
}

// Offers each message to IsDialogMessageW first, since that call turns Tab, Enter and Escape into
// dialog actions. The limit of 10000 ends the loop even if messages keep being posted.
void PumpDialog(HWND dlg) {
    MSG m;
    for (int n = 0; n < 10000 && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++n) {
        if (IsWindow(dlg) && IsDialogMessageW(dlg, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

bool Received(int id, int code) {
    for (const auto& c : commands)
        if (c.first == id && c.second == code) return true;
    return false;
}

TEST(ListsDialogTest, DialogKeyboardAroundAComboBox) {
    const kdx::res::ControlTemplate controls[] = {
        {L"COMBOBOX", L"", -1, kComboId, 10, 10, 100, 80,
         WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0},
        {L"EDIT", L"", -1, kEditId, 10, 30, 60, 14, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | WS_TABSTOP, 0},
        {L"BUTTON", L"OK", -1, IDOK, 10, 50, 50, 14, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
        {L"BUTTON", L"Cancel", -1, IDCANCEL, 70, 50, 50, 14, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 0},
    };
    // The closing 4 is the number of entries in controls and must change with them.
    const kdx::res::DialogTemplate t{292,
                                     nullptr,
                                     0,
                                     0,
                                     160,
                                     80,
                                     WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT,
                                     0,
                                     L"Server Config",
                                     nullptr,
                                     0,
                                     L"MS Shell Dlg",
                                     9,
                                     FW_NORMAL,
                                     0,
                                     DEFAULT_CHARSET,
                                     controls,
                                     4};
    commands.clear();
    HWND dlg = CreateDialogIndirectParamW(nullptr, &t, nullptr, DialogProc, 0);
    ASSERT_TRUE(dlg);
    HWND combo = GetDlgItem(dlg, kComboId);
    SetFocus(combo);
    PumpDialog(dlg);
    // The box keeps the height of its field; the template's height is the open list's.
    RECT box = ScreenRect(combo);
    // The template asks for 80 dialog units, which would come out well over 40 pixels if the
    // closed box took them.
    EXPECT_LT(box.bottom - box.top, 40);

    Type(VK_DOWN);
    PumpDialog(dlg);
    EXPECT_EQ(GetFocus(), combo);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(Received(kComboId, CBN_SELCHANGE));

    commands.clear();
    // F4 opens the list, Down moves from row 1 to row 2, and Enter accepts it.
    Type(VK_F4);
    Type(VK_DOWN);
    Type(VK_RETURN);
    PumpDialog(dlg);
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_TRUE(Received(kComboId, CBN_SELENDOK));
    EXPECT_FALSE(Received(IDOK, BN_CLICKED)) << "Enter chose in the list";

    commands.clear();
    Type(VK_F4);
    Type(VK_ESCAPE);
    PumpDialog(dlg);
    EXPECT_TRUE(Received(kComboId, CBN_SELENDCANCEL));
    EXPECT_FALSE(Received(IDCANCEL, BN_CLICKED)) << "Escape closed the list only";
    EXPECT_TRUE(IsWindow(dlg));

    // Tab follows the order of the template, so the edit field comes after the box. Shift has to
    // be held around the second Tab and released before the Enter below.
    Type(VK_TAB);
    PumpDialog(dlg);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kEditId));
    Key(VK_SHIFT, true);
    Type(VK_TAB);
    Key(VK_SHIFT, false);
    PumpDialog(dlg);
    EXPECT_EQ(GetFocus(), combo);

    commands.clear();
    Type(VK_RETURN);
    PumpDialog(dlg);
    EXPECT_TRUE(Received(IDOK, BN_CLICKED)) << "closed, Enter is the default button's";
    DestroyWindow(dlg);
}

}  // namespace
