// The device and device-group commands (0 to 11) and the configuration
// import of accounts and devices (30), with what the device side of the
// protocol shares.
//
// Every reply carries "res": "ok" when the work was done, else why not.
// The device map's lock is held for walks and look-ups only; a device talks
// to its station on its own threads (logins go to the device work queue).
//
// Sections: shared / device items / add, change, delete, list / search /
//           groups / configuration import / registration
#include <algorithm>
#include <cstring>

#include "common/json/ZBJson.h"
#include "common/records/DeviceGroupIds.h"
#include "common/records/UserUnit.h"
#include "log/log.h"
#include "platform/base/codepage.h"
#include "server/db/AdoDatabase.h"
#include "server/db/tables/Devices.h"
#include "server/db/tables/TableText.h"
#include "server/devices/DeviceEvents.h"
#include "server/devices/DeviceSettings.h"
#include "server/devices/DeviceSupport.h"
#include "server/devices/LanSearch.h"
#include "server/protocol/CommandDispatch.h"
#include "server/protocol/CommandTable.h"
#include "server/protocol/devices/DeviceProtocol.h"
#include "server/protocol/devices/DeviceProtocolImpl.h"
#include "server/protocol/TableJson.h"

// ---- shared ---------------------------------------------------------------------------------
namespace devproto {
namespace {
// Both pointers stay null until Bind has run, and Devices() and Search() dereference them without
// a check. So Bind has to come before the first command or data code that reaches for a device.
DeviceMap* g_devices = nullptr;
DeviceSearch* g_search = nullptr;
// The server's main window queues a login of the device (wParam) on its
// device work queue.
constexpr UINT kWmDeviceLogin = 1226;
}  // namespace

// Stores addresses only and takes no ownership, so the map and the search must outlive every
// handler that may still run.
void Bind(DeviceMap& devices, DeviceSearch& search) {
    g_devices = &devices;
    g_search = &search;
}
DeviceMap& Devices() { return *g_devices; }
DeviceSearch& Search() { return *g_search; }

// Protocol text is in the system's ANSI code page, while device records hold wide strings. Text
// read from a request goes through Wide, and text put into a reply goes through Ansi.
std::wstring Wide(const std::string& ansi) { return kdx::ToWide(ansi, CP_ACP); }
std::string Ansi(const std::wstring& wide) { return kdx::ToNarrow(wide, CP_ACP); }

// The 0 returned here becomes the handler's own return value. Success or failure of the command
// travels only in the reply's "res" field.
int Reply(ZBJson& reply, char** place) {
    SetReply(place, reply.writeBuffer());
    return 0;
}

// Only the id goes into the message, so nothing here keeps the device object alive while the login
// waits its turn.
void QueueLogin(uint32_t id) { PostDeviceWindowMessage(kWmDeviceLogin, static_cast<WPARAM>(id), 0); }

std::vector<uint32_t> GroupList(const std::string& text) { return ParseDeviceGroupIds(text); }

// Fills a whole record from one JSON item, for both adding and importing. The id is the caller's
// choice; the item's own "id" is not read here. A missing key gives empty text or 0. On false the
// record is already filled in, so the caller must drop it and not insert it.
bool RecordFromItem(ZBJson& item, uint32_t id, DEVICE_UNIT* r, std::string* refused) {
    auto text = [&](const char* key) { return Wide(item.getString(key, "")); };
    r->Type = static_cast<uint32_t>(item.getNumber("type", 0));
    r->ID = id;
    r->ChannelNum = 1;
    r->ChannelCount = 1;
    // WalkForAdd compares addresses only among devices of host type 1, so this value is what lets
    // the new device take part in later duplicate checks.
    r->HostType = 1;
    r->Host = text("addr");
    // Protocol, and the transfer type further down, are fixed for a new device whatever the item
    // says. onModifyDevice is the command here that reads "protocol" and "trans".
    r->Protocol = 1;
    r->HttpPort = static_cast<uint32_t>(item.getNumber("webport", 0));
    r->RtspPort = static_cast<uint32_t>(item.getNumber("rtspport", 0));
    r->Name = text("name");
    r->User = text("rtsp_user");
    r->Password = text("rtsp_password");
    r->Field50 = text("web_user");
    r->Field51 = text("web_password");
    r->Field47 = text("doorpinpassword");
    r->Field48 = text("doorpinpassword2");
    r->TransSvrHostType = 1;
    r->TransType = 0;
    r->PlayStreamMode = 0;
    // Only an exact 1 switches HTTPS on; any other number, 2 for example, is stored as 0.
    r->Field37 = item.getNumber("https", 0) == 1 ? 1 : 0;
    r->Field49 = GroupList(item.getString("device_group", ""));
    // The length is counted in wide characters after conversion, not in the bytes received. A name
    // of exactly kMaxDeviceName characters still passes.
    if (r->Name.size() > kMaxDeviceName) {
        *refused = "name too long";
        return false;
    }
    return true;
}

void ReplaceDeviceObjects() {
    // The old objects go first: a new device may take an old one's id.
    StopAllDevices(Devices());
    const int made = LoadDevices(Devices());
    WriteLog("Device table replaced: %d device objects", made);
}

// Lets op edit the group lists of all devices as plain int vectors, then writes the changed ones
// back to the devices. The map's lock is held from the snapshot to the write-back, so other users
// of the lock cannot change the map in between. It is recursive, which op needs: MakeObject takes
// it again on the same thread.
void WithGroupMembers(const std::function<void(std::vector<GroupMember>&)>& op) {
    DeviceMap& map = Devices();
    std::lock_guard<std::recursive_mutex> lock(map.Lock());
    const std::vector<DeviceMap::Ptr> all = map.Snapshot();
    // Sized once, before any address is taken. Each member points at its lists[i], and growing
    // this vector later would leave those pointers dangling.
    std::vector<std::vector<int>> lists(all.size());
    std::vector<GroupMember> members;
    for (size_t i = 0; i < all.size(); ++i) {
        for (uint32_t g : all[i]->GetDeviceGroups()) lists[i].push_back(static_cast<int>(g));
        members.push_back({all[i]->GetID(), &lists[i]});
    }
    op(members);
    // Goes by index through the earlier snapshot, where lists[i] belongs to all[i]. A device that
    // op itself put into the map is not in the snapshot, so its groups are left as they were made.
    for (size_t i = 0; i < all.size(); ++i) {
        std::vector<uint32_t> now(lists[i].begin(), lists[i].end());
        // Devices whose list came back the same are not touched, so SetDeviceGroups runs for real
        // changes only. The comparison includes order: 10, 20 and 20, 10 count as different.
        if (now != all[i]->GetDeviceGroups()) all[i]->SetDeviceGroups(now);
    }
}
}  // namespace devproto

