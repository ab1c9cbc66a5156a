// The data codes that concern devices (0, 1, 2, 13, 20, 21, 22) and the
// device and record-file kinds of the configuration import (0x2, 0x100).
//
// Sections: helpers / the relay's look-ups / device list / record files and
//           the log query / cards and log pulls / device import / record-file
//           import / registration
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/records/DeviceLogUnit.h"
#include "common/records/PersonelUnit.h"
#include "common/records/UserUnit.h"
#include "egserver/NQEGServer.h"
#include "egserver/device/RecordFile.h"
#include "log/log.h"
#include "server/db/AdoDatabase.h"
#include "server/db/tables/Devices.h"
#include "server/devices/RecordFiles.h"
#include "server/protocol/CommandDispatch.h"
#include "server/protocol/DataCodes.h"
#include "server/protocol/DataDispatch.h"
#include "server/protocol/DataImport.h"
#include "server/protocol/RecordFileBlocks.h"
#include "server/protocol/devices/DeviceProtocolImpl.h"

using namespace devproto;

namespace {
// ---- helpers ----------------------------------------------------------------------------------

// A record text into a fixed field when it has at most maxBytes bytes; else
// the field stays empty.
template <size_t N>
void PutText(char (&field)[N], const std::string& text, size_t maxBytes) {
    std::memset(field, 0, N);
    if (text.size() <= maxBytes && text.size() < N) std::memcpy(field, text.data(), text.size());
}

DeviceMap::Ptr ChannelDevice(int channel) {
    return channel < 0 ? nullptr : Devices().Find(static_cast<uint32_t>(channel / 10 * 10));
}

// ---- the relay's look-ups ---------------------------------------------------------------------

// 0: where the stream of a channel comes from.
int DeviceLookup(int channel, void* data, int* out) {
    *out = 0;
    DeviceMap::Ptr d = ChannelDevice(channel);
    if (!data || !d) return 1;
    DEVICE_ADDRESS a{};
    const bool main = static_cast<uint32_t>(channel) == d->GetID();
    a.kind = 0;
    a.transport = 1;
    PutText(a.host, Ansi(d->GetHost()), 253);
    a.channel = main ? 0 : 4;  // the stream kind: the device's own, or a sub-stream
    a.port = static_cast<uint16_t>(d->GetRtspPort());
    PutText(a.user, Ansi(d->GetUser()), 30);
    PutText(a.password, Ansi(d->GetPassword()), 62);
    const uint32_t model = (d->GetType() >> 8) & 0xFF;
    if (model >= 6 && model <= 8)
        PutText(a.path, main ? "velmoracine/main_stream" : "velmoracine/sub_stream", sizeof a.path - 1);
    std::memcpy(data, &a, sizeof a);
    *out = 1;
    return 1;
}

// 1: whether the key query's channel belongs to a device.
int KeyQuery(int, void* data, int* out) {
    *out = 0;
    if (!data) return 1;
    DEVICE_ADDRESS a;
    std::memcpy(&a, data, sizeof a);
    if (!ChannelDevice(a.channel)) return 1;
    a.answeredChannel = a.channel;
    std::memcpy(data, &a, sizeof a);
    *out = 1;
    return 1;
}

// ---- device list -----------------------------------------------------------------------------------
#pragma pack(push, 1)
struct DeviceEntry {
    uint32_t id;
    uint32_t type;
    char name[128];
    char address[255];
    char user[32];
    char password[64];
    char pin1[9];
    char pin2[9];
    uint8_t protocol;
    uint8_t trans;
    uint8_t unused;
    uint16_t rtspPort;
    uint16_t httpPort;
};
#pragma pack(pop)
static_assert(sizeof(DeviceEntry) == 512);
static_assert(offsetof(DeviceEntry, pin2) == 496);
static_assert(offsetof(DeviceEntry, rtspPort) == 508);

// 2: one entry per device (value 0) or for the device of value. No action of
// the library sends it, so the buffer's size comes in *out (bytes).
int DeviceList(int value, void* data, int* out) {
    const int bytes = *out;
    *out = 0;
    if (!data || bytes < static_cast<int>(sizeof(DeviceEntry))) return 1;
    const size_t room = size_t(bytes) / sizeof(DeviceEntry);
    std::vector<DeviceMap::Ptr> list;
    if (value == 0)
        list = Devices().Snapshot();
    else if (DeviceMap::Ptr d = Devices().Find(static_cast<uint32_t>(value)))
        list.push_back(d);
    size_t n = 0;
    for (const DeviceMap::Ptr& d : list) {
        if (n >= room) break;
        DeviceEntry e{};
        e.id = d->GetID();
        e.type = d->GetType();
        PutText(e.name, Ansi(d->GetName()), sizeof e.name - 1);
        PutText(e.address, Ansi(d->GetHost()), sizeof e.address - 1);
        PutText(e.user, Ansi(d->GetUser()), sizeof e.user - 1);
        PutText(e.password, Ansi(d->GetPassword()), sizeof e.password - 1);
        PutText(e.pin1, Ansi(d->GetDoorPinPassword(0)), sizeof e.pin1 - 1);
        PutText(e.pin2, Ansi(d->GetDoorPinPassword(1)), sizeof e.pin2 - 1);
        e.protocol = static_cast<uint8_t>(d->GetProtocol());
        e.trans = static_cast<uint8_t>(d->GetTransType());
        e.rtspPort = static_cast<uint16_t>(d->GetRtspPort());
        e.httpPort = static_cast<uint16_t>(d->GetHttpPort());
        std::memcpy(static_cast<char*>(data) + n * sizeof e, &e, sizeof e);
        ++n;
    }
    *out = static_cast<int>(n);
    return 1;
}

// ---- record files and the log query -----------------------------------------------------------

// 13: value 1 is the operation log (the log right); any other value lists
// the record files of every device (0) or of the device of value. *out on
// entry is the buffer's size; entries follow a leading word of 0.
int LogQuery(int value, void* data, int* out) {
    const int rights = CurrentRequestRights();
    if (value == 1) {
        if (rights != RIGHT_ALL && (rights & RIGHT_LOGS) == 0) {
            *out = 0;
            return 0;
        }
        return OperationLogQueryCode(data, out);
    }
    const int bytes = *out;
    *out = 0;
    if (!data || bytes < 8) return 1;
    uint32_t range[2];
    std::memcpy(range, data, sizeof range);
    std::vector<DeviceMap::Ptr> list;
    if (value == 0)
        list = Devices().Snapshot();
    else if (DeviceMap::Ptr d = Devices().Find(static_cast<uint32_t>(value)))
        list.push_back(d);
    // The folders are read without the map's lock.
    std::vector<RecordFileEntry> entries;
    for (const DeviceMap::Ptr& d : list)
        ListRecordFiles(d->GetID(), d->GetName(), range[0], range[1], &entries, nullptr);
    const size_t room = (size_t(bytes) - 4) / sizeof(RecordFileEntry);
    if (entries.size() > room)
        WriteLog("logquery: %zu record files found, %zu listed (the reply's room)", entries.size(), room);
    const size_t n = std::min(entries.size(), room);
    std::memset(data, 0, 4);
    if (n) std::memcpy(static_cast<char*>(data) + 4, entries.data(), n * sizeof(RecordFileEntry));
    *out = static_cast<int>(n);
    return 1;
}

// ---- cards and log pulls ----------------------------------------------------------------------------

// 20: the station's first 1,000 cards as person records; the library's
// buffer holds 4 MiB. Pages count from 1 (a page 0 holds no card).
int CardsFromDevice(int value, void* data, int* out) {
    *out = 0;
    DeviceMap::Ptr d = Devices().Find(static_cast<uint32_t>(value));
    if (!d || !data) return 1;
    const int n = d->GetCardsPage(nullptr, nullptr, static_cast<PERSONEL_UNIT*>(data), 1, 1000);
    *out = n > 0 ? std::min(n, 1000) : 0;
    return 1;
}

// 21: a card noted for a device (device in the high 16 bits of value, the
// operation in the low); cards reach the stations by the user sync.
int CardToDevice(int value, void* data, int* out) {
    const uint32_t id = static_cast<uint32_t>(value) >> 16;
    const int operation = value & 0xFFFF;
    if (!Devices().Find(id)) {
        *out = -1;
        return 1;
    }
    *out = 0;
    std::string card;
    if (data) {
        PERSONEL_UNIT p;
        std::memcpy(&p, data, sizeof p);
        card.assign(p.CardNum, strnlen(p.CardNum, sizeof p.CardNum));
    }
    LogClientOperation(operation == 0   ? kOpCardAddedToDevice
                       : operation == 1 ? kOpCardChangedOnDevice
                                        : kOpCardOtherToDevice,
                       Wide(card).c_str());
    return 1;
}

// 22: the device's access-log pull runs now.
int SyncLogFromDevice(int value, void*, int* out) {
    *out = 0;
    if (DeviceMap::Ptr d = Devices().Find(static_cast<uint32_t>(value))) d->RequestLogPull();
    return 1;
}

// ---- device import -------------------------------------------------------------------------------

template <size_t N>
std::wstring RecordText(const char (&field)[N]) {
    return Wide(std::string(field, strnlen(field, N)));
}

// Every device replaced by the block's, with the ids 10, 20, ... in order;
// the objects follow once the table is written.
bool ImportDevices(std::span<const uint8_t> block) {
    if (!DeleteAllDevices()) return false;
    for (size_t i = 0; (i + 1) * sizeof(DeviceImportRecord) <= block.size(); ++i) {
        DeviceImportRecord in;
        std::memcpy(&in, block.data() + i * sizeof in, sizeof in);
        DEVICE_UNIT r;
        r.ID = static_cast<uint32_t>(10 * (i + 1));
        r.Type = in.type;
        r.Name = RecordText(in.name);
        r.Host = RecordText(in.host);
        r.User = RecordText(in.user);
        r.Password = RecordText(in.password);
        // The web account rides along so that web stations can log in after a restore.
        r.Field50 = RecordText(in.webUser);
        r.Field51 = RecordText(in.webPassword);
        r.Field47 = RecordText(in.pin1);
        r.Field48 = RecordText(in.pin2);
        r.RtspPort = in.rtspPort;
        r.HttpPort = in.httpPort;
        r.ChannelNum = 1;
        r.ChannelCount = 1;
        r.HostType = 1;
        r.Protocol = 1;
        r.PlayStreamMode = 0;
        r.TransSvrHostType = 1;
        r.TransType = 0;
        r.Field37 = 0;
        if (r.Name.size() > kMaxDeviceName || !InsertDevice(nullptr, r)) return false;
    }
    return true;
}

// ---- record-file import --------------------------------------------------------------------------
// Each block's file goes into the folder of the device it names, as
// "yyyymmdd_n.log2".
bool ImportRecordFiles(std::span<const uint8_t> block) {
    std::map<std::string, uint32_t> byName;
    for (const DeviceMap::Ptr& d : Devices().Snapshot()) byName.emplace(Ansi(d->GetName()), d->GetID());
    RecordFilePlace place;
    place.folderOf = [&byName](const std::string& deviceName) {
        auto device = byName.find(deviceName);
        return device == byName.end() ? std::string() : RecordFolder(device->second);
    };
    place.makeFolder = kdx::records::EnsureFolder;
    place.extension = kdx::records::kRecordExtension;
    return ImportRecordFileBlocks(block, place);
}
}  // namespace

