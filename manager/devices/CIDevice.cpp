// Sections: texts / messages and callback / the object / record accessors /
// session start record / media sessions / commands / state queries
#include "manager/devices/CIDevice.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/CLanguage.h"
#include "log/LogQueue.h"
#include "manager/shell/EntranceGuardServer.h"
#include "platform/base/codepage.h"
#include "platform/ui/winuser.h"

namespace {

// ---- texts ------------------------------------------------------------------------------

constexpr char kMainStreamPath[] = "/velmoracine/main_stream";
constexpr char kSubStreamPath[] = "/velmoracine/sub_stream";
constexpr size_t kPathLimit = 1022;  // characters of a recording or snapshot path

// Converts to the system code page into out (capacity bytes with the
// terminator). A text that does not fit is left empty rather than cut;
// false then.
bool ToCodePage(const std::wstring& text, char* out, size_t capacity) {
    // Emptied first, so callers that ignore the result, as most here do, still get a terminated
    // string.
    out[0] = 0;
    const std::string narrow = kdx::ToNarrow(text);
    // Counts converted bytes, not wide characters: a 64-byte buffer takes at most 63 bytes of
    // text.
    if (narrow.size() + 1 > capacity) return false;
    std::memcpy(out, narrow.c_str(), narrow.size() + 1);
    return true;
}

// A recording or snapshot path in the library's 8-bit form; empty when it
// is too long.
std::string PathText(const wchar_t* path) {
    if (!path) return {};
    const std::wstring wide(path);
    if (wide.size() > kPathLimit) return {};
    char buf[1024];
    ToCodePage(wide, buf, sizeof buf);
    return buf;
}

// The model is the second byte of the type: 0x603 gives 6 and has a path, 0x203 gives 2 and has
// none.
bool HasModelPath(uint32_t type) {
    const uint32_t model = (type >> 8) & 0xFF;
    return model >= 6 && model <= 8;
}

}  // namespace

const wchar_t* GetModelName(uint32_t type) {
    static const wchar_t* const kNames[] = {L"",        L"KDX5100", L"KDX5200", L"DOORDEV", L"KDX5220",
                                            L"KDX5120", L"KDX5370", L"KDX5350", L"KDX5360"};
    // For example 0x103 gives model 1, KDX5100. A model past the end of the table reads as an
    // empty name, never as null.
    const uint32_t model = (type >> 8) & 0xFF;
    return model < std::size(kNames) ? kNames[model] : L"";
}

// ---- messages and callback --------------------------------------------------------------

void CIDevice::OnDeviceStatus(NQNET_HANDLE, uint32_t notifyClass, uint32_t detail, uintptr_t userValue) {
    // The user value is the session address that BuildStartParam put in the start record. It
    // points into the device object, so the device must outlive its sessions; the destructor sees
    // to that by stopping them.
    const auto* session = reinterpret_cast<const DeviceSession*>(userValue);
    if (!session || !session->owner) return;
    const HWND main = g_hMainFrameWnd.load();
    if (!main) return;
    // Posted, not sent, so the library's caller does not wait for the main window to handle the
    // event.
    PostMessageW(main, DeviceEventMessage(session->owner->eventId_.load()), DeviceEventWParam(notifyClass, detail),
                 LPARAM(session->stream));
}

void CIDevice::SendViewState(LPARAM state) {
    // Sent, not posted: the call returns once the main window has handled it, so the device
    // pointer in wParam is still good while it is read.
    if (const HWND main = g_hMainFrameWnd.load()) SendMessageW(main, WM_DEVICE_VIEW_STATE, WPARAM(this), state);
}

// ---- the object -------------------------------------------------------------------------

CIDevice::CIDevice() {
    // OnDeviceStatus gets nothing but a session pointer, so each session carries its owner and its
    // stream number.
    for (int i = 0; i < 3; ++i) {
        sessions_[i].owner = this;
        sessions_[i].stream = i;
    }
    alarmSession_.owner = this;
    // Notifications of the alarm connection therefore arrive with stream number 0, the same as
    // those of the first session.
    alarmSession_.stream = 0;
}

CIDevice::~CIDevice() {
    // Every session still open is stopped, not only the view and recording:
    // its notifications name this object, which is about to be freed.
    for (int i = 0; i < 3; ++i)
        if (sessions_[i].handle) Disconnect(i);
    // The alarm connection is not among the three sessions and Disconnect cannot reach it, so it
    // is stopped here.
    if (alarmHandle_) {
        NQNET_ClientStop(alarmHandle_);
        alarmHandle_ = nullptr;
    }
}