using namespace devproto;
using kdx::tables::FieldText;

namespace {
// ---- device items --------------------------------------------------------------------------

std::string GroupText(const std::vector<uint32_t>& groups) {
    // Each id is followed by a semicolon, the last one too: groups 10 and 20 give "10;20;", and no
    // groups give an empty string.
    std::string text;
    for (uint32_t g : groups) text += std::to_string(g) + ";";
    return text;
}

// One device of the list. Passwords and door PINs only for operators whose
// rights cover devices; the others get the list without them.
void AddDeviceItem(ZBJson& item, const CIDevice& d, bool secrets) {
    // A withheld value is sent as an empty string under its usual key, so the item has the same
    // keys for every operator.
    auto secret = [&](const std::wstring& value) { return secrets ? Ansi(value) : std::string(); };
    item.addNumber("link_status", static_cast<int>(d.GetLinkStatus()));
    item.addString("name", Ansi(d.GetName()));
    item.addString("addr", Ansi(d.GetHost()));
    item.addString("rtsp_user", Ansi(d.GetUser()));
    item.addString("rtsp_password", secret(d.GetPassword()));
    item.addString("web_user", Ansi(d.GetWebUser()));
    item.addString("web_password", secret(d.GetWebPassword()));
    item.addString("doorpinpassword", secret(d.GetDoorPinPassword(0)));
    item.addString("doorpinpassword2", secret(d.GetDoorPinPassword(1)));
    item.addNumber("rtspport", static_cast<int>(d.GetRtspPort()));
    item.addNumber("webport", static_cast<int>(d.GetHttpPort()));
    item.addNumber("https", d.GetHttps() == 1 ? 1 : 0);
    item.addNumber("id", static_cast<int>(d.GetID()));
    item.addNumber("protocol", static_cast<int>(d.GetProtocol()));
    item.addNumber("trans", static_cast<int>(d.GetTransType()));
    // The full type goes out, upper bits included. Groups sit in the same map as devices and are
    // listed with them; a client tells them apart by the low byte, which is 9 for a group.
    item.addNumber("type", static_cast<int>(d.GetType()));
    item.addString("device_group", GroupText(d.GetDeviceGroups()));
}

// RIGHT_ALL is compared as a whole value and not tested as a bit, so full rights count whether or
// not that value has the RIGHT_DEVICES bit set.
bool OperatorSeesSecrets() {
    const int rights = CurrentRequestRights();
    return rights == RIGHT_ALL || (rights & RIGHT_DEVICES) != 0;
}

// ---- add, change, delete, list -----------------------------------------------------------------
constexpr int kMaxListed = 1024;

// The first free slot (id / 10) and whether a device already has the address.
void WalkForAdd(const std::wstring& addr, uint32_t* freeSlot, bool* duplicate) {
    DeviceMap& map = Devices();
    std::lock_guard<std::recursive_mutex> lock(map.Lock());
    // Slots count from 1, so prev starts at 0 and an empty map gives slot 1, which is id 10. The
    // gap search needs the snapshot in ascending id order.
    uint32_t prev = 0;
    bool found = false;
    *duplicate = false;
    for (const DeviceMap::Ptr& d : map.Snapshot()) {
        // An empty address never counts as a duplicate, so several entries without an address can
        // exist side by side.
        if (!addr.empty() && d->GetHostType() == 1 && d->GetHost() == addr) {
            *duplicate = true;
            // Leaves freeSlot unset; the caller must look at duplicate first.
            return;
        }
        const uint32_t cur = d->GetID() / 10;
        // With ids 10, 20 and 40 the slots are 1, 2 and 4. At 40, prev is 2 and 3 < 4, so slot 3
        // is free and the new device gets id 30. The walk goes on after the first gap, because a
        // later device may still have the same address.
        if (!found && prev + 1 < cur) {
            *freeSlot = prev + 1;
            found = true;
        }
        prev = cur;
    }
    // No gap was found, so the slot after the last device is taken: ids 10 and 20 give slot 3.
    if (!found) *freeSlot = prev + 1;
}

int onAddDevices(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return ReplyRes(cmd, "bad request", reply);
    auto* list = static_cast<ZBJsonArray*>(request.getArray("list"));
    // At most kMaxListed items are handled in one request. Without a list n is 0, and the reply is
    // "ok" with both counts 0.
    const int n = list ? std::min(list->getSize(), kMaxListed) : 0;
    int added = 0, skipped = 0;
    const char* res = "ok";
    for (int i = 0; i < n; ++i) {
        ZBJson* item = list->getItem(unsigned(i));
        if (!item) continue;
        uint32_t slot = 0;
        bool duplicate = false;
        // Looked up again for every item, since a device added a moment ago by this same request
        // has taken a slot and an address.
        WalkForAdd(Wide(item->getString("addr", "")), &slot, &duplicate);
        if (duplicate) {
            ++skipped;
            continue;
        }
        // An id given in the item is used exactly as it stands. Only when it is 0 or missing does
        // the free slot decide, slot 3 becoming id 30.
        const int given = item->getNumber("id", 0);
        DEVICE_UNIT record;
        std::string refused;
        if (!RecordFromItem(*item, given != 0 ? static_cast<uint32_t>(given) : slot * 10, &record, &refused)) {
            ++skipped;
            continue;
        }
        // The row first; its object (made with it) logs in on its own thread.
        if (!InsertDevice(&Devices(), record)) {
            // Ends the loop but undoes nothing: devices inserted before the failure stay, and
            // "added" tells the client how many there are.
            res = "db error";
            break;
        }
        ++added;
        LogClientOperation(kOpDeviceAdded, record.Name.c_str());
    }
    ZBJson r(true);
    r.addNumber("cmd", cmd);
    r.addString("res", res);
    r.addNumber("added", added);
    r.addNumber("skipped", skipped);
    return Reply(r, reply);
}

int onModifyDevice(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return ReplyRes(cmd, "bad request", reply);
    // A missing id becomes -1, which the cast turns into 4294967295. It is then looked up like any
    // other id and answered with "no device" when nothing has it.
    DeviceMap::Ptr d = Devices().Find(static_cast<uint32_t>(request.getNumber("id", -1)));
    if (!d) return ReplyRes(cmd, "no device", reply);
    const std::wstring name = Wide(request.getString("name", ""));
    if (name.size() > kMaxDeviceName) return ReplyRes(cmd, "name too long", reply);
    // Kept for the way back: the setters below change the live object before the table is written,
    // and a failed update has to restore it.
    DEVICE_UNIT before;
    d->CopyRecordTo(&before);
    // Emptied first so that the mask read after the setters holds only what this request changed,
    // with nothing left over from earlier.
    d->ClearChangeMask();
    auto text = [&](const char* key) { return Wide(request.getString(key, "")); };
    // The request is the complete set of these fields and not a patch. A key that is left out sets
    // empty text, 0, or 1 for the protocol. Group membership is not read here; the group commands
    // change it.
    d->SetType(static_cast<uint32_t>(request.getNumber("type", 0)));
    d->SetRtspPort(static_cast<uint32_t>(request.getNumber("rtspport", 0)));
    d->SetName(name);
    d->SetHost(text("addr"));
    d->SetUser(text("rtsp_user"));
    d->SetPassword(text("rtsp_password"));
    d->SetWebUser(text("web_user"));
    d->SetWebPassword(text("web_password"));
    d->SetDoorPinPassword(0, text("doorpinpassword"));
    d->SetDoorPinPassword(1, text("doorpinpassword2"));
    d->SetTransType(static_cast<uint32_t>(request.getNumber("trans", 0)));
    d->SetProtocol(static_cast<uint32_t>(request.getNumber("protocol", 1)));
    d->SetHttpPort(static_cast<uint32_t>(request.getNumber("webport", 0)));
    d->SetHttps(request.getNumber("https", 0) == 1 ? 1 : 0);
    // Has to be read before the clear on the next line, as the decision about a new login is made
    // from it after the update.
    const uint32_t mask = d->ChangeMask();
    d->ClearChangeMask();
    if (!UpdateDevice(*d)) {
        // Puts the old record back so that object and table agree again, then clears whatever the
        // restore itself may have marked.
        d->SetRecord(before);
        d->ClearChangeMask();
        return ReplyRes(cmd, "db error", reply);
    }
    constexpr uint32_t kReachedDifferently =
        kChangeHost | kChangeHttpPort | kChangeWebUser | kChangeWebPassword | kChangeHttps;
    // A new login is queued only when something used to reach the web side changed, such as host,
    // web port or web account. A new name or RTSP password alone leaves the session as it is.
    if (mask & kReachedDifferently) QueueLogin(d->GetID());
    LogClientOperation(kOpDeviceChanged, d->GetName().c_str());
    return ReplyRes(cmd, "ok", reply);
}

int onDeleteDevice(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return ReplyRes(cmd, "bad request", reply);
    const int id = request.getNumber("id", -1);
    // Id 0 is no device (and never every device).
    if (id <= 0 || !Devices().Find(static_cast<uint32_t>(id))) return ReplyRes(cmd, "no device", reply);
    // The row goes first. If that fails, the object is still in the map and matches the table.
    if (!DeleteDevice(static_cast<uint32_t>(id))) return ReplyRes(cmd, "db error", reply);
    std::wstring name;
    // The name is handed out through the last argument because the object is no longer there to
    // ask. Without an object there is no log row, but the reply is still "ok", since the table row
    // is gone.
    if (DeleteDeviceObject(Devices(), static_cast<uint32_t>(id), &name))
        LogClientOperation(kOpDeviceDeleted, name.c_str());
    return ReplyRes(cmd, "ok", reply);
}

int onGetDevices(int cmd, const char*, char** reply) {
    const bool secrets = OperatorSeesSecrets();
    ZBJson inner(true);
    auto* list = static_cast<ZBJsonArray*>(inner.addArray("list"));
    int total = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(Devices().Lock());
        for (const DeviceMap::Ptr& d : Devices().Snapshot())
            if (ZBJson* item = list ? list->addItem() : nullptr) {
                // Counted per item actually written, so "total" always matches the length of the
                // list.
                AddDeviceItem(*item, *d, secrets);
                ++total;
            }
    }
    inner.addNumber("total", total);
    ZBJson r(true);
    r.addNumber("cmd", cmd);
    // The list is sent as JSON text inside a string field, so a client parses twice: first the
    // reply, then "data". onImportConfig expects its "data" in the same wrapping.
    r.addString("data", inner.writeBuffer());
    r.addString("res", "ok");
    return Reply(r, reply);
}

