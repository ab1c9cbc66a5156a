#pragma once
// Small stateless text functions shared by the server's database layer, device
// and personnel code and the shell: code-page conversions, id lists, texts for
// other protocols, a random id text and the "sec_data" decoder. Callable from
// any thread.
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

// ---- code-page conversions (the ANSI code page) --------------------------------------------

// False when outSize is smaller than the input's length + 1 (UTF-16 units) or
// when the converted text with its terminator does not fit outSize bytes; out is
// then the empty text (when outSize > 0).
bool WideToAnsi(char* out, size_t outSize, const wchar_t* in);
// False when the converted text with its terminator needs more than outChars.
bool AnsiToWide(wchar_t* out, size_t outChars, const char* in);
// The converted text (the program's CString is a wide string here).
std::wstring AnsiToCString(const char* in);
std::string WideToStdString(const wchar_t* in);

// ---- lists ---------------------------------------------------------------------------------

// Every part followed by sep, read as a decimal int (leading white space and a
// sign allowed, as std::stoi reads it); a last part without a following sep is
// dropped. A part that is no number or does not fit an int is skipped.
std::vector<int> SplitToInts(const std::string& text, const std::string& sep);
// Each value in decimal followed by sep: {1,2,3} and ";" give "1;2;3;".
std::string JoinInts(const std::vector<int>& values, std::string sep);
// Cuts text + sep at every sep; parts are trimmed of ' ' at both ends; empty
// parts remain.
std::vector<std::string> SplitString(std::string text, const std::string& sep);
// Compares two digit texts after skipping their leading '0's ("000123" = "123").
bool EqualIgnoringLeadingZeros(const char* a, const char* b);

// ---- texts for other protocols -------------------------------------------------------------

// Percent-encodes '%', '&', '+', '/', '=', '?', bytes up to 0x20, 0x7F and bytes
// from 0x80 ("%%%02X"); empty (with a note on stdout) when 3 x length + 1 > 10,000.
std::string UrlEncode(const char* text);
// True when every byte is A-Z, a-z, 0-9 or one of - _ ! . ~ * ' ( ) + $.
bool IsUrlSafeText(const char* text);
// Doubles every single quote and copies at most 129 bytes into out (a zero-filled
// buffer of at least 130 bytes); a cut never splits a doubled quote.
void EscapeSqlQuotes(const char* text, char* out);

// ---- random text and decoding --------------------------------------------------------------

// Writes 10 characters (no terminator) drawn uniformly from a-z, A-Z, 0-9.
char* RandomAlnum10(char* out);

// The 64 characters of the "sec_data" text of the user synchronisation command, in
// value order. The client's encoder and this decoder must use the same order.
inline constexpr char kSecDataAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Decodes length characters of the "sec_data" text into out (at least length + 1
// bytes). -1 (nothing written) when length is not a multiple of 4, else 0. A
// character outside the alphabet counts as 0; '=' ends the decoding, the bytes of
// a begun group still written; a zero byte follows unless the last one is zero.
int Base64Decode(unsigned char* out, const char* in, int length);
