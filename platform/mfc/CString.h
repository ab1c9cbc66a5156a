#pragma once
// CString: the wide text class of the programs (wchar_t, as the rest of the
// in-program text), with the few members they call.
#include <compare>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

class CString {
public:
    CString() = default;
    CString(const wchar_t* text) : s_(text ? text : L"") {}
    CString(std::wstring text) : s_(std::move(text)) {}
    CString(std::wstring_view text) : s_(text) {}

    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    const wchar_t* GetString() const { return s_.c_str(); }
    operator const wchar_t*() const { return s_.c_str(); }
    const std::wstring& str() const { return s_; }

    // printf-style with the wide rules ("%ls" for wide text, "%s" for 8-bit).
    void Format(const wchar_t* format, ...);

    CString& operator=(const wchar_t* text) {
        s_ = text ? text : L"";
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
    friend CString operator+(const CString& a, const CString& b) { return CString(a.s_ + b.s_); }
    friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.s_ == (b ? b : L""); }
    friend auto operator<=>(const CString& a, const CString& b) { return a.s_ <=> b.s_; }

private:
    std::wstring s_;
};