// ---- registration --------------------------------------------------------------------------------
void RegisterDeviceDataCodes() {
    const DataCodeRow rows[] = {
        // The relay asks after its own cookie check, on its own thread.
        {NQEG_DATA_DEVICE_LOOKUP, DeviceLookup, RIGHT_NONE, 0, false},
        {NQEG_DATA_KEY_QUERY, KeyQuery, RIGHT_NONE, 0, false},
        {NQEG_DATA_DEVICE_LIST, DeviceList, RIGHT_DEVICES},
        // The attendance pane reads the record files too.
        {NQEG_DATA_LOG_QUERY, LogQuery, RIGHT_LOGS | RIGHT_ATTENDANCE},
        {NQEG_DATA_CARDS_FROM_DEVICE, CardsFromDevice, RIGHT_DEVICES | RIGHT_PERSONNEL, -2},
        {NQEG_DATA_CARD_TO_DEVICE, CardToDevice, RIGHT_DEVICES | RIGHT_PERSONNEL, -2},
        {NQEG_DATA_SYNC_LOG_FROM_DEVICE, SyncLogFromDevice, RIGHT_LOGS | RIGHT_DEVICES, -2},
    };
    RegisterDataHandlers(rows);
}

void RegisterDeviceImports() {
    const ImportKind kinds[] = {
        {0x2, sizeof(DeviceImportRecord), RIGHT_DEVICES, true, ImportDevices, ReplaceDeviceObjects},
        {0x100, 0, RIGHT_LOGS | RIGHT_DEVICES, false, ImportRecordFiles, nullptr},
    };
    RegisterImportKinds(kinds);
}
