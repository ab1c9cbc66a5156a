/*
 * Lets code written for the Windows API compile on Linux by supplying its integer, text and handle
 * types, a few constants and records, and the helpers that pack and unpack words, bytes and
 * colours. The integer names map to fixed-width types where the width matters, so that records
 * keep their layout.
 */
#pragma once
// The Windows type names and constants the system's code is written against.
// Sizes follow the original 32-bit platform wherever a record layout depends on
// them (DWORD and LONG are 32 bits here too); values that held pointers are
// pointer-sized. Wide text is wchar_t (32 bits on Linux).
#include <cstddef>
#include <cstdint>

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = unsigned int;
using INT = int;
using LONG = int32_t;
using ULONG = uint32_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using INT64 = int64_t;
using UINT64 = uint64_t;
using __int64 = int64_t;
using UCHAR = unsigned char;
using CHAR = char;
using WCHAR = wchar_t;
using TCHAR = wchar_t;
using FLOAT = float;

using INT_PTR = intptr_t;
using UINT_PTR = uintptr_t;
using LONG_PTR = intptr_t;
using ULONG_PTR = uintptr_t;
using DWORD_PTR = uintptr_t;
using SIZE_T = size_t;

using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ATOM = WORD;
using COLORREF = DWORD;

using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPTSTR = wchar_t*;
using LPCTSTR = const wchar_t*;
using LPVOID = void*;
using LPCVOID = const void*;
using PVOID = void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPBOOL = BOOL*;

using HANDLE = void*;
// Gives each handle its own struct pointer type, so that passing an HWND where an HDC is wanted
// does not compile. Any of them still converts to HANDLE, which is void*; the way back needs a
// cast.
#define KDX_DECLARE_HANDLE(name) \
    struct name##__ {            \
        int unused;              \
    };                           \
    using name = name##__*
KDX_DECLARE_HANDLE(HWND);
KDX_DECLARE_HANDLE(HINSTANCE);
KDX_DECLARE_HANDLE(HDC);
KDX_DECLARE_HANDLE(HMENU);
KDX_DECLARE_HANDLE(HICON);
KDX_DECLARE_HANDLE(HBITMAP);
KDX_DECLARE_HANDLE(HBRUSH);
KDX_DECLARE_HANDLE(HPEN);
KDX_DECLARE_HANDLE(HFONT);
KDX_DECLARE_HANDLE(HRGN);
KDX_DECLARE_HANDLE(HKEY);
KDX_DECLARE_HANDLE(HHOOK);
KDX_DECLARE_HANDLE(HMONITOR);
KDX_DECLARE_HANDLE(HRSRC);
KDX_DECLARE_HANDLE(HGLOBAL);
KDX_DECLARE_HANDLE(HPALETTE);
KDX_DECLARE_HANDLE(HACCEL);
using HMODULE = HINSTANCE;
using HCURSOR = HICON;
using HGDIOBJ = void*;
#undef KDX_DECLARE_HANDLE

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif

constexpr int MAX_PATH = 260;
constexpr DWORD INFINITE = 0xFFFFFFFF;
// A const variable and not constexpr, because a cast from integer to pointer is not a constant
// expression. It differs from nullptr, so a null check does not catch it.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));

constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
// Has the same bits as INFINITE, but this one is a wait's result and that one a timeout.
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

struct RECT {
    LONG left, top, right, bottom;
};
struct POINT {
    LONG x, y;
};
struct SIZE {
    LONG cx, cy;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;

struct SYSTEMTIME {
    WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};
// Eight WORDs of 2 bytes each; a changed or added field stops the build here.
static_assert(sizeof(SYSTEMTIME) == 16);

// A 64-bit count in two halves, which keeps the record at 4-byte alignment; the value is high *
// 2^32 + low.
struct FILETIME {
    DWORD dwLowDateTime, dwHighDateTime;
};

// For 0x12345678 this gives 0x5678 and HIWORD gives 0x1234. Both are unsigned, so a packed -1
// comes back as 65535 unless cast to SHORT.
inline constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline constexpr BYTE LOBYTE(uintptr_t v) { return static_cast<BYTE>(v & 0xFF); }
inline constexpr BYTE HIBYTE(uintptr_t v) { return static_cast<BYTE>((v >> 8) & 0xFF); }
// The high word is widened before the shift, as a promoted signed int could overflow from 0x8000
// up.
inline constexpr DWORD MAKELONG(WORD lo, WORD hi) { return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16); }
inline constexpr WORD MAKEWORD(BYTE lo, BYTE hi) { return static_cast<WORD>(lo | (hi << 8)); }
// Red sits in the lowest byte: RGB(0x11, 0x22, 0x33) is 0x332211.
inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) { return r | (g << 8) | (static_cast<DWORD>(b) << 16); }
inline constexpr BYTE GetRValue(COLORREF c) { return c & 0xFF; }
inline constexpr BYTE GetGValue(COLORREF c) { return (c >> 8) & 0xFF; }
inline constexpr BYTE GetBValue(COLORREF c) { return (c >> 16) & 0xFF; }
