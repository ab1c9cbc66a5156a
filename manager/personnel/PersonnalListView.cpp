// Sections: cells / view
#include "manager/personnel/PersonnalListView.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/CLanguage.h"
#include "manager/personnel/PersonCommands.h"
#include "manager/personnel/PersonnelBatchDialogs.h"
#include "manager/personnel/PersonnelResource.h"
#include "manager/personnel/PersonnelTexts.h"
#include "manager/personnel/SyncDataDlg.h"
#include "manager/shell/ClientHelpers.h"
#include "platform/base/codepage.h"

// ---- cells --------------------------------------------------------------------------------

namespace {

// A packed yyyymmdd date stays below this (20991231 is about a fifth of it), while a Unix time
// passes it from 1973 on, so the size of the number tells the two forms apart.
constexpr uint32_t kUnixDateThreshold = 104857600;

// A UTF-8 name of a record as a cell shows it: more than 63 characters give none.
template <size_t N>
std::wstring RecordName(const char (&name)[N]) {
    // strnlen stops at the field's end, so a name that fills all N bytes without a closing zero is
    // not read past.
    const std::wstring w = kdx::Utf8ToWide(std::string(name, strnlen(name, N)));
    return w.size() > 63 ? std::wstring() : w;
}

std::wstring Format(const wchar_t* format, auto... values) {
    wchar_t out[128];
    std::swprintf(out, 128, format, values...);
    return out;
}

}  // namespace

PersonCellWords PersonCellWords::FromLanguage() {
    CLanguage* lang = CLanguage::instance();
    PersonCellWords w;
    w.gender[0] = lang->TranslatePublicString(100034);
    w.gender[1] = lang->TranslatePublicString(100035);
    w.gender[2] = lang->TranslatePublicString(100084);
    w.none = lang->TranslateString(662);
    w.yes = lang->TranslatePublicString(100038);
    w.no = lang->TranslatePublicString(100039);
    w.cardType[0] = lang->TranslateString(396);
    w.cardType[1] = lang->TranslateString(395);
    w.cardType[2] = lang->TranslatePublicString(100083);
    return w;
}

std::wstring ValidityCellText(uint32_t startDate, uint32_t startTime, uint32_t endDate, uint32_t endTime) {
    int v[12];
    // One date below the threshold is enough to have all four values split as packed digits:
    // 20240115 gives 2024, 1, 15 and the time 93005 gives 9, 30, 5.
    if (startDate < kUnixDateThreshold || endDate < kUnixDateThreshold) {
        const uint32_t parts[4] = {startDate, startTime, endDate, endTime};
        for (int i = 0; i < 4; ++i) {
            v[i * 3] = static_cast<int>(parts[i] / 10000);
            v[i * 3 + 1] = static_cast<int>(parts[i] % 10000 / 100);
            v[i * 3 + 2] = static_cast<int>(parts[i] % 100);
        }
    } else {
        // Here the date fields carry the time of day too, so startTime and endTime are ignored.
        const uint32_t times[2] = {startDate, endDate};
        for (int i = 0; i < 2; ++i) {
            const std::time_t t = static_cast<std::time_t>(times[i]);
            std::tm tm{};
            localtime_r(&t, &tm);
            int* o = v + i * 6;
            o[0] = tm.tm_year + 1900;
            o[1] = tm.tm_mon + 1;
            o[2] = tm.tm_mday;
            o[3] = tm.tm_hour;
            o[4] = tm.tm_min;
            o[5] = tm.tm_sec;
        }
    }
    return Format(L"%d/%02d/%02d %02d:%02d:%02d-%d/%02d/%02d %02d:%02d:%02d", v[0], v[1], v[2], v[3], v[4], v[5], v[6],
                  v[7], v[8], v[9], v[10], v[11]);
}

// A cell's index is its column, so this order has to match the column table in Create. Cells that
// are not assigned stay empty, and either lookup table may be null.
std::vector<std::wstring> PersonCellTexts(const PERSONEL_INFO& p, const PERSON_GROUP_UNIT* groups, int groupCount,
                                          const VALID_CARD_SCHEDULE_UNIT* schedules, int scheduleCount,
                                          const PersonCellWords& words) {
    std::vector<std::wstring> c(kPersonColumns);
    c[0] = Format(L"%08d", p.id);
    c[1] = p.user_id;
    c[2] = p.name;
    c[3] = words.gender[p.gender <= 1 ? p.gender : 2];
    c[4] = words.none;
    // The word for none stays when the group id is 0 or not in the table; a group that is found
    // but has a name of over 63 characters leaves the cell empty.
    for (int i = 0; p.group_id != 0 && groups && i < groupCount; ++i)
        if (static_cast<uint32_t>(groups[i].id) == p.group_id) {
            c[4] = RecordName(groups[i].name);
            break;
        }
    if (p.virtual_num != 0) c[5] = Format(L"%d", p.virtual_num);
    c[6] = HexAddressToText(p.sip_num);
    c[7] = words.cardType[p.card_type <= 1 ? p.card_type : 2];
    c[8] = p.card_num;
    c[9] = p.card_enable ? words.yes : words.no;
    c[10] = ValidityCellText(p.card_start_valid_date, p.card_start_valid_time, p.card_end_valid_date,
                             p.card_end_valid_time);
    // Unlike the group cell, a schedule id that is not in the table leaves the cell empty; the
    // word for none stands for id 0.
    if (p.sch_id == 0) {
        c[11] = words.none;
    } else {
        for (int i = 0; schedules && i < scheduleCount; ++i)
            if (schedules[i].id == p.sch_id) {
                c[11] = RecordName(schedules[i].name);
                break;
            }
    }
    return c;
}

