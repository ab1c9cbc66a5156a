#pragma once
// The password change the start-up asks for when the factory password was
// entered (resource 490): the current password, a new one twice; the new one
// must pass the password rule. The change goes to the server as the
// operator's own account change (command 35 "modify" with the id the login
// answered); the server ends that session, so the dialog logs in again with
// the new password and starts the event subscription of the new session.
#include <string>

#include "platform/mfc/afxwin.h"

class CAdminPasswordDlg : public CDialog {
public:
    explicit CAdminPasswordDlg(const std::wstring& current) : CDialog(490), current_(current) {}
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    std::wstring current_;
};

// IDOK when the password was changed.
INT_PTR RunAdminPasswordDialog(const std::wstring& currentPassword);
