/*
 * Supplies the shared pieces the attendance pages and dialogs are built from. Dates and times
 * travel as packed integers, yyyymmdd and hhmmss, and are taken apart only at the pickers and in
 * the text functions. Messages and questions go through one internal function, so a single sink
 * can replace the message box. A modal editor enters itself in a register when it is initialised
 * and leaves it on WM_DESTROY, when its bound control objects are also released.
 */
#include "manager/schedules/PageKit.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <cwchar>
#include <ctime>

#include "common/CLanguage.h"
#include "manager/schedules/CheckMessage.h"
#include "manager/shell/Skin.h"
#include "platform/base/codepage.h"
#include "platform/ui/commctrl_pickers.h"

namespace attendance {

std::wstring Lang(UINT id) { return CLanguage::instance()->TranslateString(id); }

namespace {
// strnlen stops at the field's end, so a field filled to its last byte needs no terminator. The
// limit counts decoded characters, not bytes, and an overlong text is dropped whole instead of
// cut: with maxChars 64, a text of 65 characters comes back empty.
std::wstring Bounded(const char* field, size_t size, size_t maxChars, UINT codePage) {
    const std::string bytes(field, strnlen(field, size));
    std::wstring text = kdx::ToWide(bytes, codePage);
    return text.size() > maxChars ? std::wstring() : text;
}
}  // namespace

std::wstring FromAnsi(const char* field, size_t size, size_t maxChars) {
    return Bounded(field, size, maxChars, CP_ACP);
}
std::wstring FromUtf8(const char* field, size_t size, size_t maxChars) {
    return Bounded(field, size, maxChars, CP_UTF8);
}
std::string ToAnsi(const std::wstring& text) { return kdx::ToNarrow(text, CP_ACP); }

std::wstring ControlText(CWnd* dialog, int id) {
    CString text;
    dialog->GetDlgItemText(id, text);
    return std::wstring(text.GetString());
}

// Each item carries its position as its data, so a page must handle clicks in the order in which
// it listed the items.
void MakePageToolBar(ZBToolBar& bar, CWnd* parent, int itemWidth, std::initializer_list<ToolItem> items) {
    if (!bar.Create(0, nullptr, nullptr, WS_CHILD | WS_VISIBLE, ZBRect(5, 5, 100, 32), parent->GetSafeHwnd())) return;
    bar.SetItemSize(ZBSize(itemWidth, 0));
    bar.SetBkColor(0xF0F0F0);
    int index = 0;
    for (const ToolItem& item : items) {
        const std::wstring path = GetSkinImagePath(item.skinImage);
        // An item without a skin file, or whose picture can't be added, keeps image -1 and is
        // still inserted with its text. Skipping it would shift the index of the items after it.
        int image = -1;
        if (!path.empty() && bar.AddImage(item.skinImage, path.c_str()) >= 0) image = item.skinImage;
        bar.InsertItem(index, item.text.c_str(), image, nullptr, 1, static_cast<unsigned long>(index));
        ++index;
    }
}

std::wstring ButtonTitle(CWnd* dialog, int id) { return ControlText(dialog, id); }

// Works with either window missing. For a client area of 800 by 600 with a bar and listTop 42, the
// list gets 790 by 558 at (5, 42). The max calls keep a very small window from producing negative
// sizes.
void LayOutPage(ZBToolBar& bar, ZBListCtrl& list, int cx, int cy, int listTop) {
    const bool hasBar = bar.GetHwnd() != nullptr;
    if (hasBar) ::MoveWindow(bar.GetHwnd(), 5, 5, std::max(cx - 10, 0), 32, TRUE);
    const int top = hasBar ? listTop : 5;
    if (list.GetHwnd() != nullptr)
        ::MoveWindow(list.GetHwnd(), 5, top, std::max(cx - 10, 0), std::max(cy - top, 0), TRUE);
}

void AddColumns(ZBListCtrl& list, std::initializer_list<Column> columns) {
    for (const Column& c : columns)
        list.InsertColumn(c.titleId != 0 ? Lang(c.titleId).c_str() : L"", c.width, 0, c.sort, 0);
}

void AddRowButton(ZBButtonListCtrl& list, int column, UINT commandId, UINT textId, int skinImage) {
    const std::wstring path = GetSkinImagePath(skinImage);
    list.AddItemButton(column, commandId, Lang(textId).c_str(), path.empty() ? nullptr : path.c_str());
}

// InsertItem's result is taken as one more than the new row's index, so 1 means row 0, and 0 or
// less means failure, answered with -1. An empty cells vector still makes a row, with a blank
// first cell.
int AddRow(ZBListCtrl& list, const std::vector<std::wstring>& cells, unsigned long data) {
    const int count = list.InsertItem(cells.empty() ? L"" : cells[0].c_str(), 0, data);
    if (count <= 0) return -1;
    const int row = count - 1;
    for (size_t c = 1; c < cells.size(); ++c) list.SetItem(row, static_cast<int>(c), cells[c].c_str(), 0);
    list.SetItemData(row, data);
    return row;
}

namespace {
MessageSink g_sink = nullptr;
// The one way out for messages and questions. With a sink set no window opens, and the sink's
// return value stands for the button pressed.
int Message(CWnd* owner, const std::wstring& text, UINT type) {
    if (g_sink) return g_sink(text, type);
    return ::MessageBoxW(owner ? owner->GetSafeHwnd() : nullptr, text.c_str(), L"KDXManager", type);
}
}  // namespace

void SetMessageSink(MessageSink sink) { g_sink = sink; }

void ShowText(CWnd* owner, const std::wstring& text, UINT type) { Message(owner, text, type); }
void ShowLang(CWnd* owner, UINT id) { ShowText(owner, Lang(id)); }

bool AskOkCancel(CWnd* owner, const std::wstring& text) {
    // Any answer other than IDOK counts as a refusal.
    return Message(owner, text, MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
}

std::wstring DeleteQuestion(UINT what) { return FormatLanguageText(Lang(632), {Lang(what)}); }

void ShowCheckFailure(CWnd* dialog, CRectangleTipCtrl& tip, const EditorCheck& check, const std::wstring& extra) {
    const std::wstring label = check.labelControl != 0 ? ControlText(dialog, check.labelControl) : std::wstring();
    const std::wstring text = CheckMessage(check, label, extra);
    CWnd* target = check.control != 0 ? dialog->GetDlgItem(check.control) : nullptr;
    // The tip must go up before ShowText, because the message box blocks until it is answered; the
    // tip is taken down after that. A check without a control shows the message alone.
    if (target) tip.ShowTip(TRUE, dialog, target);
    ShowText(dialog, text);
    if (target) tip.ShowTip(FALSE, dialog, target);
}

// ---- pickers ----

namespace {
// False for a missing picker or one without a valid value. The structure is zeroed first, so
// callers that ignore the result still work on defined fields.
bool ReadPicker(CWnd* dialog, int id, SYSTEMTIME* st) {
    CWnd* picker = dialog->GetDlgItem(id);
    *st = SYSTEMTIME{};
    return picker &&
           ::SendMessageW(picker->GetSafeHwnd(), DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(st)) == GDT_VALID;
}
void WritePicker(CWnd* dialog, int id, const SYSTEMTIME& st) {
    if (CWnd* picker = dialog->GetDlgItem(id))
        ::SendMessageW(picker->GetSafeHwnd(), DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
}
}  // namespace

int32_t PickerDate(CWnd* dialog, int id) {
    SYSTEMTIME st;
    if (!ReadPicker(dialog, id, &st)) return 0;
    return st.wYear * 10000 + st.wMonth * 100 + st.wDay;
}
// 08:30:15 gives 83015. Midnight gives 0, the same answer as a picker that can't be read.
int32_t PickerTime(CWnd* dialog, int id) {
    SYSTEMTIME st;
    if (!ReadPicker(dialog, id, &st)) return 0;
    return st.wHour * 10000 + st.wMinute * 100 + st.wSecond;
}
void SetPickerDate(CWnd* dialog, int id, int32_t yyyymmdd) {
    SYSTEMTIME st;
    // Reading first keeps the time part the picker already holds; only the date fields are
    // replaced below. 20240305 splits into 2024, 202403 % 100 = 3, and 5.
    ReadPicker(dialog, id, &st);
    st.wYear = static_cast<WORD>(yyyymmdd / 10000);
    st.wMonth = static_cast<WORD>(yyyymmdd / 100 % 100);
    st.wDay = static_cast<WORD>(yyyymmdd % 100);
    st.wDayOfWeek = static_cast<WORD>(WeekdayOf(yyyymmdd));
    WritePicker(dialog, id, st);
}
void SetPickerTime(CWnd* dialog, int id, int32_t hhmmss) {
    SYSTEMTIME st;
    if (!ReadPicker(dialog, id, &st) || st.wYear == 0) {
        // Time-only pickers keep a fixed date part.
        st.wYear = 1899;
        st.wMonth = 12;
        st.wDay = 30;
    }
    st.wHour = static_cast<WORD>(hhmmss / 10000 % 100);
    st.wMinute = static_cast<WORD>(hhmmss / 100 % 100);
    st.wSecond = static_cast<WORD>(hhmmss % 100);
    st.wMilliseconds = 0;
    WritePicker(dialog, id, st);
}

int32_t Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}
int32_t NowTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
}

std::wstring SlashDateText(int32_t d) {
    wchar_t text[32];
    std::swprintf(text, 32, L"%04d/%02d/%02d", d / 10000, d / 100 % 100, d % 100);
    return text;
}

// A slash date fails the first scan after its year, so the second pattern gets its turn. Text
// after the third number is ignored. The range check keeps the packed form unambiguous, since
// month and day have two digits each.
int32_t ParseDateText(const std::wstring& text) {
    int y = 0, m = 0, d = 0;
    if (std::swscanf(text.c_str(), L"%d-%d-%d", &y, &m, &d) != 3 &&
        std::swscanf(text.c_str(), L"%d/%d/%d", &y, &m, &d) != 3)
        return 0;
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return 0;
    return y * 10000 + m * 100 + d;
}

// ---- modal editors ----

namespace {
// A static inside the function is built at first use, so the register doesn't depend on the order
// in which globals are initialised. It holds plain pointers and owns no dialog.
std::vector<CWnd*>& Open() {
    static std::vector<CWnd*> open;
    return open;
}
}  // namespace

void ModalEditors::Push(CWnd* dialog) { Open().push_back(dialog); }
void ModalEditors::Pop(CWnd* dialog) {
    auto& open = Open();
    // Removes the dialog wherever it stands in the register, and does nothing if it isn't there.
    open.erase(std::remove(open.begin(), open.end(), dialog), open.end());
}
CWnd* ModalEditors::Top() { return Open().empty() ? nullptr : Open().back(); }

BOOL PageEditor::OnInitDialog() {
    CDialogEx::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, TemplateId());
    ModalEditors::Push(this);
    return TRUE;
}

void PageEditor::Bind(CWnd& control, int id) {
    // Only a control that was really attached is remembered, so WM_DESTROY detaches exactly those.
    // The pointer isn't owned: the control object must live until then.
    if (HWND h = ::GetDlgItem(m_hWnd, id); h && control.Attach(h)) bound_.push_back(&control);
}

LRESULT PageEditor::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // This runs before the base class sees the message, while the control objects still exist.
    // Clearing bound_ keeps them from being detached twice.
    if (message == WM_DESTROY) {
        ModalEditors::Pop(this);
        for (CWnd* control : bound_) control->Detach();
        bound_.clear();
    }
    return CDialogEx::WindowProc(message, wParam, lParam);
}

}  // namespace attendance
