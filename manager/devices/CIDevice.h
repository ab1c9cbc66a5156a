#pragma once
// CIDevice: the operator client's object for one device of the server's
// device list. It holds the device's record (DEVICE_UNIT) with an accessor
// per field and a dirty mask, and owns the media sessions through which the
// client shows the device's live video, records, takes snapshots, plays
// audio, talks and sends pan-tilt-zoom and alarm-output commands. Live video
// goes straight to the device unless the record says it is reached through
// the server's relay (TransType), in which case the sessions go to the
// server's address with a relay id.
//
// The operations are virtual and kept in one order (the frame and the panes
// call them through the base); CEGDevice is the concrete class.
//
// Threading: everything runs on the user-interface thread except
// OnDeviceStatus, which the media library calls on its own threads; it reads
// only a session's owner and stream number and the owner's event id (an
// atomic copy of the device id), and only posts.
//
// Sections: messages and callback / the object / record accessors / media
// sessions / state queries
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/records/DeviceUnit.h"
#include "manager/shell/FrameMessages.h"
#include "manager/devices/DeviceSession.h"
#include "netclient/NQNetClient.h"

// Dirty mask: one bit per group of record fields a setter changed since the
// frame last took the mask.
enum DeviceDirty : uint32_t {
    kDirtyIdentity = 0x1,  // Type, ID, the spare word, ParentRegionID, ChannelCount, RecScheduleID, ...
    kDirtyHost = 0x2,      // HostType, Host
    kDirtyName = 0x4,
    kDirtyRtspPort = 0x10,
    kDirtyDescribe = 0x20,
    kDirtyUser = 0x40,
    kDirtyPassword = 0x80,
    kDirtyPlayStreamMode = 0x100,
    kDirtyRecStreamMode = 0x200,
    kDirtyProtocol = 0x400,
    kDirtyChannelNum = 0x800,
    kDirtyTrigger0 = 0x1000,
    kDirtyTrigger5 = 0x2000,
    kDirtyTransSvrHost = 0x4000,  // TransSvrHost, TransSvrHostType
    kDirtyTransSvrPort = 0x8000,
    kDirtyTransType = 0x10000,
    kDirtySpareWordA = 0x20000,
    kDirtyParentGroup = 0x40000,
    kDirtyGroupSeq = 0x80000,
    kDirtyPerformance = 0x100000,
    kDirtyWebUser = 0x400000,
    kDirtyWebPassword = 0x800000,
    kDirtyHttps = 0x10000000,
};

// The model text of a Type word (its byte 1); empty for unknown models.
const wchar_t* GetModelName(uint32_t type);
// Models without video: no live view, recording or alarm recording.
inline bool IsModelWithoutVideo(uint32_t type) {
    const uint32_t model = (type >> 8) & 0xFF;
    return model == 1 || model == 5;
}

class CIDevice {
public:
    // ---- messages and callback ------------------------------------------------------
    // WM_DEVICE_EVENT and WM_DEVICE_VIEW_STATE go to the main frame's window
    // (g_hMainFrameWnd); without one nothing is posted or sent.
    // The media library's notification callback (the application forwards
    // the library's device notifications to it): userValue is the notifying
    // DeviceSession.
    static void OnDeviceStatus(NQNET_HANDLE handle, uint32_t notifyClass, uint32_t detail, uintptr_t userValue);

    // ---- the object ---------------------------------------------------------------------
    CIDevice();
    CIDevice(const CIDevice&) = delete;
    CIDevice& operator=(const CIDevice&) = delete;

    virtual ~CIDevice();
    virtual uint32_t GetType() const { return unit_.Type; }
    // A value whose low byte is 2 becomes 0x203; stored only when the low
    // byte is then 3 (door station) or 9 (device group).
    virtual void SetType(uint32_t type);
    virtual uint32_t GetDeviceType() const { return unit_.Type; }
    // Stores 1, 2, 4 or 5 in the second spare word; other values are ignored.
    virtual void SetSpareWord(uint32_t value);
    // Language text of the kind (byte 0 of Type); empty for other kinds.
    virtual std::wstring GetKindName() const;

