#pragma once
// NQEGServer's device-side exports: commands, event subscriptions and
// access-log pulls towards the door stations, over their text protocol (TCP)
// and their HTTP(S) configuration interface.
//
// Sections: text-protocol stations / HTTP stations / settings and pins
//
// Results are integers; nothing throws across these functions. Texts that
// the HTTP functions hand back are allocated with malloc; the caller frees
// them with free. Clients that run a thread report through the host's
// MessageCallback (messages 10, 11, 12, 61, 62, 63, 64) with the userdata
// given to their start function.
#include <cstdint>

#include "egserver/device/CardRecords.h"

extern "C" {

// ---- text-protocol stations -------------------------------------------------------
// Person card (value: operation; -1 checks the login only). 1 done, 0 with
// *error -1 (transport), -2 (refused) or -5 (login result 5), or 0 with *error
// unchanged when the record could not be sent.
int NQEGSetPersonCard(const char* host, int port, const char* user, const char* password, PERSONEL_UNIT* person,
                      int value, int* error);
// The station's cards into out. Writes at most NQEG_PERSON_CARDS_MAX records
// (the original export has no capacity argument); the Ex form takes one.
// Count of records written; 0 with *error -1/-2/-5 after a failed login; -1
// when the connection or a transfer failed.
#define NQEG_PERSON_CARDS_MAX 2000
int NQEGGetPersonCards(const char* host, int port, const char* user, const char* password, PERSONEL_UNIT* out,
                       int* error);
int NQEGGetPersonCardsEx(const char* host, int port, const char* user, const char* password, PERSONEL_UNIT* out,
                         int capacity, int* error);
// Schedule record of kind 24, 25 or 26. 0 sent (or a kind not sent), -1, -2, -5.
int NQEGSetGroupSchedule(const char* host, int port, const char* user, const char* password, const void* record,
                         int kind, int value);

// Alarm-centre subscription; handle or null. Stop with NQNET_KDXStopEventNotify.
void* NQNET_KDXStartTCPEventNotify(const char* host, int port, const char* user, const char* password, void* userdata);
void NQNET_KDXStopEventNotify(void* handle);

// Access-log pull into the host's record files; handle or 0.
void* NQEGStartLogRecord(const char* host, int port, const char* user, const char* password, void* userdata);
int NQEGStopLogRecord(void* handle);
int NQEGLogRecordWakeUp(void* handle);
// Dates that received records in the last pull; out holds 3,660 entries.
int NQEGLogRecordGetSyncDate(void* handle, uint32_t* out);

// Keep-door-open setting: 0 done, -3 socket/send/read/reply failure, -10 no connection.
int NQNET_KDXKeepDoorOpen(const char* host, int port, char* text, int size, int get);

// ---- HTTP stations ----------------------------------------------------------------------
int NQNET_KDXLogin(const char* host, int port, int https, const char* user, const char* password, char** cookieOut,
                   char** sidOut);
int NQNET_KDXPing(const char* host, int port, int https, const char* cookie, const char* body);

int NQNET_KDXGetCards(const char* host, int port, int https, const char* cookie, int page, int pageSize, char** xmlOut,
                      void* unused);
int NQNET_KDXAddCard(const char* host, int port, int https, const char* cookie, const char* form);
int NQNET_KDXModifyCard(const char* host, int port, int https, const char* cookie, const char* form);
int NQNET_KDXDeleteCard(const char* host, int port, int https, const char* cookie, const char* form);
int NQNET_KDXAddCardGroup(const char* host, int port, int https, const char* cookie, const char* form);
int NQNET_KDXSetCardGroup(const char* host, int port, int https, const char* cookie, const char* query);
int NQNET_KDXDeleteCardGroup(const char* host, int port, int https, const char* cookie, const char* query);
int NQNET_KDXGetCardGroups(const char* host, int port, int https, const char* cookie, int page, int pageSize,
                           char** xmlOut, void* unused);

int NQNET_KDXOpenDoorByChallengeCode(const char* host, int port, int https, const char* cookie, const char* pin,
                                     const char* password);
int NQNET_KDXOpenDoorByBase(const char* host, int port, int https, const char* cookie, const char* pin,
                            const char* password);
int NQNET_KDXOpenDoor(const char* host, int port, int https, const char* cookie, const char* pin, const char* password,
                      int unused, int type);
int NQNET_KDXSetKeepDoorOpen(const char* host, int port, int https, const char* cookie, const char* form);
int NQNET_KDXGetKeepDoorOpen(const char* host, int port, int https, const char* cookie, char** xmlOut);
int NQNET_KDXNvRamSet(const char* host, int port, int https, const char* cookie, const char* form);

int NQNET_KDXImportCard(const char* host, int port, int https, const char* path, const char* cookie, int type,
                        int dataType, int dupOption, void* unused, const char* data, char** replyOut);
int NQNET_KDXGetCardSchedules(const char* host, int port, int https, const char* cookie, char** xmlOut, void* unused);
int NQNET_KDXGetCardHolidays(const char* host, int port, int https, const char* cookie, char** xmlOut, void* unused);

// Websocket event subscription; handle or null. Stop with NQNET_KDXStopEventNotify.
void* NQNET_KDXStartWebSocketEventNotify(const char* host, int port, int https, const char* cookie, const char* sid,
                                         void* userdata);
// Access-log pull over HTTP; handle or null.
void* NQNET_KDXStartHTTPLogRecord(bool flag, const char* host, int port, int https, const char* cookie, void* userdata);
void NQNET_KDXStopHTTPLogRecord(void* handle);

// ---- settings and pins ----------------------------------------------------------------
// "admin_account" (default "admin") or "login_constant"; 0 set, -1 unknown name.
int NQNET_KDXSetStationSetting(const char* name, const char* value);
// HTTPS stations are pinned per host and port: the host loads the pins it
// stored (sha256 of the certificate, 64 hex digits; null removes one) and
// learns of new pins and refused mismatches through the callback
// (event 1: pinned on first contact, store it; event 2: the station presented
// another certificate and the request was refused).
typedef void (*NQNET_KDXPinCallback)(const char* host, int port, const char* sha256Hex, int event, void* context);
int NQNET_KDXSetStationPin(const char* host, int port, const char* sha256Hex);
int NQNET_KDXSetPinCallback(NQNET_KDXPinCallback callback, void* context);

}  // extern "C"
