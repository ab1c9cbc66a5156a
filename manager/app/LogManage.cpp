/*
 * Fetches the server's operation log for a range of dates and lists the entries whose time of day
 * lies in a chosen window. Query reads the four pickers, has CheckLogRange judge them, asks the
 * server by date alone and passes the raw reply to OperationLogRows, which applies the time window
 * and builds the texts. A row's sort string is allocated with the row and must go through
 * DeleteAllItemsEx, on a new query as well as when the window ends. PaneText supplies the strings
 * by id.
 */
#include "manager/app/LogManage.h"

#include <cstring>

#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/ServerErrors.h"
#include "manager/shell/Skin.h"
#include "manager/app/FrameText.h"
#include "common/records/OperLogUnit.h"
#include "netclient/NQNetClient.h"
#include "platform/base/codepage.h"

namespace frame {

namespace {

struct CodeTexts {
    uint32_t action, object;
};

// Texts of the codes 1 .. 23; 0 is none.
constexpr CodeTexts kCodes[] = {
    {157, 0},   {158, 0},   {154, 169}, {148, 169}, {147, 169}, {154, 175}, {148, 175}, {147, 175}, {154, 376},
    {148, 376}, {147, 376}, {154, 373}, {148, 373}, {147, 373}, {595, 0},   {596, 0},   {597, 0},   {598, 0},
    {599, 0},   {602, 0},   {600, 0},   {601, 0},   {603, 0},
};

// A fixed text field converted from the system code page; empty when it
// would need more than `limit` characters (or has no terminator).
std::wstring FieldText(const char* field, size_t size, size_t limit) {
    const size_t n = strnlen(field, size);
    if (n == size) return {};
    std::wstring wide = kdx::ToWide(std::string_view(field, n));
    // A limit of 32 counts the terminator: 31 characters are kept, 32 give an empty text rather
    // than a cut one.
    return wide.size() >= limit ? std::wstring() : wide;
}

}  // namespace

void OperationTexts(uint32_t code, uint32_t* action, uint32_t* object) {
    *action = *object = 0;
    // Code 4 reads the fourth entry, {148, 169}, delete and user; code 0 or 24 leaves both answers
    // 0, which OperationLogRows turns into an empty action and the bare detail.
    if (code < 1 || code > std::size(kCodes)) return;
    *action = kCodes[code - 1].action;
    *object = kCodes[code - 1].object;
}

std::vector<OperationLogRow> OperationLogRows(const char* reply, size_t length, uint32_t fromTime, uint32_t toTime,
                                              const std::function<std::wstring(uint32_t)>& text) {
    std::vector<OperationLogRow> rows;
    if (!reply) return rows;
    // With entries of 172 bytes a reply of 400 yields two: the third would end at 516. Each is
    // copied out, since the reply gives no promise of alignment.
    for (size_t at = 0; at + sizeof(OPER_LOG_UNIT) <= length; at += sizeof(OPER_LOG_UNIT)) {
        OPER_LOG_UNIT e;
        std::memcpy(&e, reply + at, sizeof e);
        // The window applies to each day by itself: 90000 to 100000 over three days keeps the hour
        // from nine to ten of each of them.
        if (e.time > toTime || e.time < fromTime) continue;
        OperationLogRow row;
        // Counted over the rows kept, so skipped entries leave no gaps.
        row.number = std::to_wstring(rows.size() + 1);
        wchar_t when[64];
        // Decimal digits are split off by division: time 93007 gives 9, 30 and 7, shown as
        // 09:30:07.
        std::swprintf(when, std::size(when), L"%d-%02d-%02d %02d:%02d:%02d", e.date / 10000, e.date / 100 % 100,
                      e.date % 100, e.time / 10000, e.time / 100 % 100, e.time % 100);
        row.when = when;
        row.user = FieldText(e.user, sizeof e.user, 32);
        uint32_t action = 0, object = 0;
        OperationTexts(e.operate, &action, &object);
        row.action = action ? text(action) : std::wstring();
        const std::wstring detail = FieldText(e.detail, sizeof e.detail, 128);
        // With an object text the detail is put in quotes behind action and object; without one it
        // stands alone.
        row.detail = object ? row.action + L" " + text(object) + L" \"" + detail + L"\"" : detail;
        rows.push_back(std::move(row));
    }
    return rows;
}

uint32_t CheckLogRange(uint32_t fromDate, uint32_t toDate, uint32_t fromTime, uint32_t toTime) {
    if (fromDate > toDate) return 180;
    if (fromDate == toDate && fromTime > toTime) return 183;
    return 0;
}

}  // namespace frame

