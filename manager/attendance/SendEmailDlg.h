#pragma once
// The report mail dialogs of the attendance pages: CPreSendEMailDlg lists
// the receivers (address, subject, body) of a report list and, on its send
// button, reads the server's mail settings and opens CSendingEmail, which
// writes the list as a CSV attachment and mails it to each receiver on its
// own thread (ReportMail.h), showing the progress. Both are modal; UI
// thread, except the sending thread, which only posts WM_MAIL_PROGRESS.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "manager/attendance/ReportMail.h"
#include "manager/controls/DeletedComboBox.h"
#include "manager/controls/ListCtrlEx.h"
#include "platform/mfc/CDialogEx.h"
#include "platform/mfc/CProgressCtrl.h"

class ZBListCtrl;

class CPreSendEMailDlg : public CDialogEx {
public:
    static constexpr UINT IDD = 456;
    enum : UINT { kCombo = 1547, kReceivers = 1548, kSubject = 1555, kBody = 1557, kAdd = 1057, kDelete = 1058 };

    // list: the report list mailed (not owned); kind 0..7 names the file.
    CPreSendEMailDlg(ZBListCtrl* list, int kind, CWnd* parent = nullptr);

    BOOL OnInitDialog() override;
    void OnOK() override;  // the send button

    void OnAdd();
    void OnDelete();

    // The job of the last send (what the sending dialog mailed).
    const ReportMailJob& Job() const { return job_; }
    int ReceiverCount() const { return m_receivers.GetItemCount(); }
    // The outcome of the last sending run (ReportMail.h's codes); 1 none yet.
    int LastResult() const { return lastResult_; }
    void SetLastResult(int r) { lastResult_ = r; }

    CListCtrlEx m_receivers;
    CDeletedComboBox m_combo;

    // The dialog open now (it is modal: one at a time), else null.
    static CPreSendEMailDlg* Open() { return open_; }
    ~CPreSendEMailDlg() override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The box of a message; answers the button pressed.
    virtual int Ask(const std::wstring& text, UINT type);

private:
    ZBListCtrl* list_;
    int kind_;
    ReportMailJob job_;
    int lastResult_ = 1;
    static inline CPreSendEMailDlg* open_ = nullptr;
};

class CSendingEmail : public CDialogEx {
public:
    static constexpr UINT IDD = 461;
    static constexpr UINT kProgress = 1557;

    explicit CSendingEmail(CPreSendEMailDlg* source);
    ~CSendingEmail() override;

    BOOL OnInitDialog() override;
    int Percent() const { return percent_; }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    void Finish(int result);

    CPreSendEMailDlg* source_;
    CProgressCtrl bar_;
    std::thread thread_;
    int percent_ = 0;
};