// ---- search ------------------------------------------------------------------------------------

int onSearchDevices(int cmd, const char*, char** reply) {
    // This only starts the search, which runs on a thread of its own. The client collects what was
    // found with onGetSearchResults.
    if (!Search().Start(NQBroadcast::DefaultOptions(GetDeviceSettings().searchProbeAddress)))
        DeviceLog("The LAN device search cannot start its thread");
    return ReplyRes(cmd, "ok", reply);
}

int onGetSearchResults(int cmd, const char*, char** reply) {
    ZBJson inner(true);
    auto* list = static_cast<ZBJsonArray*>(inner.addArray("list"));
    // Takes whatever results exist at this moment; the command neither starts a search nor waits
    // for one.
    for (const NetParam& p : Search().Results()) {
        ZBJson* item = list ? list->addItem() : nullptr;
        if (!item) continue;
        item->addString("message", FieldText(p.message));
        item->addString("dev_name", FieldText(p.name));
        item->addString("dev_type", FieldText(p.devType));
        item->addString("devmodel", FieldText(p.model));
        item->addString("ip_value", FieldText(p.ip));
        item->addString("mac_value", MacText(p));
        item->addString("netmask_value", FieldText(p.netmask));
        item->addNumber("channel", p.channels);
        item->addNumber("https", p.https);
        item->addString("version", FieldText(p.version));
        item->addNumber("rtsp_port", static_cast<int>(p.rtspPort));
        item->addNumber("web_port", static_cast<int>(p.webPort));
        item->addNumber("msg_type", p.msgType);
    }
    ZBJson r(true);
    r.addNumber("cmd", cmd);
    r.addString("data", inner.writeBuffer());
    r.addString("res", "ok");
    return Reply(r, reply);
}

