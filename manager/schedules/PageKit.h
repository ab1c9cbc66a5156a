#pragma once
// What the attendance schedule and record pages share around their windows:
// the tool bar and list every page lays out the same way, the texts they
// show (language texts, record texts in their code page, dates and times of
// the pickers), the failed-check message with the tip around its control,
// and the register of the modal editors a test can reach. UI thread only.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "ZBFC/ZBButtonListCtrl.h"
#include "ZBFC/ZBToolBar.h"
#include "common/tip/RectangleTip.h"
#include "manager/schedules/ScheduleRules.h"
#include "platform/mfc/CDialogEx.h"

namespace attendance {

// Language text of program 1 (the resource string as fallback is the
// language layer's own rule).
std::wstring Lang(UINT id);
// A record's text field shown: decoded from its code page, empty when it
// holds more than maxChars characters.
std::wstring FromAnsi(const char* field, size_t size, size_t maxChars = 64);
std::wstring FromUtf8(const char* field, size_t size, size_t maxChars = 64);
std::string ToAnsi(const std::wstring& text);
std::wstring ControlText(CWnd* dialog, int id);

struct ToolItem {
    std::wstring text;
    int skinImage;
};
// The page's tool bar: item width, background 0xF0F0F0, the items with
// their skin pictures; clicks come to the parent as ZBM_TOOLBARCLICK.
void MakePageToolBar(ZBToolBar& bar, CWnd* parent, int itemWidth, std::initializer_list<ToolItem> items);
// The text of a dialog's (hidden) command button, the tool bar item's title.
std::wstring ButtonTitle(CWnd* dialog, int id);
// Tool bar at (5, 5), client width less 10 and 32 high; the list from top
// (or 5 without a tool bar), the same width, down to the bottom.
void LayOutPage(ZBToolBar& bar, ZBListCtrl& list, int cx, int cy, int listTop = 42);

// A list column: title language text, width, sort kind.
struct Column {
    UINT titleId;
    int width;
    enumSortType sort = SORT_NONE;
};
void AddColumns(ZBListCtrl& list, std::initializer_list<Column> columns);
// A row button of a column: its skin picture, or its text without one.
void AddRowButton(ZBButtonListCtrl& list, int column, UINT commandId, UINT textId, int skinImage);
// The record a row carries as its row data (null for a row outside the list).
template <class Record>
Record* RowRecord(const ZBListCtrl& list, int row) {
    if (row < 0 || row >= list.GetItemCount()) return nullptr;
    return reinterpret_cast<Record*>(list.GetItemData(row));
}
// Appends a row; answers its index.
int AddRow(ZBListCtrl& list, const std::vector<std::wstring>& cells, unsigned long data);

// The message of a failed check, shown while the tip frames its control.
// labelText: the label's text for a too-long message of a control label.
void ShowCheckFailure(CWnd* dialog, CRectangleTipCtrl& tip, const EditorCheck& check, const std::wstring& extra = {});
void ShowText(CWnd* owner, const std::wstring& text, UINT type = MB_OK | MB_ICONWARNING);
// Where the pages' messages and questions go instead of a message box (the
// in-process tests: the sink answers the button); none by default.
using MessageSink = int (*)(const std::wstring& text, UINT type);
void SetMessageSink(MessageSink sink);
void ShowLang(CWnd* owner, UINT id);
bool AskOkCancel(CWnd* owner, const std::wstring& text);
// Language text 632 with the text of `what` put in for its %s.
std::wstring DeleteQuestion(UINT what);

// Picker values: yyyymmdd and hhmmss of a SysDateTimePick32 control.
int32_t PickerDate(CWnd* dialog, int id);
int32_t PickerTime(CWnd* dialog, int id);
void SetPickerDate(CWnd* dialog, int id, int32_t yyyymmdd);
void SetPickerTime(CWnd* dialog, int id, int32_t hhmmss);
int32_t Today();
int32_t NowTime();
std::wstring SlashDateText(int32_t yyyymmdd);     // "%04d/%02d/%02d"
int32_t ParseDateText(const std::wstring& text);  // "y-m-d" or "y/m/d"; 0 when unreadable

// The modal editors open now, innermost last (what a test hook drives).
class ModalEditors {
public:
    static void Push(CWnd* dialog);
    static void Pop(CWnd* dialog);
    static CWnd* Top();
};

// A modal editor of these pages: swallows nothing, registers itself while
// its window lives.
class PageEditor : public CDialogEx {
public:
    using CDialogEx::CDialogEx;
    BOOL OnInitDialog() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Binds a control object of the dialog to its window until the dialog ends.
    void Bind(CWnd& control, int id);
    CRectangleTipCtrl tip_;

private:
    std::vector<CWnd*> bound_;
};

// An embedded page: Enter and Escape never close it.
class EmbeddedPage : public CDialogEx {
public:
    using CDialogEx::CDialogEx;

protected:
    void OnOK() override {}
    void OnCancel() override {}
};

}  // namespace attendance
