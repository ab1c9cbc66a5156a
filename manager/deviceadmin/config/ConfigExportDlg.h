#pragma once
// The configuration export and import dialog: the sections to carry (a tree
// with check boxes), the file chosen in a file dialog, the export or import
// run 500 ms later on the dialog's thread with its progress bar, and the
// client's restart after an import. Mode 0 is the system export and import;
// mode 0x108 the attendance-only backup (export only).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/mfc/CDialog.h"
#include "platform/mfc/CTreeCtrl.h"

inline constexpr uint32_t kCfgModeSystem = 0;
inline constexpr uint32_t kCfgModeAttendance = 0x108;

struct CfgTreeItem {
    std::wstring text;
    uint32_t bits;
};
// The tree's items for a mode and the operator's rights word, in order.
std::vector<CfgTreeItem> ConfigExportItems(uint32_t mode, int32_t rights);
// The export target: ".cfg" appended unless the path holds it anywhere.
std::wstring CfgExportPath(const std::wstring& chosen);
// A chosen file name (without its folder) of 65 characters or more is refused.
bool CfgFileNameTooLong(const std::wstring& fileName);

class CConfigExportDlg : public CDialog {
public:
    explicit CConfigExportDlg(uint32_t mode, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // The OR of the checked items' bits.
    uint32_t Selection() const;
    void OnExportButton();
    void OnImportButton();
    void RunExport();
    void RunImport();

    // The dialog while one is open (the program's test hook finds it here).
    static CConfigExportDlg* Current();
    CTreeCtrl& Tree() { return tree_; }

private:
    void SetProgress(int pos, int end);

    uint32_t mode_;
    std::string path_;  // file system path of the last chosen file
    CTreeCtrl tree_;
};

// Runs the dialog modally over parent (the frame's menu command).
void RunConfigExportDialog(uint32_t mode, CWnd* parent);