// ---- groups ------------------------------------------------------------------------------------

void MakeObject(const DeviceRow& row) {
    // The look-up and the insert share one lock, so no other thread can add the same id between
    // them. An object already in the map is kept.
    std::lock_guard<std::recursive_mutex> lock(Devices().Lock());
    if (!Devices().Find(row.ID)) Devices().Insert(MakeDevice(RecordFromRow(row)));
}

int onAddDeviceGroup(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return ReplyRes(cmd, "bad request", reply);
    int done = 0;
    // The member lists are taken before the new row exists, so the new group is not among them.
    // MakeObject is passed along to turn the new row into an object in the map.
    WithGroupMembers([&](std::vector<GroupMember>& members) { done = AddDeviceJson(request, MakeObject, &members); });
    return ReplyRes(cmd, done ? "ok" : "db error", reply);
}

int onModifyDeviceGroup(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return ReplyRes(cmd, "bad request", reply);
    const int id = request.getNumber("id", -1);
    const std::wstring name = Wide(request.getString("name", ""));
    if (id <= 0) return ReplyRes(cmd, "no device", reply);
    if (name.size() > kMaxDeviceName) return ReplyRes(cmd, "name too long", reply);
    if (!RenameDeviceRow(static_cast<uint32_t>(id), name)) return ReplyRes(cmd, "no device", reply);
    // The row is renamed before this, so the object changes its name only after the table has
    // accepted it. If there is no object for the id, the row alone is renamed.
    if (DeviceMap::Ptr group = Devices().Find(static_cast<uint32_t>(id))) group->SetName(name);
    WithGroupMembers([&](std::vector<GroupMember>& members) { SetDeviceGroupsJson(request, id, members); });
    return ReplyRes(cmd, "ok", reply);
}