    // ---- record accessors -----------------------------------------------------------
    // Setters taking a text ignore null. A setter that changes its field sets
    // the field's dirty bit; a few set theirs even when nothing changed.
    virtual uint32_t GetID() const { return unit_.ID; }
    virtual void SetID(uint32_t id);  // ignores 0
    virtual uint32_t GetParentID() const { return unit_.ParentID; }
    virtual const std::wstring& GetName() const { return unit_.Name; }
    virtual void SetName(const wchar_t* name);
    virtual uint32_t GetHostType() const { return unit_.HostType; }
    virtual void SetHostType(uint32_t type);  // 1 address, 2 host name
    virtual uint32_t GetParentRegionID() const { return unit_.ParentRegionID; }
    virtual void SetParentRegionID(uint32_t id);
    virtual const std::wstring& GetHost() const { return unit_.Host; }
    virtual void SetHost(const wchar_t* host);
    virtual uint32_t GetRtspPort() const { return unit_.RtspPort; }
    virtual void SetRtspPort(uint32_t port);
    virtual uint32_t GetHttpPort() const { return unit_.HttpPort; }
    virtual void SetHttpPort(uint32_t port);
    // The stream of the view session, 1 when there is none.
    virtual int GetPlayStreamMode() const;
    virtual void SetPlayStreamMode(uint32_t mode);
    virtual int GetCurrentStream() const { return GetPlayStreamMode(); }
    // The stream recordings use.
    virtual uint32_t GetRecStreamMode() const { return unit_.RecStreamMode; }
    virtual void SetRecStreamMode(uint32_t mode);
    // The transport handed to the library.
    virtual uint32_t GetProtocol() const { return unit_.Protocol; }
    virtual void SetProtocol(uint32_t protocol);
    virtual const std::wstring& GetDescribe() const { return unit_.Describe; }
    virtual void SetDescribe(const wchar_t* text);
    virtual const std::wstring& GetUser() const { return unit_.User; }
    virtual void SetUser(const wchar_t* user);
    virtual const std::wstring& GetPassword() const { return unit_.Password; }
    virtual void SetPassword(const wchar_t* password);
    virtual const std::wstring& GetWebUser() const { return unit_.Field50; }
    virtual void SetWebUser(const wchar_t* user);
    virtual const std::wstring& GetWebPassword() const { return unit_.Field51; }
    virtual void SetWebPassword(const wchar_t* password);
    virtual uint32_t GetChannelCount() const { return unit_.ChannelCount; }
    virtual void SetChannelCount(uint32_t count);
    virtual int ReservedQuery(int) { return 0; }
    virtual std::wstring ReservedText() const { return {}; }
    virtual void ReservedSetText(const wchar_t*) {}
    virtual uint32_t GetChannelNum() const { return unit_.ChannelNum; }
    virtual void SetChannelNum(uint32_t num);
    // Index 0 to 16; another index reads 0 and stores nothing (result 0).
    virtual uint32_t GetTriggerID(uint32_t index) const;
    virtual int SetTriggerID(uint32_t index, uint32_t id);
    virtual uint32_t GetRecScheduleID() const { return unit_.RecScheduleID; }
    virtual void SetRecScheduleID(uint32_t id);
    // Non-zero: the device is reached through the server's relay.
    virtual uint32_t GetTransType() const { return unit_.TransType; }
    virtual void SetTransType(uint32_t type);
    virtual const std::wstring& GetTransSvrHost() const { return unit_.TransSvrHost; }
    virtual void SetTransSvrHost(const wchar_t* host);
    virtual uint32_t GetTransSvrPort() const { return unit_.TransSvrPort; }
    virtual void SetTransSvrPort(uint32_t port);
    // The first record word after TransSvrPort.
    virtual uint32_t GetSpareWordA() const { return unit_.SpareValue; }
    virtual void SetSpareWordA(uint32_t value);
    // 10 at start, 12 online, 11 refused or closed.
    virtual uint32_t GetLinkStatus() const { return unit_.LinkStatus; }
    virtual void SetLinkStatus(uint32_t status);
    virtual uint32_t GetTransSvrHostType() const { return unit_.TransSvrHostType; }
    virtual void SetTransSvrHostType(uint32_t type);  // 1 or 2
    virtual uint32_t GetParentGroupID() const { return unit_.ParentGroupID; }
    virtual void SetParentGroupID(uint32_t id);
    virtual int32_t GetGroupSeq() const { return unit_.GroupSeq; }
    virtual void SetGroupSeq(int32_t seq);
    // The ids of the device groups the station belongs to (the list's "device_group").
    virtual const std::vector<uint32_t>& GetGroupList() const { return unit_.Field49; }
    virtual void SetGroupList(std::vector<uint32_t> ids) { unit_.Field49 = std::move(ids); }
    bool InGroup(uint32_t groupId) const;
    virtual const std::wstring& GetDescribe2() const { return unit_.Describe; }
    virtual void SetDescribe2(const wchar_t* text);  // the identity bit
    // The live-view delay given to the sessions (ms; negative: by bit rate).
    virtual int32_t GetPerformance() const { return int32_t(unit_.SpareWord2); }
    virtual void SetPerformance(int32_t value);
    virtual void SetHttps(uint32_t https);
    virtual uint32_t GetHttps() const { return unit_.Field37; }
    virtual uint32_t GetField36() const { return unit_.SpareValues[kField36]; }
    virtual void SetField36(uint32_t value);
    virtual void SetBackgroundRecord(uint32_t value);
    virtual uint32_t GetBackgroundRecord() const { return unit_.BackgroundRecord; }
    virtual DEVICE_UNIT GetRecord() const { return unit_; }
    // An owner value of the live-view panes.
    virtual int GetUserValue() const { return userValue_; }
    virtual void SetUserValue(int value) { userValue_ = value; }
    virtual uint32_t GetPTZSpeed() const { return unit_.SpareValues[kPTZSpeed]; }
    virtual void SetPTZSpeed(uint32_t speed);
    virtual uint32_t GetPTZPollInterval() const { return unit_.SpareValues[kPTZPollInterval]; }
    virtual void SetPTZPollInterval(uint32_t seconds);
    virtual const std::vector<uint32_t>& GetPresetList() const { return unit_.SpareIds; }
    virtual void CopyPresetList(std::vector<uint32_t>* out) const;
    // Replaces the list (null only clears it).
    virtual void SetPresetList(const std::vector<uint32_t>* list);
    virtual uint32_t GetPTZEnableAutoPoll() const { return unit_.SpareValues[kPTZAutoPoll]; }
    virtual void SetPTZEnableAutoPoll(uint32_t on);
    virtual int GetPollState() const { return pollState_; }
    virtual void SetPollState(int state) { pollState_ = state; }
    // The preset after the current one, wrapping to the first; -1 for none.
    virtual int NextPreset();
    // With the flag set, stopping a recording keeps the connection.
    virtual void SetKeepConnection(int keep) { keepConnection_ = keep; }
    // Child channels and parents: this class has none.
    virtual CIDevice* GetChannel(int) const { return nullptr; }
    virtual int ReservedFind(int, int) { return -1; }
    virtual CIDevice* GetParent() const { return nullptr; }
    virtual int ReservedAttach(int) { return 0; }
    virtual int GetParentKind() const { return 0; }

