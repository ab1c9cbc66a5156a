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
 *           alarms / session state and device commands / sessions /
 *           session control / server requests / attendance and schedule
 *           actions / person, card, log and picture actions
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
/* What became of a talk, raised each time it changes: NQNET_ClientStartTalk
 * returns before the device has answered. */
enum {
    NQNET_NOTIFY_TALK = 0x103,
    NQNET_TALK_SENDING = 0, /* the device took it; the microphone is sent */
    NQNET_TALK_REFUSED = 1, /* no connection, a refusal or no back channel; asked again in 10 s */
    NQNET_TALK_ENDED = 2    /* no microphone could be opened: the talk has ended */
};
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
/* The logged-in operator's session cookie, which relayed sessions
 * (NQNET_ClientStart_Trans) show the server's relay; an empty text or null
 * clears it. 0 (nothing changed) for a cookie of more than 64 bytes or with
 * a byte other than letters, digits, '-', '.', '_' and '~'. */
NQNET_API int NQNET_SetServerCookie(const char* cookie);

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
/* Tells a door station at deviceHost:devicePort where to upload its pictures:
 * the upload receiver's address and port and the FTP account (the device and
 * FTP accounts go in standard base64). 1 when the station answers "200 OK". */
NQNET_API int NQNET_ClientSetKDXRecordServerUrl(const char* deviceHost, uint16_t devicePort, const char* deviceUser,
                                                const char* devicePassword, const char* serverHost, uint16_t serverPort,
                                                const char* ftpUser, const char* ftpPassword);

/* Switches the alarm output of a device on (Start) or off (Stop): textMode
 * non-zero sends "ZENTU CMD=ALARMOUT" to port, 0 the HTTP request with Basic
 * authorisation to port - 2000 (80 for 554). With a session handle the
 * session's source keeps the output's state: 1 when the device answered
 * "200 OK" and the source holds the new state. Without one (0) the result
 * is 0 even when the device switched. */
NQNET_API int NQNET_ClientStartAlarmOut(NQNET_HANDLE session, const char* host, int port, int channel,
                                        const char* user, const char* password, int textMode);
NQNET_API int NQNET_ClientStopAlarmOut(NQNET_HANDLE session, const char* host, int port, int channel,
                                       const char* user, const char* password, int textMode);
/* A door station's TLS text-protocol service at host:port, checked against
 * the certificate pinned for it (pinned at first contact). Keep-door-open
 * schedule: get 0 stores text, get 1 reads it into text (textLength bytes
 * with the terminator). Close (door 0) or hold a door open with the station's
 * challenge and password. 0 done; -3 no socket, transfer failure or
 * unexpected reply; -8 the password was refused; -10 no connection; -11 the
 * station presents another certificate than its pinned one. */
NQNET_API int NQNET_ClientKDXKeepDoorOpen(const char* host, int port, char* text, int textLength, int get);
NQNET_API int NQNET_ClientKDXCloseDoor(const char* host, int port, const char* password);
NQNET_API int NQNET_ClientKDXHoldDoor(const char* host, int port, const char* password, int door);

/* ---- sessions ----------------------------------------------------------------- */

/* What NQNET_GetClientParam reports of a session's stream. */
typedef struct ClientStreamInfo {
    uint16_t width;
    uint16_t height;
    uint16_t fps;
    uint8_t videoCodec; /* 96 H.264, 98 H.265, 26 MJPEG */
    uint8_t audioCodec; /* 1 G.711 A-law, 2 G.711 u-law, 8 AAC, 9 G.722, others G.726 */
    uint32_t bitRate;
} ClientStreamInfo;

/* Starts a live session on a copy of the record: the source for its
 * transport and device kind connects on its own thread and reports its state
 * by notification class 0x100. A handle, or 0 when the session cannot be
 * made (transport above 3, no memory, the display or decoder cannot open). */
NQNET_API NQNET_HANDLE NQNET_ClientStart(const ClientParam* param);
/* The same for a stream relayed by the server: with relayFlag 1 and
 * transport 1 the source asks the server for the device channel of
 * relayChannel before each attempt. */
NQNET_API NQNET_HANDLE NQNET_ClientStart_Trans(const ClientParam* param, uint32_t relayChannel, uint32_t relayFlag);
/* Stops the source, its threads and a running talk, and frees the session.
 * Must not run beside another call on the same handle. 1; 0 for null. */
NQNET_API int NQNET_ClientStop(NQNET_HANDLE session);

/* ---- remote replay and clips ----------------------------------------------------- */

/* A remote replay session (transport 1 with deviceKind 5: the recording file
 * server's replay over RTSP and a TCP data connection) from startTime (at
 * most 18 characters, else 0), at speedStep (-4 .. 4). Ended by
 * NQNET_ClientStop. */
NQNET_API NQNET_HANDLE NQNET_ClientRemoteReplay(const ClientParam* param, const char* startTime, uint32_t unused,
                                                int speedStep);