// ---- view ---------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CPersonnalListView, CListViewEx)

BOOL CPersonnalListView::Create(LPCWSTR className, LPCWSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                                UINT id, CCreateContext* context) {
    if (!CListViewEx::Create(className, windowName, style | LVS_REPORT, rect, parent, id, context)) return FALSE;
    CListCtrl& list = GetListCtrl();
    list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    if (list.GetHeaderCtrl()) CreateHeaderCheck();
    list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP);
    words_ = PersonCellWords::FromLanguage();

    CLanguage* lang = CLanguage::instance();
    struct Column {
        bool program;
        uint32_t id;
        int width;
    };
    // program picks the text table: true reads TranslateString, false TranslatePublicString. The
    // entries follow the cell order of PersonCellTexts, so a new column needs a change in both
    // places and in kPersonColumns.
    const Column columns[kPersonColumns] = {{true, 376, 120}, {false, 100082, 100}, {true, 377, 100}, {true, 378, 80},
                                            {true, 526, 100}, {true, 374, 100},     {true, 380, 100}, {true, 397, 80},
                                            {true, 373, 100}, {true, 388, 80},      {true, 387, 280}, {true, 355, 100}};
    for (int i = 0; i < kPersonColumns; ++i) {
        const std::wstring title =
            columns[i].program ? lang->TranslateString(columns[i].id) : lang->TranslatePublicString(columns[i].id);
        list.InsertColumn(i, title.c_str(), LVCFMT_CENTER, columns[i].width);
    }
    return TRUE;
}

// Takes the person over even when the insert fails: it is then deleted at once, so the caller must
// not use the pointer afterwards without finding it in a row. A null person adds no row.
void CPersonnalListView::AddPersonRow(int index, PERSONEL_INFO* person, const PERSON_GROUP_UNIT* groups, int groupCount,
                                      const VALID_CARD_SCHEDULE_UNIT* schedules, int scheduleCount) {
    if (!person) return;
    CListCtrl& list = GetListCtrl();
    const std::vector<std::wstring> cells =
        PersonCellTexts(*person, groups, groupCount, schedules, scheduleCount, words_);
    const int row = list.InsertItem(index, cells[0].c_str());
    if (row < 0) {
        delete person;
        return;
    }
    for (int i = 1; i < kPersonColumns; ++i) list.SetItemText(row, i, cells[static_cast<size_t>(i)].c_str());
    list.SetItemData(row, reinterpret_cast<DWORD_PTR>(new CPersonRow(person)));
}

PERSONEL_INFO* CPersonnalListView::PersonAt(int row) {
    if (row < 0 || row >= GetListCtrl().GetItemCount()) return nullptr;
    // Item data is read as the base CSortItem and then narrowed, so a row with no record or
    // another kind of record gives null instead of a wrong person.
    auto* item = reinterpret_cast<CSortItem*>(GetListCtrl().GetItemData(row));
    auto* personRow = dynamic_cast<CPersonRow*>(item);
    return personRow ? personRow->person : nullptr;
}

// The persons still belong to their rows and die with the next ClearRows, so a caller must not
// keep the pointers past that.
std::vector<PERSONEL_INFO*> CPersonnalListView::TickedPersons() {
    std::vector<PERSONEL_INFO*> out;
    CListCtrl& list = GetListCtrl();
    for (int i = 0; i < list.GetItemCount(); ++i)
        if (list.GetCheck(i))
            if (PERSONEL_INFO* p = PersonAt(i)) out.push_back(p);
    return out;
}

void CPersonnalListView::ClearRows() {
    if (!m_hWnd) return;
    CListCtrl& list = GetListCtrl();
    for (int i = 0; i < list.GetItemCount(); ++i) {
        delete PersonAt(i);
        // The pointer is emptied before DeleteAllItems, so code that looks at the row while it is
        // being removed meets null and not a freed person.
        if (auto* row = dynamic_cast<CPersonRow*>(reinterpret_cast<CSortItem*>(list.GetItemData(i))))
            row->person = nullptr;
    }
    list.DeleteAllItems();
    m_rememberedRow = -1;
}

