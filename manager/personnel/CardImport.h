#pragma once
// The card import from door stations: CPreSyncDataDlg lets the operator
// tick the stations, CImportCardFromDevice asks the server, one station per
// 100 ms tick, to read each station's cards and add the persons it does not
// know yet, adds up how many were added and closes with a message.
#include <deque>

#include "manager/devices/tree/DeviceTreeCtrl.h"
#include "platform/mfc/afxwin.h"

class CIDevice;

class CPreSyncDataDlg : public CDialog {
public:
    // queue: the opener's, filled on OK.
    CPreSyncDataDlg(std::deque<CIDevice*>* queue, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnSelectAll();
    DeviceTreeCtrl& Tree() { return tree_; }

private:
    std::deque<CIDevice*>* queue_;
    DeviceTreeCtrl tree_;
    int toggle_ = 0;
};

class CImportCardFromDevice : public CDialog {
public:
    CImportCardFromDevice(std::deque<CIDevice*> queue, CWnd* parent = nullptr);
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

    int m_total = 0;              // persons the server added
    bool m_showContinue = false;  // the device card pane leaves it off
    int m_requests = 0;           // stations asked (tests read it)

private:
    void OnTick();
    std::deque<CIDevice*> queue_;
};
