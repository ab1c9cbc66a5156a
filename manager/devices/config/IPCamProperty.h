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
#include <functional>
#include <memory>
#include <string>

#include "platform/mfc/CDialog.h"

class CEGDevice;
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

    // What a door shows and sends.
    struct Door {
        int mode = 0;
        std::string scheduleText = "door_sch,";
    };
    const Door& DoorState(int door) const { return doors_[static_cast<size_t>(door)]; }
    CEGDevice* Device() const { return device_; }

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
    std::array<SYSTEMTIME, 8> pickerCopies_{};
    std::unique_ptr<CRectangleTipCtrl> tip_;
};
