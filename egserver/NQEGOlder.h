#pragma once
// The older operator interface of the device-link library, which the older
// server build (KDXServer-wine) speaks instead of the JSON commands: a
// plain-text operator login kept by the library itself, device search and
// device add, change and delete as typed actions, and the commander of the
// request being served. Off unless the host turns it on.
//
// With it on, every action but "config" and "login" needs the cookie that a
// login of the library handed out ("usercookie="): the library checks it
// itself and never asks the host (no data-callback code 69). The login runs
// over the listener's TLS like every action.
//
// Older actions (each answered only with the interface on); "out" is the
// data callback's answer word:
//
// - login ("user=", "password="): (0, NQEG_LOGIN_RECORD, 4), out entering 0;
//   out 1 answers "Response=Success\r\nRight=%d\r\nCookie=%s\r\n\r\n",
//   anything else "Response=Error\r\nMessage=Login failed\r\n\r\n".
// - searchdevice: (0, a buffer of 256 records of 220 bytes, 7), out entering
//   the buffer's size; the reply is the first out bytes (whole records).
// - adddevice (device keys): (0, NQEG_DEVICE_ENTRY, 8).
// - modifydevice ("id=", device keys): (id, NQEG_DEVICE_ENTRY, 9).
// - deletedevice ("id="): (id, null, 10).
// The three device actions answer success when out is 1, else an error.
// - getuserlist: (0, a buffer of 1,024 USER_UNIT records, 5), out entering
//   the buffer's size and answering the number of records; the reply is
//   those records.
// - setuser ("oper=" 0 add, 1 change, 2 delete; "id=", "right="; "user=" and
//   "password=" in the body, as the login's): (oper, USER_UNIT, 6); success
//   when out is 1, else an error.
// - downloadheadportrait ("personnum="): (person, char[256], 18); with out 1
//   the reply is the file at the path the host wrote (at most 4 MiB; a
//   larger or unreadable file answers nothing), else an empty reply.
// - uploadheadportrait: (0, char[256], 17); with out 1 and a folder the
//   first reply is a success, and the client then sends one form upload
//   ("POST /upload", multipart, at most 1 MiB) whose one file part is named
//   by the person number in digits (at most 10); the file is written whole
//   into that folder under that name and answered
//   "Response=Success\r\nMessage=Upload Done\r\n\r\n", anything else an error.
//
// NQEGServerEndLogin ends an account's login (its cookie is refused from
// then on): the host calls it when the account is changed or deleted.
//
// Device keys: "id=", "type=", "name=", "addr=", "user=", "password=",
// "doorpin1=", "doorpin2=", "protocol=", "trans=", "rtspport=", "webport=".
// Texts are percent-decoded; one longer than its field refuses the request.
#include <cstddef>
#include <cstdint>

#include "egserver/NQEGServer.h"

// Data-callback codes of the older actions.
enum NQEGOlderDataCode : int {
    NQEG_OLD_LOGIN = 4,
    NQEG_OLD_SEARCH_DEVICES = 7,
    NQEG_OLD_ADD_DEVICE = 8,
    NQEG_OLD_MODIFY_DEVICE = 9,
    NQEG_OLD_DELETE_DEVICE = 10,
};

inline constexpr size_t kOlderSearchRecordSize = 220;
inline constexpr size_t kOlderSearchRecords = 256;
inline constexpr size_t kOlderUserRecords = 1024;
inline constexpr size_t kOlderPortraitBytes = 4u << 20;

#pragma pack(push, 1)
// The login request, and the commander record NQEGServerGetCurCommender
// copies out (there with the password field empty).
struct NQEG_LOGIN_RECORD {
    uint32_t reserved;
    char user[64];      // 8-bit, at most 31 characters
    char password[64];  // at most 63 characters
    int32_t rights;     // set by the host on an accepted login
};

// One device as the device actions carry it (the layout of the device list's
// entries). Texts are 8-bit and NUL-terminated.
struct NQEG_DEVICE_ENTRY {
    uint32_t id;
    uint32_t type;
    char name[128];
    char address[255];
    char user[32];
    char password[64];
    char doorPin1[9];
    char doorPin2[9];
    uint8_t protocol;
    uint8_t transType;
    uint8_t reserved;
    uint16_t rtspPort;
    uint16_t httpPort;
};
#pragma pack(pop)
static_assert(sizeof(NQEG_LOGIN_RECORD) == 136);
static_assert(offsetof(NQEG_LOGIN_RECORD, user) == 4);
static_assert(offsetof(NQEG_LOGIN_RECORD, rights) == 132);
static_assert(sizeof(NQEG_DEVICE_ENTRY) == 512);
static_assert(offsetof(NQEG_DEVICE_ENTRY, address) == 136);
static_assert(offsetof(NQEG_DEVICE_ENTRY, user) == 391);
static_assert(offsetof(NQEG_DEVICE_ENTRY, doorPin1) == 487);
static_assert(offsetof(NQEG_DEVICE_ENTRY, protocol) == 505);
static_assert(offsetof(NQEG_DEVICE_ENTRY, rtspPort) == 508);

extern "C" {

// Turns the older interface on (1) or off (0); set it before NQEGServerRun.
// 0, or -101 before NQEGLibSetup. NQEGLibClose turns it off and forgets
// every login.
int NQEGSetOlderInterface(int enable);

// The operator whose cookie the request being served carries: copies the
// login record (password field cleared, rights as the host set them) into
// record (136 bytes). 1 when there is one, 0 otherwise (no request being
// served, or the interface is off).
int NQEGServerGetCurCommender(void* record);

// Ends the login of the account named user (8-bit, compared byte for byte):
// 1 when it had one, 0 otherwise.
int NQEGServerEndLogin(const char* user);

}  // extern "C"
