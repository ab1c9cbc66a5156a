#pragma once
// CLocalCfg (dialog 301): this computer's snapshot folder and the largest
// live-view layout whose players show the main stream. A save changes the
// frame's block at once and writes both to Data/config.ini [LocalCfg]. The
// frame shows it centred in a container (page 7).
#include <functional>
#include <string>

#include "manager/devices/liveview/CWndLayoutCtrl.h"
#include "manager/shell/ImageBtn.h"
#include "manager/shell/LocalCfg.h"
#include "manager/shell/panes/InsideDialog.h"

namespace frame {

// Longest folder text a save takes: the test path "<folder>\test" must fit
// 260 characters.
inline constexpr size_t kMaxSnapshotFolder = 254;

// The save: the folder is made when missing; on success the block takes the
// folder and the limit, the file gets SnapshotPath and PriStreamGridLimit and
// 189 is answered; an empty, over-long or impossible folder answers 590 and
// changes nothing.
uint32_t SaveLocalPreview(LOCAL_CFG_UNIT& cfg, const std::wstring& folder, int gridLimit, const std::wstring& iniPath);

}  // namespace frame

class CLocalCfg : public InsideDialog {
public:
    static constexpr UINT kTemplateId = 301;
    static constexpr UINT kLayoutId = 1284, kFolderId = 1100, kBrowseId = 1101;

    explicit CLocalCfg(CWnd* parent = nullptr) : InsideDialog(kTemplateId, parent) {}

    void Refresh() override {}
    // The frame's steps before showing the pane: the block, the picker set
    // to the stored limit, the folder text to the stored folder.
    void ShowSettings(LOCAL_CFG_UNIT* cfg);

    LOCAL_CFG_UNIT* m_cfg = nullptr;
    std::wstring m_iniPath;  // empty: Data/config.ini beside the program
    // What the operator is told (a message box unless set).
    std::function<void(const std::wstring&)> m_tell;
    CWndLayoutCtrl& LayoutPicker() { return m_layout; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Browse();
    void Tell(uint32_t id);

    CWndLayoutCtrl m_layout;
    CImageBtn m_saveButton;
};
