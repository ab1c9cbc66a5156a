/*
 * Captures cards one by one into a table, then adds a person to the server for each. A captured
 * text goes to OnCardNumber, which turns duplicates away and appends to rows_ and the visible list
 * in step. Stopping unlocks saving; OnSave gives the rows their virtual numbers and starts a
 * timer, and OnSendTimer handles one row per tick until sendIndex_ reaches the end. The buttons
 * enforce this order: Save is enabled only by a stop, and Start stays disabled while rows are
 * being sent.
 */
#include "manager/personnel/batch/BatAddCardDlg.h"

#include <cstdio>
#include <ctime>

#include "common/SharedText.h"
#include "log/log.h"
#include "manager/controls/ListCtrlEx.h"
#include "manager/personnel/CardCapture.h"
#include "manager/personnel/accounts/PaneText.h"
#include "manager/personnel/batch/BatchResource.h"
#include "manager/personnel/batch/StaffGroupPane.h"
#include "manager/shell/EntranceGuardServer.h"
#include "manager/shell/PersonQueries.h"
#include "manager/shell/ServerErrors.h"
#include "platform/base/codepage.h"

using acctui::Lang;

namespace {
constexpr UINT_PTR kSendTimer = 1;
// Random user ids drawn before a row is given up (the server would have to
// hold nearly every one of the 62^10 ids first).
constexpr int kUserIdDraws = 64;

// Packs the local date into decimal digits: 5 March 2024 gives 2024 * 10000 + 3 * 100 + 5 =
// 20240305.
uint32_t Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<uint32_t>((local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday);
}
}  // namespace

CBatAddCardDlg::CBatAddCardDlg(CWnd* parent) : CDialog(IDD_BAT_ADD_CARD, parent) {}
// Defined here because the header only forward-declares CardCaptureHook, and unique_ptr needs the
// complete type to delete it.
CBatAddCardDlg::~CBatAddCardDlg() = default;

BOOL CBatAddCardDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CLanguage::instance()->TranslateDialog(m_hWnd, IDD_BAT_ADD_CARD);
    list_.SubclassDlgItem(IDC_CARD_LIST, this);
    list_.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    kdx::manager::InsertFittedColumn(list_, 0, Lang(376, L"Person No.").c_str(), LVCFMT_LEFT, 100);
    kdx::manager::InsertFittedColumn(list_, 1, Lang(373, L"Card No.").c_str(), LVCFMT_LEFT, 100);
    kdx::manager::InsertFittedColumn(list_, 2, acctui::Public(100082, L"User ID").c_str(), LVCFMT_LEFT, 100);
    HWND type = ::GetDlgItem(m_hWnd, IDC_CARD_TYPE);
    FillCardTypeCombo(type);
    EnableButtons(true, false, false, true);
    // The hook stays installed between captures, so capturing_ decides whether a card counts. The
    // lambda holds a raw this, so the hook must be gone before the dialog is.
    hook_ = std::make_unique<CardCaptureHook>([this](const std::wstring& typed) {
        if (capturing_) OnCardNumber(typed);
    });
    return TRUE;
}

void CBatAddCardDlg::OnCancel() {
    KillTimer(kSendTimer);
    hook_.reset();
    CDialog::OnCancel();
}

// The flags follow the dialog's state: idle allows Start and the type, capturing only Stop,
// stopped Start, Save and the type, and sending nothing. Locking the type during capture keeps one
// type for the whole run.
void CBatAddCardDlg::EnableButtons(bool start, bool stop, bool save, bool type) {
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CARD_START), start);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CARD_STOP), stop);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CARD_SAVE), save);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_CARD_TYPE), type);
}

