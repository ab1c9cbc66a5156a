/*
 * Reads the server's device list into plain records, brings the shared device map in line with
 * them, and runs two worker threads around that work. The map lock is held for the copy, each
 * lookup and each insertion, while setters and hooks run outside it. A fetched list can cross
 * threads through a one-slot hand-off guarded by a generation number. Both workers change their
 * flags under a mutex, wake through a condition variable and release the mutex around callbacks,
 * so a slow callback does not block a caller that sets a flag.
 */
#include "manager/devices/DeviceListRefresh.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "common/SharedText.h"
#include "common/json/ZBJson.h"
#include "common/records/DeviceGroupIds.h"
#include "manager/devices/CEGDevice.h"
#include "manager/devices/DeviceMap.h"

namespace {

// The size counts a terminator as a char array would, so 128 keeps 127 bytes and 9 keeps 8. It
// must be at least 1, because size - 1 would wrap at 0.
std::string Field(ZBJson& item, const char* key, size_t size) {
    const char* text = item.getString(key, "");
    std::string out = text ? text : "";
    if (out.size() > size - 1) out.resize(size - 1);
    return out;
}

std::wstring Wide(const std::string& text) { return AnsiToCString(text.c_str()); }

// Shared by the update and the insert path of ApplyDeviceList; both skip it for groups, which may
// come without an address.
void SetConnectionFields(CIDevice& device, const DEVICE_LIST_ITEM& item) {
    device.SetRtspPort(item.rtspPort);
    device.SetHttpPort(item.webPort);
    device.SetHttps(item.https);
    device.SetGroupList(ParseDeviceGroupIds(item.deviceGroups));
    device.SetHost(Wide(item.addr).c_str());
    device.SetHostType(HostTypeOf(item.addr));
    device.SetUser(Wide(item.rtspUser).c_str());
    device.SetPassword(Wide(item.rtspPassword).c_str());
    device.SetWebUser(Wide(item.webUser).c_str());
    device.SetWebPassword(Wide(item.webPassword).c_str());
    // The door PIN setter is reached through CEGDevice, so a device of another class keeps its
    // other fields and skips the PINs.
    if (auto* eg = dynamic_cast<CEGDevice*>(&device)) {
        eg->SetDoorPinPassword(0, Wide(item.doorPin1).c_str());
        eg->SetDoorPinPassword(1, Wide(item.doorPin2).c_str());
    }
    device.SetTransType(item.trans);
    device.SetProtocol(item.protocol);
}

}  // namespace

uint32_t HostTypeOf(const std::string& addr) {
    int a = -1, b = -1, c = -1, d = -1;
    if (std::sscanf(addr.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d) != 4) return 2;
    for (int v : {a, b, c, d})
        if (v < 0 || v > 255) return 2;
    return 1;
}

std::vector<DEVICE_LIST_ITEM> ParseDeviceList(const char* reply, size_t length) {
    std::vector<DEVICE_LIST_ITEM> items;
    if (!reply || length == 0) return items;
    ZBJson envelope(true);
    if (!envelope.parse(reply, length)) return items;
    // The payload is JSON text held inside a string member, hence the second parse below.
    const char* dataText = envelope.getString("data", nullptr);
    if (!dataText) return items;
    ZBJson data(true);
    if (!data.parse(dataText)) return items;
    auto* list = dynamic_cast<ZBJsonArray*>(data.getArray("list"));
    if (!list) return items;
    // A reply without a total counts as 0 and gives no items; a larger total than the cap stops at
    // 1024.
    const int total = data.getNumber("total", 0);
    for (int i = 0; i < total && i < static_cast<int>(kMaxDeviceListItems); ++i) {
        ZBJson* item = list->getItem(static_cast<unsigned>(i));
        if (!item) continue;
        DEVICE_LIST_ITEM it;
        // A missing id turns from -1 into 0xFFFFFFFF, the same value the struct starts with.
        it.id = static_cast<uint32_t>(item->getNumber("id", -1));
        it.type = static_cast<uint32_t>(item->getNumber("type", 0));
        it.name = Field(*item, "name", 128);
        it.addr = Field(*item, "addr", 255);
        it.rtspUser = Field(*item, "rtsp_user", 32);
        it.rtspPassword = Field(*item, "rtsp_password", 64);
        it.webUser = Field(*item, "web_user", 32);
        it.webPassword = Field(*item, "web_password", 64);
        it.doorPin1 = Field(*item, "doorpinpassword", 9);
        it.doorPin2 = Field(*item, "doorpinpassword2", 9);
        it.deviceGroups = Field(*item, "device_group", 97);
        it.protocol = static_cast<uint8_t>(item->getNumber("protocol", 1));
        it.trans = static_cast<uint8_t>(item->getNumber("trans", 0));
        it.https = static_cast<uint8_t>(item->getNumber("https", 0));
        it.linkStatus = static_cast<uint8_t>(item->getNumber("link_status", 10));
        it.rtspPort = static_cast<uint16_t>(item->getNumber("rtspport", 554));
        it.webPort = static_cast<uint16_t>(item->getNumber("webport", 443));
        items.push_back(std::move(it));
    }
    // Stability keeps the server's order on both sides: types 3, 9, 1, 9 become 9, 9, 3, 1.
    // ApplyDeviceList therefore meets groups before the other devices.
    std::stable_sort(items.begin(), items.end(), [](const DEVICE_LIST_ITEM& a, const DEVICE_LIST_ITEM& b) {
        return a.type == kDeviceTypeGroup && b.type != kDeviceTypeGroup;
    });
    return items;
}