std::string CIDevice::NameText() const { return kdx::ToNarrow(unit_.Name); }

std::wstring CIDevice::GetKindName() const {
    uint32_t id = 0;
    // Only the low byte decides: 0x603 has kind 3 and gets text 239. A kind without a case, such
    // as 9, returns empty without a lookup.
    switch (unit_.Type & 0xFF) {
    case 2: id = 150; break;
    case 1: id = 151; break;
    case 3: id = 239; break;
    case 5: id = 361; break;
    default: return {};
    }
    return CLanguage::instance()->TranslateString(id);
}

// ---- record accessors -------------------------------------------------------------------

template <typename T>
void CIDevice::SetField(T DEVICE_UNIT::*field, const T& value, uint32_t bit) {
    // Setting the value already held marks nothing, so the dirty bits name real changes. Bits are
    // only added here, so several setters can add up.
    if (unit_.*field == value) return;
    unit_.*field = value;
    dirty_ |= bit;
}

void CIDevice::SetText(std::wstring DEVICE_UNIT::*field, const wchar_t* text, uint32_t bit) {
    // Null means "leave as it is"; an empty string does clear the field.
    if (text) SetField(field, std::wstring(text), bit);
}

// Sets no dirty bit and does not check the index, so the caller must pass one that lies within
// SpareValues.
void CIDevice::SetSpareValue(int index, uint32_t value) { unit_.SpareValues[index] = value; }

void CIDevice::SetType(uint32_t type) {
    // Kind 2 becomes 0x203 whatever its model byte was, so 0x502 is stored as 0x203. After that
    // only kinds 3 and 9 are taken; 5, for example, leaves the old type in place.
    if ((type & 0xFF) == 2) type = 0x203;
    if ((type & 0xFF) != 3 && (type & 0xFF) != 9) return;
    unit_.Type = type;
    dirty_ |= kDirtyIdentity;
}

void CIDevice::SetSpareWord(uint32_t value) {
    if (value != 1 && value != 2 && value != 4 && value != 5) return;
    unit_.SpareWord1 = value;
    dirty_ |= kDirtyIdentity;
}

void CIDevice::SetID(uint32_t id) {
    // 0 is refused, so an ID once set cannot be wiped. The copy in eventId_ is what the status
    // callback loads, which spares it from reading the record.
    if (id == 0) return;
    unit_.ID = id;
    eventId_.store(id);
    dirty_ |= kDirtyIdentity;
}

