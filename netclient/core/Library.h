#pragma once
// Process-wide state of the client library: the program folder, the library
// log, the wait times of the sources and receivers, the codec lock and whether
// the Direct3D renderer is available. Everything here lives from load to
// unload; NQNET_Startup fills it, NQNET_Cleanup releases what it opened.
//
// The library log ("log/net_client.log" in the program folder) takes lines from
// any thread; each line is written and flushed whole under one lock. Before
// start-up and after clean-up lines are dropped.
#include <cstdarg>
#include <mutex>
#include <string>

namespace netclient {

// The host program's folder with a trailing '/' (KDX_HOME when set).
std::string ProgramFolder();

// Taken around every decoder open and close (video and audio).
std::mutex& CodecLock();

// ---- wait times (NQNET_SetWaitTime) ----
struct WaitTimes {
    int connectTimeoutSeconds = 5;
    int reconnectCount = -1;  // -1: without end
    int reconnectWait = 10;   // 100 ms steps (the receivers scale it)
};
WaitTimes GetWaitTimes();
// Applies the corrections of NQNET_SetWaitTime and stores the result.
WaitTimes SetWaitTimes(int connectTimeoutSeconds, int reconnectCount, int reconnectWait);

// ---- the operator's cookie (NQNET_SetServerCookie) ----
// The server's relay serves only logged-in operators: relayed sessions carry
// this cookie in their key query and DESCRIBE. Empty until set.
std::string OperatorCookie();
// False (nothing stored) for a cookie longer than 64 bytes or with a byte
// other than letters, digits, '-', '.', '_' and '~': it goes into a request
// line and a text block as it is.
bool SetOperatorCookie(const char* cookie);

// ---- host name ----
// The computer's host name (read by NQNET_Startup; "PC" when it cannot be
// read), for the RTCP reports of the stream sources.
std::string HostName();
void ReadHostName();

// ---- renderers ----
// Whether a session that asks for Direct3D first may get it.
bool Direct3DPresent();
void SetDirect3DPresent(bool present);

// ---- library log ----
// Opens "log/net_client.log" in the program folder: truncated when it is
// larger than 10 MB, else appended. An already open log stays open. False when
// the folder cannot be made or the file cannot be opened.
bool OpenLibraryLog();
void CloseLibraryLog();
// Writes "NET_CLIENT: " and the formatted text as one line.
void NetLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void NetLogV(const char* format, va_list args);

}  // namespace netclient