/* Speed step -4 .. 4 (others refused with 0), told to the server. */
NQNET_API int NQNET_ClientRemoteReplaySpeed(NQNET_HANDLE session, int step);
/* Pause (non-zero) or play; the source tells the server. 1. */
NQNET_API int NQNET_ClientRemoteReplayPause(NQNET_HANDLE session, int pause);
NQNET_API int NQNET_ClientRemoteReplayStepByStep(NQNET_HANDLE session);
/* Replaces the start time text (at most 18 characters; longer is ignored). 0. */
NQNET_API int NQNET_ClientRemoteReplayUpdateTime(NQNET_HANDLE session, const char* time);

/* Clip progress (code, value): 0 progress (percent; a download: the server's
 * progress byte), 1 a source file finished (export) or the download is
 * complete, -3 the recorder cannot be reached, -4 the source has no usable
 * index or data / the download failed, -5 the target cannot be made, -6 the
 * source file cannot be opened. Called on the clip's own thread. */
typedef void (*ClipCallback)(NQNET_HANDLE clip, int32_t code, int32_t value, uintptr_t userValue);
/* Stores the process-wide clip callback; returns it. */
NQNET_API ClipCallback NQNET_SetClipCallback(ClipCallback callback);
/* Exports the span [startSecond, endSecond] (endSecond -1: to the end) of a
 * media record file to targetFile: format 0 AVI, 1 raw H.264, 2 nothing. A
 * clip handle, or 0 when its thread cannot start. */
NQNET_API NQNET_HANDLE NQNET_ClientReplayStartClip(const char* sourceFile, const char* targetFile, int startSecond,
                                                   int endSecond, uintptr_t userValue, int format);
/* endSecond 0: resume a paused clip. Otherwise the next source file and its
 * span, exported into the same output as long as its stream matches. */
NQNET_API void NQNET_ClientReplayContinueClip(NQNET_HANDLE clip, const char* nextFile, int startSecond, int endSecond);
NQNET_API void NQNET_ClientReplayPauseClip(NQNET_HANDLE clip);
/* Stops the clip (local or remote), waits for its thread and frees it. */
NQNET_API void NQNET_ClientReplayStopClip(NQNET_HANDLE clip);
/* Downloads a recorder channel's span over its backup protocol into the AVI
 * file targetFile (format 2: nothing). user below 32, password below 64,
 * times below 20 characters, else 0. A clip handle, or 0. */
NQNET_API NQNET_HANDLE NQNET_ClientRemoteReplayStartClip(const char* host, int port, int channel, const char* user,
                                                         const char* password, uint32_t unused, const char* startTime,
                                                         const char* endTime, const char* targetFile,
                                                         uintptr_t userValue, int format);

/* ---- session control ---------------------------------------------------------- */

NQNET_API int NQNET_ClientStartView(NQNET_HANDLE session);
/* Turns drawing off and returns once the display has left its drawing step. */
NQNET_API int NQNET_ClientStopView(NQNET_HANDLE session);
/* The window drawn into from now on; always 1. */
NQNET_API int NQNET_ClientSetWnd(NQNET_HANDLE session, HWND window);
/* Draws the last picture again: its result, 0 when the view is off or
 * nothing was drawn yet, non-zero for a session without a display. */
NQNET_API int NQNET_ClientRefreshWnd(NQNET_HANDLE session);

/* Live sessions: makes this session the one whose audio the shared player
 * plays. Every session: sound on. 1. */
NQNET_API int NQNET_ClientPlayAudio(NQNET_HANDLE session);
/* Sound off; a live session silences the shared player whichever live
 * session it plays; a replay session empties its own audio queue. 1. */
NQNET_API int NQNET_ClientStopAudio(NQNET_HANDLE session);
NQNET_API int NQNET_ClientIsAudioOpen(NQNET_HANDLE session);
/* Talk with the device of the session (not for transport 2). 1 when the
 * talk's thread started. */
NQNET_API int NQNET_ClientStartTalk(NQNET_HANDLE session);
NQNET_API void NQNET_ClientStopTalk(NQNET_HANDLE session);
NQNET_API int NQNET_ClientIsTalking(NQNET_HANDLE session);
/* Broadcast of the microphone to the device at host and port (G.711 u-law
 * after "CMD:BROADCAST"); reconnects until stopped. Class 40 reaches the
 * ClientNotifyCallback once it runs, 41 when it was cut off; the handle is an
 * opaque id (0 when the thread cannot start). */
NQNET_API NQNET_HANDLE NQClient2S_Start(const char* host, uint16_t port, uintptr_t userValue, uint8_t flag);
/* Stops and frees the broadcast; an unknown handle is ignored. */
NQNET_API void NQClient2S_Stop(NQNET_HANDLE broadcast);
/* Opens a door through the door station's HTTP(S) API (https 1: start with
 * https, checked against the station's pinned certificate, never falling back
 * to http). pin is the station's remote-open PIN, adminPassword its admin
 * password; type goes to the station. A station whose open-door function is
 * off has it switched on for this open and off again. 0 opened; -8 transfer
 * failure or unexpected reply; -11 the function could not be switched on;
 * -14 the station refused. */
