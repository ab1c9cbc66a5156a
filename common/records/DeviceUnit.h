#pragma once
// The device record: one door station (or device-group row) as the server's
// device objects, the operator client's device objects and the upload
// receiver hold it. An in-process record (wide texts, id lists), built by one
// constructor whose defaults every program shares; it never crosses a file or
// wire boundary as bytes. One field per tbDevice column plus run-time fields.
#include <cstdint>
#include <string>
#include <vector>

struct DEVICE_UNIT {
    uint32_t Type = 2;  // byte 0 the kind (3 door station, 9 device group), byte 1 the model
    uint32_t ID = 0;    // a multiple of 10 for devices
    uint32_t ParentID = 0;
    uint32_t ChannelNum = 0;
    uint32_t ChannelCount = 0;
    uint32_t ParentRegionID = 0;
    uint32_t HostType = 1;  // 1: Host is an address
    std::wstring Host;
    uint32_t Protocol = 1;
    uint32_t HttpPort = 80;
    uint32_t RtspPort = 554;  // also the alarm link of the text-protocol stations
    std::wstring Name;
    std::wstring Describe;
    std::wstring User;      // stream account
    std::wstring Password;  // stream account
    std::wstring Field50;   // web account
    std::wstring Field51;   // web password
    std::wstring Field47;   // door PIN of door 0
    std::wstring Field48;   // door PIN of door 1
    uint32_t PlayStreamMode = 0;
    uint32_t RecStreamMode = 0;
    uint32_t BackgroundRecord = 0;
    uint32_t RecScheduleID = 0;
    uint32_t TriggerID[17] = {};  // the first is column TriggerID_md
    uint32_t ParentGroupID = 0;
    int32_t GroupSeq = -1;
    uint32_t TransSvrHostType = 1;
    uint32_t TransType = 0;
    std::wstring TransSvrHost;
    uint32_t TransSvrPort = 554;
    uint32_t SpareValue = 0;  // no column
    // Carried only: copied with the record, read by nobody.
    uint32_t SpareWord1 = 0;
    uint8_t SpareText[80] = {};
    uint32_t LinkStatus = 10;  // 10 no link, 11 login refused, 0 logged in
    uint32_t SpareWord2 = 0;
    std::vector<uint32_t> SpareIds;
    std::vector<uint32_t> Field49;  // ids of the device groups the device belongs to
    uint32_t SpareValues[4] = {16, 5, 0, 0};
    uint32_t Field37 = 0;  // 1: the station is reached over HTTPS

    uint8_t Kind() const { return uint8_t(Type & 0xFF); }
    uint8_t Model() const { return uint8_t((Type >> 8) & 0xFF); }
};

// Link states of a device: stored (0, 10, 11) and sent to the clients (12).
enum DeviceLinkStatus : uint32_t {
    kLinkLoggedIn = 0,
    kLinkDown = 10,
    kLinkRefused = 11,
    kLinkAlive = 12,
};
