// Sections: conversion / access and buffer / parts and search / changing /
//           formatting and resources / comparison
#include "platform/mfc/CString.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <cwctype>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/mfc/CObject.h"
#include "platform/mfc/CWinApp.h"
#include "platform/res/winres.h"

// ---- conversion -------------------------------------------------------------------------------
CString::CString(const char* text) : s_(text ? kdx::ToWide(text) : std::wstring()) {}

// The reverse of the constructor from const char*, which goes through kdx::ToWide.
std::string CStringToAnsi(const CString& text) { return kdx::ToNarrow(text.str()); }

// ---- access and buffer ------------------------------------------------------------------------
wchar_t CString::GetAt(int index) const {
    // An index equal to the length is refused too, so the terminator is out of reach here and in
    // SetAt.
    if (index < 0 || index >= GetLength()) AfxThrowInvalidArgException();
    return s_[static_cast<size_t>(index)];
}

void CString::SetAt(int index, wchar_t ch) {
    if (index < 0 || index >= GetLength()) AfxThrowInvalidArgException();
    s_[static_cast<size_t>(index)] = ch;
}

// Grows the string but never shrinks it, and the added zeros count towards the length until
// ReleaseBuffer. "abc" with a minimum of 10 has length 10 in between. The pointer holds only until
// the string is next changed.
wchar_t* CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) s_.resize(static_cast<size_t>(minLength), L'\0');
    return s_.data();
}

// Cuts or pads to exactly this length; a negative length counts as 0.
wchar_t* CString::GetBufferSetLength(int length) {
    s_.resize(static_cast<size_t>(std::max(length, 0)), L'\0');
    return s_.data();
}

void CString::ReleaseBuffer(int newLength) {
    // A negative length means "up to the first null". Any other is held to the present size, so
    // this call can only shorten the string.
    const size_t n = newLength < 0 ? std::wcslen(s_.c_str()) : std::min(static_cast<size_t>(newLength), s_.size());
    s_.resize(n);
}

// ---- parts and search ---------------------------------------------------------------------------
namespace {
// Brings a caller's index or count into 0..hi, which lets the functions below accept negative and
// oversized values without substr or insert throwing.
size_t Clamp(int v, size_t hi) { return v < 0 ? 0 : std::min(static_cast<size_t>(v), hi); }
// wcschr also finds the set's own terminator, so a null character is ruled out by hand. A null set
// contains nothing.
bool In(wchar_t ch, const wchar_t* set) { return set && std::wcschr(set, ch) != nullptr && ch != L'\0'; }
}  // namespace

CString CString::Left(int count) const { return CString(s_.substr(0, Clamp(count, s_.size()))); }

CString CString::Right(int count) const {
    // Right(10) of "abc" is held to 3 and gives the whole string; without this the subtraction
    // below would wrap round.
    const size_t n = Clamp(count, s_.size());
    return CString(s_.substr(s_.size() - n));
}

CString CString::Mid(int first) const { return CString(s_.substr(Clamp(first, s_.size()))); }

CString CString::Mid(int first, int count) const {
    const size_t from = Clamp(first, s_.size());
    // The count is held to what is left after from: Mid(2, 9) of "abcd" gives "cd".
    return CString(s_.substr(from, Clamp(count, s_.size() - from)));
}

CString CString::SpanIncluding(const wchar_t* chars) const {
    size_t n = 0;
    while (n < s_.size() && In(s_[n], chars)) ++n;
    return CString(s_.substr(0, n));
}

// With null chars nothing stops the scan and the whole string comes back, whereas SpanIncluding
// gives an empty one.
CString CString::SpanExcluding(const wchar_t* chars) const {
    size_t n = 0;
    while (n < s_.size() && !In(s_[n], chars)) ++n;
    return CString(s_.substr(0, n));
}

// Call it again with the same pos until pos is -1. Runs of separators are skipped, so no empty
// token is returned before the end: "a,,b" split at "," gives "a" with pos 2, then "b" with pos 4,
// then an empty string with pos -1.
CString CString::Tokenize(const wchar_t* tokens, int& pos) const {
    if (pos < 0) return CString();
    size_t at = static_cast<size_t>(pos);
    while (at < s_.size() && In(s_[at], tokens)) ++at;
    if (at >= s_.size()) {
        pos = -1;
        return CString();
    }
    size_t end = at;
    while (end < s_.size() && !In(s_[end], tokens)) ++end;
    // Steps over the separator that ended the token, but not past the end of the string.
    pos = static_cast<int>(std::min(end + 1, s_.size()));
    return CString(s_.substr(at, end - at));
}

