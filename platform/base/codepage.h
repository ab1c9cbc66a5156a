#pragma once
// Code-page conversion by the Windows names, over iconv.
// CP_ACP is the locale's character set, unless the program's Data/config.ini
// names another with a CodePage= key (for example CodePage=CP936). A plain
// "C"/POSIX locale (ASCII) counts as UTF-8, which is what such a machine holds.
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

// Same conventions as the originals: a length of -1 means "up to and including
// the terminating NUL"; a zero output size asks for the size needed; the result
// is the count written (or needed), 0 on failure with GetLastError set.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcLen, LPWSTR dst, int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcLen, LPSTR dst, int dstLen, LPCSTR defaultChar,
                        LPBOOL usedDefaultChar);
UINT GetACP();

namespace kdx {
// The iconv name CP_ACP stands for right now (e.g. "UTF-8", "GBK", "CP936").
std::string AnsiCodePageName();
// Overrides the CP_ACP character set for this process (empty: back to the default).
void SetAnsiCodePage(const std::string& iconvName);

std::wstring ToWide(std::string_view text, UINT codePage = CP_ACP);
std::string ToNarrow(std::wstring_view text, UINT codePage = CP_ACP);
inline std::wstring Utf8ToWide(std::string_view text) { return ToWide(text, CP_UTF8); }
inline std::string WideToUtf8(std::wstring_view text) { return ToNarrow(text, CP_UTF8); }
}  // namespace kdx
