#pragma once
// The client's one way to the server. Every datum the panes show comes
// through this object or with its address, port and cookie: the client never
// opens a database.
//
// Threading: the endpoint, the cookie and the rights are written by the login
// on the user-interface thread before any pane or device object reads them;
// afterwards they are read from any thread. The running flag and the import
// progress are the only fields the event thread shares, both atomic. Every
// call is synchronous on the calling thread and opens its own connection
// inside the media library, which checks the server's certificate.
//
// Results are the library's ManagerResult codes: 0 success, -10 no
// connection, -3 transfer failure, -11 the server's certificate was refused,
// -1/-2/-5/-7 the server's refusals of typed calls.
//
// Sections: records / proxy / reply helpers / globals
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "common/records/DeviceUnit.h"
#include "manager/shell/PersonQueries.h"
#include "manager/shell/RememberMe.h"
#include "platform/base/wintypes.h"

// ---- records ------------------------------------------------------------------------------

// A work shift as commands 12 and 13 exchange it: the "timeframe_to_days"
// pairs (first:second) held in order, at most kWorkShiftPairs.
inline constexpr int kWorkShiftPairs = 25;
struct WORK_SHIFT_UNIT {
    uint32_t id;
    char name[64];  // as received, at most 63 bytes and a zero
    uint32_t pairs[kWorkShiftPairs][2];
    uint32_t perid_unit;
    uint32_t pairCount;
};
static_assert(sizeof(WORK_SHIFT_UNIT) == 276);

// ---- proxy ---------------------------------------------------------------------------------

class CEntranceGuardServer {
public:
    CEntranceGuardServer();
    // Stops the event subscription (unsubscribing when it holds).
    virtual ~CEntranceGuardServer();
    CEntranceGuardServer(const CEntranceGuardServer&) = delete;
    CEntranceGuardServer& operator=(const CEntranceGuardServer&) = delete;

    // The body of the event subscription thread.
    virtual unsigned EventSubscribeThread();

    // The server endpoint: of the record only Host, TransSvrPort, User,
    // Password and Field37 (the HTTPS flag of picture uploads) are used.
    DEVICE_UNIT& Server() { return server_; }
    const DEVICE_UNIT& Server() const { return server_; }
    // The logged-in operator's rights (-1: every right) and session cookie.
    int32_t Rights() const { return rights_; }
    const std::string& Cookie() const { return cookie_; }
    // The logged-in operator's own account id as the login answered it (-1
    // when it did not), and whether the session may only change the factory
    // password (the server then answers every other command "password change
    // required" and refuses the event subscription).
    int32_t AccountId() const { return accountId_; }
    bool PasswordChangeRequired() const { return passwordChangeRequired_; }

    int32_t ImportProgress() const { return importProgress_.load(); }
    void SetImportProgress(int32_t value) { importProgress_ = value; }

    // The server address in the ANSI code page as the library takes it; empty
    // when it is longer than 254 characters (the call then finds no server).
    std::string HostA() const;
    int Port() const { return static_cast<int>(server_.TransSvrPort); }

    // ---- JSON commands ----
    // Wraps dataText (itself JSON, carried as a string) in the envelope
    // {"cmd","cookie","data"} and sends it. On success with a reply, *reply is
    // an array of *replyLen bytes followed by a zero byte, freed by the caller
    // with delete[]. reply and replyLen may be null.
    int SendCommand(int cmd, const char* dataText, char** reply, int* replyLen);
    // 0 added, 1 refused as a second station at the same address, < 0 the library's error.
    int AddDevices(const DEVICE_UNIT* dev);
    int ModifyDevice(const DEVICE_UNIT* dev);
    // 0 when sent, else the negative code.
    int SetWorkShift(const WORK_SHIFT_UNIT* ws, int oper);
    // Fills at most capacity records; *count = the records filled.
    int GetWorkShifts(WORK_SHIFT_UNIT* out, int capacity, int* count);
    // Both report a failed call themselves and answer -1; else 0.
    int GetSmtpServer(SMTP_SERVER_UNIT* out);
    int SetSmtpServer(const SMTP_SERVER_UNIT* in);

    // ---- typed calls (the library's NQNET_EGServer exports with the session) ----
    int SelectLog(int type, int channel, int startTime, int endTime, char** body, int* length);
    int GetMaxPersonNum(int* maximum);
    int GetLoginDuration(int* duration);
    int UploadHeadPortrait(int personId, const wchar_t* picturePath);
    int GetTimeFrame(char* buffer, int* length);
    int SetTimeFrame(const TIMEFRAME_UNIT* record, int oper);
    int GetPersonSchedule(char** body, int* length);
    int SetPersonSchedule(const PERSON_SCHEDULE_UNIT* records, int count, int oper);
    int GetPersonGroup(char* buffer, int* length);
    int SetPersonGroup(const PERSON_GROUP_UNIT* record, int oper);
    int GetLeaveCategory(char* buffer, int* length);
    int SetLeaveCategory(const LEAVE_CATEGORY_UNIT* record, int oper);
    int GetSpecialSchedule(char** body, int* length);
    int SetSpecialSchedule(const SPECIAL_SCHEDULE_UNIT* record, int oper);
    int GetRecentEmailAddr(char* buffer, int* length);
    int GetValidCardSchedule(char* buffer, int* length);
    int GetHolidaySchedule(char* buffer, int* length);
    int GetReportSchedule(char* buffer, int* length);
    int SetReportSchedule(const REPORT_SCHEDULE_UNIT* record, int oper);