void CIDevice::SetName(const wchar_t* v) { SetText(&DEVICE_UNIT::Name, v, kDirtyName); }
void CIDevice::SetHostType(uint32_t v) {
    // Other values are ignored. Type 2 makes AlarmOutHost look the host up by name.
    if (v == 1 || v == 2) SetField(&DEVICE_UNIT::HostType, v, kDirtyHost);
}
void CIDevice::SetParentRegionID(uint32_t v) { SetField(&DEVICE_UNIT::ParentRegionID, v, kDirtyIdentity); }
void CIDevice::SetHost(const wchar_t* v) { SetText(&DEVICE_UNIT::Host, v, kDirtyHost); }
void CIDevice::SetRtspPort(uint32_t v) { SetField(&DEVICE_UNIT::RtspPort, v, kDirtyRtspPort); }
// Stored without a dirty bit, so a change of this port alone does not mark the device as changed.
void CIDevice::SetHttpPort(uint32_t v) { unit_.HttpPort = v; }
// Tells the stream that is being shown, not the stored PlayStreamMode. Without a view it is 1, the
// stream StartView opens by default.
int CIDevice::GetPlayStreamMode() const { return view_ ? view_->stream : 1; }
void CIDevice::SetPlayStreamMode(uint32_t v) { SetField(&DEVICE_UNIT::PlayStreamMode, v, kDirtyPlayStreamMode); }
void CIDevice::SetRecStreamMode(uint32_t v) { SetField(&DEVICE_UNIT::RecStreamMode, v, kDirtyRecStreamMode); }
void CIDevice::SetProtocol(uint32_t v) { SetField(&DEVICE_UNIT::Protocol, v, kDirtyProtocol); }
void CIDevice::SetDescribe(const wchar_t* v) { SetText(&DEVICE_UNIT::Describe, v, kDirtyDescribe); }
// Writes the same field as SetDescribe and differs only in the dirty bit. Whichever of the two
// brings the new text sets its bit; a second call with that text sets none.
void CIDevice::SetDescribe2(const wchar_t* v) { SetText(&DEVICE_UNIT::Describe, v, kDirtyIdentity); }
void CIDevice::SetUser(const wchar_t* v) { SetText(&DEVICE_UNIT::User, v, kDirtyUser); }
void CIDevice::SetPassword(const wchar_t* v) { SetText(&DEVICE_UNIT::Password, v, kDirtyPassword); }
void CIDevice::SetWebUser(const wchar_t* v) { SetText(&DEVICE_UNIT::Field50, v, kDirtyWebUser); }
void CIDevice::SetWebPassword(const wchar_t* v) { SetText(&DEVICE_UNIT::Field51, v, kDirtyWebPassword); }
void CIDevice::SetChannelCount(uint32_t v) { SetField(&DEVICE_UNIT::ChannelCount, v, kDirtyIdentity); }
void CIDevice::SetChannelNum(uint32_t v) { SetField(&DEVICE_UNIT::ChannelNum, v, kDirtyChannelNum); }
void CIDevice::SetRecScheduleID(uint32_t v) { SetField(&DEVICE_UNIT::RecScheduleID, v, kDirtyIdentity); }
void CIDevice::SetTransType(uint32_t v) { SetField(&DEVICE_UNIT::TransType, v, kDirtyTransType); }
void CIDevice::SetTransSvrHost(const wchar_t* v) { SetText(&DEVICE_UNIT::TransSvrHost, v, kDirtyTransSvrHost); }
void CIDevice::SetTransSvrPort(uint32_t v) { SetField(&DEVICE_UNIT::TransSvrPort, v, kDirtyTransSvrPort); }
void CIDevice::SetSpareWordA(uint32_t v) { SetField(&DEVICE_UNIT::SpareValue, v, kDirtySpareWordA); }
void CIDevice::SetLinkStatus(uint32_t v) { unit_.LinkStatus = v; }
void CIDevice::SetTransSvrHostType(uint32_t v) {
    if (v == 1 || v == 2) SetField(&DEVICE_UNIT::TransSvrHostType, v, kDirtyTransSvrHost);
}
void CIDevice::SetParentGroupID(uint32_t v) { SetField(&DEVICE_UNIT::ParentGroupID, v, kDirtyParentGroup); }
void CIDevice::SetGroupSeq(int32_t v) { SetField(&DEVICE_UNIT::GroupSeq, v, kDirtyGroupSeq); }
bool CIDevice::InGroup(uint32_t groupId) const {
    return std::find(unit_.Field49.begin(), unit_.Field49.end(), groupId) != unit_.Field49.end();
}
void CIDevice::SetHttps(uint32_t v) {
    unit_.Field37 = v;
    // Marked even when the value is unchanged, unlike the setters that go through SetField.
    dirty_ |= kDirtyHttps;
}
void CIDevice::SetField36(uint32_t v) { SetSpareValue(kField36, v); }
void CIDevice::SetBackgroundRecord(uint32_t v) { SetField(&DEVICE_UNIT::BackgroundRecord, v, kDirtyIdentity); }
void CIDevice::SetPTZSpeed(uint32_t v) { SetSpareValue(kPTZSpeed, v); }
void CIDevice::SetPTZPollInterval(uint32_t v) { SetSpareValue(kPTZPollInterval, v); }
void CIDevice::SetPTZEnableAutoPoll(uint32_t v) { SetSpareValue(kPTZAutoPoll, v); }

void CIDevice::SetPerformance(int32_t v) {
    // The record keeps the number unsigned, so it is compared after a cast back: -1 is stored as
    // 0xFFFFFFFF and still equals -1 here.
    if (int32_t(unit_.SpareWord2) == v) return;
    unit_.SpareWord2 = uint32_t(v);
    dirty_ |= kDirtyPerformance;
    // A connected view takes the new value at once, without a reconnect.
    if (view_ && view_->handle) NQNET_SetLiveViewPerformance(view_->handle, v);
}

// The valid slots are 0 to 16; any other index reads as 0.
uint32_t CIDevice::GetTriggerID(uint32_t index) const { return index < 17 ? unit_.TriggerID[index] : 0; }

