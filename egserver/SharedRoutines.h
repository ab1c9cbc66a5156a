#pragma once
// Routines that the listener, the sessions and the device-side clients share:
// whole sends and exact receives on plain or TLS connections, the parameter
// lookup of the action API, the folder maker of the log pulls, the debug
// trace and the request mutex. (The stations' own base64 form is decoded by
// the device side's codec, over the one alphabet it keeps.)
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

#include <openssl/ssl.h>

// Sends every byte; each wait for the socket to take data is at most 5 s.
bool SendAll(int sock, const void* data, size_t length);
bool TlsSendAll(SSL* ssl, const void* data, size_t length);

// length when all bytes arrived; 0 when the wait timed out or the peer closed;
// a negative failure result otherwise. Waits are bounded by the socket's
// receive time-out.
int RecvExact(int sock, void* buffer, int length);
int TlsRecvExact(SSL* ssl, void* buffer, int length);

// The value of key up to terminator. A key only counts where a parameter or
// header value can begin (start of text, or after one of "?&;: \t\r\n"), so
// "id=" is never found inside "groupid=". False when the key or terminator is
// missing, or when the value does not fit out (outSize includes the
// terminator); out is left unchanged then.
bool GetParam(const char* text, const char* key, char* out, size_t outSize, const char* terminator);
bool GetParamView(std::string_view text, std::string_view key, std::string_view terminator, std::string_view* value);

// Makes the folders of a file path ('/' or '\' separated); true when the
// folder of the path exists afterwards.
bool EnsureDirectory(const char* path);

// One formatted trace line to the host's log function (NQEGSetLogFunction),
// prefixed with the local time "%02d-%02d-%02d  ". Nothing when none is set.
void DebugTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// snprintf into a 100-byte buffer, cut to fit.
void FormatText100(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The library-wide lock that serialises every action's calls into the host.
std::mutex& RequestMutex();
