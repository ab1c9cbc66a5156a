#pragma once
// The door station's commands over its TLS text-protocol service: the
// keep-door-open setting ("CMD:KEEP_CONTROL") and door control with a
// challenge ("CMD:CONTROL"). One connection per call, checked against the
// station's pinned certificate (core/ServerTrust.h: the first contact pins
// what it meets). They run on the caller's thread and block it for at most
// the connection's time-outs (connect 3 s, send 3 s, receive 5 s).
//
// Results: 0 done; -3 no socket (lookup), a send or read failure, a reply
// without its markers or past its bound; -8 the station refused the
// password; -10 no connection; -11 the station presents another
// certificate than the one pinned for it (logged).
namespace netclient {

// get 0 stores text (up to its terminator, at most textLength bytes); get
// non-zero reads the setting into text (at most textLength - 1 bytes and a
// terminator). textLength from 1 to 2,621,183.
int KeepDoorOpen(const char* host, int port, char* text, int textLength, int get);

// Opens (door > 0) or closes (door 0) a door: the station answers the first
// request with a challenge, the second carries MD5(challenge ":" password
// ":" "2") as 32 lowercase hex digits.
int DoorControl(const char* host, int port, const char* password, int door);

}  // namespace netclient
