#pragma once
// CSmtpServerConfigPane: the main frame's pane of the mail server settings
// the server keeps (its report thread and the client's report mail use
// them). Refresh loads them; Save checks the form, the sender address rule
// and stores them; Test mails the sender itself from the client with the
// values as typed. The password edit masks its text. UI thread only.
#include <string>

#include "common/tip/RectangleTip.h"
#include "manager/attendance/SmtpSettings.h"
#include "manager/shell/panes/InsideDialog.h"

class CSmtpServerConfigPane : public InsideDialog {
public:
    static constexpr UINT IDD = 460;
    enum : UINT {
        kPort = 1315,
        kSsl = 1316,
        kSender = 1317,
        kServer = 1318,
        kUser = 1319,
        kPassword = 1321,
        kUserLabel = 1553,
        kPortLabel = 1558,
        kSenderLabel = 1559,
        kPasswordLabel = 1561,
        kServerLabel = 1562,
        kSave = 1,
        kTest = 2,
    };

    CSmtpServerConfigPane();

    BOOL OnInitDialog() override;
    void Refresh() override;

    // The fields as typed, in the ANSI code page.
    SmtpSettingsForm Form() const;
    bool SaveEnabled() const;
    // The text of the last message the pane showed (tests read it).
    const std::wstring& LastMessage() const { return lastMessage_; }

    // Enter and Escape never close the pane.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnSave();
    void OnTest();
    // One message box; framed shows the control framed while it is up.
    virtual void ShowMessage(const std::wstring& text, UINT framed = 0);

private:
    bool Validate();

    CRectangleTipCtrl tip_;
    std::wstring lastMessage_;
    bool loading_ = false;
};
