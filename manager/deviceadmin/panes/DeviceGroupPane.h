#pragma once
// CDeviceGroupPane: the frame pane of the device groups page (dialog 482):
// a tool bar (refresh, add, delete, modify), the groups of the device map in
// a ZBListCtrl with check boxes, and the member door stations of the clicked
// group in a ZBColorListCtrl. CDeviceGroupParamDlg (dialog 483) edits one
// group: its name and its members, ticked in a DeviceTreeCtrl. Changes go to
// the server as commands 7, 8 and 9; the frame's device-list refresh then
// brings them back and the pane reloads from the device map.
//
// Membership is read from the server's device list (each station's group
// ids) whenever the pane reloads.
//
// Threading: user-interface thread only.
#include <memory>
#include <string>

#include "ZBFC/ZBColorListCtrl.h"
#include "ZBFC/ZBListCtrl.h"
#include "ZBFC/ZBToolBar.h"
#include "common/tip/RectangleTip.h"
#include "manager/devices/DeviceMap.h"
#include "manager/deviceadmin/panes/DeviceGroupRequests.h"
#include "manager/devices/tree/DeviceTreeCtrl.h"
#include "manager/shell/panes/FrameHost.h"
#include "manager/shell/panes/InsideDialog.h"

class CDeviceGroupParamDlg : public CDialog {
public:
    static constexpr UINT kTemplateId = 483;
    enum : UINT { kName = 1078, kNameLabel = 1509, kTree = 1069 };

    CDeviceGroupParamDlg(const DeviceMap* map, uint32_t groupId, std::wstring name, CWnd* parent = nullptr);
    ~CDeviceGroupParamDlg() override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    DeviceTreeCtrl& Tree() { return m_tree; }
    static CDeviceGroupParamDlg* Open() { return s_open; }
    // The request OK sent last (tests read it).
    std::string m_sent;

private:
    const DeviceMap* map_;
    uint32_t groupId_;
    std::wstring name_;
    DeviceTreeCtrl m_tree;
    CRectangleTipCtrl tip_;
    static CDeviceGroupParamDlg* s_open;
};

class CDeviceGroupPane : public InsideDialog {
public:
    static constexpr UINT kTemplateId = 482;
    enum : UINT { kRefresh = 1017, kAdd = 1018, kDelete = 1058 };
    enum ToolItem { kToolRefresh, kToolAdd, kToolDelete, kToolModify };
    static constexpr int kMaxRows = 1024;

    // devices: the device list the pane's changes refresh.
    explicit CDeviceGroupPane(DeviceListHost& devices);
    ~CDeviceGroupPane() override;

    BOOL OnInitDialog() override;
    void Refresh() override { ReloadGroups(); }

    void ReloadGroups();
    void ShowMembers(uint32_t groupId);
    void AddGroup();
    void ModifyGroup(bool fromDoubleClick);
    void DeleteCheckedGroups();

    ZBListCtrl& Groups() { return m_groups; }
    ZBColorListCtrl& Members() { return m_members; }
    ZBToolBar& ToolBar() { return m_toolBar; }
    uint32_t CurrentGroup() const { return m_currentGroup; }

    const DeviceMap* m_deviceMap = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    DeviceListHost& devices_;
    void Layout(int cx, int cy);
    bool MayEdit() const;
    bool RunGroupDialog(uint32_t id, const std::wstring& name);

    ZBToolBar m_toolBar;
    ZBListCtrl m_groups;
    ZBColorListCtrl m_members;
    uint32_t m_currentGroup = 0;
};