namespace {

// The program strings of the pane with the client's own texts.
std::wstring PaneText(uint32_t id) {
    switch (id) {
    case 140: return frame::Text(id, L"编号");
    case 171: return frame::Text(id, L"时间");
    case 169: return frame::Text(id, L"用户");
    case 178: return frame::Text(id, L"操作类型");
    case 176: return frame::Text(id, L"详细描述");
    case 157: return frame::Text(id, L"登录");
    case 158: return frame::Text(id, L"退出");
    case 154: return frame::Text(id, L"添加");
    case 148: return frame::Text(id, L"Delete");
    case 147: return frame::Text(id, L"Modify");
    case 175: return frame::Text(id, L"设备");
    case 376: return frame::Text(id, L"人员编号");
    case 373: return frame::Text(id, L"卡号");
    case 595: return frame::Text(id, L"还原数据");
    case 596: return frame::Text(id, L"配置时段");
    case 597: return frame::Text(id, L"配置班次");
    case 598: return frame::Text(id, L"配置排班");
    case 599: return frame::Text(id, L"配置分组");
    case 602: return frame::Text(id, L"配置补签卡");
    case 600: return frame::Text(id, L"配置假类");
    case 601: return frame::Text(id, L"配置请假记录");
    case 603: return frame::Text(id, L"配置特殊排班");
    case 180: return frame::Text(id, L"日期设置有错");
    case 183: return frame::Text(id, L"时间设置有误");
    default: return frame::Text(id, L"");
    }
}

// Packed as decimal digits, so that plain number comparison follows the calendar and the clock:
// 09:05:07 becomes 90507.
uint32_t DateOf(const SYSTEMTIME& t) { return t.wYear * 10000u + t.wMonth * 100u + t.wDay; }
uint32_t TimeOf(const SYSTEMTIME& t) { return t.wHour * 10000u + t.wMinute * 100u + t.wSecond; }

}  // namespace

CLogManage::~CLogManage() {
    if (m_list.GetSafeHwnd()) m_list.DeleteAllItemsEx();
}

BOOL CLogManage::OnInitDialog() {
    InsideDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, kTemplateId);
    m_list.SubclassDlgItem(kListId, this);
    m_startDate.SubclassDlgItem(kStartDateId, this);
    m_endDate.SubclassDlgItem(kEndDateId, this);
    m_startTime.SubclassDlgItem(kStartTimeId, this);
    m_endTime.SubclassDlgItem(kEndTimeId, this);
    m_queryButton.SubclassDlgItem(kQueryId, this);
    m_queryButton.m_backColor = RGB(255, 255, 255);
    m_queryButton.SetImage(GetSkinImagePath(123).c_str());

    m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    struct Column {
        uint32_t title;
        int width, sortType;
    };
    // Title id, width and sort type; the order is that of the cells Query fills, 0 to 4.
    constexpr Column kColumns[] = {{140, 50, 1}, {171, 160, 7}, {169, 100, 3}, {178, 130, 3}, {176, 300, 3}};
    for (int i = 0; i < 5; ++i)
        m_list.InsertColumn(i, PaneText(kColumns[i].title).c_str(), kColumns[i].width, kColumns[i].sortType,
                            LVCFMT_CENTER);

    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    m_startDate.SetTime(&now);
    m_endDate.SetTime(&now);
    // The picker takes a full date and time, but Query uses the time alone, so the day has no
    // effect.
    SYSTEMTIME from{1899, 12, 6, 30, 0, 0, 0, 0}, to{1899, 12, 6, 30, 23, 59, 59, 0};
    m_startTime.SetTime(&from);
    m_endTime.SetTime(&to);
    CRect r;
    GetClientRect(&r);
    Layout(r.Width(), r.Height());
    Query();
    return TRUE;
}

