#pragma once
// Batch card issuing: while capturing, every card a USB reader types (digits
// and Enter, caught by the thread's keyboard hook whatever has the focus)
// becomes a row with the next person number and a random user id; Save
// sends one new person per row, one row every 100 ms, and logs each outcome.
// Modal; UI thread.
#include <memory>
#include <string>
#include <vector>

#include "manager/personnel/batch/BatchPersons.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CListCtrl.h"

class CardCaptureHook;

class CBatAddCardDlg : public CDialog {
public:
    explicit CBatAddCardDlg(CWnd* parent = nullptr);
    ~CBatAddCardDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void OnStart();
    void OnStop();
    void OnCardNumber(const std::wstring& typed);
    void OnSave();
    void OnSendTimer();

    const std::vector<BatchCardRow>& Rows() const { return rows_; }

private:
    void EnableButtons(bool start, bool stop, bool save, bool type);
    void AddLog(const std::wstring& line);

    CListCtrl list_;
    std::unique_ptr<CardCaptureHook> hook_;
    std::vector<BatchCardRow> rows_;
    bool capturing_ = false;
    uint32_t nextNumber_ = 0;
    size_t sendIndex_ = 0;
};