void CBatAddCardDlg::AddLog(const std::wstring& line) {
    HWND log = ::GetDlgItem(m_hWnd, IDC_CARD_LOG);
    const LRESULT at = ::SendMessageW(log, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    ::SendMessageW(log, LB_SETTOPINDEX, static_cast<WPARAM>(at), 0);
    WriteLog("Batch cards: %s", kdx::WideToUtf8(line).c_str());
}

void CBatAddCardDlg::OnStart() {
    if (!g_pEntranceGuardServer) return;
    int highest = 0;
    const int r = g_pEntranceGuardServer->GetMaxPersonNum(&highest);
    if (r < 0) {
        // The client keeps no person number of its own: numbering starts at 1.
        ReportServerError(r);
        highest = 0;
    }
    // With 41 as the server's highest number a first start gives 42. After three unsaved rows a
    // restart still sees 41 and keeps 45, so the waiting rows' numbers are not handed out again.
    if (nextNumber_ <= static_cast<uint32_t>(std::max(highest, 0))) nextNumber_ = static_cast<uint32_t>(highest) + 1;
    capturing_ = true;
    EnableButtons(false, true, false, false);
}

void CBatAddCardDlg::OnStop() {
    capturing_ = false;
    EnableButtons(true, false, true, true);
}

void CBatAddCardDlg::OnCardNumber(const std::wstring& typed) {
    if (typed.empty() || !g_pEntranceGuardServer) return;
    const LRESULT sel = ::SendDlgItemMessageW(m_hWnd, IDC_CARD_TYPE, CB_GETCURSEL, 0, 0);
    const int cardType =
        sel < 0 ? 0 : static_cast<int>(::SendDlgItemMessageW(m_hWnd, IDC_CARD_TYPE, CB_GETITEMDATA, sel, 0));
    const std::string card = CardTextFor(cardType, kdx::ToNarrow(typed));
    // The comparison uses the converted text, not the typed digits. A card already listed is only
    // selected and shown, before nextNumber_ is taken, so a repeated read leaves no gap in the
    // numbering.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].cardText == card) {
            list_.SetItemState(static_cast<int>(i), LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            list_.EnsureVisible(static_cast<int>(i), FALSE);
            ::SetFocus(list_.m_hWnd);
            return;
        }
    BatchCardRow row;
    row.number = nextNumber_++;
    row.cardText = card;
    row.cardType = cardType;
    char userId[16] = {};
    // The first draw the server does not know is kept. If all draws are taken, row.userId stays
    // empty.
    for (int draw = 0; draw < kUserIdDraws; ++draw) {
        RandomAlnum10(userId);
        if (!g_pEntranceGuardServer->IsUserIdUsed(userId)) {
            row.userId = userId;
            break;
        }
    }
    wchar_t number[16];
    std::swprintf(number, 16, L"%08u", row.number);
    // Appending keeps list row i equal to rows_[i], which the duplicate search above needs to
    // select the right line.
    const int at = list_.InsertItem(list_.GetItemCount(), number);
    list_.SetItemText(at, 1, kdx::Utf8ToWide(card).c_str());
    list_.SetItemText(at, 2, kdx::Utf8ToWide(row.userId).c_str());
    list_.SetItemData(at, static_cast<DWORD_PTR>(cardType));
    list_.EnsureVisible(at, FALSE);
    rows_.push_back(row);
}

void CBatAddCardDlg::OnSave() {
    EnableButtons(false, false, false, false);
    sendIndex_ = 0;
    if (!g_pEntranceGuardServer) return;
    CPersonBaseInfo* persons = nullptr;
    const int count = g_pEntranceGuardServer->LoadPersonBaseInfos(&persons);
    if (count < 0) {
        delete[] persons;
        ReportServerError(count);
        return;
    }
    std::vector<uint32_t> used;
    for (int i = 0; i < count; ++i) used.push_back(persons[i].virtualNum);
    delete[] persons;
    // Virtual numbers fill the gaps in those the server holds. They are settled before the timer
    // starts because each tick's payload reads them.
    const std::vector<uint32_t> numbers = AssignVirtualNumbers(rows_.size(), used);
    for (size_t i = 0; i < rows_.size(); ++i) rows_[i].virtualNumber = numbers[i];
    SetTimer(kSendTimer, 100);
}

void CBatAddCardDlg::OnSendTimer() {
    if (sendIndex_ >= rows_.size()) {
        KillTimer(kSendTimer);
        EnableButtons(true, false, false, true);
        return;
    }
    // The index moves on before any check, so a row that is skipped, already present or failed is
    // not tried again in this pass. The tick after the last row ends it: three rows take four
    // ticks.
    const BatchCardRow& row = rows_[sendIndex_++];
    if (!g_pEntranceGuardServer || SendableCardText(row).empty()) return;
    if (g_pEntranceGuardServer->IsCardNumberUsed(row.cardText.c_str())) {
        std::wstring text = Lang(443, L"Card number %s already exists");
        const size_t at = text.find(L"%s");
        if (at != std::wstring::npos) text.replace(at, 2, kdx::Utf8ToWide(row.cardText));
        AddLog(text);
        return;
    }
    char* reply = nullptr;
    int length = 0;
    const int r = g_pEntranceGuardServer->SendCommand(kCmdSetPerson, BatchCardPersonPayload(row, Today()).c_str(),
                                                      &reply, &length);
    delete[] reply;
    wchar_t number[16];
    std::swprintf(number, 16, L"%08u", row.number);
    AddLog(Lang(376, L"Person No.") + L" " + number + L"(" + number + L") " + Lang(154, L"Add") + L" " +
           (r == 0 ? Lang(390, L"succeeded") : Lang(391, L"failed")));
}

BOOL CBatAddCardDlg::PreTranslateMessage(MSG* msg) {
    // A reader's Enter never closes the dialog.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

LRESULT CBatAddCardDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_CARD_START: OnStart(); return 0;
        case IDC_CARD_STOP: OnStop(); return 0;
        case IDC_CARD_SAVE: OnSave(); return 0;
        default: break;
        }
        break;
    case WM_TIMER:
        if (wParam == kSendTimer) {
            OnSendTimer();
            return 0;
        }
        break;
    case WM_DESTROY:
        // Covers a window destroyed without OnCancel; after OnCancel the hook pointer is already
        // empty and this changes nothing.
        KillTimer(kSendTimer);
        hook_.reset();
        break;
    default: break;
    }
    return CDialog::WindowProc(message, wParam, lParam);
}
