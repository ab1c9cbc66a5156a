#pragma once
// The door-station property page: the station's name, how it is reached,
// its stream and web logins and door PINs, and the settings of its doors
// (forced-open mode, hold time, validity period, card schedule, holidays,
// emergency passwords), read from and written to the station through the
// server. The page edits the client's device object in place; the device
// configuration pane hosts it in its scroll view and calls LoadDevice and
// OnSave. The pane's Save button is control 1 of the page's grandparent.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "common/records/AttendanceRecords.h"
#include "platform/mfc/CDialog.h"

class CEGDevice;
class ZBTimeTable;
class CRectangleTipCtrl;
class CString;

class CIPCamProperty : public CDialog {
public:
    static constexpr UINT kTemplateId = 227;
    explicit CIPCamProperty(CWnd* parent = nullptr);
    ~CIPCamProperty() override;

    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

    void LoadDevice(CEGDevice* device);
    void OnSave();

    // Sends the record to the server (the pane's ApplyDeviceChanges);
    // unset: CMD_MODIFY_DEVICE through the proxy, a failure reported.
    std::function<int(CEGDevice*)> m_applyChanges;
    // The frame's name check (CMainFrame::IsDeviceNameFree); unset: free.
    std::function<bool(const std::wstring&)> m_isNameFree;

    // What a door shows and sends. The schedule record is what the door
    // schedule editor edits; only its text is used.
    struct Door {
        int mode = 0;
        VALID_CARD_SCHEDULE_UNIT schedule{};
        std::string ScheduleText() const {
            return std::string(schedule.datetime, strnlen(schedule.datetime, sizeof schedule.datetime));
        }
    };
    const Door& DoorState(int door) const { return doors_[static_cast<size_t>(door)]; }
    CEGDevice* Device() const { return device_; }
    // The weekly time table of a door (null when it could not be made).
    ZBTimeTable* TimeTable(int door) const { return tables_[static_cast<size_t>(door)].get(); }
    // A click on a time table's edit cell: the door schedule editor on that
    // door's schedule (none for another window); true when it ended with OK.
    bool OnTimeTableClick(HWND table);
    // Opens the door schedule editor modally (replaceable by tests).
    std::function<INT_PTR(VALID_CARD_SCHEDULE_UNIT* record, CWnd* owner)> m_runScheduleEditor;

    void LayoutDoor(int door, int mode);
    // The door controls of a door (20 ids, in table order).
    static const std::array<int, 20>& DoorControls(int door);

private:
    CWnd* SaveButton() const;
    void SetSaveEnabled(bool on);
    void LoadCardSchedules();
    void LoadCardHolidays();
    void LoadDoorConfig();
    void EnableDoorControls(bool on);
    bool SendDoorSettings();
    bool CheckDoors();
    void CopyPickers();
    void SetScheduleText(int door, const std::string& text);
    void DrawTimeTable(int door);
    bool PickersChanged() const;
    void Refuse(const struct PropertyRefusal& r, int control, int label, bool tip);
    std::wstring Text(int id) const;
    int ModelCode() const;
    bool Online() const;
    int SelectedTab() const;

    CEGDevice* device_ = nullptr;
    bool loading_ = false;
    std::wstring caption_;
    int hostType_ = 1;
    uint32_t relayHostType_ = 1;
    uint32_t relayAddress_ = 0;
    uint32_t relayPort_ = 0;
    uint32_t forwarding_ = 0;
    std::wstring description_;
    std::array<Door, 2> doors_;
    std::array<std::unique_ptr<ZBTimeTable>, 2> tables_;
    std::array<SYSTEMTIME, 8> pickerCopies_{};
    std::unique_ptr<CRectangleTipCtrl> tip_;
};
