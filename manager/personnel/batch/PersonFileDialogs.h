#pragma once
// The person import dialog (a personnel file sent whole to the server, whose
// progress events move the bar until 100) and the personnel export dialog
// (the given persons written as a personnel file). Both modal; UI thread.
#include <string>
#include <vector>

#include "manager/personnel/batch/ExportFileDlg.h"
#include "platform/mfc/CDialog.h"

struct PERSONEL_INFO;

class CImportPersonelDlg : public CDialog {
public:
    CImportPersonelDlg(const std::wstring& path, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void OnOK() override {}  // the OK key does nothing
    void OnTimer(UINT_PTR id) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The last progress shown.
    int Progress() const { return shown_; }

private:
    std::wstring path_;
    int shown_ = -1;
};

class CExportPersonelDlg : public CExportFileDlg {
public:
    // persons: not owned.
    CExportPersonelDlg(const std::vector<PERSONEL_INFO*>& persons, CWnd* parent = nullptr);
    void OnOK() override;  // Start

private:
    std::vector<PERSONEL_INFO*> persons_;
};
