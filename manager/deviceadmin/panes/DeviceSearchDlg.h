#pragma once
// CDeviceSearchDlg: the frame pane of the device search page (dialog 293).
// It searches door stations on the local network (NQBroadcast's UDP probe)
// or through the server (commands 3 and 4, polled every second while the
// server search is chosen and the pane is shown), lists each station once
// per IP address in a CListCtrlEx with check boxes, and adds the checked
// rows to the server in one CMD_ADD_DEVICES request. A double click opens
// the station's web page.
//
// Threading: the search threads live in DeviceSearchResults and only post
// WM_SEARCH_RESULT; the list is changed on the user-interface thread.
#include <memory>
#include <string>

#include "manager/devices/DeviceMap.h"
#include "manager/deviceadmin/panes/DeviceSearchRecords.h"
#include "manager/deviceadmin/panes/DeviceSearchResults.h"
#include "manager/shell/ImageBtn.h"
#include "manager/controls/ListCtrlEx.h"
#include "manager/shell/panes/FrameHost.h"
#include "manager/shell/panes/InsideDialog.h"
#include "platform/mfc/CImageList.h"

class CDeviceSearchDlg : public InsideDialog {
public:
    static constexpr UINT kTemplateId = 293;
    enum : UINT { kList = 1286, kServerSearch = 1401, kAdd = IDOK, kSearch = 3, kExit = IDCANCEL };
    static constexpr UINT_PTR kStartTimer = 5009;
    // At most this many checked rows go into one add request.
    static constexpr size_t kMaxAddEntries = 255;

    // devices: the device list the pane's changes refresh.
    explicit CDeviceSearchDlg(DeviceListHost& devices);
    ~CDeviceSearchDlg() override;

    BOOL OnInitDialog() override;
    void Refresh() override { StartSearch(); }

    void StartSearch();
    void AddCheckedRows();
    CListCtrlEx& List() { return m_list; }
    // The opened web page's address of a row ("" for none).
    std::wstring WebAddressOf(int row) const;

    const DeviceMap* m_deviceMap = nullptr;
    // Where the LAN probe goes (tests; empty: the broadcast and multicast addresses).
    std::string m_lanProbeAddress;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;

private:
    DeviceListHost& devices_;
    void RunSearch();
    void AddRow(const NetParam& record);
    void Layout(int cx, int cy);

    CListCtrlEx m_list;
    CImageList m_images;
    CImageBtn m_buttons[2];
    std::unique_ptr<DeviceSearchResults> m_results;
    bool m_serverSearch = true;
};
