#pragma once
// The devices table (tbDevice): one row per door station or device group.
//
// The device objects and their map belong to the device code; these
// operations work on DeviceRow, the table's view of a device record, which
// the device code copies to and from its DEVICE_UNIT field by field (same
// names). Stream and web passwords and door PINs are sealed in the table
// (TableSettings.h's secret box) and plain in DeviceRow.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/db/AdoDatabase.h"
#include "server/db/tables/TableText.h"  // DeviceFolderName

struct DeviceRow {
    uint32_t Type = 2;  // byte 0 the kind (9 = device group), byte 1 the model
    uint32_t ID = 0;
    uint32_t ParentID = 0;
    uint32_t ChannelNum = 0;
    uint32_t ChannelCount = 0;
    uint32_t ParentRegionID = 0;
    uint32_t HostType = 1;
    std::wstring Host;
    uint32_t Protocol = 1;
    uint32_t HttpPort = 80;
    uint32_t RtspPort = 554;
    std::wstring Name;
    std::wstring Describe;
    std::wstring User;  // stream login
    std::wstring Password;
    std::wstring WebUser;      // Field50
    std::wstring WebPassword;  // Field51
    std::wstring DoorPin[2];   // Field47, Field48
    uint32_t PlayStreamMode = 0;
    uint32_t RecStreamMode = 0;
    uint32_t BackgroundRecord = 0;
    uint32_t RecScheduleID = 0;
    uint32_t TriggerID[17] = {};  // the first is TriggerID_md
    uint32_t ParentGroupID = 0;
    int32_t GroupSeq = -1;
    uint32_t TransSvrHostType = 1;
    uint32_t TransType = 0;
    std::wstring TransSvrHost;
    uint32_t TransSvrPort = 554;
    std::vector<int> Groups;  // Field49: ids of the groups the device belongs to
    uint32_t Https = 0;       // Field37

    uint8_t Kind() const { return uint8_t(Type & 0xFF); }
    uint8_t Model() const { return uint8_t((Type >> 8) & 0xFF); }
    // Models 6, 7 and 8 are door stations reached over HTTP.
    bool IsHttpStation() const { return Model() >= 6 && Model() <= 8; }
};

// Start-up: every row in id order, with ChannelNum 1 and door PINs of at
// most 8 characters; make is called once per row. FALSE when the query
// fails (logged). Rows whose sealed values cannot be opened are loaded with
// those values empty (logged).
BOOL LoadDeviceRows(const std::function<void(const DeviceRow&)>& make, CAdoDatabase& db = SystemDataDb);

// 1 when the row was written. The record's ID must be chosen already.
int InsertDevice(const DeviceRow& row, CAdoDatabase& db = SystemDataDb);
// Rewrites the row of row.ID (Type, ParentID and ChannelCount stay);
// 1 when the statement ran, also when no row has the id.
int UpdateDevice(const DeviceRow& row, CAdoDatabase& db = SystemDataDb);
// Deletes one row; id 0 deletes nothing and gives 0.
int DeleteDevice(uint32_t id, CAdoDatabase& db = SystemDataDb);
// Every row, only on an explicit request for all.
int DeleteAllDevices(CAdoDatabase& db = SystemDataDb);

// Seals the device secrets an older table holds in the clear, in one
// transaction. Safe to run at every start; FALSE without a secret box.
BOOL UpgradeDeviceSecrets(CAdoDatabase& db = SystemDataDb);
