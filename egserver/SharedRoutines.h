#pragma once
// Routines that the listener, the sessions and the device-side clients share:
// whole sends and exact receives on plain or TLS connections, the parameter
// lookup of the action API, the folder maker of the log pulls, the debug
// trace and the request lock. (The stations' own base64 form is decoded by
// the device side's codec, over the one alphabet it keeps.)
//
// Locking rules of the request lock (RequestMutex, a reader-writer lock):
// - Every call into the host's data or command callback is made with the
//   calling thread holding it: exclusively for the typed actions (the cookie
//   check and all of an action's calls under one hold, so two-step reads see
//   one state) and for every "config" command, except the commands the host
//   named as reads (NQEGSetSharedCommands), which hold it shared and so run
//   side by side with each other but never beside a write.
// - It is never held while a socket is read or written (RequestHold is given
//   up before each send).
// - A host that has slow work to do that reads no shared state (a key
//   derivation) runs it through NQEGOutsideRequestLock: the calling thread's
//   hold is given up meanwhile and taken again in the same mode, so the host
//   must read what it relies on after that, not before.
// - Nothing else of the library is taken while it is held except a session's
//   own locks; it is taken after none of them.
#include <cstddef>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>

#include <openssl/ssl.h>

// Sends every byte at the write pace of sockwire::io::WritePace (each wait
// for the socket at most 5 s, all of them bounded by the bytes' size).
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

// The library-wide request lock (rules on top of this file).
std::shared_mutex& RequestMutex();

// One thread's hold of the request lock. Take moves between the modes;
// the destructor gives up what is held.
class RequestHold {
public:
    enum Mode { kNone, kShared, kExclusive };
    RequestHold() = default;
    ~RequestHold() { Release(); }
    RequestHold(const RequestHold&) = delete;
    RequestHold& operator=(const RequestHold&) = delete;

    void Take(Mode mode);
    void Release();
    Mode Held() const { return mode_; }

private:
    friend void OutsideRequestLock(const std::function<void()>& work);
    Mode mode_ = kNone;
    RequestHold* outer_ = nullptr;  // the thread's earlier hold, if any
};

// Runs work with the calling thread's hold given up meanwhile (nothing to
// give up: work runs as it is), then takes it again in the same mode.
void OutsideRequestLock(const std::function<void()>& work);