void ApplyDeviceList(const std::vector<DEVICE_LIST_ITEM>& items, const DeviceListHooks& hooks,
                     uint32_t* highestIdTenth) {
    // Starts as a copy of the whole map; each id found in the list is struck off, and what is left
    // at the end has vanished.
    std::map<uint32_t, CIDevice*> vanished;
    {
        std::lock_guard lock(DeviceMapLock());
        vanished = TheDeviceMap();
    }
    for (const DEVICE_LIST_ITEM& item : items) {
        CIDevice* device = nullptr;
        {
            std::lock_guard lock(DeviceMapLock());
            // Matched by the id the object itself reports, not by its key, so the whole map is
            // walked.
            for (auto& [id, d] : TheDeviceMap())
                if (d && d->GetID() == item.id) device = d;
        }
        const bool group = item.type == kDeviceTypeGroup;
        if (device) {
            vanished.erase(item.id);
            device->SetType(item.type);
            device->SetLinkStatus(item.linkStatus);
            device->SetName(Wide(item.name).c_str());
            if (!group) SetConnectionFields(*device, item);
            // Called before the dirty mask is cleared, so the hook can still see what the setters
            // changed.
            if (hooks.updated) hooks.updated(device);
            device->ClearDirtyMask();
            continue;
        }
        // Applies to new ids alone: a known device has already been updated and left the loop
        // above.
        if (item.name.empty() || (item.addr.empty() && !group)) continue;
        auto* created = new CEGDevice();
        // Integer division: id 57 gives 5, which replaces a stored 4 but not a stored 6.
        if (highestIdTenth && item.id / 10 >= *highestIdTenth) *highestIdTenth = item.id / 10;
        created->SetID(item.id);
        created->SetType(item.type);
        created->SetLinkStatus(item.linkStatus);
        created->SetName(Wide(item.name).c_str());
        if (!group) {
            SetConnectionFields(*created, item);
            created->SetChannelNum(1);
            created->SetTransSvrHostType(1);
            created->SetTransSvrPort(hooks.transServerPort);
        }
        bool added = false;
        {
            std::lock_guard lock(DeviceMapLock());
            // The map owns the object only if the insertion took place; emplace leaves an existing
            // entry as it was.
            added = TheDeviceMap().emplace(item.id, created).second;
        }
        if (!added) {  // the id's entry is held by an object that answers to another id
            delete created;
            continue;
        }
        if (!group && hooks.inserted) hooks.inserted(created);
        created->ClearDirtyMask();
    }
    // Walks the copy, so RemoveDevice can erase from the live map without disturbing this loop.
    for (auto& [id, device] : vanished) {
        if (hooks.vanished)
            hooks.vanished(id);
        else
            RemoveDevice(id);
    }
}

// ---- the hand-off to the user-interface thread ----------------------------------------------

uint64_t FetchedDeviceList::Ticket() {
    std::lock_guard lock(mutex_);
    return generation_;
}

// With ticket 3 taken and Supersede raising the generation to 4, the list offered with 3 is
// dropped.
void FetchedDeviceList::Offer(uint64_t ticket, std::vector<DEVICE_LIST_ITEM> items) {
    std::lock_guard lock(mutex_);
    if (ticket != generation_) return;
    waitingTicket_ = ticket;
    waiting_ = std::move(items);
}

