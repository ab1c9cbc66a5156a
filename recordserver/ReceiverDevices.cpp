// Sections: device object / table rows / the map and its sync / peer look-up
#include "recordserver/ReceiverDevices.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cwchar>

#include "common/SharedNet.h"
#include "common/SharedText.h"
#include "platform/base/codepage.h"

// ---- device object ----------------------------------------------------------------------------

bool CIDevice::SetID(uint32_t id) {
    // An id of 0 is refused, which is how SyncDevices drops a row without a usable id.
    if (id == 0) return false;
    if (record_.ID != id) {
        record_.ID = id;
        changeMask_ |= kChangedId;
    }
    return true;
}

void CIDevice::SetRtspPort(uint32_t port) {
    if (record_.RtspPort == port) return;
    record_.RtspPort = port;
    changeMask_ |= kChangedRtspPort;
}

// The bit is marked only on a real change. SyncDevices relies on this: the host and port bits
// decide whether a device is admitted again, so marking an equal text would admit it on each pass.
void CIDevice::SetText(std::wstring& field, const wchar_t* text, uint32_t bit) {
    if (!text || field == text) return;
    field = text;
    changeMask_ |= bit;
}

// ---- table rows -----------------------------------------------------------------------------------

namespace {
// The text when it has at most maxChars characters and fits fieldBytes in
// the system code page with its terminator; else empty.
std::wstring Kept(const std::wstring& text, size_t maxChars, size_t fieldBytes) {
    // Counts characters first, then tries the conversion into a scratch buffer whose content is
    // thrown away; only the fit matters. With two-byte characters a text of 100 needs 201 bytes,
    // so it passes as a host (255) but not as a name (128).
    if (text.size() > maxChars) return {};
    std::vector<char> field(fieldBytes, '\0');
    return WideToAnsi(field.data(), field.size(), text.c_str()) ? text : std::wstring();
}
}  // namespace

ReceiverRow KeptRow(uint32_t id, uint32_t rtspPort, const std::wstring& name, const std::wstring& host,
                    const std::wstring& user, const std::wstring& password) {
    ReceiverRow row;
    row.id = id;
    // Higher bits are cut off, not refused: 70000 becomes 4464.
    row.rtspPort = static_cast<uint16_t>(rtspPort & 0xFFFF);
    row.name = Kept(name, 127, 128);
    row.host = Kept(host, 127, 255);
    row.user = Kept(user, 31, 32);
    row.password = Kept(password, 63, 64);
    return row;
}

int ReadDevices(CAdoDatabase& db, std::vector<ReceiverRow>* rows, const DeviceLog& log) {
    rows->clear();
    const BOOL read = LoadDeviceRows(
        [&](const DeviceRow& r) {
            if (rows->size() < kMaxDeviceRows)
                rows->push_back(KeptRow(r.ID, r.RtspPort, r.Name, r.Host, r.User, r.Password));
        },
        db);
    // Rows may have been added before the failure, so callers must go by the answer and not by
    // what the vector holds.
    if (!read) {
        if (log) log("Reading the device table failed; the device list stays as it was");
        return -1;
    }
    return static_cast<int>(rows->size());
}

// ---- the map and its sync --------------------------------------------------------------------------

void SyncDevices(DeviceMap& map, const std::vector<ReceiverRow>& rows, int readResult, const SyncHooks& hooks) {
    // A failed read must stay distinct from an empty table: a result of 0 goes on and withdraws
    // every device.
    if (readResult < 0) return;
    DeviceMap candidates;
    // The old devices move aside and the map is refilled from the rows; whatever stays in
    // candidates has lost its row. With devices 1, 2, 3 and rows 2, 3, 3, 4, devices 2 and 3 move
    // back, the second row 3 is skipped, 4 is created and 1 is withdrawn.
    candidates.swap(map);
    for (const ReceiverRow& row : rows) {
        auto found = candidates.find(row.id);
        std::unique_ptr<CIDevice> device;
        bool fresh = false;
        if (found != candidates.end()) {
            device = std::move(found->second);
            candidates.erase(found);
            // Bits left from earlier changes would make the device look moved in this pass.
            device->ClearChangeMask();
        } else if (map.count(row.id) == 0) {
            device = std::make_unique<CIDevice>();
            if (!device->SetID(row.id)) continue;  // id 0: no device
            fresh = true;
        } else {
            continue;  // a second row of one id: the first one counts
        }
        device->SetRtspPort(row.rtspPort);
        device->SetName(row.name.c_str());
        device->SetHost(row.host.c_str());
        device->SetUser(row.user.c_str());
        device->SetPassword(row.password.c_str());
        const bool moved = (device->ChangeMask() & (CIDevice::kChangedHost | CIDevice::kChangedRtspPort)) != 0;
        device->ClearChangeMask();
        // Fresh is tested apart from moved, because a new device whose host and port equal the
        // record's defaults marks neither bit. A changed name or login alone does not admit again,
        // but still reaches the queue below.
        if ((fresh || moved) && hooks.admit) hooks.admit(*device);
        if (hooks.queuePush) {
            DeviceRow copy;
            device->CopyRecordTo(&copy);
            hooks.queuePush(copy);
        }
        map.emplace(row.id, std::move(device));
    }
    // The devices are destroyed when candidates goes out of scope, so the hook must not keep the
    // reference.
    for (auto& [id, device] : candidates)
        if (hooks.withdraw) hooks.withdraw(*device);
}

// ---- peer look-up ------------------------------------------------------------------------------

namespace {
// The dotted text of the host's first IPv4 address; empty when it has none.
std::string ResolveFirstIPv4(const std::string& host, uint32_t port) {
    addrinfo hints{};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list) return {};
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    const bool ok = inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) != nullptr;
    freeaddrinfo(list);
    return ok ? text : std::string();
}
}  // namespace

bool FindDeviceByPeer(const DeviceMap& map, const std::string& peer, uint32_t* id) {
    for (const auto& [deviceId, device] : map) {
        const std::string host = kdx::ToNarrow(device->GetHost());
        if (host.empty()) continue;
        // A name is resolved afresh on each call. One that does not resolve gives an empty
        // address, which matches no dotted peer, and the search goes on.
        const std::string address = IsValidIPv4(host.c_str()) ? host : ResolveFirstIPv4(host, device->GetRtspPort());
        if (address == peer) {
            *id = deviceId;
            return true;
        }
    }
    return false;
}