int CIDevice::SetTriggerID(uint32_t index, uint32_t id) {
    if (index > 16) return 0;
    // Only slots 0 and 5 have a dirty bit of their own. The others are stored unmarked, and the
    // result is 1 for any valid slot, changed or not.
    const uint32_t bit = index == 0 ? uint32_t(kDirtyTrigger0) : index == 5 ? uint32_t(kDirtyTrigger5) : 0u;
    if (unit_.TriggerID[index] != id) {
        unit_.TriggerID[index] = id;
        dirty_ |= bit;
    }
    return 1;
}

void CIDevice::CopyPresetList(std::vector<uint32_t>* out) const {
    // Appends to what the caller's vector already holds and does not replace it.
    if (out) out->insert(out->end(), unit_.SpareIds.begin(), unit_.SpareIds.end());
}

void CIDevice::SetPresetList(const std::vector<uint32_t>* list) {
    // A null list leaves the device without presets. currentPreset_ is not reset; NextPreset
    // starts over when it no longer finds it.
    unit_.SpareIds.clear();
    if (list) unit_.SpareIds = *list;
}

int CIDevice::NextPreset() {
    const std::vector<uint32_t>& list = unit_.SpareIds;
    if (list.empty()) return -1;
    // Walks the list in a circle: with 4, 7, 9 and current preset 7 the next is 9, and after that
    // 4. If no preset is current (-1), or the current one has left the list, next stays 0 and the
    // first entry is taken.
    size_t next = 0;
    if (currentPreset_ != -1) {
        for (size_t i = 0; i < list.size(); ++i)
            if (int(list[i]) == currentPreset_) {
                next = i + 1 < list.size() ? i + 1 : 0;
                break;
            }
    }
    currentPreset_ = int(list[next]);
    return currentPreset_;
}

// ---- session start record ---------------------------------------------------------------

bool CIDevice::BuildStartParam(int stream, bool alarm, ClientParam* p, uint32_t* relayId) const {
    *p = ClientParam{};
    *relayId = 0;
    // An alarm session exists for stream 0 only, so any other pairing is refused before a field is
    // filled.
    if (stream < 0 || stream > 2 || (alarm && stream != 0)) return false;
    // The alarm session's texts have one byte less room.
    const size_t textCapacity = alarm ? 63 : 64;
    const size_t addressCapacity = alarm ? 127 : 128;
    const bool relay = unit_.TransType != 0;

    std::wstring address;
    if (relay) {
        // The server as the operator logged in to it.
        if (!g_pEntranceGuardServer) return false;
        const DEVICE_UNIT& server = g_pEntranceGuardServer->Server();
        // Through the relay the address names the server, and the device is picked by relayId
        // instead.
        address = server.Host + L":" + std::to_wstring(server.TransSvrPort);
    } else {
        address = unit_.Host + L":" + std::to_wstring(unit_.RtspPort);
    }
    // An address that does not fit names no device: nothing to start.
    if (!ToCodePage(address, p->address, addressCapacity)) return false;
    // Such models need the stream named in the address. Streams 1 and 2 share the sub path, and an
    // alarm session over the relay is the one case left without a path.
    if (HasModelPath(unit_.Type) && !(alarm && relay)) {
        const char* path = (alarm || stream == 0) ? kMainStreamPath : kSubStreamPath;
        // The path is appended in place, so address, path and terminator must fit together;
        // otherwise the start is refused rather than sent with a cut path.
        if (std::strlen(p->address) + std::strlen(path) + 1 > sizeof p->address) return false;
        std::strcat(p->address, path);
    }

    p->view = 0;
    p->videoWindow = nullptr;
    p->displayDelay = GetPerformance();
    p->deviceKind = 4;  // the library records these sessions' alarms as AVI
    // OnDeviceStatus casts this back to a DeviceSession, so it has to be the address of a member
    // and not of a local copy.
    p->userValue = uintptr_t(alarm ? &alarmSession_ : &sessions_[stream]);
    if (relay) {
        p->transport = 1;
        // The channel stays 1 because relayId carries the stream: device 10 gives 10, 14 and 18
        // for streams 0, 1 and 2, and 10 for the alarm session. The return below leaves user and
        // password empty on this route.
        p->channel = 1;
        *relayId = alarm ? unit_.ID : unit_.ID + 4 * uint32_t(stream);
        return true;
    }

    p->transport = uint16_t(unit_.Protocol);
    const CIDevice* parent = GetParent();
    // Needs the bare type 2, without a model byte, under a parent of type 5. Such channels count
    // in tens: channel 3 gives 30, 31 and 32 for the three streams, and 30 for the alarm session.
    if (unit_.Type == 2 && parent && parent->GetType() == 5) {
        // A recorder's channel.
        p->channel = alarm ? unit_.ChannelNum * 10 : uint32_t(stream) + unit_.ChannelNum * 10;
        p->recorderPort = unit_.HttpPort;
    } else {
        // ChannelNum counts from 1 and the library's channel from 0, with four numbers between
        // streams: channel 1 gives 0, 4 and 8, and 0 for the alarm session.
        p->channel = alarm ? unit_.ChannelNum - 1 : unit_.ChannelNum + 4 * uint32_t(stream) - 1;
    }
    char user[64], password[64];
    ToCodePage(unit_.User, user, textCapacity);
    ToCodePage(unit_.Password, password, textCapacity);
    // The record's user field holds 32 bytes: a longer user cannot log in.
    if (std::strlen(user) >= sizeof p->user) return false;
    std::strcpy(p->user, user);
    std::strcpy(p->password, password);
    return true;
}