    // ---- person queries (PersonQueries.cpp) ----
    // Appends the persons of command 38 that match, in pages of 1000, at most
    // 10000 in out. A failed request is reported (ReportServerError) and ends
    // the query with what was collected; the answer is always 0. Types: 4 card
    // number, 6 user id, 8 every person; the others pass through to the server.
    int QueryPersons(int type, const char* filter, std::vector<std::shared_ptr<PERSONEL_UNIT>>* out, int exact);
    // Leading zeros of card numbers do not count. False also when the query failed.
    bool IsCardNumberUsed(const char* cardNumber);
    bool IsUserIdUsed(const char* userId);
    // Every person into a fixed array (6765 / 6721 records) made with new[];
    // *out is freed by the caller with delete[]. Answers the number filled.
    int LoadPersonBaseInfos(CPersonBaseInfo** out);
    int LoadPersonAttendanceInfos(CPersonAttendanceInfo** out);

    // ---- login ----
    // The two steps of command 33: the challenge (with the verifier's salt
    // and iteration count), then the proof of the password. 1 logged in
    // (rights and cookie set), 0 refused (resText = the server's "res"), or
    // the negative code of a failed first request. user and password are
    // 8-bit texts in the ANSI code page.
    // With keys: keys->cached, when set and made for the salt and count the
    // challenge names, makes the proof without deriving again; after an
    // accepted login keys->used holds the keys the proof was made with.
    struct LoginKeys {
        const LoginProofKeys* cached = nullptr;
        LoginProofKeys used;
        bool fromCache = false;
    };
    int Login(const std::string& user, const std::string& password, std::string& resText, LoginKeys* keys = nullptr);

    // ---- event subscription ----
    // Why a subscription ended by itself: the server refused its cookie (the
    // session was ended: a login of the same account elsewhere, a change of
    // its password or rights, a restart of the server), or the link was lost
    // and could not be made again.
    enum SessionEnd { kSessionLive = 0, kSessionEnded = 1, kSessionLinkLost = 2 };
    // Starts the subscription thread with the current cookie. A thread that
    // still runs with that cookie is kept; one of an earlier session, or one
    // that ended by itself, is stopped first.
    bool StartEventSubscription();
    // Clears the flag, lets the thread unsubscribe and end, joins it.
    void StopEventSubscription();
    bool SubscriptionRunning() const { return running_.load(); }
    // The reason the last subscription ended by itself (kSessionLive: none),
    // cleared by the call. The thread asks the main window for a new login
    // once, after it has set the reason.
    int TakeSessionEnd() { return sessionEnd_.exchange(kSessionLive); }

protected:
    DEVICE_UNIT server_;
    int32_t rights_ = 0;
    int32_t accountId_ = -1;
    bool passwordChangeRequired_ = false;
    std::string cookie_;
    // The cookie the running thread subscribes with (written before the thread starts).
    std::string subscribedCookie_;
    std::atomic<bool> running_{false};
    std::atomic<bool> threadEnded_{false};
    std::atomic<int> sessionEnd_{kSessionLive};
    std::atomic<int32_t> importProgress_{0};
    std::unique_ptr<std::thread> eventThread_;
};

// ---- reply helpers (what the operations read from a reply) -----------------------------------

// "first:second;first:second" of the used pairs; empty without pairs.
std::string WorkShiftPairsText(const WORK_SHIFT_UNIT& ws);
// The records of a command 13 reply (its "data" text's "list"), at most
// capacity; answers the number filled. Items of "timeframe_to_days" that are
// not two numbers are skipped, pairs beyond kWorkShiftPairs dropped.
int ParseWorkShiftsReply(const char* reply, int replyLen, WORK_SHIFT_UNIT* out, int capacity);
// Fills the record from a command 40 reply; missing keys give their
// defaults (port 25), whatever command number the reply echoes.
void ParseSmtpReply(const char* reply, int replyLen, SMTP_SERVER_UNIT* out);

// What one event text of the server's push becomes.
struct ServerEventAction {
    enum Kind { kIgnore, kPostToFrame, kImportProgress, kPostToImportWindow } kind = kIgnore;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    int32_t progress = 0;
};
ServerEventAction DecodeServerEvent(const char* text, size_t length);
// Carries out one event text: posts to the main frame or the import window,
// or stores the import progress in proxy (may be null). Any thread.
void OnServerEvent(const char* text, CEntranceGuardServer* proxy);

// ---- globals --------------------------------------------------------------------------------

// The process's one proxy: made by the application's start-up, deleted by its
// exit; null before and after.
extern CEntranceGuardServer* g_pEntranceGuardServer;
// The main frame's window (set by the frame when it is made, cleared when it
// goes) and the data synchronisation dialog's window while it is open.
extern std::atomic<HWND> g_hMainFrameWnd;
extern std::atomic<HWND> g_hImportWnd;
// The CA file the event subscription checks the server against (the one the
// media library was given); empty: the fingerprint pinned at the login.
void SetServerCAFileForEvents(const std::string& path);
