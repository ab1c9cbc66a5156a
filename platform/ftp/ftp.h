#pragma once
// Ftp: the upload service of the upload receiver. An FTP server for door
// stations that upload pictures: RFC 959 in passive mode only (PASV, EPSV),
// explicit TLS (AUTH TLS, PBSZ, PROT; RFC 4217) when the caller gives a
// certificate, one account, and only the device addresses the caller admits.
// The caller decides, upload by upload, whether a file is taken and where it
// is stored (FTP_EVENT_UPLOAD).
//
// Sections: callback and events / set-up / service / devices and connections
//
// Order of use: FTP_Startup; the setters (account, certificate, limits) at
// any time; FTP_StartServer ... FTP_StopServer any number of times, with
// FTP_AddDeviceConnect, FTP_DeleteDeviceConnect and FTP_DeleteSourceConnect
// whenever needed; FTP_Cleanup once at the end. Every export may be called
// from any thread and nothing throws across them, but FTP_StopServer and
// FTP_Cleanup wait for the callbacks in progress: call them neither from the
// callback nor while holding a lock that the callback takes (from the
// callback they, and FTP_StartServer, are refused). docs/ftp.md says what a
// caller can rely on.
#include "platform/base/wintypes.h"

extern "C" {

// ---- callback and events ---------------------------------------------------------
// A file is about to be stored. name: the upload's file name (one path
// component, in the system code page); *value: -1. The callback sets *value
// to 0 to take the file and then overwrites name (FTP_NAME_BUFFER bytes,
// NUL-terminated) with the full path to store it under, in the system's style
// ("D:\KDXRecord\Gate 1\2024-05-07\snap.jpg") or as a file-system path; the
// library creates the missing folders. Any other value refuses the upload.
constexpr int FTP_EVENT_UPLOAD = 1;
// A source (control) connection has ended; *value is its number, to be handed
// back through FTP_DeleteSourceConnect. name is empty.
constexpr int FTP_EVENT_SOURCE_CLOSED = 2;
// Something went wrong or was refused; name holds one line for the caller's
// log (8-bit text), *value the FTP reply code sent to the peer (0: none).
// peer is 0 when no connection is concerned (for example a failed listen).
constexpr int FTP_EVENT_ERROR = 3;

constexpr int FTP_NAME_BUFFER = 1024;

// peer: the IPv4 address of the connection, first octet in the most significant
// byte. Called on the library's own threads, possibly several at once.
typedef void(CALLBACK* FtpUploadCallback)(DWORD peer, int event, int* value, char* name);

// ---- set-up ------------------------------------------------------------------------------
// Makes the service and keeps the callback. A second call only replaces the callback.
BOOL WINAPI FTP_Startup(FtpUploadCallback callback);
// The one account the devices log in with (8-bit text). Without it no login
// succeeds. Applies to connections made after the call.
BOOL WINAPI FTP_SetAccount(const char* user, const char* password);
// PEM certificate (chain) and private key offered to AUTH TLS; paths in the
// system's style or file-system paths. FALSE (and an FTP_EVENT_ERROR line) when
// they cannot be loaded or do not belong together; the previous pair is then
// kept. Null paths withdraw TLS. Applies to connections made after the call.
BOOL WINAPI FTP_SetCertificate(const char* certFile, const char* keyFile);
// Bounds of one connection: bytes of one file (default 256 MiB) and files
// stored (default 10,000; then the connection is closed with 421 and the
// device reconnects). Values below 1 keep the current bound.
BOOL WINAPI FTP_SetLimits(long long maxFileBytes, int maxFilesPerConnection);

// ---- service --------------------------------------------------------------------------------
// Listens on host (dotted IPv4 in the system code page; empty: every address)
// and port. TRUE when the service listens; FALSE when it could not (reason as
// FTP_EVENT_ERROR), when it already runs, or before FTP_Startup.
BOOL WINAPI FTP_StartServer(const char* host, int port);
// Closes the listener and every connection (unfinished uploads are dropped)
// and waits for the library's threads. No callback comes after it returns.
void WINAPI FTP_StopServer();
// Stops the service and frees everything; FTP_Startup may follow again.
void WINAPI FTP_Cleanup();

// ---- devices and connections -------------------------------------------------------------
// Admits a device: connections from host (dotted IPv4, or a name resolved at
// each connection) may log in. port, kind and context are kept with it; a
// second call with the same id replaces the entry. FALSE before FTP_Startup or
// for an empty host.
BOOL WINAPI FTP_AddDeviceConnect(DWORD id, const wchar_t* host, int port, int kind, void* context);
// Withdraws the admission of the device with this id (host, port, kind and
// context are not compared). Connections already open stay open.
BOOL WINAPI FTP_DeleteDeviceConnect(DWORD id, const wchar_t* host, int port, int kind, void* context);
// Frees what is left of an ended source connection (FTP_EVENT_SOURCE_CLOSED).
// Unknown numbers are ignored. Connections not handed back are freed at the
// latest by FTP_StopServer.
void WINAPI FTP_DeleteSourceConnect(int source);

}  // extern "C"