int CIDevice::Connect(int stream) {
    DeviceSession* s = SessionOf(uint32_t(stream));
    if (!s) return 0;
    // A second session would replace the handle of the first, which would
    // then run on unstopped and keep notifying with this object.
    if (s->handle) return 1;
    ClientParam p;
    uint32_t relayId = 0;
    // A record that cannot be built, for instance because the address is too long, ends here
    // without a call to the library.
    if (!BuildStartParam(stream, false, &p, &relayId)) return 0;
    // TransType picks the route, and BuildStartParam tests the same field, so record and call
    // always match.
    s->handle = unit_.TransType != 0 ? NQNET_ClientStart_Trans(&p, relayId, 1) : NQNET_ClientStart(&p);
    return s->handle ? 1 : 0;
}

// ---- media sessions ---------------------------------------------------------------------

DeviceSession* CIDevice::SessionOf(uint32_t stream) { return stream < 3 ? &sessions_[stream] : nullptr; }

void CIDevice::Render(DeviceSession& s, HWND window) {
    if (s.handle) {
        NQNET_ClientStartView(s.handle);
        NQNET_ClientSetWnd(s.handle, window);
    }
    s.viewing = 1;
}

NQNET_HANDLE CIDevice::StartViewOnStream(HWND window, int stream) {
    DeviceSession* s = SessionOf(uint32_t(stream));
    if (!s) return nullptr;
    // A device already shown elsewhere moves to the new window.
    if (view_) Render(*view_, window);
    // view_ changes only after this check, so a failed connection leaves the earlier view, if
    // there was one, in place.
    if (!s->handle && !Connect(stream)) return nullptr;
    view_ = s;
    if (s->handle) {
        Render(*s, window);
        SendViewState(kViewStarted);
    }
    return view_->handle;
}

NQNET_HANDLE CIDevice::StartView(HWND window, int useRecordStream) {
    // Without the record stream the view runs on stream 1. With it, view and recording share one
    // session and so one connection.
    if (!useRecordStream) return StartViewOnStream(window, 1);
    // PrepareRecordSession answers 1 for a session that is already recording without setting
    // record_, so the pointer is tested as well.
    if (!PrepareRecordSession() || !record_) return nullptr;
    view_ = record_;
    if (!view_->handle) return nullptr;
    Render(*view_, window);
    SendViewState(kViewStarted);
    return view_->handle;
}

int CIDevice::PrepareRecordSession() {
    // Connects the session named by RecStreamMode and makes it record_, but starts no recording. A
    // mode above 2 has no session and gives 0.
    DeviceSession* s = SessionOf(unit_.RecStreamMode);
    if (!s) return 0;
    if (s->recording) return 1;
    if (!s->handle) Connect(s->stream);
    if (!s->handle) return 0;
    record_ = s;
    return 1;
}

int CIDevice::StopView() {
    if (!view_) return 1;
    // A session that is also recording must keep its connection, so only the picture stops. In the
    // other case Disconnect closes the session and clears view_ itself.
    if (view_ == record_ && view_->recording) {
        if (view_->handle) NQNET_ClientStopView(view_->handle);
        view_->viewing = 0;
        view_ = nullptr;
    } else {
        Disconnect(view_->stream);
    }
    // Sent last, so the main window's handler already finds the device without a view.
    SendViewState(kViewStopped);
    return 1;
}

