#pragma once
/*
 * libNQNetClient_c: the device and media client library of the operator client
 * and the upload receiver. Plain C exports, so that a program can load the
 * library by name (dlopen) and find them with dlsym.
 *
 * Conventions of every export:
 * - NQNET_Startup runs once before any other export, NQNET_Cleanup at exit.
 * - A handle is an opaque pointer made by a creating export (0 = failure) and
 *   given back to the matching stop export, which frees it. Exports that take a
 *   handle do nothing for a null handle and return 0, unless said otherwise.
 * - Results are 1 for success and 0 for failure unless said otherwise.
 * - Texts are 8-bit strings in the system code page.
 * - Callbacks run on the library's own threads; they must not block long.
 * - Values that carried a pointer in 32 bits on the original platform (user
 *   values, handles) are pointer-sized here.
 *
 * Sections: types / start-up / notifications and server events / recorder
 *           alarms / session state and device commands
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define NQNET_API __attribute__((visibility("default")))
#else
#define NQNET_API
#endif

/* ---- types ---------------------------------------------------------------- */

/* The window handle of the window layer (the same type as its HWND). */
struct HWND__;
typedef struct HWND__* HWND;

typedef void* NQNET_HANDLE;

/* The start record of a stream session; the caller zeroes it before filling. */
typedef struct ClientParam {
    uint16_t transport; /* 0 RTSP/UDP, 1 RTSP/TCP (or recorder TCP), 2 UDP stream, 3 multicast */
    uint16_t view;      /* 1: decoded pictures are drawn into videoWindow */
    uint32_t channel;   /* device channel (recorder: channel x 10 + stream) */
    HWND videoWindow;   /* window drawn into; may be null */
    HWND notifyWindow;  /* receives posted notifications when no callback is set */
    uint32_t notifyMessage;
    uint8_t tryRGBfirst;   /* try the Direct3D renderer first */
    uint8_t deviceKind;    /* 2 recorder, 4 door station, 5 recording file server */
    uint32_t recorderPort; /* recorder HTTP port (pan-tilt-zoom requests) */
    int32_t displayDelay;  /* live-view delay in ms: 0 off, -1 by bit rate */
    uintptr_t userValue;   /* passed back with every notification of the session */
    char address[128];     /* host[:port][/path] */
    char user[33];
    char password[65];
} ClientParam;

/* Stream and session notifications (class, detail): see docs/netclient.md. */
typedef void (*ClientNotifyCallback)(NQNET_HANDLE session, uint32_t notifyClass, uint32_t detail, uintptr_t userValue);
/* One event text of the server's event push ("\r\n\r\n" included). */
typedef void (*EventNotifyCallback)(const char* eventText, uintptr_t userValue);

/* The motion-detection areas of a device: 16 enable bytes, then 16 rectangles. */
typedef struct MotionDetectInfo {
    uint8_t enable[16];
    int32_t area[16][4]; /* left, top, right, bottom */
} MotionDetectInfo;

/* ---- start-up ------------------------------------------------------------ */

/* Prepares the library: program folder, library log ("log/net_client.log"),
 * TLS, the shared live-audio player. The first non-null callback given is kept
 * for the whole process. The other three values have no effect. 1 when ready. */
NQNET_API int NQNET_Startup(uint32_t value1, uint32_t value2, ClientNotifyCallback callback, uint32_t value4);
NQNET_API void NQNET_Cleanup(void);
/* Connection attempts of the sources (-1 = no limit) and the wait between them
 * in 100 ms steps; the event receivers derive their reconnect waits from it. */
NQNET_API int NQNET_SetWaitTime(int connectTimeoutSeconds, int reconnectCount, int reconnectWait);

/* ---- notifications and server events ------------------------------------- */

/* Stores the process-wide callback of server event texts; returns it. */
NQNET_API EventNotifyCallback NQNET_EGServerSetEventNotifyCallback(EventNotifyCallback callback);
/* Subscribes to the server's event push over TLS (port 0 means 554). The
 * server's certificate is checked as the library checks it for every server
 * request (docs/netclient.md). A handle, or 0 when the thread cannot start. */
NQNET_API NQNET_HANDLE NQNET_EGServerStartEventReceiver(const char* host, int port, const char* cookie,
                                                        uintptr_t userValue);
NQNET_API int NQNET_EGServerStopEventReceiver(NQNET_HANDLE receiver);
/* -1 before any failure, 10 while the subscription is down, 0 while it holds;
 * 2 for a null handle. */
NQNET_API int NQNET_GetKDXHeartBeatState(NQNET_HANDLE receiver);

/* ---- recorder alarms ------------------------------------------------------ */

/* Reads a recorder's alarm stream; raises class 0x102 with userValue. */
NQNET_API NQNET_HANDLE NQNET_ClientNVRConnectAlarm(const char* host, int port, const char* user, const char* password,
                                                   uintptr_t userValue);
NQNET_API int NQNET_ClientNVRDisConnectAlarm(NQNET_HANDLE receiver);

/* ---- session state and device commands ------------------------------------ */

/* The session's stream state word; 65535 for a null handle. */
NQNET_API int NQNET_GetClientState(NQNET_HANDLE session);
NQNET_API int NQNET_ClientGetVideoParam(NQNET_HANDLE session, uint8_t* first, uint8_t* second, uint8_t* third);
NQNET_API int NQNET_ClientSetVideoParam(NQNET_HANDLE session, uint8_t first, uint8_t second, uint8_t third, int mode);
NQNET_API int NQNET_ClientStopAlarm(NQNET_HANDLE session, int value);
NQNET_API int NQNET_ClientStartMD(NQNET_HANDLE session);
NQNET_API int NQNET_ClientStopMD(NQNET_HANDLE session);
NQNET_API int NQNET_ClientSaveMDInfo(NQNET_HANDLE session, const MotionDetectInfo* info);
NQNET_API int NQNET_ClientGetMDInfo(NQNET_HANDLE session, MotionDetectInfo* info);

#ifdef __cplusplus
}
#endif