void FetchedDeviceList::Supersede() {
    std::lock_guard lock(mutex_);
    ++generation_;
    waiting_.reset();
}

std::optional<std::vector<DEVICE_LIST_ITEM>> FetchedDeviceList::Take() {
    std::lock_guard lock(mutex_);
    std::optional<std::vector<DEVICE_LIST_ITEM>> taken;
    if (waiting_ && waitingTicket_ == generation_) taken = std::move(waiting_);
    // Moving from an optional leaves it engaged, so the slot has to be emptied explicitly.
    waiting_.reset();
    return taken;
}

// ---- the worker ---------------------------------------------------------------------------

void DeviceListRefresher::Start(unsigned sleepMs) {
    if (thread_.joinable()) return;
    sleepMs_ = sleepMs;
    run_ = true;
    thread_ = std::thread([this] { Run(); });
}

// Clearing the pause request as well lets a paused worker leave its wait. The join happens outside
// the mutex, which Run needs to finish.
void DeviceListRefresher::Stop() {
    {
        std::lock_guard lock(mutex_);
        run_ = false;
        pauseRequested_ = false;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// Must not be called from the refresh callback: the worker would wait for itself to reach the
// paused state. Without a started worker it returns at once.
void DeviceListRefresher::Pause() {
    std::unique_lock lock(mutex_);
    pauseRequested_ = true;
    cv_.notify_all();
    cv_.wait(lock, [this] { return paused_ || !run_ || !thread_.joinable(); });
}

bool DeviceListRefresher::PauseRequested() {
    std::lock_guard lock(mutex_);
    return pauseRequested_;
}

void DeviceListRefresher::Resume() {
    {
        std::lock_guard lock(mutex_);
        pauseRequested_ = false;
    }
    cv_.notify_all();
}

void DeviceListRefresher::Run() {
    std::unique_lock lock(mutex_);
    while (run_) {
        if (pauseRequested_) {
            paused_ = true;
            cv_.notify_all();
            cv_.wait(lock, [this] { return !pauseRequested_ || !run_; });
            paused_ = false;
            // Goes back to test run_ first; after a Resume the next refresh then follows without
            // the usual sleep.
            continue;
        }
        lock.unlock();
        refresh_();
        lock.lock();
        // About a minute between refreshes, in steps that a pause or the end cuts short.
        for (int i = 0; i < 600 && run_ && !pauseRequested_; ++i)
            cv_.wait_for(lock, std::chrono::milliseconds(sleepMs_), [this] { return !run_ || pauseRequested_; });
    }
}

void DevCfgWaiter::Start() {
    if (thread_.joinable()) return;
    run_ = true;
    thread_ = std::thread([this] { Run(); });
}

void DevCfgWaiter::Stop() {
    {
        std::lock_guard lock(mutex_);
        run_ = false;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// There is one slot: a second request made before the first is served replaces its mode.
void DevCfgWaiter::Request(int mode) {
    {
        std::lock_guard lock(mutex_);
        mode_ = mode;
        requested_ = true;
    }
    cv_.notify_all();
}

void DevCfgWaiter::Closed() {
    {
        std::lock_guard lock(mutex_);
        open_now_ = false;
    }
    cv_.notify_all();
}

void DevCfgWaiter::Run() {
    std::unique_lock lock(mutex_);
    while (run_) {
        // Looked at every 100 ms, as a request set without a notification is seen too.
        cv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return !run_ || requested_; });
        if (!run_ || !requested_) continue;
        lock.unlock();
        // Can block until a running refresh ends, so the mutex is free meanwhile and Request and
        // Stop still get through.
        if (refresher_) refresher_->Pause();
        lock.lock();
        // Cleared after the pause, so requests that came in during it merge into this one. A
        // request made while the window is open stays set and is served next.
        requested_ = false;
        // Set before the callback runs, so a Closed() that arrives before open_ returns is not
        // overwritten.
        open_now_ = true;
        const int mode = mode_;
        lock.unlock();
        if (open_) open_(mode);
        lock.lock();
        cv_.wait(lock, [this] { return !run_ || !open_now_; });
        open_now_ = false;
        lock.unlock();
        // Reached when the worker is stopped too, so the refresher is not left paused.
        if (refresher_) refresher_->Resume();
        lock.lock();
    }
}