int CIDevice::RestoreView(HWND window) {
    // Stops the picture but keeps the connection, since the session may be the one used again
    // further down.
    if (view_ && view_->handle) {
        NQNET_ClientStopView(view_->handle);
        view_->viewing = 0;
    }
    // With a record session present, a view on stream 1 is closed completely before the current
    // stream is looked up and, if need be, connected.
    if (record_ && view_ && view_->stream == 1) {
        DeviceSession& s = *view_;
        if (s.handle) {
            if (NQNET_ClientStop(s.handle))
                WriteLog("DisConnect  live view device:%s", NameText().c_str());
            else
                WriteLog("DisConnect  live view failed! device:%s", NameText().c_str());
        }
        s.Clear();
        // View and record may be the same session. It has just been cleared, so both pointers have
        // to go.
        if (record_ == &s) record_ = nullptr;
        view_ = nullptr;
    }
    DeviceSession* s = SessionOf(uint32_t(GetCurrentStream()));
    if (!s) return 0;
    if (!s->handle) {
        if (!Connect(s->stream)) return 0;
        if (!s->handle) return 1;
    }
    view_ = s;
    if (record_ && !record_->viewing) Render(*view_, window);
    SendViewState(kViewStarted);
    return 1;
}

int CIDevice::StopAll() {
    ReservedStop();
    return 1;
}

void CIDevice::MoveSession(DeviceSession& s, HWND window) {
    // The window is set before the picture starts, so drawing begins in the new place. A null
    // window stops the picture and leaves the connection open.
    NQNET_ClientSetWnd(s.handle, window);
    s.viewing = window ? 1 : 0;
    if (window)
        NQNET_ClientStartView(s.handle);
    else
        NQNET_ClientStopView(s.handle);
}

int CIDevice::MoveView(HWND window) {
    if (view_ && view_->handle) MoveSession(*view_, window);
    return 1;
}

int CIDevice::MoveRecordView(HWND window) {
    if (record_ && record_->handle) MoveSession(*record_, window);
    return 0;
}

int CIDevice::Disconnect(int stream) {
    DeviceSession* s = SessionOf(uint32_t(stream));
    if (!s) return 1;
    if (s->handle) {
        if (NQNET_ClientStop(s->handle))
            WriteLog("DisConnect  device:%s", NameText().c_str());
        else
            WriteLog("DisConnect  failed! device:%s", NameText().c_str());
    }
    // Clearing the session and dropping record_ and view_ belong together: a pointer left behind
    // would name a closed session. The main window is not told here; callers such as StopView and
    // StopRecord do that.
    s->Clear();
    if (record_ == s) record_ = nullptr;
    if (view_ == s) view_ = nullptr;
    return 1;
}

int CIDevice::StartRecord(const wchar_t* path, int maxSeconds) {
    if (!path || std::wcslen(path) > kPathLimit) return 0;
    const std::string text = PathText(path);
    // Kept from here on, even if the recording then fails to start.
    recordPath_ = path;
    DeviceSession* s = SessionOf(unit_.RecStreamMode);
    if (!s) return 0;
    // A second start is reported as success and the running recording goes on; the new path does
    // not reach the library.
    if (s->recording) {
        WriteLog("Recording!");
        return 1;
    }
    if (!s->handle && !Connect(s->stream)) return 0;
    s->recording = NQNET_ClientStartRecord(s->handle, text.c_str(), maxSeconds);
    // record_ is set only once the library has accepted the recording. A refusal leaves the
    // connection open and record_ as it was.
    if (s->recording) record_ = s;
    return s->recording;
}

int CIDevice::StopRecord() {
    if (!record_ || !record_->handle) return 0;
    // The connection is closed only when the recording is its sole user and keepConnection_ is
    // off. A view on the same session keeps it open.
    if (record_ != view_ && !keepConnection_) {
        // The recording ends with its connection.
        Disconnect(record_->stream);
    } else {
        if (!NQNET_ClientStopRecord(record_->handle)) WriteLog("StopRecord failed ! device:%s", NameText().c_str());
        // record_ still points at the session, but with recording at 0 a later StopView takes its
        // Disconnect branch and closes the connection.
        record_->recording = 0;
    }
    SendViewState(kRecordStopped);
    return 1;
}

