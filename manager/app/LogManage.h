#pragma once
// CLogManage (dialog 152): the server's operation log for a range of dates
// and a window of times of day, one row per entry, sorted by date and time.
// The frame shows it as page 10; Refresh posts the query so that it runs from
// the message loop.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "manager/shell/ImageBtn.h"
#include "manager/controls/ListCtrlEx.h"
#include "manager/shell/panes/InsideDialog.h"
#include "platform/mfc/CPickerCtrls.h"

namespace frame {

struct OperationLogRow {
    std::wstring number, when, user, action, detail;
};

// The program string of an operation code's action text A and object text
// B (0: none).
void OperationTexts(uint32_t code, uint32_t* action, uint32_t* object);

// The rows of a log reply (172-byte entries back to back; a cut entry at the
// end is ignored) whose time of day lies in [fromTime, toTime] (hhmmss).
// text(id) gives a program string.
std::vector<OperationLogRow> OperationLogRows(const char* reply, size_t length, uint32_t fromTime, uint32_t toTime,
                                              const std::function<std::wstring(uint32_t)>& text);

// The range check of a query: 0 when it may run, else the program string of
// the refusal (180 start date after end date; 183 on one day, start time
// after end time). Dates yyyymmdd, times hhmmss.
uint32_t CheckLogRange(uint32_t fromDate, uint32_t toDate, uint32_t fromTime, uint32_t toTime);

}  // namespace frame

class CLogManage : public InsideDialog {
public:
    static constexpr UINT kTemplateId = 152;
    static constexpr UINT kListId = 1058, kQueryId = 1059, kStartDateId = 1062, kEndDateId = 1063, kStartTimeId = 1064,
                          kEndTimeId = 1065;
    // The largest reply the pane takes.
    static constexpr int kReplyLimit = 1048576;

    explicit CLogManage(CWnd* parent = nullptr) : InsideDialog(kTemplateId, parent) {}
    ~CLogManage() override;

    void Refresh() override;
    CListCtrlEx& List() { return m_list; }
    // What the operator is told (a message box unless set).
    std::function<void(const std::wstring&)> m_tell;

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Query();
    void Layout(int width, int height);

    CListCtrlEx m_list;
    CDateTimeCtrl m_startDate, m_endDate, m_startTime, m_endTime;
    CImageBtn m_queryButton;
};
