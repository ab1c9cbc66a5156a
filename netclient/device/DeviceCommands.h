#pragma once
// One-shot text-protocol commands of a live session to its device: each opens
// its own TCP connection to the session's host at its command port, sends one
// block, reads at most one reply and closes. Results are 1 / 0 unless said;
// a failure changes none of the outputs. They run on the caller's thread and
// block it for at most the connection's time-outs.
//
// Caller texts that go into a block (the MAC address, the zoom step) may not
// carry line breaks or '@', which would add lines or fields of their own.
#include <cstdint>

#include "netclient/NQNetClient.h"

struct ClientSession;

namespace netclient {

int GetVideoCtrl(ClientSession& s, uint8_t* a, uint8_t* b, uint8_t* c);
// kind 1 sends operation 3, kind 2 operation 4, any other kind operation 2.
int SetVideoCtrl(ClientSession& s, uint8_t a, uint8_t b, uint8_t c, int kind);
int StopAlarm(ClientSession& s, int value);
int StartMD(ClientSession& s);
int StopMD(ClientSession& s);
// On success the session keeps a copy (its areas are the ones the overlay frames).
int SaveMDInfo(ClientSession& s, const MotionDetectInfo& info);
int GetMDInfo(ClientSession& s, MotionDetectInfo* info);
// Advanced pan-tilt-zoom positions: 1 when the block was sent (no reply).
int SetPTZAdv7(ClientSession& s, int a1, int a2, int a3, int a4, int a5, int a6);
int SetPTZAdv9(ClientSession& s, int a1, int a2, int a3, int a4);
// Codes 102 (set MAC, text), 103 (clear MAC), 104 (clear correction data),
// 105 (check correction data), 106 (check zoom: W when text is 1, else T),
// 107 (export correction data), 108 (zoom step, text): 1 when the reply holds "OK".
int DeviceCommand(ClientSession& s, int code, const char* text);
// "CMD:PTZ": 1 when the reply holds "OK"; replyValue = the number after its
// first '@' (-1 without one).
int PTZ(ClientSession& s, int command, int value, int* replyValue);
// Pan-tilt-zoom of a recorder channel through the recorder's HTTP API:
// 1 sent and answered, 0 refused (transport 2), -4 send failure, -5 no
// whole reply, -11 no connection.
int RecorderPTZ(ClientSession& s, int command, int arg1, int arg2, const char* cookie, bool tls);

// Tells a door station where to upload its pictures ("CMD:RECORD_SERVER_URL",
// the accounts in standard base64): 1 when the reply holds "200 OK". A
// server host holding '@' or a line break is refused (it would add fields).
int SetRecordServerUrl(const char* deviceHost, uint16_t devicePort, const char* deviceUser, const char* devicePassword,
                       const char* serverHost, uint16_t serverPort, const char* ftpUser, const char* ftpPassword);

// Switches a device's alarm output on (state 1) or off (0): 1 when the
// device answers "200 OK". textMode: "ZENTU CMD=ALARMOUT" at port; else the
// HTTP form with Basic authorisation at port - 2000 (80 for port 554). A
// host that would end or split a header line is refused.
int AlarmOut(const char* host, int port, int channel, const char* user, const char* password, bool textMode, int state);
// The port AlarmOut connects to; 0 when that is no port.
int AlarmOutPort(int port, bool textMode);

}  // namespace netclient
