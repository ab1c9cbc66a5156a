#pragma once
// Pieces of the mail text that SmtpSocket sends after DATA, kept apart so that
// each can be checked on its own.
#include "socket/SockwireExport.h"

#include <ctime>
#include <list>
#include <string>

namespace sockwire::mail {

// Base64 of a byte string, no line breaks.
SOCKWIRE_API std::string Base64(const std::string& bytes);
// Base64 of a block cut into lines of at most 76 characters, each ending CRLF.
SOCKWIRE_API std::string Base64Lines(const unsigned char* data, size_t len);
// A header text as it may stand in a header line: plain printable ASCII stays
// as it is; anything else (8-bit bytes, control characters, CR, LF) becomes
// RFC 2047 encoded words "=?UTF-8?B?...?=" of at most 75 characters, split on
// UTF-8 character boundaries.
SOCKWIRE_API std::string EncodeHeaderText(const std::string& text);
// A display name and address as "name" <address> (the name quoted or encoded);
// empty when the address holds CR, LF, '<', '>' or '"'.
SOCKWIRE_API std::string FormatMailbox(const std::string& name, const std::string& address);
// True when the address can stand between '<' and '>' in a command or header.
SOCKWIRE_API bool IsSafeAddress(const std::string& address);
// The body with bare CR and LF turned into CRLF and every line that begins
// with '.' given a second '.' (RFC 5321 transparency).
SOCKWIRE_API std::string DotStuff(const std::string& body);
// "Date: " value in RFC 5322 form with the local zone, e.g. "Mon, 14 Dec 2026 09:00:00 +0100".
SOCKWIRE_API std::string FormatDate(std::time_t when);
// A fresh multipart boundary with 96 random bits.
SOCKWIRE_API std::string MakeBoundary();
// The file name of a path: the text after its last '\' or '/'.
SOCKWIRE_API std::string FileNameOf(const std::string& path);
// A parameter value (file name) for Content-Type / Content-Disposition:
// quoted when plain ASCII, else RFC 2231 encoded; the caller puts it after "name".
SOCKWIRE_API std::string FileNameParam(const char* param, const std::string& fileName);

// The header block and text part of a message (up to and including the empty
// line after the text part's headers when there are attachments, else through
// the body and the end-of-data line).
struct Envelope {
    std::string fromName, fromAddress, toName, toAddress, subject, body;
    std::list<std::string> cc;
    bool hasAttachments = false;
    std::string boundary;
};
SOCKWIRE_API std::string ComposeHeader(const Envelope& env, std::time_t when);
// The lines that open one attachment part.
SOCKWIRE_API std::string AttachmentPartHeader(const std::string& boundary, const std::string& fileName);
// The closing boundary and the end-of-data line.
SOCKWIRE_API std::string MultipartEnd(const std::string& boundary);

}  // namespace sockwire::mail