NQNET_API int NQNET_ClientKDXOpenDoor(const char* host, int port, int https, const char* pin,
                                      const char* adminPassword, uint32_t unused, int type);
/* The 17-character login constant of the stations' admin login. 1 set. */
NQNET_API int NQNET_ClientSetStationLoginConstant(const char* value);

/* A session's pan-tilt-zoom, lens-correction, MAC and position commands
 * ("CMD:PTZ", "CMD:SETMAC", ... on the session's port). The process-wide
 * result callback is replaced by every export that takes one (null too) and
 * is called only after a pan-tilt-zoom command succeeded, with the number the
 * device answered (-1 without one). 1 done, 0 failed. */
typedef void (*CommandResultCallback)(NQNET_HANDLE session, int32_t command, int32_t replyValue, uintptr_t reserved);
NQNET_API int NQNET_ClientPTZCtrl(NQNET_HANDLE session, int command, int value, CommandResultCallback callback);
NQNET_API int NQNET_ClientExportCorrectData(NQNET_HANDLE session, uint32_t unused);
/* which "1": the W end, anything else the T end. */
NQNET_API int NQNET_ClientCheckZoom(NQNET_HANDLE session, const char* which);
NQNET_API int NQNET_ClientCheckCorrectData(NQNET_HANDLE session, uint32_t unused, CommandResultCallback callback);
NQNET_API int NQNET_ClientClearCorrectData(NQNET_HANDLE session, uint32_t unused, CommandResultCallback callback);
NQNET_API int NQNET_ClientSetMac(NQNET_HANDLE session, const char* mac, CommandResultCallback callback);
NQNET_API int NQNET_ClientClearMac(NQNET_HANDLE session, CommandResultCallback callback);
/* No reply is read. */
NQNET_API void NQNET_SetCoverPosit(NQNET_HANDLE session, int a1, int a2, int a3, int a4, int a5, int a6);
NQNET_API void NQNET_Set3DPosit(NQNET_HANDLE session, int a1, int a2, int a3, int a4);

/* The streaming server's channel service. Texts with line breaks are refused
 * (-4). NQNET_QueryServerChannel: the relay channel of the device, or -1 not
 * given, -3 no connection, -4 send, -5 receive failure, -11 look-up failure.
 * The table calls fill the reply (count kept to 0..200; records of 392 bytes
 * for GET, 396 for UPDATE, packed, copied unread) and return the low byte of
 * the status word, or -2 no socket, -3 no connection, -4 send, -5 to -7 the
 * reply's reads (-1: the update was not accepted). The update request is a
 * word n and n further words. */
#define NQNET_MAX_SERVER_CHANNELS 200
typedef struct ServerChannelReply {
    int32_t status;
    int32_t count;
    uint8_t records[NQNET_MAX_SERVER_CHANNELS * 396];
} ServerChannelReply;
NQNET_API int NQNET_QueryServerChannel(const char* serverHost, int serverPort, const char* deviceHost, int rtspPort,
                                       int channel, const char* user, const char* password);
NQNET_API int NQNET_ClientGetServerChannels(const char* host, int port, const char* user, const char* password,
                                            ServerChannelReply* reply);
NQNET_API int NQNET_ClientUpdateServerChannel(const char* host, int port, const char* user, const char* password,
                                              const uint32_t* request, ServerChannelReply* reply);

/* ---- recorders and file servers ------------------------------------------
 * The recorder's HTTP management interface: one connection per call (TLS
 * when https is non-zero, checked against the recorder's pinned
 * certificate), whole bounded replies. Caller texts that go into a request
 * (names, dates) may not hold spaces, control bytes, '&' or '#'. List calls
 * append at index count up to the array's capacity; the caller sets count
 * to 0 first. Cookies are the 8-character session cookies of a login. */
#define NQNET_MAX_RECORDER_PRESETS 256
#define NQNET_MAX_RECORDER_CHANNELS 128
#define NQNET_MAX_RECORDER_RECORDS 4096
typedef struct RecorderPreset {
    int32_t preset;
    char name[128];
} RecorderPreset;
typedef struct RecorderPresetList {
    int32_t count;
    char cookie[12];
    RecorderPreset presets[NQNET_MAX_RECORDER_PRESETS];
} RecorderPresetList;
typedef struct RecorderChannel {
    char addr[16]; /* dotted IPv4 */
    int32_t chan;
} RecorderChannel;
typedef struct RecorderChannelList {
    uint8_t reserved;
    char cookie[11];
    int32_t rtspPort;
    int32_t count;
    RecorderChannel channels[NQNET_MAX_RECORDER_CHANNELS];
} RecorderChannelList;
typedef struct RecorderRecord {
    int32_t chan;
    int32_t type;
    char begin[15];
    char end[15];
    int32_t lock;
    int32_t id;
} RecorderRecord;
typedef struct RecorderRecordList {
    uint8_t reserved;
    char cookie[11];
    int32_t count;
    RecorderRecord records[NQNET_MAX_RECORDER_RECORDS];
} RecorderRecordList;
/* kind 1 upload, 2 upgrade; percent 0..100. */
typedef void (*RecorderProgressCallback)(int kind, int percent, void* user);