LRESULT CPersonnalListView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Freed here and not in the destructor, because the item data can be read only while the list
    // window exists.
    case WM_DESTROY: ClearRows(); break;
    case WM_LBUTTONDBLCLK: {
        // A double click on a row opens the editor on its person; elsewhere nothing.
        LVHITTESTINFO hit{};
        hit.pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        const int row = GetListCtrl().HitTest(&hit);
        if (row >= 0) {
            m_rememberedRow = row;
            // The search is posted and not run here, so this handler is done with the row before
            // the list can change. Returning 0 keeps a double click on a row from the base class.
            if (PersonAt(row) && onOpenPerson && onOpenPerson(row)) PostSearch();
            return 0;
        }
        break;
    }
    case WM_MEASUREITEM:
        // The context menu names this view as its owner, so the menu's size and paint requests
        // arrive here; those of other controls go on to the base class.
        if (reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam)->CtlType == ODT_MENU) {
            CMenuEx::MeasureMenuItem(reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
            return TRUE;
        }
        break;
    case WM_DRAWITEM:
        if (reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->CtlType == ODT_MENU)
            return CMenu::DispatchOwnerDraw(message, lParam);
        break;
    case WM_COMMAND:
        // lParam is 0 for a menu choice and a window handle for a control's notification, which
        // keeps a control with the same id from starting a menu command.
        if (lParam == 0 && (LOWORD(wParam) == kMenuModify || LOWORD(wParam) == kMenuDelete ||
                            LOWORD(wParam) == kMenuExport || LOWORD(wParam) == kMenuSync)) {
            RunMenuCommand(LOWORD(wParam));
            return 0;
        }
        break;
    case WM_KEYDOWN:
        // Ctrl+A selects every row (ticks stay as they are); the key goes on.
        if (wParam == 'A' && (GetKeyState(VK_CONTROL) & 0x8000)) {
            CListCtrl& list = GetListCtrl();
            for (int i = 0; i < list.GetItemCount(); ++i) list.SetItemState(i, LVIS_SELECTED, LVIS_SELECTED);
        }
        break;
    default: break;
    }
    return CListViewEx::WindowProc(message, wParam, lParam);
}

// ---- context menu -------------------------------------------------------------------------

namespace {
constexpr UINT kPersonMenu = 178;
constexpr int kPersonSubMenu = 9;
}  // namespace

BOOL CPersonnalListView::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == NM_RCLICK) {
        OnRClick(reinterpret_cast<const NMITEMACTIVATE*>(lParam)->iItem);
        if (result) *result = 1;  // handled: no WM_CONTEXTMENU after it
        return TRUE;
    }
    return CListViewEx::OnChildNotify(message, wParam, lParam, result);
}

void CPersonnalListView::OnRClick(int row) {
    // openMenu_ guards against re-entry: messages are still handled while a menu is tracked, and a
    // second right click must not open another menu over it.
    if (row < 0 || !PersonAt(row) || openMenu_) return;
    m_rememberedRow = row;
    CMenuEx menu;
    if (!menu.LoadMenu(kPersonMenu)) return;
    menu.m_popup = TRUE;
    CLanguage::instance()->TranslateMenu(menu.m_hMenu, kPersonMenu);
    CMenuEx* popup = menu.GetSubMenuEx(kPersonSubMenu);
    if (!popup) return;
    CMenuEx::InitPopup(popup);
    if (GetListCtrl().GetSelectedCount() > 1) popup->EnableMenuItem(kMenuModify, MF_BYCOMMAND | MF_GRAYED);
    POINT at{};
    ::GetCursorPos(&at);
    // TrackPopupMenu returns once the menu is closed, so openMenu_ has to be set before it to be
    // seen meanwhile. It is cleared before DestroyMenu, so OpenMenu does not hand out a destroyed
    // menu.
    openMenu_ = popup;
    popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, at.x, at.y, this);
    openMenu_ = nullptr;
    menu.DestroyMenu();
}

// The person is looked up again by row when the command arrives, so a list cleared in the meantime
// gives null. The commands act on this one row even when several are selected.
void CPersonnalListView::RunMenuCommand(UINT command) {
    PERSONEL_INFO* person = PersonAt(m_rememberedRow);
    switch (command) {
    case kMenuModify:
        if (!person || !onOpenPerson) return;
        onOpenPerson(m_rememberedRow);
        PostSearch();
        return;
    case kMenuDelete: {
        if (!person) return;
        std::vector<PERSONEL_INFO*> queue{person};
        if (personnel::AskAndDeletePersons(m_hWnd, dialogs_, queue)) PostSearch();
        return;
    }
    case kMenuExport:
        if (person) dialogs_.ExportPersons({person});
        return;
    case kMenuSync:
        if (!person) return personnel::Tell(m_hWnd, 402);
        RunSyncDataDialog(GetParent(), {person}, false, false, false);
        return;
    default: return;
    }
}

void CPersonnalListView::PostSearch() {
    // Posted so that the search starts after the current handler has returned and no longer uses
    // row or person pointers. A list without a parent asks nobody.
    if (CWnd* pane = GetParent()) pane->PostMessage(WM_COMMAND, IDC_PERSONNEL_SEARCH);
}
