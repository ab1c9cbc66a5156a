#pragma once
// Reading the server's replies to manager requests: the result codes, the
// fields of a status reply, the mapping of its error message, and the number
// lists that some successful replies carry. Pure functions over the bytes
// received (which may hold zero bytes), callable from any thread.
//
// A field's value is the text after the first occurrence of its key up to the
// next CR LF; a key that is absent (or not followed by CR LF) gives an empty
// value and the number 0.
//
// Sections: result codes / fields / status replies / number lists
#include <cstddef>
#include <string_view>

namespace netclient::manager {

// ---- result codes ------------------------------------------------------------------
enum Result : int {
    kOk = 0,
    kLoginRefused = -1,         // user or password refused
    kAlreadyLoggedIn = -2,      // "User already loged in"
    kTransferFailed = -3,       // socket, send, receive, size, no "200 OK"
    kRefused = -5,              // the server refused the action
    kStationLoginRefused = -6,  // the door station refused the server's login
    kSessionInvalid = -7,       // "Authentication Required"
    kDeviceFailed = -9,         // the device operation failed
    kNoConnection = -10,        // the TCP or TLS connect failed
    kCertificateRefused = -11,  // the server's certificate is not the trusted one
};

// ---- fields --------------------------------------------------------------------------
std::string_view ReplyValue(std::string_view text, std::string_view key);
// Optional sign, then digits; 0 when there are none.
int ReplyNumber(std::string_view text, std::string_view key);
// The header of a reply (up to and including its blank line, or all of it).
std::string_view ReplyHead(std::string_view reply);
// The status line of the head says "200 OK".
bool HasOkStatus(std::string_view reply);
// The body length a reply head announces: the number after "Content-length: "
// or, when that is absent, after "Content-Length: " (0 when neither stands in
// it; a negative number stays negative).
long long AnnouncedLength(std::string_view head);

// ---- status replies ----------------------------------------------------------------------
// An error message as a result: "User not exist" and "Authentication failed"
// -1, "No IPC Found" 0, "User already loged in" -2, "Authentication
// Required" -7, searched in that order; anything else -5.
int MessageResult(std::string_view message);

// How an error reply is read.
enum class ErrorMapping {
    kMessage,    // the "Message=" value (MessageResult)
    kDevice,     // "Authentication Required" -7, else "ErrorCode=" 401 -6, -5 -9, others -3
    kDeviceLog,  // as kDevice without -9: "ErrorCode=" 401 -6, others -3
    kImport,     // first reply of an import: "Authentication Required" -1, others -5
};

// The result of the "Response=" value of text: an error value ("Error" in
// it) is mapped as told; a "Failed" value is -5; anything else, also no
// value at all, is 0.
int ResponseResult(std::string_view text, ErrorMapping mapping = ErrorMapping::kMessage);
// A whole status reply: -3 without "200 OK" in its status line, else the
// result of its "Response=" value.
int StatusResult(std::string_view reply, ErrorMapping mapping = ErrorMapping::kMessage);

// ---- number lists ---------------------------------------------------------------------------
// Each number standing between two ampersands of text, in order, stored from
// out[start] on. Returns the count stored after start; *complete is false
// when the list held more numbers than fit below capacity.
size_t ReadNumberList(std::string_view text, int* out, size_t start, size_t capacity, bool* complete);

}  // namespace netclient::manager
