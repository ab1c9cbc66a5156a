#pragma once
// The library's wide string: one heap buffer, owned, never null (the empty
// string is a buffer holding one NUL). Texts are wchar_t (32 bits here).
//
// Two behaviours callers rely on: operator+ appends to the left operand
// itself and returns a copy (so `a + b` changes a), and Format fills a
// buffer of 1,024 characters (longer output is cut at 1,023 characters).
#include "platform/base/wintypes.h"

class ZBString {
public:
    static constexpr int kFormatChars = 1024;

    ZBString();
    ZBString(const wchar_t* text);  // null gives the empty string
    ZBString(const ZBString& other);
    ZBString(int n);  // decimal
    ~ZBString();

    ZBString& operator=(int n);
    ZBString& operator=(float f);           // "%f"
    ZBString& operator=(const wchar_t* t);  // null leaves the string as it is
    ZBString& operator=(const ZBString& other);

    int operator==(const wchar_t* t) const;
    int operator==(const ZBString& other) const;
    int operator!=(const ZBString& other) const;

    ZBString& operator+=(const wchar_t* t);
    ZBString& operator+=(const ZBString& other);
    ZBString operator+(const wchar_t* t);
    ZBString operator+(const ZBString& other);

    int Length() const;
    ZBString Left(int n) const;
    ZBString Right(int n) const;
    ZBString Mid(int start, int count) const;  // count -1: to the end
    int Find(wchar_t c) const;
    int RFind(wchar_t c) const;
    int Insert(int index, const wchar_t* text);  // 0
    int Insert(int index, wchar_t c);            // 1, or 0 when index > Length()
    int Delete(int index, int count);            // 0
    void Format(const wchar_t* format, ...);

    operator const wchar_t*() const { return buffer_; }
    wchar_t* operator&() { return buffer_; }
    wchar_t* Tchar() const { return buffer_; }

    // Conversions with the ANSI code page. 0 when `out` cannot hold the
    // converted text with its NUL (nothing is converted then), else 1.
    static int SafeW2A(char* out, int outSize, const wchar_t* in);
    static int SafeA2W(wchar_t* out, int outSize, const char* in);

private:
    void Assign(const wchar_t* text, size_t length);

    wchar_t* buffer_;
};
