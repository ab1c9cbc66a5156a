#pragma once
// CString: the wide text class of the programs (wchar_t, as the rest of the
// in-program text). 8-bit text given to it is in the ANSI code page
// (platform/base/codepage.h).
//
// Format is printf-style with the wide rules: "%ls" for wide text, "%s" for
// 8-bit text. Indexes and counts out of range are clamped (Left(-1) is
// empty, Mid past the end is empty), as the programs expect; GetAt and
// SetAt with a bad index throw CInvalidArgException.
//
// GetBuffer(n) gives room for n characters and a terminator; after writing,
// ReleaseBuffer(-1) takes the text up to the first NUL (or ReleaseBuffer(len)
// exactly len characters).
#include <compare>
#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

class CString {
public:
    CString() = default;
    CString(const wchar_t* text) : s_(text ? text : L"") {}
    CString(const wchar_t* text, int length) : s_(text ? std::wstring(text, length > 0 ? length : 0) : L"") {}
    explicit CString(wchar_t ch, int repeat = 1) : s_(repeat > 0 ? static_cast<size_t>(repeat) : 0, ch) {}
    // 8-bit text in the ANSI code page.
    CString(const char* text);
    CString(std::wstring text) : s_(std::move(text)) {}
    CString(std::wstring_view text) : s_(text) {}

    // ---- length and access ----
    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    const wchar_t* GetString() const { return s_.c_str(); }
    operator const wchar_t*() const { return s_.c_str(); }
    const std::wstring& str() const { return s_; }
    wchar_t GetAt(int index) const;
    void SetAt(int index, wchar_t ch);
    wchar_t operator[](int index) const { return GetAt(index); }

    // ---- buffer ----
    wchar_t* GetBuffer(int minLength);
    wchar_t* GetBuffer() { return GetBuffer(GetLength()); }
    wchar_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);
    void Preallocate(int length) { s_.reserve(length > 0 ? static_cast<size_t>(length) : 0); }

    // ---- parts ----
    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString SpanIncluding(const wchar_t* chars) const;
    CString SpanExcluding(const wchar_t* chars) const;
    // The next token after `pos` separated by any of `tokens`; pos -1 at the end.
    CString Tokenize(const wchar_t* tokens, int& pos) const;

    // ---- search ----
    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* sub, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    int FindOneOf(const wchar_t* chars) const;

    // ---- changing ----
    CString& Trim();
    CString& Trim(wchar_t ch);
    CString& Trim(const wchar_t* chars);
    CString& TrimLeft();
    CString& TrimLeft(wchar_t ch);
    CString& TrimLeft(const wchar_t* chars);
    CString& TrimRight();
    CString& TrimRight(wchar_t ch);
    CString& TrimRight(const wchar_t* chars);
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();
    int Replace(wchar_t from, wchar_t to);
    int Replace(const wchar_t* from, const wchar_t* to);
    int Remove(wchar_t ch);
    int Insert(int index, wchar_t ch);
    int Insert(int index, const wchar_t* text);
    int Delete(int index, int count = 1);
    void Append(const wchar_t* text) { *this += text; }
    void Append(const CString& text) { *this += text; }
    void AppendChar(wchar_t ch) { s_.push_back(ch); }
    void SetString(const wchar_t* text) { *this = text; }
    void SetString(const wchar_t* text, int length) { *this = CString(text, length); }

    // printf-style with the wide rules ("%ls" for wide text, "%s" for 8-bit).
    void Format(const wchar_t* format, ...);
    void FormatV(const wchar_t* format, va_list args);
    void AppendFormat(const wchar_t* format, ...);
    // String `id` of the resource module; FALSE (and empty) when it has none.
    BOOL LoadString(UINT id);

    // ---- comparison ----
    int Compare(const wchar_t* other) const;
    int CompareNoCase(const wchar_t* other) const;
    int Collate(const wchar_t* other) const { return Compare(other); }

    CString& operator=(const wchar_t* text) {
        s_ = text ? text : L"";
        return *this;
    }
    CString& operator=(const char* text) { return *this = CString(text); }
    CString& operator=(wchar_t ch) {
        s_.assign(1, ch);
        return *this;
    }
    CString& operator+=(const CString& other) {
        s_ += other.s_;
        return *this;
    }
    CString& operator+=(const wchar_t* text) {
        if (text) s_ += text;
        return *this;
    }
    CString& operator+=(wchar_t ch) {
        s_.push_back(ch);
        return *this;
    }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
    friend CString operator+(const CString& a, const wchar_t* b) { return CString(a.s_ + (b ? b : L"")); }
    friend CString operator+(const wchar_t* a, const CString& b) { return CString((a ? a : L"") + b.s_); }
    friend CString operator+(const CString& a, wchar_t b) { return CString(a.s_ + b); }
    friend CString operator+(wchar_t a, const CString& b) { return CString(a + b.s_); }
    friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.s_ == (b ? b : L""); }
    friend auto operator<=>(const CString& a, const CString& b) { return a.s_ <=> b.s_; }
    friend auto operator<=>(const CString& a, const wchar_t* b) { return a.s_ <=> std::wstring_view(b ? b : L""); }

private:
    std::wstring s_;
};

// The 8-bit (ANSI code page) form of a text.
std::string CStringToAnsi(const CString& text);
