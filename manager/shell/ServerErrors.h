#pragma once
// The operator's messages for failed server calls, and the strings of the
// login's own messages. Texts are public strings of the language file (no
// string-table fallback there) or program strings; where a language file
// lacks a public string the client shows its own English text instead of an
// empty box.
#include <string>

// What a negative server-call code shows and what follows it.
struct ServerErrorEntry {
    enum Relogin { kNone, kAlways, kWhenConfirmed };
    int publicId = 0;   // public string, 0: none
    int programId = 0;  // program string (with the string table's fallback), 0: none
    const wchar_t* fallback = nullptr;
    Relogin relogin = kNone;
    bool shown() const { return publicId != 0 || programId != 0; }
};
ServerErrorEntry ServerErrorFor(int code);
// The entry's text in the current language (its fallback when the language
// has none); empty for entries that show nothing.
std::wstring ServerErrorText(const ServerErrorEntry& entry);

// Shows the message of a failed server call over the active window; for a
// lost connection or session it posts the re-login command to the main frame
// when there is one (during the first login there is none).
void ReportServerError(int code);

// Why the operator must log in again after the event subscription ended by
// itself (a CEntranceGuardServer::SessionEnd); empty for kSessionLive.
std::wstring SessionEndText(int reason);

// A public string, or fallback when the language file lacks it.
std::wstring PublicStringOr(int id, const wchar_t* fallback);

// Public strings of the login and their fallbacks.
inline constexpr int kStrWrongPassword = 100021;  // "invalid auth"
inline constexpr int kStrLoginFailed = 100023;    // a format with one text argument