/* 1 done, 0 failed. */
NQNET_API int NQNET_ClientSetPVQTalkChannel(const char* host, int port, const char* cookie, int chan, int val, int https);
NQNET_API int NQNET_ClientSetPVQVoiceChannel(const char* host, int port, const char* cookie, int voicechan, int https);
/* The number of remote channels (into remotechans, at most 50); 0 or -1 on failure. */
NQNET_API int NQNET_ClientGetPVQTalkChannels(const char* host, int port, const char* cookie, int* locchan,
                                             int* remotechans, int https);
NQNET_API int NQNET_ClientNVRPtzGotoRemovePreset(const char* host, int port, int chan, int preset, int cmd,
                                                 const char* cookie, int unused1, int unused2, int https, int unused3);
/* *preset 0 adds (the new number comes back), else renames. 1 done, 0 failed. */
NQNET_API int NQNET_ClientNVRPtzSetPreset(const char* host, int port, int chan, int* preset, const char* cookie,
                                          const char* name, int unused1, int unused2, int https, int unused3);
/* 1 done; 0 failed; with login: -1 refused, -2 no such user, -3 already logged in, -4 send, -5 receive failure. */
NQNET_API int NQNET_ClientNVRPtzGetPreset(const char* host, int port, int chan, RecorderPresetList* list,
                                          const char* user, const char* password, int https, int login);
/* A pan-tilt-zoom command to the session's recorder channel. */
NQNET_API int NQNET_ClientNVRPTZCtrl(NQNET_HANDLE session, int cmd, int arg, const char* cookie, int https);
/* The number of channels; 0 none; -1, -2, -3 login, -4 send, -5 connection or receive failure, -7 no data,
 * -11 look-up failure. */
NQNET_API int NQNET_ClientNVRGetChannels(const char* host, int port, const char* user, const char* password,
                                         RecorderChannelList* list, int https, int login);
/* 0 upgraded (also when the recorder never reported its end); -1 refused, -4 send, -5 other failure. */
NQNET_API int NQNET_ClientNVRManualUpdate(const char* host, int port, const char* cookie,
                                          RecorderProgressCallback progress, void* user, int https);
/* 0 uploaded; the recorder's upgrade status other than 0 and 2; -1 to -6 on failure. cookieOut: 9 bytes. */
NQNET_API int NQNET_ClientNVRUploadFile(const char* host, int port, const char* userName, const char* password,
                                        const char* path, char* cookieOut, RecorderProgressCallback progress,
                                        void* user, int https);
/* The number of records in the list; 0 none; negative on failure. */
NQNET_API int NQNET_ClientNVRRecordQuery(const char* host, int port, const char* userName, const char* password,
                                         int count, const int* chans, const char* datestr, const char* starttime,
                                         RecorderRecordList* list, int https, int login);
