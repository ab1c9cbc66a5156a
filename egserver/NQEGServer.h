#pragma once
// NQEGServer: the device-link library of the server program.
//
// Sections: codes and window messages / records / host callbacks / exports
//
// The host drives it in this order: NQEGLibSetup; the three callback setters;
// NQEGServerRun; any other exports; NQEGServerStop; NQEGLibClose. Run and Stop
// may alternate any number of times between set-up and close. Exports return 0
// for success and negative codes for failure; nothing throws across them.
#include <cstdint>

#include "platform/base/wintypes.h"

// ---- codes and window messages ---------------------------------------------
enum NQEGResult : int {
    NQEG_OK = 0,
    NQEG_ERR_DISPATCH = -4,    // dispatch event or thread could not be made
    NQEG_ERR_LISTEN = -5,      // listening socket, option, bind, listen or accept thread
    NQEG_ERR_KEYQUERY = -6,    // key-query event or thread could not be made
    NQEG_ERR_TALK = -8,        // talk relay event or thread could not be made
    NQEG_ERR_TLS = -9,         // certificate or private key missing, unreadable or not a pair
    NQEG_ERR_UDP = -11,        // UDP socket, its option or its bind
    NQEG_ERR_RUNNING = -101,   // not running (or already running, for NQEGServerRun)
    NQEG_ERR_ARGUMENT = -102,  // bad argument
};

// Notifications posted to NQEGServerConfig::notifyWindow.
constexpr UINT NQEG_WM_BASE = 0x0400;                            // WM_USER
constexpr UINT NQEG_WM_SOURCE_STARTED = NQEG_WM_BASE + 500;      // wParam source id, lParam 0
constexpr UINT NQEG_WM_SOURCE_FAILED = NQEG_WM_BASE + 501;       // wParam source id, lParam -2 (could not be opened)
constexpr UINT NQEG_WM_SOURCE_ENDED = NQEG_WM_BASE + 502;        // wParam source id, lParam last error (-100 idle)
constexpr UINT NQEG_WM_CLIENT_READY = NQEG_WM_BASE + 511;        // wParam CClient*, lParam 0 (HTTP) or source id
constexpr UINT NQEG_WM_CLIENT_CLOSED = NQEG_WM_BASE + 512;       // wParam CClient*, lParam -1 (HTTP) or source id
constexpr UINT NQEG_WM_EVENT_SUBSCRIBED = NQEG_WM_BASE + 513;    // wParam CClient*, lParam const char* cookie
constexpr UINT NQEG_WM_EVENT_CLOSED = NQEG_WM_BASE + 514;        // wParam CClient*, lParam const char* cookie
constexpr UINT NQEG_WM_LOG_FOLDER_MISSING = NQEG_WM_BASE + 520;  // wParam -3, lParam 0

