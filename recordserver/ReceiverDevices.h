#pragma once
// The receiver's device list: the door stations of the server's table
// tbDevice, read from the server's database file (never written), one
// CIDevice per row in a map by device id, brought in line with the table by
// each sync pass; and the look-up of an uploading peer.
//
// Sections: device object / table rows / the map and its sync / peer look-up
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/db/tables/Devices.h"

// ---- device object ----------------------------------------------------------------------------

// One door station as the receiver holds it: its record and a change mask
// that the setters mark (the bits of the device classes). Text setters ignore
// a null and an equal text; number setters an equal value.
class CIDevice {
public:
    static constexpr uint32_t kChangedId = 0x1, kChangedHost = 0x2, kChangedName = 0x4, kChangedRtspPort = 0x10,
                              kChangedUser = 0x40, kChangedPassword = 0x80;

    CIDevice() = default;  // the device record's defaults
    virtual ~CIDevice() = default;

    uint32_t GetID() const { return record_.ID; }
    bool SetID(uint32_t id);  // ignores 0
    const std::wstring& GetName() const { return record_.Name; }
    void SetName(const wchar_t* name) { SetText(record_.Name, name, kChangedName); }
    const std::wstring& GetHost() const { return record_.Host; }
    void SetHost(const wchar_t* host) { SetText(record_.Host, host, kChangedHost); }
    uint32_t GetRtspPort() const { return record_.RtspPort; }
    void SetRtspPort(uint32_t port);
    const std::wstring& GetUser() const { return record_.User; }
    void SetUser(const wchar_t* user) { SetText(record_.User, user, kChangedUser); }
    const std::wstring& GetPassword() const { return record_.Password; }
    void SetPassword(const wchar_t* password) { SetText(record_.Password, password, kChangedPassword); }

    uint32_t ChangeMask() const { return changeMask_; }
    void ClearChangeMask() { changeMask_ = 0; }
    void SetRecord(const DeviceRow& record) { record_ = record; }
    void CopyRecordTo(DeviceRow* out) const { *out = record_; }

private:
    void SetText(std::wstring& field, const wchar_t* text, uint32_t bit);

    DeviceRow record_;
    uint32_t changeMask_ = 0;
};

// ---- table rows -----------------------------------------------------------------------------------

// The columns of a tbDevice row the receiver keeps. A text longer than its
// field (Name and Host 127 characters, User 31, Password 63, or more bytes
// than that in the system code page) is read as empty.
struct ReceiverRow {
    uint32_t id = 0;
    uint16_t rtspPort = 0;  // the low 16 bits of the column
    std::wstring name, host, user, password;
};

inline constexpr size_t kMaxDeviceRows = 1024;

using DeviceLog = std::function<void(const std::string&)>;

// The row with the field rules above applied (an over-long text is empty).
ReceiverRow KeptRow(uint32_t id, uint32_t rtspPort, const std::wstring& name, const std::wstring& host,
                    const std::wstring& user, const std::wstring& password);

// How one program reads its server's device table from the open file, with
// the contract of ReadDevices. The receiver core is the same for every
// server build; only this reader differs.
using DeviceReader = std::function<int(CAdoDatabase&, std::vector<ReceiverRow>*, const DeviceLog&)>;

// KDXServer's table: every row in id order, at most kMaxDeviceRows; -1 when
// the table cannot be read (said through log, never in a message box: the
// caller is a worker thread), else the number of rows (0 for an empty table).
int ReadDevices(CAdoDatabase& db, std::vector<ReceiverRow>* rows, const DeviceLog& log = {});

// ---- the map and its sync --------------------------------------------------------------------------

using DeviceMap = std::map<uint32_t, std::unique_ptr<CIDevice>>;

// What a sync pass tells its owner, each under the map's lock.
struct SyncHooks {
    // Every device of the table, after its update: queue its upload address.
    std::function<void(const DeviceRow&)> queuePush;
    // A device that came or whose host or port changed: admit it to the
    // upload service; a device that went: withdraw it.
    std::function<void(const CIDevice&)> admit;
    std::function<void(const CIDevice&)> withdraw;
};

// One pass over the rows read (readResult as ReadDevices answered): a failed
// read leaves the map as it is; otherwise rows update, add and (those whose
// id is gone) remove devices. Call it with the map's lock held.
void SyncDevices(DeviceMap& map, const std::vector<ReceiverRow>& rows, int readResult, const SyncHooks& hooks);

// ---- peer look-up ------------------------------------------------------------------------------

// The id of the first device, in id order, whose host is the peer's dotted
// address (a dotted host is compared as it is; a name is resolved, with the
// device's RTSP port, and its first IPv4 address compared). False when none.
// Call it with the map's lock held.
bool FindDeviceByPeer(const DeviceMap& map, const std::string& peer, uint32_t* id);