void CLogManage::Refresh() {
    if (m_hWnd) PostMessage(WM_COMMAND, kQueryId);
}

void CLogManage::Layout(int width, int height) {
    // A size message can come before the controls are attached; OnInitDialog calls again once they
    // are.
    if (!m_list.GetSafeHwnd() || !m_queryButton.GetSafeHwnd()) return;
    CRect button;
    m_queryButton.GetWindowRect(&button);
    ScreenToClient(&button);
    const int y = button.bottom + 5;
    m_list.MoveWindow(5, y, width - 10, height - y, FALSE);
}

LRESULT CLogManage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == kQueryId) {
        Query();
        return 0;
    }
    if (message == WM_SIZE) Layout(LOWORD(lParam), HIWORD(lParam));
    // The rows' sort strings go with the list's rows.
    if (message == WM_DESTROY && m_list.GetSafeHwnd()) m_list.DeleteAllItemsEx();
    return InsideDialog::WindowProc(message, wParam, lParam);
}

void CLogManage::Query() {
    SYSTEMTIME sd{}, ed{}, st{}, et{};
    m_startDate.GetTime(&sd);
    m_endDate.GetTime(&ed);
    m_startTime.GetTime(&st);
    m_endTime.GetTime(&et);
    if (const uint32_t refusal = frame::CheckLogRange(DateOf(sd), DateOf(ed), TimeOf(st), TimeOf(et))) {
        const std::wstring text = PaneText(refusal);
        if (m_tell)
            m_tell(text);
        else
            ::MessageBoxW(m_hWnd, text.c_str(), frame::AppTitle().c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // From here each way out must restore the redraw, the cursor and the button, or the pane stays
    // frozen.
    m_queryButton.EnableWindow(FALSE);
    HCURSOR old = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    m_list.SetRedraw(FALSE);
    // The old rows go before the request, so a failed query leaves an empty list; a refused range,
    // above, leaves them standing.
    m_list.DeleteAllItemsEx();
    char* body = nullptr;
    // Goes in as the largest reply taken and comes back as the length received.
    int length = kReplyLimit;
    const int result = g_pEntranceGuardServer
                           ? g_pEntranceGuardServer->SelectLog(1, 0, static_cast<int>(DateOf(sd)),
                                                               static_cast<int>(DateOf(ed)), &body, &length)
                           : -10;
    if (result != 0) {
        // A failed call may still have left a buffer, which is released here.
        if (body) NQNET_FreeBuffer(body);
        m_list.SetRedraw(TRUE);
        ::SetCursor(old);
        m_queryButton.EnableWindow(TRUE);
        ReportServerError(result);
        return;
    }
    // The list holds at most what a reply of the pane's limit carries.
    const size_t bytes = body && length > 0 ? std::min<size_t>(static_cast<size_t>(length), kReplyLimit) : 0;
    const auto rows = frame::OperationLogRows(body, bytes, TimeOf(st), TimeOf(et), PaneText);
    // The rows hold copies of the texts, so the reply can be freed before the list is filled.
    if (body) NQNET_FreeBuffer(body);
    for (const auto& row : rows) {
        const int i = m_list.InsertItem(m_list.GetItemCount(), row.number.c_str());
        m_list.SetItemData(i, reinterpret_cast<DWORD_PTR>(new CString));
        m_list.SetItemText(i, 1, row.when.c_str());
        m_list.SetItemText(i, 2, row.user.c_str());
        m_list.SetItemText(i, 3, row.action.c_str());
        m_list.SetItemText(i, 4, row.detail.c_str());
    }
    m_list.SetRedraw(TRUE);
    // Sorts by date and time; the numbers keep the order of the reply.
    m_list.SortColumn(1);
    ::SetCursor(old);
    m_queryButton.EnableWindow(TRUE);
}
