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
constexpr UINT NQEG_WM_CLIENT_READY = NQEG_WM_BASE + 511;        // wParam CClient*, lParam 0 (HTTP) or source id
constexpr UINT NQEG_WM_CLIENT_CLOSED = NQEG_WM_BASE + 512;       // wParam CClient*, lParam -1 (HTTP) or source id
constexpr UINT NQEG_WM_EVENT_SUBSCRIBED = NQEG_WM_BASE + 513;    // wParam CClient*, lParam const char* cookie
constexpr UINT NQEG_WM_EVENT_CLOSED = NQEG_WM_BASE + 514;        // wParam CClient*, lParam const char* cookie
constexpr UINT NQEG_WM_LOG_FOLDER_MISSING = NQEG_WM_BASE + 520;  // wParam -3, lParam 0

// Codes of the data callback that are not actions.
constexpr int NQEG_DATA_DEVICE_LOOKUP = 0;
constexpr int NQEG_DATA_KEY_QUERY = 1;
constexpr int NQEG_DATA_COOKIE_CHECK = 69;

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

// Sessions.
int NQEGStopClient(CClient* client, int sourceId);  // 0, -1, -101, -102
int NQEGGetClientCount(int* count);
int NQEGGetClientInfo(CClient* client, ClientInfo* out);
int NQEGGetClientBitRate(CClient* client, int* bitsPerSecond);
int NQEGPostEventToClients(const char* text);
void NQEGSetLoginDuration(int duration);

// Media sources of the relay mode (none exist while the listener runs TLS).
int NQEGStopSource(int id);
int NQEGGetSourceBitRate(int id, int* out);
int NQEGGetSourceClientCount(int id, int* out);
int NQEGGetSourceClient(int id, int unused, int* out);
int NQEGGetSourceCount();
int NQEGSetSourceLimitedConn(int id, int limit);
int NEGGetSourceInfo(int id, void* info);

}  // extern "C"