    // ---- media sessions ---------------------------------------------------------------
    // Results: the library's handle or 1 for success, 0 for failure, unless
    // an operation says more.
    // Shows stream 0, 1 or 2 in window, connecting it first when needed.
    virtual NQNET_HANDLE StartViewOnStream(HWND window, int stream);
    // useRecordStream: show the recording stream (no second connection);
    // else the sub stream.
    virtual NQNET_HANDLE StartView(HWND window, int useRecordStream);
    // Stops the view; a view that is also a running recording keeps its
    // connection for the recording.
    virtual int StopView();
    virtual int RestoreView(HWND window);
    virtual int StopAll();
    // Moves the view (MoveRecordView: the recording's session) to another
    // window; a null window stops rendering.
    virtual int MoveView(HWND window);
    virtual int MoveRecordView(HWND window);
    // Records the recording stream to path (at most 1,022 characters) for
    // maxSeconds (0 no limit); 1 at once while the stream already records.
    virtual int StartRecord(const wchar_t* path, int maxSeconds);
    virtual int StopRecord();
    // An alarm recording on a main-stream session of its own; a call while
    // one runs extends it.
    virtual int StartAlarmRecord(const wchar_t* path, int seconds);
    virtual int StopAlarmRecord();
    virtual int ReservedStartA() { return 1; }
    virtual int ReservedStartB() { return 1; }
    // The next picture of the shown session as a JPEG file.
    virtual int Snapshot(const wchar_t* path, int unused);
    virtual int SetAudio(int on);
    virtual int SetTalk(int on);
    virtual int ReservedCheck() { return 0; }
    virtual int GetClientParam(ClientStreamInfo* out);
    virtual int PTZControl(int command, uint32_t speed);
    virtual int NVRPTZControl(int command, int value, const wchar_t* text, int https);
    virtual int SetVideoParam(uint8_t first, uint8_t second, uint8_t third, int mode);
    virtual int GetVideoParam(uint8_t* first, uint8_t* second, uint8_t* third);
    virtual int RefreshWindow();
    virtual void ReservedNotify(int) {}
    virtual void SetAlarmRecordFlag(int flag) { alarmRecordFlag_ = flag; }
    // Stops the stream's session and forgets it as view and record session.
    virtual int Disconnect(int stream);
    // Makes sure the recording stream is connected; it becomes the record
    // session.
    virtual int PrepareRecordSession();
    virtual int ReservedStop() { return 0; }
    virtual int StartAlarmOut();
    virtual int StopAlarmOut();
    virtual int StartLink() { return 1; }
    virtual int StopLink() { return 1; }
    virtual int GetTalkChannel(int) { return 1; }
    virtual int ReservedSet(int) { return 1; }
    virtual int SetTalkChannel(int, int) { return 1; }
    virtual int ReservedPair(int, int) { return 0; }
    virtual int ReservedTriple(int, int, int) { return 1; }
    virtual int ReservedQuad(int, int, int, int) { return 1; }
    virtual int ReservedTripleB(int, int, int) { return 1; }
    virtual int ReservedTripleC(int, int, int) { return 1; }
    virtual int SetLocalRect(int left, int top, int width, int height);
    virtual int ShowLocalRect(int on);
    virtual int ReservedFlag(int) { return 0; }
    virtual int ReservedPairB(int, int) { return 0; }