// Codes of the data callback (its third argument). The library sends the
// action codes and the cookie check; the codes it never sends are the host's
// own (the server answers them for other callers of the same table). The
// numbers cross the interface: never renumber.
enum NQEGDataCode : int {
    NQEG_DATA_DEVICE_LOOKUP = 0,              // stream source of a channel (DEVICE_ADDRESS)
    NQEG_DATA_KEY_QUERY = 1,                  // channel check of the key query (DEVICE_ADDRESS)
    NQEG_DATA_DEVICE_LIST = 2,                // 512-byte device entries
    NQEG_DATA_NONE = 4,                       // nothing
    NQEG_DATA_USER_LIST = 5,                  // USER_UNIT records
    NQEG_DATA_USER_SET = 6,                   // one USER_UNIT: value 0 add, 1 change
    NQEG_DATA_LOG_QUERY = 13,                 // logquery
    NQEG_DATA_SET_PERSONEL = 14,              // setpersonel
    NQEG_DATA_MAX_PERSON_ID = 15,             // getmaxpersonnum
    NQEG_DATA_QUERY_PERSONEL = 16,            // querypersonel
    NQEG_DATA_HEAD_PORTRAIT_FOLDER = 17,      // char[256]
    NQEG_DATA_HEAD_PORTRAIT_FILE = 18,        // char[256]
    NQEG_DATA_CARDS_FROM_DEVICE = 20,         // getcardfromdevice
    NQEG_DATA_CARD_TO_DEVICE = 21,            // setcardtodevice
    NQEG_DATA_SYNC_LOG_FROM_DEVICE = 22,      // synclogfromdevice
    NQEG_DATA_IMPORT = 26,                    // importdata; asked first without data: *out -1 (the kind
                                              // admits the operator?), then the announced length; 1 = yes
    NQEG_DATA_SET_HOLIDAY = 27,               // setholiday
    NQEG_DATA_GET_HOLIDAY = 28,               // getholiday
    NQEG_DATA_GET_TIME_FRAME = 29,            // gettimeframe
    NQEG_DATA_SET_TIME_FRAME = 30,            // settimeframe
    NQEG_DATA_GET_WORK_SHIFT = 31,            // getworkshift
    NQEG_DATA_SET_WORK_SHIFT = 32,            // setworkshift
    NQEG_DATA_GET_PERSON_SCHEDULE = 33,       // getpersonschedule
    NQEG_DATA_SET_PERSON_SCHEDULE = 34,       // setpersonschedule
    NQEG_DATA_GET_PERSON_GROUP = 35,          // getpersongroup
    NQEG_DATA_SET_PERSON_GROUP = 36,          // setpersongroup
    NQEG_DATA_GET_SUPPLE_ATTEND = 37,         // getsuppleattend
    NQEG_DATA_SET_SUPPLE_ATTEND = 38,         // setsuppleattend
    NQEG_DATA_SET_LOGIN_DURATION = 39,        // setloginduration
    NQEG_DATA_GET_LOGIN_DURATION = 40,        // getloginduration
    NQEG_DATA_GET_LEAVE_CATEGORY = 41,        // getleavecategory
    NQEG_DATA_SET_LEAVE_CATEGORY = 42,        // setleavecategory
    NQEG_DATA_GET_LEAVE_RECORD = 43,          // getleaverecord
    NQEG_DATA_SET_LEAVE_RECORD = 44,          // setleaverecord
    NQEG_DATA_GET_SPECIAL_SCHEDULE = 45,      // getspecialschedule
    NQEG_DATA_SET_SPECIAL_SCHEDULE = 46,      // setspecialschedule
    NQEG_DATA_GET_OVERTIME_RECORD = 47,       // getovertimerecord
    NQEG_DATA_SET_OVERTIME_RECORD = 48,       // setovertimerecord
    NQEG_DATA_GET_SMTP_SERVER = 49,           // getsmtpserverinfo
    NQEG_DATA_SET_SMTP_SERVER = 50,           // setsmtpserverinfo
    NQEG_DATA_GET_RECENT_EMAIL = 51,          // getrecentemailaddr
    NQEG_DATA_SET_RECENT_EMAIL = 52,          // setrecentemailaddr
    NQEG_DATA_SET_HOLIDAY_SCHEDULE = 53,      // setholidayschedule
    NQEG_DATA_GET_HOLIDAY_SCHEDULE = 54,      // getholidayschedule
    NQEG_DATA_SET_VALID_CARD_SCHEDULE = 55,   // setvalidcardschedule
    NQEG_DATA_GET_VALID_CARD_SCHEDULE = 56,   // getvalidcardschedule
    NQEG_DATA_GROUP_SCHEDULE_TO_DEVICE = 57,  // setgroupscheduletodevice
    NQEG_DATA_SET_REPORT_SCHEDULE = 58,       // setreportschedule
    NQEG_DATA_GET_REPORT_SCHEDULE = 59,       // getreportschedule
    NQEG_DATA_COOKIE_CHECK = 69,              // every action but config; out 1 = accepted
};

// The value of a cookie check (code 69): the service that asks, so that the
// host can hold the operator to the right that service needs. The actions
// ask with 0 and check their rights by their own codes.
enum NQEGCookieService {
    NQEG_COOKIE_ACTION = 0,
    NQEG_COOKIE_VIDEO = 1,           // the relay's live video, its keep-alive and the key query
    NQEG_COOKIE_TALK = 2,            // talk to a door station
    NQEG_COOKIE_DEVICE_COMMAND = 3,  // MD, PTZ, VCTRL, ALARM through the relay
};

// Result of CmdCallback that means "cookie not accepted".
constexpr int NQEG_CMD_NOT_AUTHENTICATED = -401;

// ---- records ----------------------------------------------------------------
// The window handle is pointer-sized here; the block lives only in memory.
#pragma pack(push, 4)
struct NQEGServerConfig {
    char bindAddress[256];  // dotted IPv4 address, NUL-terminated
    int32_t listenPort;     // low 16 bits used
    HWND notifyWindow;      // receives the notifications above
};
#pragma pack(pop)
static_assert(offsetof(NQEGServerConfig, listenPort) == 256);
static_assert(offsetof(NQEGServerConfig, notifyWindow) == 260);
static_assert(sizeof(NQEGServerConfig) == 260 + sizeof(HWND));

// Where a device or stream channel is (device lookup, key query).
#pragma pack(push, 1)
struct DEVICE_ADDRESS {
    int32_t kind;       // 0: reachable by RTSP over TCP
    int32_t transport;  // 1: RTP interleaved on the RTSP connection
    char host[256];
    int32_t channel;
    uint16_t port;
    uint8_t reserved1[2];
    char user[64];
    char password[64];
    char path[256];  // without a leading '/'
    int32_t answeredChannel;
    uint8_t reserved2[4];
};
#pragma pack(pop)
static_assert(sizeof(DEVICE_ADDRESS) == 664);
static_assert(offsetof(DEVICE_ADDRESS, channel) == 264);
static_assert(offsetof(DEVICE_ADDRESS, user) == 272);
static_assert(offsetof(DEVICE_ADDRESS, path) == 400);
static_assert(offsetof(DEVICE_ADDRESS, answeredChannel) == 656);

