#pragma once
// CDragDeviceTreeCtrl: the main frame's navigation tree. It lists the pages
// the operator's rights allow, in sections, and under the video section the
// "IP Camera" node with every door station and device group of the device
// map. Clicks and double clicks post to the main frame's window
// (g_hMainFrameWnd); a device dragged from the tree carries DeviceDragData.
//
// Threading: user-interface thread only (the tree is a window).
#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "manager/devices/DeviceMap.h"
#include "manager/devices/liveview/LiveMenuIds.h"
#include "manager/shell/panes/PageTable.h"
#include "platform/mfc/CImageList.h"
#include "platform/mfc/CTreeCtrl.h"

class CIDevice;

// The tree image of a device: live view open wins, then the link state
// (state outside the known pairs: linkStatus instead); -1 for none.
int DeviceTreeImage(uint32_t type, bool viewing, uint32_t state, uint32_t linkStatus);
// Whether the model of a Type word uses the door-station icon set.
bool IsDoorStationIconModel(uint32_t type);
// A dotted IPv4 text as a number (first part highest); unreadable parts count 0.
uint32_t HostSortKey(const std::wstring& host);

class CDragDeviceTreeCtrl : public CTreeCtrl {
public:
    // Context-menu commands.
    static constexpr UINT kCmdSortByAddress = ID_TREE_SORT_BY_ADDRESS;
    static constexpr UINT kCmdSortByName = ID_TREE_SORT_BY_NAME;
    static constexpr UINT kCmdDeviceConfig = ID_TREE_DEVICE_CONFIG;
    static constexpr UINT kCmdRefreshChannels = ID_TREE_REFRESH_CHANNELS;
    static constexpr UINT kCmdSeveralDoors = ID_TREE_SEVERAL_DOORS;
    // The context menu's place in menu resource 178 (its language keys).
    static constexpr int kTreeMenuPopup = 4;
    static constexpr UINT kTextNoPreview = 672;

    CDragDeviceTreeCtrl() = default;
    ~CDragDeviceTreeCtrl() override;

    // Creates the control and its image list.
    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    // The pages the function tree lists (the frame's table).
    void SetPageTable(const PageTable& pages) { m_pages = pages; }
    // Builds the sections the rights word allows (-1: all) and asks the
    // frame to open the first page added. A null map does nothing. The
    // one-argument form reads the rights from the server proxy.
    void BuildFunctionTree(const DeviceMap* map);
    void BuildFunctionTree(const DeviceMap* map, int32_t rights);
    HTREEITEM InsertDevice(CIDevice* device);
    void UpdateDeviceIcon(CIDevice* device, uint32_t state);
    // A station renamed on the configuration page: its item takes the list's name.
    void UpdateDeviceName(CIDevice* device);
    HTREEITEM FindDeviceItem(CIDevice* device) const;

    // Selects the item of the page shown, whichever way it was chosen: the
    // selection stays on an item that shows one of `pages` (a page's pane
    // shows several), else moves to the first item of the first of them that
    // has one; nothing stays selected when none has.
    void SelectPageItem(std::span<const int> pages);

    HTREEITEM VideoNode() const { return m_videoNode; }
    HTREEITEM LastClickedItem() const { return m_lastClicked; }
    HTREEITEM SectionRoot(TreeSection s) const { return m_sections[static_cast<size_t>(s)]; }
    // The device of an item under the video node (child or grandchild), or null.
    CIDevice* DeviceOfItem(HTREEITEM item) const;
    // Whether item is the video node's child or grandchild.
    bool IsUnderVideoNode(HTREEITEM item) const;

    // Runs a context-menu command on the last clicked item.
    void RunCommand(UINT id);
    // The several-doors dialog lives with the door commands; the frame sets it.
    std::function<void(CWnd* owner)> onSeveralDoors;
    // The device configuration command's receiver (the frame's configuration
    // pane); without one the command posts WM_TREE_DEVICE_CONFIG to the frame.
    std::function<void(CIDevice* device)> onDeviceConfig;
    // The rights word of the last build (for the context menu).
    int32_t Rights() const { return m_rights; }

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    HTREEITEM ItemAtCursor() const;
    void OnClick();
    bool OnDoubleClick();  // true: default processing suppressed
    void OnBeginDrag(HTREEITEM item);
    void OnRightClick();
    HTREEITEM SortParent() const;
    HTREEITEM AddItem(int textId, const wchar_t* fallback, int image, LPARAM data, HTREEITEM parent);

    CImageList m_images;
    HTREEITEM m_videoNode = nullptr;
    HTREEITEM m_lastClicked = nullptr;
    HTREEITEM m_sections[static_cast<size_t>(TreeSection::Count)] = {};
    PageTable m_pages;
    int32_t m_rights = -1;
};
