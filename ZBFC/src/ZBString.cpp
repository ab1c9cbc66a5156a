/*
 * A wide string that owns a terminated heap buffer. Assign is the one place that replaces the
 * buffer; editing methods build the new text separately and hand it over, except Delete, which
 * shifts characters in place. The length is not stored but measured up to the first NUL, so text
 * cannot contain one. SafeW2A and SafeA2W convert between caller buffers and do not touch the
 * object.
 */
#include "ZBFC/ZBString.h"

#include <algorithm>
#include <cstdarg>
#include <cwchar>
#include <vector>

#include "platform/base/codepage.h"

namespace {
// Format's output beyond this many characters is not looked at.
constexpr size_t kFormatLimit = 1 << 20;
}  // namespace

ZBString::ZBString() : buffer_(new wchar_t[1]{0}) {}

ZBString::ZBString(const wchar_t* text) : buffer_(nullptr) {
    if (!text) text = L"";
    Assign(text, wcslen(text));
}

ZBString::ZBString(const ZBString& other) : buffer_(nullptr) { Assign(other.buffer_, wcslen(other.buffer_)); }

// The null buffer is fine here: Format reaches it only through Assign, which deletes it and stores
// a new one.
ZBString::ZBString(int n) : buffer_(nullptr) { *this = n; }

ZBString::~ZBString() { delete[] buffer_; }

// The source needs no terminator and may lie inside buffer_, because the old buffer is deleted
// only after the copy.
void ZBString::Assign(const wchar_t* text, size_t length) {
    // A copy of n characters takes 2n + 2, as the original's byte count did.
    auto* fresh = new wchar_t[2 * length + 2];
    wmemcpy(fresh, text, length);
    fresh[length] = 0;
    delete[] buffer_;
    buffer_ = fresh;
}

ZBString& ZBString::operator=(int n) {
    Format(L"%d", n);
    return *this;
}

ZBString& ZBString::operator=(float f) {
    Format(L"%f", static_cast<double>(f));
    return *this;
}

ZBString& ZBString::operator=(const wchar_t* t) {
    // Null leaves the present text as it is; it does not empty the string.
    if (t && t != buffer_) Assign(t, wcslen(t));
    return *this;
}

ZBString& ZBString::operator=(const ZBString& other) {
    if (&other != this) Assign(other.buffer_, wcslen(other.buffer_));
    return *this;
}

// Null equals nothing, not even an empty string.
int ZBString::operator==(const wchar_t* t) const { return t && wcscmp(buffer_, t) == 0; }
int ZBString::operator==(const ZBString& other) const { return wcscmp(buffer_, other.buffer_) == 0; }
int ZBString::operator!=(const ZBString& other) const { return !(*this == other); }

ZBString& ZBString::operator+=(const wchar_t* t) {
    if (!t || !*t) return *this;
    const size_t a = wcslen(buffer_), b = wcslen(t);
    // The old text stays valid until Assign, so t may point into this very buffer.
    std::vector<wchar_t> joined(a + b);
    wmemcpy(joined.data(), buffer_, a);
    wmemcpy(joined.data() + a, t, b);
    Assign(joined.data(), a + b);
    return *this;
}

ZBString& ZBString::operator+=(const ZBString& other) { return *this += other.buffer_; }

// Appends to this object itself and returns a copy: with a holding "ab", a + "c" gives "abc" and a
// holds "abc" too.
ZBString ZBString::operator+(const wchar_t* t) {
    *this += t;
    return *this;
}

ZBString ZBString::operator+(const ZBString& other) {
    // `a + a` appends a copy of the old text.
    ZBString copy(other);
    *this += copy.buffer_;
    return *this;
}

int ZBString::Length() const { return static_cast<int>(wcslen(buffer_)); }

// A negative n must become 0 here, since Mid takes a negative count as "up to the end".
ZBString ZBString::Left(int n) const { return Mid(0, std::max(n, 0)); }

ZBString ZBString::Right(int n) const {
    const int len = Length();
    n = std::clamp(n, 0, len);
    // For "hello" and n = 2 this is Mid(3, 2), "lo".
    return Mid(len - n, n);
}