int CIDevice::StartAlarmRecord(const wchar_t* path, int seconds) {
    // Alarm recordings run on a connection of their own, so they leave view and recording alone.
    // It stays open after a recording and serves the next one until StopAlarmRecord.
    if (!alarmHandle_) {
        ClientParam p;
        uint32_t relayId = 0;
        if (!BuildStartParam(0, true, &p, &relayId)) return 0;
        alarmHandle_ = unit_.TransType != 0 ? NQNET_ClientStart_Trans(&p, relayId, 1) : NQNET_ClientStart(&p);
        if (!alarmHandle_) return 0;
    }
    if (!path || std::wcslen(path) > kPathLimit) return 0;
    // Asks the library for one second more than the caller named: 10 becomes 11.
    return NQNET_ClientStartAlarmRecord(alarmHandle_, PathText(path).c_str(), seconds + 1);
}

int CIDevice::StopAlarmRecord() {
    if (!alarmHandle_) return 0;
    // If the stop fails the handle is kept, so a later call or the destructor can try again.
    if (!NQNET_ClientStop(alarmHandle_)) return 0;
    alarmHandle_ = nullptr;
    return 1;
}

int CIDevice::Snapshot(const wchar_t* path, int) {
    if (!path || std::wcslen(path) > kPathLimit) return 0;
    const std::string text = PathText(path);
    // A connection alone is not enough: the session must also be showing its picture. The view
    // comes first, the record session second.
    if (view_ && view_->handle && view_->viewing) return NQNET_ClientCapturePicture(view_->handle, text.c_str());
    if (record_ && record_->handle && record_->viewing)
        return NQNET_ClientCapturePicture(record_->handle, text.c_str());
    WriteLog("why Snapshot with null???????????\n");
    return 0;
}

int CIDevice::SwitchViewFlag(int DeviceSession::*flag, int on, int (*start)(NQNET_HANDLE), void (*stop)(NQNET_HANDLE),
                             const char* refusal) {
    // Shared by audio and talk: the member pointer names the flag, the function pointers the
    // library calls. Switching on returns and stores the result of start, switching off returns 1.
    // Without a connected view the flag falls to 0 and the refusal is logged.
    if (view_ && view_->handle) {
        if (!on) {
            stop(view_->handle);
            view_->*flag = 0;
            return 1;
        }
        view_->*flag = start(view_->handle);
        return view_->*flag;
    }
    if (view_) view_->*flag = 0;
    WriteLog("%s", refusal);
    return 0;
}

int CIDevice::SetAudio(int on) {
    // The lambda gives the stop call the void function type that SwitchViewFlag expects; it
    // captures nothing, so it converts to a plain function pointer.
    return SwitchViewFlag(
        &DeviceSession::audio, on, &NQNET_ClientPlayAudio, [](NQNET_HANDLE h) { NQNET_ClientStopAudio(h); },
        "why OpenAudio with null?\n");
}

int CIDevice::SetTalk(int on) {
    return SwitchViewFlag(&DeviceSession::talk, on, &NQNET_ClientStartTalk, &NQNET_ClientStopTalk,
                          "why OpenAudio with null???????????\n");
}

int CIDevice::GetClientParam(ClientStreamInfo* out) {
    // State 1 is the library's state 0 in GetClientState's numbering; any other state has no
    // parameters to give.
    if (!view_ || GetClientState(view_->stream) != 1) return 0;
    return NQNET_GetClientParam(view_->handle, out);
}

// ---- commands ---------------------------------------------------------------------------

NQNET_HANDLE CIDevice::AnyHandle() const {
    // These commands go to the device and not to a picture, so any open session will do. The
    // lowest stream wins, and the alarm connection is not considered.
    for (const DeviceSession& s : sessions_)
        if (s.handle) return s.handle;
    return nullptr;
}

int CIDevice::PTZControl(int command, uint32_t speed) {
    const NQNET_HANDLE h = AnyHandle();
    // 0xFFFFFFFF would become -1 in the cast to int below, so it is refused like a missing
    // connection.
    if (!h || speed == 0xFFFFFFFFu) {
        WriteLog("why PTZCommand with null???????????\n");
        return 0;
    }
    if (!NQNET_ClientPTZCtrl(h, command, int(speed), nullptr)) return 0;
    // An accepted command 18 sets the flag and any other accepted command clears it. A failed
    // command returned above and leaves it alone.
    if (view_) view_->autoPan = command == 18 ? 1 : 0;
    return 1;
}

