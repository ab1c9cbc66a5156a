#pragma once
// FrameHost: what a page's pane may ask of the main frame that holds it. The
// panes' folders see the frame only through this (the frame is above them and
// links them through the page table's factories, manager/shell/panes/PageTable.h).
//
// Threads: user-interface thread only, as the frame's windows.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/mfc/afxwin.h"

class CDragDeviceTreeCtrl;
class InsideDialog;
struct LOCAL_CFG_UNIT;
struct SubPageRow;

// What a page that changes the device list asks of the window that holds it
// (the frame, or a dialog of the frame's).
class DeviceListHost {
public:
    virtual ~DeviceListHost() = default;
    // Mirrors the server's device list again (quietly).
    virtual void RefreshDeviceList() = 0;
    // The highest device id seen, in tenths (a new device's id is above it).
    virtual uint32_t HighestDeviceIdTenth() const = 0;
    // False when a device that is not a group has exactly this name.
    virtual bool DeviceNameFree(const std::wstring& name) const = 0;
};

class FrameHost : public DeviceListHost {
public:
    // The panes' parent window (the frame).
    virtual CWnd& Window() = 0;
    // Keeps a window object until the frame's object is deleted.
    template <class T>
    T* Own(T* window) {
        KeepWindow(std::unique_ptr<CWnd>(window));
        return window;
    }
    virtual void KeepWindow(std::unique_ptr<CWnd> window) = 0;
    // The pane that shows a page (null for none or not made).
    virtual InsideDialog* PaneOfPage(int page) = 0;
    // The sub-pages of the row that shows `page` (its pane's own tabs).
    virtual std::span<const SubPageRow> SubPagesOf(int page) const = 0;
    // The navigation tree (null until made).
    virtual CDragDeviceTreeCtrl* DeviceTree() = 0;
    // A page's pane (MadePane::tab) is shown, or shows another of its own
    // pages: the navigation tree selects the item of the page shown.
    virtual void PageShown(CWnd* pane) = 0;
    // The local settings block the frame read at creation.
    virtual LOCAL_CFG_UNIT& LocalSettings() = 0;
    // Runs `listener` each time the frame has taken a new device list.
    virtual void WhenDeviceListChanges(std::function<void()> listener) = 0;
};

// What a page's factory made: the pane in the tab window and its hooks.
struct MadePane {
    CWnd* tab = nullptr;                       // the window in the tab window; null: not made
    InsideDialog* pane = nullptr;              // refreshed before it is shown; may be null
    std::function<void(int page)> beforeShow;  // runs before the refresh
    std::function<void(int page)> afterShow;   // runs after the tab is activated
    // The page the pane shows now, for a pane of several (its own tabs);
    // unset: its row's pages.
    std::function<int()> shownPage;
};
// Makes a page's pane as a child of the frame's window (its test verbs with
// it); a pane that could not be made is logged and left out (tab null).
using PaneFactory = MadePane (*)(FrameHost& frame);