int onDeleteDeviceGroup(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return ReplyRes(cmd, "bad request", reply);
    const int id = request.getNumber("id", -1);
    // Ids of 0 or below never reach Find, where the cast would turn -1 into a large positive id.
    DeviceMap::Ptr group = id > 0 ? Devices().Find(static_cast<uint32_t>(id)) : nullptr;
    // Devices go by their own command (with its log row); this one takes groups.
    if (!group || (group->GetType() & 0xFF) != 9) return ReplyRes(cmd, "no group", reply);
    // The pointer was needed only for the type check. Letting go of it here means this handler
    // does not keep the object alive while it is being deleted.
    group.reset();
    if (!DeleteDevice(static_cast<uint32_t>(id))) return ReplyRes(cmd, "db error", reply);
    DeleteDeviceObject(Devices(), static_cast<uint32_t>(id));
    return ReplyRes(cmd, "ok", reply);
}

int onSetDeviceGroup(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return ReplyRes(cmd, "bad request", reply);
    const int group = request.getNumber("group", -1);
    if (group <= 0) return ReplyRes(cmd, "no group", reply);
    // The same membership step as in onModifyDeviceGroup, but the group's id comes from "group"
    // and its name is left alone.
    WithGroupMembers([&](std::vector<GroupMember>& members) { SetDeviceGroupsJson(request, group, members); });
    return ReplyRes(cmd, "ok", reply);
}