int CString::Find(wchar_t ch, int start) const {
    // A start equal to the length is allowed and simply finds no further character.
    if (start < 0 || start > GetLength()) return -1;
    const size_t at = s_.find(ch, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const wchar_t* sub, int start) const {
    if (!sub || start < 0 || start > GetLength()) return -1;
    const size_t at = s_.find(sub, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(wchar_t ch) const {
    const size_t at = s_.rfind(ch);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const wchar_t* chars) const {
    if (!chars || !*chars) return -1;
    const size_t at = s_.find_first_of(chars);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

// ---- changing -----------------------------------------------------------------------------------
CString& CString::TrimLeft() {
    size_t n = 0;
    while (n < s_.size() && std::iswspace(s_[n])) ++n;
    s_.erase(0, n);
    return *this;
}

CString& CString::TrimRight() {
    size_t n = s_.size();
    while (n > 0 && std::iswspace(s_[n - 1])) --n;
    s_.resize(n);
    return *this;
}

CString& CString::TrimLeft(const wchar_t* chars) {
    size_t n = 0;
    while (n < s_.size() && In(s_[n], chars)) ++n;
    s_.erase(0, n);
    return *this;
}

CString& CString::TrimRight(const wchar_t* chars) {
    size_t n = s_.size();
    while (n > 0 && In(s_[n - 1], chars)) --n;
    s_.resize(n);
    return *this;
}

// Makes a one-character set for the overload above. A null ch makes an empty set, so nothing is
// trimmed.
CString& CString::TrimLeft(wchar_t ch) {
    const wchar_t set[2] = {ch, L'\0'};
    return TrimLeft(set);
}

CString& CString::TrimRight(wchar_t ch) {
    const wchar_t set[2] = {ch, L'\0'};
    return TrimRight(set);
}

// With the right end cut first, the erase at the left has fewer characters to move.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(wchar_t ch) { return TrimRight(ch).TrimLeft(ch); }
CString& CString::Trim(const wchar_t* chars) { return TrimRight(chars).TrimLeft(chars); }

CString& CString::MakeUpper() {
    // Maps one character to one, so the length never changes; the mapping follows the C locale.
    for (wchar_t& c : s_) c = static_cast<wchar_t>(std::towupper(c));
    return *this;
}

CString& CString::MakeLower() {
    for (wchar_t& c : s_) c = static_cast<wchar_t>(std::towlower(c));
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(s_.begin(), s_.end());
    return *this;
}

int CString::Replace(wchar_t from, wchar_t to) {
    int n = 0;
    for (wchar_t& c : s_)
        if (c == from) {
            c = to;
            ++n;
        }
    return n;
}

int CString::Replace(const wchar_t* from, const wchar_t* to) {
    if (!from || !*from) return 0;
    // Copied first, because from or to may point into this very string, which the loop rewrites.
    const std::wstring f(from), t(to ? to : L"");
    int n = 0;
    // The search resumes behind the inserted text, so a replacement that contains the pattern
    // still ends: "a" to "aa" turns "aba" into "aabaa" and returns 2.
    for (size_t at = s_.find(f); at != std::wstring::npos; at = s_.find(f, at + t.size())) {
        s_.replace(at, f.size(), t);
        ++n;
    }
    return n;
}

int CString::Remove(wchar_t ch) {
    const size_t before = s_.size();
    // remove moves the kept characters forward and returns the new end; erase then drops the
    // leftover tail.
    s_.erase(std::remove(s_.begin(), s_.end(), ch), s_.end());
    return static_cast<int>(before - s_.size());
}

int CString::Insert(int index, wchar_t ch) {
    // An index past the end appends and a negative one inserts at the front.
    s_.insert(Clamp(index, s_.size()), 1, ch);
    return GetLength();
}

int CString::Insert(int index, const wchar_t* text) {
    if (text) s_.insert(Clamp(index, s_.size()), text);
    return GetLength();
}

int CString::Delete(int index, int count) {
    const size_t at = Clamp(index, s_.size());
    // Delete(2, 100) on "abcd" removes only the two characters that are there and returns 2.
    s_.erase(at, Clamp(count, s_.size() - at));
    return GetLength();
}

// ---- formatting and resources ---------------------------------------------------------------------
void CString::FormatV(const wchar_t* format, va_list args) {
    std::vector<wchar_t> buf(256);
    for (;;) {
        va_list ap;
        // vswprintf uses up the list it is given, so each try needs a fresh copy of args.
        va_copy(ap, args);
        const int n = std::vswprintf(buf.data(), buf.size(), format, ap);
        va_end(ap);
        // vswprintf says -1 both for "too small" and for an encoding error;
        // a bounded retry tells them apart without looping for ever.
        if (n >= 0) {
            // The string changes only after formatting is done, so the arguments may point into
            // its old text.
            s_.assign(buf.data(), static_cast<size_t>(n));
            return;
        }
        // The buffer grows fourfold from 256 to 1048576 characters, seven tries in all; if the
        // last one fails as well, the string is left empty.
        if (buf.size() >= (1u << 20)) {
            s_.clear();
            return;
        }
        buf.resize(buf.size() * 4);
    }
}

void CString::Format(const wchar_t* format, ...) {
    va_list ap;
    va_start(ap, format);
    FormatV(format, ap);
    va_end(ap);
}

void CString::AppendFormat(const wchar_t* format, ...) {
    // Formats into a separate string, so a failed format appends nothing and the present text
    // survives.
    CString more;
    va_list ap;
    va_start(ap, format);
    more.FormatV(format, ap);
    va_end(ap);
    *this += more;
}

BOOL CString::LoadString(UINT id) {
    const wchar_t* text = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource's own text instead of
    // copying it. That text need not end in a null, so the returned length is what bounds it.
    const int n = ::LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (n <= 0 || !text) {
        s_.clear();
        return FALSE;
    }
    s_.assign(text, static_cast<size_t>(n));
    return TRUE;
}

// ---- comparison ------------------------------------------------------------------------------------
int CString::Compare(const wchar_t* other) const {
    // Null compares as an empty string, and the result is brought down to -1, 0 or 1.
    const int c = s_.compare(other ? other : L"");
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int CString::CompareNoCase(const wchar_t* other) const {
    const wchar_t* a = s_.c_str();
    const wchar_t* b = other ? other : L"";
    for (;; ++a, ++b) {
        // Order follows the lower-case codes: "a_" sorts before "aB" here, since '_' is below 'b',
        // while Compare puts it after.
        const wint_t x = std::towlower(*a), y = std::towlower(*b);
        if (x != y) return x < y ? -1 : 1;
        // Both characters are equal at this point, so a null in one means that both strings end
        // here.
        if (!*a) return 0;
    }
}