    // ---- state queries ----------------------------------------------------------------
    // 1 streaming, 2 connecting, 3 lost or failed, 4 refused, 5 ended, 0 none.
    virtual int GetClientState(int stream);
    virtual int IsViewWindowOn() const { return view_ ? view_->viewing : 0; }
    virtual int IsViewing() const { return view_ ? 1 : 0; }
    virtual int IsRecording() const { return record_ ? record_->recording : 0; }
    virtual int IsAlarmRecording() const { return record_ ? record_->alarmRecording : 0; }
    virtual int IsAudioOn() const { return view_ ? view_->audio : 0; }
    virtual int IsTalkOn() const { return view_ ? view_->talk : 0; }
    virtual int IsAutoPan() const { return view_ ? view_->autoPan : 0; }
    virtual uint32_t GetReserved() const { return reserved_; }
    virtual int GetAlarmRecordFlag() const { return alarmRecordFlag_; }
    // Opens the session of stream 0, 1 or 2; 1 when the library made one.
    virtual int Connect(int stream);

    // ---- non-virtual --------------------------------------------------------------------
    uint32_t DirtyMask() const { return dirty_; }
    void ClearDirtyMask() { dirty_ = 0; }
    // The wide path of the last recording started.
    const std::wstring& RecordPath() const { return recordPath_; }
    const DeviceSession& Session(int stream) const { return sessions_[stream]; }
    NQNET_HANDLE AlarmRecordHandle() const { return alarmHandle_; }

    // The start record of a session without starting it: stream 0 to 2, or
    // the alarm recording's session (alarm true, stream 0). False when the
    // device's texts do not fit the record (the session must not start).
    bool BuildStartParam(int stream, bool alarm, ClientParam* param, uint32_t* relayId) const;

protected:
    // Indexes of the words after the preset and group lists.
    static constexpr int kPTZSpeed = 0, kPTZPollInterval = 1, kPTZAutoPoll = 2, kField36 = 3;

    template <typename T>
    void SetField(T DEVICE_UNIT::*field, const T& value, uint32_t bit);
    void SetText(std::wstring DEVICE_UNIT::*field, const wchar_t* text, uint32_t bit);
    void SetSpareValue(int index, uint32_t value);
    // Turns rendering of a connected session into window on.
    static void Render(DeviceSession& session, HWND window);
    // A connected session drawn into window from now on; a null window
    // stops drawing.
    static void MoveSession(DeviceSession& session, HWND window);
    void SendViewState(LPARAM state);
    DeviceSession* SessionOf(uint32_t stream);
    // The first connected of the main, sub and third sessions, or null.
    NQNET_HANDLE AnyHandle() const;
    // The host text of the alarm-output commands; false when a host name
    // does not resolve.
    bool AlarmOutHost(std::string* host) const;
    // Audio or talk of the view session on (the library's start result
    // becomes the flag) or off; without a connected view the refusal is
    // logged.
    int SwitchViewFlag(int DeviceSession::*flag, int on, int (*start)(NQNET_HANDLE), void (*stop)(NQNET_HANDLE),
                       const char* refusal);
    // The alarm output on or off: by text command to the relay, else by the
    // device's HTTP request.
    int SwitchAlarmOut(bool on);
    std::string NameText() const;

    DeviceSession sessions_[3];
    DeviceSession* view_ = nullptr;
    DeviceSession* record_ = nullptr;
    DEVICE_UNIT unit_;
    int alarmRecordFlag_ = 0;
    uint32_t reserved_ = 0;
    int keepConnection_ = 0;
    uint32_t dirty_ = 0;
    int userValue_ = 0;
    int pollState_ = 0;
    int currentPreset_ = -1;
    std::wstring recordPath_;
    NQNET_HANDLE alarmHandle_ = nullptr;
    DeviceSession alarmSession_;
    // The id OnDeviceStatus numbers its messages with.
    std::atomic<uint32_t> eventId_{0};
};