// ---- configuration import --------------------------------------------------------------------------

// Accounts by name, added or changed; all of them or none.
bool ImportUsers(ZBJsonArray* list) {
    const int n = list ? std::min(list->getSize(), kMaxListed) : 0;
    kdx::db::Transaction tx(SystemDataDb.connection());
    // If no transaction could be opened, nothing is written, since the all-or-nothing rule depends
    // on it.
    if (tx.result() != kdx::db::kOk) return false;
    for (int i = 0; i < n; ++i) {
        ZBJson* item = list->getItem(unsigned(i));
        if (!item) return false;
        // Marks the item as part of an import before it is handed to ManageUsersJson, which gets
        // the same item.
        item->addNumber("import", 1);
        // Any result but 1 leaves the function before Commit, so the accounts handled earlier in
        // the loop are not committed either.
        if (ManageUsersJson(*item, CurrentRequestRights()) != 1) return false;
    }
    return tx.Commit() == kdx::db::kOk;
}

// The whole device table replaced by the list (ids 10, 20, ... by place),
// in one transaction; then the device objects follow the table.
bool ImportDevices(ZBJsonArray* list) {
    const int n = list ? std::min(list->getSize(), kMaxListed) : 0;
    // Names are gathered during the loop and logged only after the commit, so an import that fails
    // leaves no "device added" rows.
    std::vector<std::wstring> added;
    {
        kdx::db::Transaction tx(SystemDataDb.connection());
        if (tx.result() != kdx::db::kOk || !DeleteAllDevices()) return false;
        for (int i = 0; i < n; ++i) {
            ZBJson* item = list->getItem(unsigned(i));
            if (!item) return false;
            // Only the low byte tells the kind, so a type of 0x0609 is a group as well. The
            // callback passed for a group does nothing, because no object may be made before the
            // commit; ReplaceDeviceObjects makes them all later.
            if ((item->getNumber("type", 0) & 0xFF) == 9) {
                // Groups take the next id above the table's highest, as added.
                if (!AddDeviceJson(
                        *item, [](const DeviceRow&) {}, nullptr))
                    return false;
                continue;
            }
            DEVICE_UNIT record;
            std::string refused;
            // The place in the list sets the id, and groups use up a place too: for device, group,
            // device the two devices get 10 and 30. InsertDevice gets no map here, so only the row
            // is written.
            if (!RecordFromItem(*item, static_cast<uint32_t>(10 * (i + 1)), &record, &refused) ||
                !InsertDevice(nullptr, record))
                return false;
            added.push_back(record.Name);
        }
        if (tx.Commit() != kdx::db::kOk) return false;
    }
    // Runs after the inner block has closed the transaction. The running devices are therefore
    // stopped only once the new table is committed; a failed import leaves them as they are.
    ReplaceDeviceObjects();
    for (const std::wstring& name : added) LogClientOperation(kOpDeviceAdded, name.c_str());
    // n counts groups as well, so it can be higher than the number of devices logged above.
    WriteLog("Device list imported by operator \"%s\": %d entries", CurrentRequestUser().c_str(), n);
    return true;
}