// What NQEGGetClientInfo copies out for a session.
#pragma pack(push, 1)
struct ClientInfo {
    uint32_t reserved0;
    uint32_t peerAddress;  // IPv4, host order
    uint16_t peerPort;     // host order
    uint16_t reserved1;
    uint32_t sourceId;  // RTSP sessions; 0 otherwise
    uint32_t reserved2;
};
#pragma pack(pop)
static_assert(sizeof(ClientInfo) == 20);

// A session handle: what the notifications carry and NQEGStopClient takes.
class CClient;

// ---- host callbacks ---------------------------------------------------------
// Called synchronously; the result is ignored, *out is the answer (and often
// an input: a length or a preset).
using DataCallback = int (*)(int value, void* data, int code, int* out);
// request: the JSON command of the "config" action. Result 0 success, -401
// cookie not accepted, anything else failure. On success *reply is null or a
// NUL-terminated text from malloc, which the library frees after sending.
using CmdCallback = int (*)(char* request, char** reply);
// Device-side clients report through it; userdata is what the host passed to
// the export that started the client.
using MessageCallback = void (*)(int message, int param, void* data, void* userdata);
// Receives each debug trace line of the library (no line end appended);
// called from several library threads at once.
using NQEGLogFunction = void (*)(const char* text);

// ---- exports -----------------------------------------------------------------
extern "C" {

// Lifecycle.
int NQEGLibSetup();                           // 1 ready, 0 failed
int NQEGLibClose();                           // 0
int NQEGServerRun(NQEGServerConfig* config);  // 0 or an NQEG_ERR_ code
int NQEGServerStop();                         // 0, or -101 when not running

// Callbacks: each stores the pointer (null included) and returns 0.
int NQEGSetDataCallback(DataCallback cb);
int NQEGSetCmdCallback(CmdCallback cb);
int NQEGSetMessageCallback(MessageCallback cb);
// Where debug traces go; null (the default) drops them.
int NQEGSetLogFunction(NQEGLogFunction fn);
// The plain mode (off by default; read by the next NQEGServerRun): beside TLS
// the listener then answers plain-text connections of the relay services
// (RTSP relay, talk relay, device commands, key query), each only for the
// cookie of a logged-in operator. 0, or -101 before NQEGLibSetup.
int NQEGSetPlainMode(int enable);

// The "config" commands (numbers 0 to 63) that only read: they run side by
// side under the shared hold of the request lock; every other command holds
// it alone. Replaces the earlier list; 0, or -102 for a null list with a
// count above 0.
int NQEGSetSharedCommands(const int* commands, int count);
// Runs work(arg) with the calling thread's hold of the request lock given up
// meanwhile (for slow work of a host callback that reads no shared state,
// such as a key derivation); taken again before it returns. 0.
int NQEGOutsideRequestLock(void (*work)(void*), void* arg);
// Connections: at most perAddress at once from one source address (0 keeps
// the default 256), and a connection that has not presented an accepted
// cookie is closed after idleMs without a request (0 keeps the default
// 10,000; a new connection has the shorter of 10 s and this for its
// handshake and first request). Read by the next NQEGServerRun. 0, or -101
// before NQEGLibSetup.
int NQEGSetConnectionLimits(int perAddress, int idleMs);

// Sessions.
int NQEGStopClient(CClient* client, int sourceId);  // 0, -1, -101, -102
int NQEGGetClientCount(int* count);
// 0, or -101 for a handle that is no running session (never one, or one the
// host stopped), -102 without an out pointer.
int NQEGGetClientInfo(CClient* client, ClientInfo* out);
int NQEGGetClientBitRate(CClient* client, int* bitsPerSecond);
int NQEGPostEventToClients(const char* text);
void NQEGSetLoginDuration(int duration);
// The IPv4 address (host order) of the peer whose action request the calling
// thread serves (the host's callbacks run on that thread); 0 outside one.
uint32_t NQEGRequestPeerAddress();

// Media sources of the plain mode's RTSP relay.
int NQEGStopSource(int id);
int NQEGGetSourceBitRate(int id, int* out);
int NQEGGetSourceClientCount(int id, int* out);
int NQEGGetSourceClient(int id, int unused, int* out);
int NQEGGetSourceCount();
int NQEGSetSourceLimitedConn(int id, int limit);
int NEGGetSourceInfo(int id, void* info);

}  // extern "C"
