#pragma once
// The device log page: the access and event records the door stations
// reported, fetched from the server for a date range after asking it to pull
// fresh ones, filtered by time of day, event type and room number, matched to
// persons and listed one row per record. The list can be written as a CSV
// file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "manager/shell/PersonQueries.h"

#include "manager/shell/panes/InsideDialog.h"

class CListCtrl;

class CListCtrlEx;
class CImageBtn;

class CDeviceLogManagerDlg : public InsideDialog {
public:
    explicit CDeviceLogManagerDlg(CWnd* parent = nullptr);
    ~CDeviceLogManagerDlg() override;

    BOOL OnInitDialog() override;
    // Refills the device box and runs a query (posted, as the query button).
    void Refresh() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* msg) override;

    void FillDeviceCombo();
    void OnQuery();
    void OnDeviceChanged();
    void OnTypeChanged();
    void OnRoomTextChanged();
    void OnExport();
    // Writes the list (header and rows) as CSV; false when the file cannot be written.
    bool ExportCsv(const std::wstring& path) const;

    // Where a query's data comes from: the server's pull, the persons and
    // the log query's reply for the channel and the two yyyymmdd dates.
    // Null (the program): the server proxy. False when the log query failed.
    struct Fetched {
        std::vector<CPersonBaseInfo> persons;
        std::vector<uint8_t> reply;
    };
    std::function<bool(uint32_t channel, uint32_t from, uint32_t to, Fetched* out)> m_fetch;
    // The list export the program opens (its export dialog, template 418);
    // null: a save dialog and the page's own CSV writer.
    std::function<void(CListCtrl& list)> m_export;

    CListCtrlEx* List() { return list_; }
    int RowCount() const;
    std::wstring CellText(int row, int column) const;

private:
    static bool FetchFromServer(uint32_t channel, uint32_t from, uint32_t to, Fetched* out);
    void Layout();
    void InsertPersonColumns();

    CListCtrlEx* list_ = nullptr;
    CImageBtn* queryButton_ = nullptr;
    CImageBtn* exportButton_ = nullptr;
    std::wstring rememberedDevice_;
    uint32_t lastDeviceId_ = 0;
    std::wstring roomText_;
    bool settingRoom_ = false;
};
