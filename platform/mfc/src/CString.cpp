#include "platform/mfc/CString.h"

#include <cstdarg>
#include <cwchar>
#include <vector>

void CString::Format(const wchar_t* format, ...) {
    std::vector<wchar_t> buf(256);
    for (;;) {
        va_list ap;
        va_start(ap, format);
        int n = std::vswprintf(buf.data(), buf.size(), format, ap);
        va_end(ap);
        // vswprintf says -1 both for "too small" and for an encoding error;
        // a bounded retry tells them apart without looping for ever.
        if (n >= 0) {
            s_.assign(buf.data(), static_cast<size_t>(n));
            return;
        }
        if (buf.size() >= (1u << 20)) {
            s_.clear();
            return;
        }
        buf.resize(buf.size() * 4);
    }
}