int onImportConfig(int cmd, const char* data, char** reply) {
    ZBJson request(false);
    if (!request.parse(data)) return ReplyRes(cmd, "bad request", reply);
    const std::string type = request.getString("type", "");
    ZBJson inner(false);
    // "data" is itself JSON text and needs its own parse. The list is taken from inner, which
    // stays in scope until the import is over.
    if (!inner.parse(request.getString("data", ""))) return ReplyRes(cmd, "bad request", reply);
    auto* list = static_cast<ZBJsonArray*>(inner.getArray("list"));
    bool done;
    if (type == "user") {
        // Accounts are the administrators' to change.
        const int rights = CurrentRequestRights();
        // Checked here and not for the command as a whole, because the same command also imports
        // devices, which does not need this right.
        if (rights != RIGHT_ALL && (rights & RIGHT_ADMIN) == 0) return ReplyRes(cmd, "no right", reply);
        done = ImportUsers(list);
    } else if (type == "device") {
        // This is the JSON import above. DeviceDataCodes.cpp has its own ImportDevices for binary
        // records; both are in unnamed namespaces, so they do not clash.
        done = ImportDevices(list);
    } else {
        return ReplyRes(cmd, "bad request", reply);
    }
    return ReplyRes(cmd, done ? "ok" : "failed", reply);
}
}  // namespace

// ---- registration -------------------------------------------------------------------------------
void RegisterDeviceCommands() {
    // One handler per command number. The handlers use Devices() and Search(), so this must not
    // run before Bind.
    RegisterCommandHandler(CMD_ADD_DEVICES, onAddDevices);
    RegisterCommandHandler(CMD_MODIFY_DEVICE, onModifyDevice);
    RegisterCommandHandler(CMD_DELETE_DEVICE, onDeleteDevice);
    RegisterCommandHandler(CMD_SEARCH_DEVICES, onSearchDevices);
    RegisterCommandHandler(CMD_GET_SEARCH_RESULTS, onGetSearchResults);
    RegisterCommandHandler(CMD_GET_DEVICES, onGetDevices);
    RegisterCommandHandler(CMD_ADD_DEVICE_GROUP, onAddDeviceGroup);
    RegisterCommandHandler(CMD_MODIFY_DEVICE_GROUP, onModifyDeviceGroup);
    RegisterCommandHandler(CMD_DELETE_DEVICE_GROUP, onDeleteDeviceGroup);
    RegisterCommandHandler(CMD_SET_DEVICE_GROUP, onSetDeviceGroup);
    RegisterCommandHandler(CMD_IMPORT_CONFIG, onImportConfig);
}

// The single entry point for the device side. Bind comes first because a handler could be called
// as soon as it is registered, and it would then find null pointers.
void RegisterDeviceProtocol(DeviceMap& devices, DeviceSearch& search) {
    Bind(devices, search);
    RegisterDeviceCommands();
    RegisterDoorCommands();
    RegisterDeviceDataCodes();
    RegisterDeviceImports();
}
