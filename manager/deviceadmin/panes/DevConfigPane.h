#pragma once
// CDevConfigPane: the frame pane of the device configuration page (dialog
// 159). On the left the door stations of the device map in a
// DeviceTreeCtrl (no check boxes, no groups), on the right the settings view
// of the selected station; buttons add a station (CAddDev), delete the
// selected one or all, and save the settings.
//
// The settings view (CDevConfigView, a scroll view) hosts the settings page
// the pane is made with (the door-station property page in the program);
// without a page the view shows the station's name and address. The property
// page reports its stored changes through ApplyDeviceChanges, which sends the
// record to the server.
//
// Threading: user-interface thread only.
#include <memory>

#include "manager/devices/DeviceMap.h"
#include "manager/devices/tree/DeviceTreeCtrl.h"
#include "manager/shell/ImageBtn.h"
#include "manager/shell/panes/FrameHost.h"
#include "manager/shell/panes/InsideDialog.h"

class CDialog;
class CIDevice;
class CDevConfigPane;
class CDevConfigView;

// The settings page on the right of a configuration pane.
class DeviceSettingsPage {
public:
    virtual ~DeviceSettingsPage() = default;
    // Makes the page as a child of the pane's view at the view's first
    // update; null: no page (the view shows name and address).
    virtual CWnd* Make(CWnd* view, CDevConfigPane& pane) = 0;
    // Shows a station's settings; stores the shown station's edits.
    virtual void Load(CIDevice* device) = 0;
    virtual void Save(CIDevice* device) = 0;
};

class CDevConfigPane : public InsideDialog {
public:
    static constexpr UINT kTemplateId = 159;
    enum : UINT { kTree = 1069, kAdd = 1075, kDelete = 1070, kDeleteAll = 1017, kSave = IDOK, kBatch = 1018 };
    enum : UINT { kViewId = 20008 };

    // devices: the device list the pane's adds and deletes change;
    // settings: the page the view hosts; holder: the modal dialog that Escape
    // in the pane ends (null in the frame, whose page stays).
    CDevConfigPane(DeviceListHost& devices, std::shared_ptr<DeviceSettingsPage> settings, CDialog* holder = nullptr);
    ~CDevConfigPane() override;

    BOOL OnInitDialog() override;
    void Refresh() override { FillDeviceTree(); }

    // Rebuilds the tree and shows the device to show (m_deviceToShow).
    void FillDeviceTree();
    // The frame's device list changed: the tree follows the map when its
    // stations or their names differ; the shown station keeps its page (and
    // the operator's edits) while it is still in the map.
    void DeviceListChanged();
    // Makes the device current; a door station is shown on the right.
    void SelectDevice(CIDevice* device);
    // Sends a device whose settings were stored in its object to the server.
    void ApplyDeviceChanges(CIDevice* device);
    // The add sequence (button 1075).
    void AddDevice();
    void DeleteSelected();
    void DeleteAll();

    const DeviceMap* m_deviceMap = nullptr;
    CIDevice* m_deviceToShow = nullptr;
    CIDevice* CurrentDevice() const { return m_current; }
    DeviceTreeCtrl& Tree() { return m_tree; }
    // The station the settings view shows, name and address (empty while
    // hidden), and the view with its page.
    std::wstring ViewText() const;
    bool ViewShown() const;
    CDevConfigView* View() const { return m_view; }

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Layout(int cx, int cy);
    void ShowView(bool show);
    void OnTreeClick();
    // The device of an item, when it is still in the device map.
    CIDevice* DeviceOf(HTREEITEM item) const;
    bool Confirm(uint32_t textId, const wchar_t* fallback);

    DeviceListHost& devices_;
    const std::shared_ptr<DeviceSettingsPage> settings_;
    CDialog* holder_;
    DeviceTreeCtrl m_tree;
    CImageBtn m_buttons[4];
    CDevConfigView* m_view = nullptr;  // deleted with its window
    CIDevice* m_current = nullptr;
    HTREEITEM m_lastClicked = nullptr;
};
