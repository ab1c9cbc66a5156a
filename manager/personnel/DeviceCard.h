#pragma once
// The device card list page: for one door station at a time, the persons
// and cards held in the station itself as it reports them through the
// server. From it the operator deletes ticked cards from stations (the
// synchronisation dialog in delete mode) and imports the cards of chosen
// stations into the server's personnel table.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "manager/devices/tree/DeviceTreeCtrl.h"
#include "manager/shell/PersonelInfo.h"
#include "manager/shell/ImageBtn.h"
#include "manager/controls/ListCtrlEx.h"
#include "manager/shell/panes/InsideDialog.h"

class CIDevice;

class CDeviceCard : public InsideDialog {
public:
    explicit CDeviceCard(CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    void Refresh() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Shows the cards of the station the tree item holds.
    void LoadCards(HTREEITEM item);
    void OnDeleteCards();
    void OnImportCards();

    DeviceTreeCtrl& Tree() { return tree_; }
    CListCtrlEx& List() { return list_; }
    HTREEITEM ShownItem() const { return shown_; }
    // The station of the item (null for none or not a door station).
    CIDevice* StationOf(HTREEITEM item) const;
    // The page requests of the last load (tests read it).
    int m_pagesRequested = 0;

private:
    void ClearRows();
    void Layout(int width, int height);

    DeviceTreeCtrl tree_;
    CListCtrlEx list_;
    CImageBtn importButton_, deleteButton_;
    HTREEITEM shown_ = nullptr;
    std::map<const CString*, std::unique_ptr<PERSONEL_INFO>> persons_;  // by the row's sort key
};