ZBString ZBString::Mid(int start, int count) const {
    const int len = Length();
    start = std::clamp(start, 0, len);
    // Comparing with len - start avoids the sum start + count, which could overflow. "hello" from
    // 3 with count 10 is cut to 2 characters.
    if (count < 0 || count > len - start) count = len - start;
    ZBString out;
    out.Assign(buffer_ + start, static_cast<size_t>(count));
    return out;
}

int ZBString::Find(wchar_t c) const {
    const wchar_t* p = wcschr(buffer_, c);
    // wcschr also finds the terminator, so a search for character 0 has to be turned into -1 here.
    return (p && c) ? static_cast<int>(p - buffer_) : -1;
}

int ZBString::RFind(wchar_t c) const {
    const wchar_t* p = wcsrchr(buffer_, c);
    return (p && c) ? static_cast<int>(p - buffer_) : -1;
}

int ZBString::Insert(int index, const wchar_t* text) {
    const int len = Length();
    if (!text || index < 0 || index > len) return 0;
    const size_t b = wcslen(text);
    std::vector<wchar_t> joined(len + b);
    wmemcpy(joined.data(), buffer_, index);
    wmemcpy(joined.data() + index, text, b);
    wmemcpy(joined.data() + index + b, buffer_ + index, len - index);
    Assign(joined.data(), joined.size());
    return 0;
}

int ZBString::Insert(int index, wchar_t c) {
    if (index < 0 || index > Length() || c == 0) return 0;
    const wchar_t one[2] = {c, 0};
    Insert(index, one);
    return 1;
}

int ZBString::Delete(int index, int count) {
    const int len = Length();
    if (index < 0 || index >= len || count <= 0) return 0;
    count = std::min(count, len - index);
    // The extra 1 moves the terminator along. Deleting 2 at index 1 of "hello" moves "lo" and its
    // NUL, 3 characters, and leaves "hlo".
    wmemmove(buffer_ + index, buffer_ + index + count, len - index - count + 1);
    return 0;
}

// Formats into a separate buffer, so the arguments may refer to this string's own text. The buffer
// grows fourfold until the output fits or kFormatLimit is reached.
void ZBString::Format(const wchar_t* format, ...) {
    if (!format) return;
    std::vector<wchar_t> out(kFormatChars);
    for (;;) {
        va_list args;
        // Each attempt consumes the argument list, so it is started anew for every try.
        va_start(args, format);
        const int n = vswprintf(out.data(), out.size(), format, args);
        va_end(args);
        if (n >= 0) break;
        // vswprintf answers -1 both when the output does not fit and when a
        // conversion fails; a bigger buffer tells the two apart.
        if (out.size() >= kFormatLimit) {
            // Still failing at the limit is taken as a failed conversion, and the string becomes
            // empty.
            out[0] = 0;
            break;
        }
        out.assign(out.size() * 4, 0);
    }
    // Applies after a larger buffer was needed as well: long output is cut to its beginning, not
    // rejected.
    out[kFormatChars - 1] = 0;  // the text is limited to 1,023 characters
    Assign(out.data(), wcslen(out.data()));
}

int ZBString::SafeW2A(char* out, int outSize, const wchar_t* in) {
    if (!out || !in || outSize < static_cast<int>(wcslen(in)) + 1) return 0;
    // With a multi-byte code page (UTF-8) the bytes may outgrow the characters.
    const int need = WideCharToMultiByte(CP_ACP, 0, in, -1, nullptr, 0, nullptr, nullptr);
    if (need <= 0 || need > outSize) return 0;
    return WideCharToMultiByte(CP_ACP, 0, in, -1, out, outSize, nullptr, nullptr) > 0 ? 1 : 0;
}

int ZBString::SafeA2W(wchar_t* out, int outSize, const char* in) {
    if (!out || !in) return 0;
    const int need = MultiByteToWideChar(CP_ACP, 0, in, -1, nullptr, 0);
    // need counts the terminator too: three ASCII characters require an outSize of 4.
    if (need <= 0 || outSize < need) return 0;
    return MultiByteToWideChar(CP_ACP, 0, in, -1, out, outSize) > 0 ? 1 : 0;
}
