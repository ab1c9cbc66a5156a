#pragma once
// The layout all three export dialogs share (templates 297, 418, 419,
// translated as 297): the read-only file box with its proposed name from
// [Export] Path, the "..." folder browser, the ".csv" type and the hidden
// progress bar. Derived dialogs write the file on Start. UI thread only.
#include <string>

#include "platform/mfc/CDialog.h"

class CExportFileDlg : public CDialog {
public:
    CExportFileDlg(UINT templateId, std::wstring prefix, CWnd* parent);
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    std::wstring m_written;  // the file of a successful export

protected:
    // "<folder>\<prefix>_<now>.csv" into the file box.
    void ProposeName(const std::wstring& folder);
    // Start's first steps: the bar shown with its range, [Export] Path
    // written; the path to write, or "" when the chosen type is not ".csv".
    std::wstring BeginExport(int range);
    // The bar at its end, the success box, the dialog closed.
    void FinishExport(const std::wstring& path, int barEnd);
    void SetProgress(int position);
    // The failure box (no file made, or not written whole).
    void ExportFailed();

    std::wstring prefix_;
};
