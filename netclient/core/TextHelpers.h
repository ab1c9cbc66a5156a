#pragma once
// Small routines the client library shares: fields of servers' and devices'
// text replies, the header block of manager requests, base64 in the standard
// and in the peers' own alphabets, MD5 as hex, a zero-filled buffer and the
// folders of a file path. All reentrant; the reply readers do not modify the
// reply.
//
// Sections: reply fields / manager request header / base64 and digests /
//           buffers and folders
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace netclient {

// ---- reply fields --------------------------------------------------------------
// Finds key, then the first CR LF after it; out = the decimal number (atoi
// rules) after the key. 0 (out untouched) when either is missing.
int GetReplyInt(const char* reply, const char* key, int* out);
// The same search; copies the text between the key and that CR LF into out
// (at most outSize - 1 characters, terminated). 0 when a marker is missing or
// outSize is 0.
int GetReplyText(const char* reply, const char* key, char* out, size_t outSize);
// Finds begin, then end after it; copies what lies between into out (at most
// outSize - 1 characters, terminated). 0 when a marker is missing.
int GetBetween(const char* text, const char* begin, char* out, size_t outSize, const char* end);

// ---- manager request header -------------------------------------------------------
// The head of a manager request: the request line as given, the fixed header
// lines (Content-Type when contentType is given, Content-Length, Host), the
// cookie line "<cookieLine> usercookie=<cookie>" and the blank line. Empty
// when host, cookie or contentType hold a control byte (it would end a line)
// or when the head would be longer than maxBytes.
std::string ManagerRequestHead(const std::string& requestLine, const char* host, const char* cookieLine,
                               const char* cookie, size_t contentLength, const char* contentType = nullptr,
                               size_t maxBytes = 32768);

inline constexpr size_t kManagerHeaderSize = 4096;
// The recorders' form: cookie line "Cookie: UserType=admin;", no line break
// in the request line either. False (out empty) when the result would not fit.
bool BuildManagerRequestHeader(char (&out)[kManagerHeaderSize], const char* requestLine, const char* host,
                               const char* cookie, int contentLength);

// ---- base64 and digests ----------------------------------------------------------
// Standard base64 (RFC 4648, '=' completion) of length bytes.
std::string Base64EncodeText(const void* data, size_t length);
// Decodes loosely: characters outside the alphabet are skipped, the first '='
// ends it; every decoded byte is kept (zero bytes too); at most maxOut bytes.
std::string Base64DecodeText(const char* text, size_t maxOut = 65536);
// The same layout over the door stations' own alphabet.
std::string EncodeDeviceText(const void* data, size_t length);
// The same layout over the recorders' alphabet (user ":" password logins).
std::string EncodeCredentials(const char* text, size_t length);
// The MD5 digest of text (up to its terminator) as 32 lowercase hex digits.
std::string MD5Hex(const char* text);

// ---- buffers and folders ------------------------------------------------------------
// A zero-filled block of 1 to 10,485,759 bytes; holds none for other sizes.
class ZeroBuffer {
public:
    static constexpr size_t kMaxSize = 10485759;
    explicit ZeroBuffer(size_t size);
    uint8_t* get() const { return data_.get(); }
    size_t size() const { return data_ ? size_ : 0; }

private:
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
};

// Makes every missing folder of the file path's folder part ('/' when the path
// has one, else '\'); the first component is never made. True when the folder
// exists afterwards; false for a path without a separator.
bool MakeDirectoryPath(const char* filePath);
// Where a file the caller named (the system's Windows-style path, "C:\\...\\x.jpg",
// or a path of this file system) is on this file system, as MakeDirectoryPath
// made its folder.
std::string FileSystemPath(const char* filePath);

}  // namespace netclient