/* The 8 lowercase hex digits sent before a login. 1 set. */
NQNET_API int NQNET_ClientSetRecorderPreLoginCookie(const char* cookie);
#ifdef __cplusplus
} /* the file server queries append to a C++ string */
#include <string>
extern "C" {
/* The reply body is appended to body. 0 answered; -1 no "200 OK"; -5 failure; -11 no request object. */
NQNET_API int NQNET_ClientFileServerGetChannel(const char* host, int port, std::string* body);
NQNET_API int NQNET_ClientFileServerRecordQuery(const char* host, int port, int count, const int* chans,
                                                const char* datestr, const char* starttime, std::string* body);
#endif

/* Records the stream to path (at most 255 characters) for seconds (0: no
 * limit); 1 at once while a recording runs. */
NQNET_API int NQNET_ClientStartRecord(NQNET_HANDLE session, const char* path, int seconds);
NQNET_API int NQNET_ClientStopRecord(NQNET_HANDLE session);
/* An alarm recording; while one runs its end moves to seconds from now (at
 * most 30 minutes after its start) and the path is not used. */
NQNET_API int NQNET_ClientStartAlarmRecord(NQNET_HANDLE session, const char* path, int seconds);
NQNET_API int NQNET_ClientStopAlarmRecord(NQNET_HANDLE session);
/* Stores the flag the source reports as its record flag; returns it. */
NQNET_API uint32_t NQNET_ClientSetRecordFlag(NQNET_HANDLE session, uint32_t flag);
/* ---- local replay ---------------------------------------------------------
 * A session playing a local file: the library's record files (".h264",
 * ".h265", ".mjpeg", the older record format), its AVI files and PCM WAVE
 * files. path: at most 259 characters. startSecond: where to begin (0 the
 * start). The end of the file is notified as class 7 through the callback. */
NQNET_API NQNET_HANDLE NQNET_OpenFile(const char* path, HWND window, uint32_t startSecond, uint32_t userValue);
NQNET_API int NQNET_CloseFile(NQNET_HANDLE session);
/* 1 while the file source waits at the end of the file. */
NQNET_API int NQNET_ReplayIsEnd(NQNET_HANDLE session);
/* Plays from the key frame at or before second (at most the total time); 0
 * while the total time is not known yet. */
NQNET_API int NQNET_ReplaySeek(NQNET_HANDLE session, uint32_t second);
NQNET_API uint32_t NQNET_ReplayCurTime(NQNET_HANDLE session);
NQNET_API uint32_t NQNET_ReplayTotalTime(NQNET_HANDLE session);
NQNET_API int NQNET_ReplayPause(NQNET_HANDLE session);
NQNET_API int NQNET_ReplayContinue(NQNET_HANDLE session);
/* on: single step (keep 0 remembers the play state first) and one more
 * frame; on 0: back to the remembered play state. */
NQNET_API int NQNET_ReplayStepByStep(NQNET_HANDLE session, int on, int keep);
/* Replay speed steps -4..4 (0 normal) of local and remote replays; SetSpeed,
 * SpeedSlow and SpeedFast answer 0 beyond the range. */
NQNET_API int NQNET_GetSpeed(NQNET_HANDLE session);
NQNET_API int NQNET_SetSpeed(NQNET_HANDLE session, int step);
NQNET_API int NQNET_SpeedSlow(NQNET_HANDLE session);
NQNET_API int NQNET_SpeedFast(NQNET_HANDLE session);
NQNET_API int NQNET_SpeedNormal(NQNET_HANDLE session);

/* The next decoded picture is written to path as a JPEG file. 0 for an
 * empty path or folders that cannot be made. */
NQNET_API int NQNET_ClientCapturePicture(NQNET_HANDLE session, const char* path);

NQNET_API void NQNET_ClientRotate180(NQNET_HANDLE session, int on);
NQNET_API void NQNET_ClientVerticalFlip(NQNET_HANDLE session, int on);
NQNET_API void NQNET_ClientSetZoomStep(NQNET_HANDLE session, int step);
NQNET_API int NQNET_ClientGetZoomStep(NQNET_HANDLE session);
/* Moves the electronic zoom by delta steps (0..38); the new step. */
NQNET_API int NQNET_EptzZoom(NQNET_HANDLE session, int delta);
NQNET_API void NQNET_SetLocalRect(NQNET_HANDLE session, int left, int top, int right, int bottom);
NQNET_API void NQNET_ShowLocalRect(NQNET_HANDLE session, int show);
/* Live-view delay: 0 off, > 0 that many ms, < 0 chosen from the bit rate. */
NQNET_API void NQNET_SetLiveViewPerformance(NQNET_HANDLE session, int ms);
/* autoValue 0: the stored delay; else the delay chosen from the bit rate
 * (-1 without a frame rate). -1 for a null handle. */
NQNET_API int NQNET_GetLiveViewPerformance(NQNET_HANDLE session, int autoValue);
NQNET_API void NQNET_SetRestoreFrame(NQNET_HANDLE session, int frames);
NQNET_API void NQNET_SetVertBlank(NQNET_HANDLE session, int value);

/* Overlay bits: 1 the kept motion-detection areas, 2 and 8 the regions the
 * device reported in the last 3 s, 4 the motion grid. 1. */
NQNET_API int NQNET_ClientShowMDRegion(NQNET_HANDLE session, int mode);
NQNET_API void NQNET_ClientShowMDGrid(NQNET_HANDLE session, int show, int rows, int columns);
/* The 64-byte block of the motion-grid areas being edited. */
NQNET_API void NQNET_ClientSetEditMDInfo(NQNET_HANDLE session, const void* regions);

NQNET_API int NQNET_GetClientParam(NQNET_HANDLE session, ClientStreamInfo* info);
/* *rate = the receive rate in 1,024 bit/s, *other = 0. 1. */
NQNET_API int NQNET_GetBitStreamInfo(NQNET_HANDLE session, uint32_t* rate, uint32_t* other);

/* Callback setters kept for older hosts: they keep nothing. */
NQNET_API void NQNET_SetRGBDataCallback(void* callback);
NQNET_API void NQNET_SetDecodeCallBack(void* callback);
NQNET_API void NQNET_SetCaptureCallBack(void* callback);
NQNET_API void NQNET_SetDrawCallback(void* callback);
NQNET_API void NQNET_SetAVCallback(void* callback);
NQNET_API int NQNET_ClientShowcallback(NQNET_HANDLE session, uintptr_t value1, uintptr_t value2);

/* ---- server requests ------------------------------------------------------------
 * Each call opens its own TLS connection to the server's listener, sends
 * one request and reads one reply; several calls may run at once. The
 * server is checked before anything is sent: against the CA file when one
 * is set, else against the certificate fingerprint pinned at the first
 * successful login with this host and port (kept in "Data/server_pins" of
 * the program folder). Every caller text in a request is percent-encoded;
 * the cookie alone tells the server who the operator is. Results: */
enum NQNET_ManagerResult {
    NQNET_MR_OK = 0,
    NQNET_MR_LOGIN_REFUSED = -1, /* user or password refused */
    NQNET_MR_ALREADY_LOGGED_IN = -2,
    NQNET_MR_TRANSFER_FAILED = -3, /* socket, send, receive, a reply that does not fit, no "200 OK" */
    NQNET_MR_REFUSED = -5,         /* the server refused the action ("Error" or "Failed") */
    NQNET_MR_STATION_LOGIN = -6,   /* the door station refused the server's login */
    NQNET_MR_SESSION_INVALID = -7, /* "Authentication Required": log in again */
    NQNET_MR_DEVICE_FAILED = -9,
    NQNET_MR_NO_CONNECTION = -10,
    NQNET_MR_CERTIFICATE_REFUSED = -11 /* not the pinned certificate, or not valid for the CA file */
};

/* The CA file that server certificates are verified against from now on
 * (null or empty: pinned fingerprints instead). 1, or 0 when unreadable. */
NQNET_API int NQNET_EGServerSetCAFile(const char* path);
/* The pinned fingerprint of host and port as 64 hex digits and a zero
 * (capacity at least 65). 1 when one is pinned. */
NQNET_API int NQNET_EGServerGetPinnedFingerprint(const char* host, int port, char* out, int capacity);
/* Forgets the pin, so that the next successful login pins the server's
 * current certificate (after the operator has checked it). 1 when one was
 * removed. */
NQNET_API int NQNET_EGServerForgetFingerprint(const char* host, int port);

/* Frees a block that a call allocated for its caller (delete[] in C++). */
NQNET_API void NQNET_FreeBuffer(char* block);

/* A JSON command envelope ({"cmd","cookie","data"}) to the server. On
 * success with a reply body: *reply = a block of *replyLength bytes and a
 * zero byte, *replyLength its length (reply may be null: nothing kept). The
 * server's refusal of the cookie arrives as a reply text with result 0. */
NQNET_API int NQNET_KDXServerCommand(const char* host, int port, const char* cookie, const char* body, char** reply,
                                     int* replyLength);
/* Logs in with the server's two-step challenge (the password never leaves
 * the machine) and writes the session cookie and a zero into cookieOut;
 * NQNET_MR_TRANSFER_FAILED when it does not fit capacity. */
NQNET_API int NQNET_EGServerLoginEx(const char* host, int port, const char* user, const char* password, char* cookieOut,
                                    int capacity);
/* The same into exactly 8 bytes (zero-filled, no terminator when 8 long): a
 * cookie longer than 8 characters gives NQNET_MR_TRANSFER_FAILED. */
NQNET_API int NQNET_EGServerLogin(const char* host, int port, const char* user, const char* password, char* cookieOut);
NQNET_API int NQNET_EGServerGetMaxPersonNum(const char* host, int port, const char* cookie, int* maxPersons);
NQNET_API int NQNET_EGServerGetLoginDuration(const char* host, int port, const char* cookie, int* duration);
NQNET_API int NQNET_EGServerSetLoginDuration(const char* host, int port, const char* cookie, int duration);
NQNET_API int NQNET_EGServerGetAdminRight(const char* host, int port, const char* cookie, int* right);
NQNET_API int NQNET_EGServerGetUserActiveTime(const char* host, int port, const char* cookie, int* activeTime,
                                              int unused);
/* The level, or a negative result. */
NQNET_API int NQNET_EGServerGetKdxBuildLevel(const char* host, int port, const char* cookie, int chan);
NQNET_API int NQNET_EGServerSetKdxBuildLevel(const char* host, int port, const char* cookie, int chan, int level);

/* ---- attendance and schedule actions ----------------------------------------------
 * Records are those of common/records/AttendanceRecords.h. Buffer gets
 * fill the caller's buffer and set *length; the Ex forms take the buffer's
 * capacity and refuse a longer reply (NQNET_MR_TRANSFER_FAILED), the plain
 * forms assume room for the most the server sends (given with each).
 * Allocated gets store a block in *body (free it with NQNET_FreeBuffer, also
 * after a failure) unless the reply is empty (*length 0, *body untouched). */
struct TIMEFRAME_UNIT;
struct PERSON_GROUP_UNIT;
struct PERSON_SCHEDULE_UNIT;
struct SPECIAL_SCHEDULE_UNIT;
struct LEAVE_CATEGORY_UNIT;
struct LEAVE_RECORD_UNIT;
struct OVERTIME_RECORD_UNIT;
struct SUPPLE_ATTEND_UNIT;
struct HOLIDAY_UNIT;
struct HOLIDAY_SCHEDULE_UNIT;
struct VALID_CARD_SCHEDULE_UNIT;
struct REPORT_SCHEDULE_UNIT;
struct SMTP_SERVER_UNIT;
struct PERSONEL_UNIT;

/* 10,000 bytes (100 records) */
NQNET_API int NQNET_EGServerGetTimeFrame(const char* host, int port, const char* cookie, char* buffer, int* length);
NQNET_API int NQNET_EGServerGetTimeFrameEx(const char* host, int port, const char* cookie, char* buffer, int capacity,
                                           int* length);
/* 7,600 bytes (100 records) */
NQNET_API int NQNET_EGServerGetPersonGroup(const char* host, int port, const char* cookie, char* buffer, int* length);
NQNET_API int NQNET_EGServerGetPersonGroupEx(const char* host, int port, const char* cookie, char* buffer, int capacity,
                                             int* length);
/* 5,888 bytes (32 records) */
NQNET_API int NQNET_EGServerGetLeaveCategory(const char* host, int port, const char* cookie, char* buffer, int* length);
NQNET_API int NQNET_EGServerGetLeaveCategoryEx(const char* host, int port, const char* cookie, char* buffer,
                                               int capacity, int* length);
/* 49,044 bytes (366 records) */
NQNET_API int NQNET_EGServerGetHoliday(const char* host, int port, const char* cookie, int year, char* buffer,
                                       int* length);
NQNET_API int NQNET_EGServerGetHolidayEx(const char* host, int port, const char* cookie, int year, char* buffer,
                                         int capacity, int* length);
/* 6,680 bytes (10 records) */
NQNET_API int NQNET_EGServerGetHolidaySchedule(const char* host, int port, const char* cookie, char* buffer,
                                               int* length);
NQNET_API int NQNET_EGServerGetHolidayScheduleEx(const char* host, int port, const char* cookie, char* buffer,
                                                 int capacity, int* length);
/* 10,960 bytes (10 records) */
NQNET_API int NQNET_EGServerGetValidCardSchedule(const char* host, int port, const char* cookie, char* buffer,
                                                 int* length);
NQNET_API int NQNET_EGServerGetValidCardScheduleEx(const char* host, int port, const char* cookie, char* buffer,
                                                   int capacity, int* length);
/* 26,520 bytes (10 records) */
NQNET_API int NQNET_EGServerGetReportSchedule(const char* host, int port, const char* cookie, char* buffer,
                                              int* length);
NQNET_API int NQNET_EGServerGetReportScheduleEx(const char* host, int port, const char* cookie, char* buffer,
                                                int capacity, int* length);
/* 12,800 bytes (100 addresses of 128 bytes) */
NQNET_API int NQNET_EGServerGetRecentEmailAddr(const char* host, int port, const char* cookie, char* buffer,
                                               int* length);
NQNET_API int NQNET_EGServerGetRecentEmailAddrEx(const char* host, int port, const char* cookie, char* buffer,
                                                 int capacity, int* length);
NQNET_API int NQNET_EGServerGetSmtpServerInfo(const char* host, int port, const char* cookie,
                                              struct SMTP_SERVER_UNIT* out);
NQNET_API int NQNET_EGServerGetPersonSchedule(const char* host, int port, const char* cookie, char** body, int* length);
NQNET_API int NQNET_EGServerGetSpecialSchedule(const char* host, int port, const char* cookie, char** body,
                                               int* length);
NQNET_API int NQNET_EGServerGetLeaveRecord(const char* host, int port, const char* cookie, int personId, char** body,
                                           int* length);
NQNET_API int NQNET_EGServerGetOvertimeRecord(const char* host, int port, const char* cookie, int personId, char** body,
                                              int* length);
NQNET_API int NQNET_EGServerGetSuppleAttend(const char* host, int port, const char* cookie, int personId, char** body,
                                            int* length);

NQNET_API int NQNET_EGServerSetTimeFrame(const char* host, int port, const char* cookie,
                                         const struct TIMEFRAME_UNIT* record, int oper);
NQNET_API int NQNET_EGServerSetPersonGroup(const char* host, int port, const char* cookie,
                                           const struct PERSON_GROUP_UNIT* record, int oper);
/* count records sent whole as the request's body. */
NQNET_API int NQNET_EGServerSetPersonSchedule(const char* host, int port, const char* cookie,
                                              const struct PERSON_SCHEDULE_UNIT* records, int count, int oper);
NQNET_API int NQNET_EGServerSetSpecialSchedule(const char* host, int port, const char* cookie,
                                               const struct SPECIAL_SCHEDULE_UNIT* record, int oper);
NQNET_API int NQNET_EGServerSetLeaveCategory(const char* host, int port, const char* cookie,
                                             const struct LEAVE_CATEGORY_UNIT* record, int oper);
NQNET_API int NQNET_EGServerSetLeaveRecord(const char* host, int port, const char* cookie,
                                           const struct LEAVE_RECORD_UNIT* record, int oper);
NQNET_API int NQNET_EGServerSetOvertimeRecord(const char* host, int port, const char* cookie,
                                              const struct OVERTIME_RECORD_UNIT* record, int oper);
NQNET_API int NQNET_EGServerSetSuppleAttend(const char* host, int port, const char* cookie,
                                            const struct SUPPLE_ATTEND_UNIT* record, int oper);
NQNET_API int NQNET_EGServerSetHoliday(const char* host, int port, const char* cookie,
                                       const struct HOLIDAY_UNIT* record, int oper);
NQNET_API int NQNET_EGServerSetHolidaySchedule(const char* host, int port, const char* cookie,
                                               const struct HOLIDAY_SCHEDULE_UNIT* record);
NQNET_API int NQNET_EGServerSetValidCardSchedule(const char* host, int port, const char* cookie,
                                                 const struct VALID_CARD_SCHEDULE_UNIT* record);
NQNET_API int NQNET_EGServerSetReportSchedule(const char* host, int port, const char* cookie,
                                              const struct REPORT_SCHEDULE_UNIT* record, int oper);
NQNET_API int NQNET_EGServerSetRecentEmailAddr(const char* host, int port, const char* cookie, const char* address,
                                               int oper);
NQNET_API int NQNET_EGServerSetSmtpServerInfo(const char* host, int port, const char* cookie,
                                              const struct SMTP_SERVER_UNIT* record);

/* ---- person, card, log and picture actions -------------------------------------- */

/* On success the numbers the reply lists go to ids (when not null); the Ex
 * form takes the room of ids and refuses a longer list, the plain form
 * assumes room for 2,047. */
NQNET_API int NQNET_EGServerSetPersonInfo(const char* host, int port, const char* cookie,
                                          const struct PERSONEL_UNIT* person, int* ids, int type);
NQNET_API int NQNET_EGServerSetPersonInfoEx(const char* host, int port, const char* cookie,
                                            const struct PERSONEL_UNIT* person, int* ids, int idCapacity, int type);
NQNET_API int NQNET_EGServerSetCardToDevice(const char* host, int port, const char* cookie, int chan,
                                            const struct PERSONEL_UNIT* person, int type);
/* Allocated body of PERSONEL_UNIT records, with a zero byte behind it. */
NQNET_API int NQNET_EGServerQueryPersonInfo(const char* host, int port, const char* cookie, int type, const char* value,
                                            char** body, int* length, int exact);
/* *length: the buffer's capacity on entry, the bytes read on return (a
 * longer body is cut). */
NQNET_API int NQNET_EGServerGetCardsFromDevice(const char* host, int port, const char* cookie, int chan, char* buffer,
                                               int* length);
/* Appends the listed numbers at values[*count] and raises *count (the
 * caller sets it first). The Ex form takes the room of values and refuses a
 * list that does not fit; the plain form assumes *count + 2,047 entries. */
NQNET_API int NQNET_EGServerSyncLogFromDevice(const char* host, int port, const char* cookie, int chan, int* values,
                                              int* count);
NQNET_API int NQNET_EGServerSyncLogFromDeviceEx(const char* host, int port, const char* cookie, int chan, int* values,
                                                int capacity, int* count);
NQNET_API int NQNET_EGServerImportPersonCards(const char* host, int port, const char* cookie, char* buffer,
                                              int* length);
/* The raw reply body; the plain form assumes room for 8,192 bytes. */
NQNET_API int NQNET_EGServerSearchDevice(const char* host, int port, const char* cookie, char* buffer);
NQNET_API int NQNET_EGServerSearchDeviceEx(const char* host, int port, const char* cookie, char* buffer, int capacity);
NQNET_API int NQNET_EGServerSelectLog(const char* host, int port, const char* cookie, int type, int chan, int startTime,
                                      int endTime, char** body, int* length);
/* Sends length bytes of data once the server has accepted the import. */
NQNET_API int NQNET_EGServerImportData(const char* host, int port, const char* cookie, int type, const char* data,
                                       int length, int unused);
/* *length: the capacity on entry; a picture of that size or more is
 * refused. Both picture calls always use TLS (useTls is not read). */
NQNET_API int NQNET_EGServerDownloadHeadPortrait(const char* host, int port, const char* cookie, int personNum,
                                                 char* buffer, int* length, int useTls);
NQNET_API int NQNET_EGServerUploadHeadPortrait(const char* host, int port, const char* cookie, int personNum,
                                               const char* path, int useTls);
NQNET_API int NQNET_EGServerSetGroupScheduleToDevice(const char* host, int port, const char* cookie, int chan);

#ifdef __cplusplus
}
#endif