int CIDevice::NVRPTZControl(int command, int value, const wchar_t* text, int https) {
    const NQNET_HANDLE h = AnyHandle();
    if (!h) return 0;
    char buf[10] = {};
    // A null text, one of more than 8 characters, or one that does not fit once converted goes out
    // as an empty string, and the command is still sent.
    if (text && std::wcslen(text) <= 8) ToCodePage(text, buf, sizeof buf);
    return NQNET_ClientNVRPTZCtrl(h, command, value, buf, https) != 0 ? 1 : 0;
}

int CIDevice::SetVideoParam(uint8_t first, uint8_t second, uint8_t third, int mode) {
    if (!view_ || !view_->handle) {
        WriteLog("why SetShowParam with null???????????\n");
        return 0;
    }
    return NQNET_ClientSetVideoParam(view_->handle, first, second, third, mode);
}

int CIDevice::GetVideoParam(uint8_t* first, uint8_t* second, uint8_t* third) {
    if (!view_ || !view_->handle) {
        WriteLog("why GetShowParam with null???????????\n");
        return 0;
    }
    return NQNET_ClientGetVideoParam(view_->handle, first, second, third);
}

int CIDevice::RefreshWindow() { return view_ && view_->handle ? NQNET_ClientRefreshWnd(view_->handle) : 0; }

int CIDevice::SetLocalRect(int left, int top, int width, int height) {
    if (!view_ || !view_->handle) return 0;
    NQNET_SetLocalRect(view_->handle, left, top, width, height);
    return 1;
}

int CIDevice::ShowLocalRect(int on) {
    if (!view_ || !view_->handle) return 0;
    NQNET_ShowLocalRect(view_->handle, on);
    return 1;
}

bool CIDevice::AlarmOutHost(std::string* host) const {
    // The relay route has a host of its own for alarm outputs, separate from the device's address.
    const std::wstring& text = unit_.TransType != 0 ? unit_.TransSvrHost : unit_.Host;
    char buf[255];
    ToCodePage(text, buf, sizeof buf);
    if (unit_.HostType != 2) {
        *host = buf;
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    // Resolves to IPv4 only and takes the first address found. The lookup can block the calling
    // thread until the resolver answers or gives up.
    if (getaddrinfo(buf, nullptr, &hints, &list) != 0 || !list) return false;
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr, dotted, sizeof dotted);
    // The address has already been copied into dotted, so the list can go before the text is used.
    freeaddrinfo(list);
    *host = dotted;
    return true;
}

int CIDevice::SwitchAlarmOut(bool on) {
    if (!view_ || !view_->handle) return 1;
    std::string host;
    if (!AlarmOutHost(&host)) return 0;
    // Both library calls take the same arguments, so one pointer chooses between on and off and
    // the two routes below are written once.
    const auto send = on ? &NQNET_ClientStartAlarmOut : &NQNET_ClientStopAlarmOut;
    if (unit_.TransType != 0) {
        // The relay gets ChannelNum as it is and no login, and the call's result is not passed on.
        send(view_->handle, host.c_str(), int(unit_.TransSvrPort), int(unit_.ChannelNum), nullptr, nullptr, 1);
        return 1;
    }
    char user[32], password[64];
    ToCodePage(unit_.User, user, sizeof user);
    ToCodePage(unit_.Password, password, sizeof password);
    // The direct route counts channels from 0, so channel 1 is sent as 0 here but as 1 through the
    // relay. Here the library's result is returned.
    return send(view_->handle, host.c_str(), int(unit_.RtspPort), int(unit_.ChannelNum) - 1, user, password, 0);
}

int CIDevice::StartAlarmOut() { return SwitchAlarmOut(true); }
int CIDevice::StopAlarmOut() { return SwitchAlarmOut(false); }

// ---- state queries ----------------------------------------------------------------------

int CIDevice::GetClientState(int stream) {
    const DeviceSession* s = SessionOf(uint32_t(stream));
    if (!s) return 0;
    // Renumbers the library's states so that 0 is left for a bad stream or an unknown state. The
    // order is not kept throughout: 2, 3 and 4 merge into 3, while 5 stays 5 and 6 becomes 4.
    switch (NQNET_GetClientState(s->handle)) {
    case 0: return 1;
    case 1: return 2;
    case 2:
    case 3:
    case 4: return 3;
    case 5: return 5;
    case 6: return 4;
    default: return 0;
    }
}
