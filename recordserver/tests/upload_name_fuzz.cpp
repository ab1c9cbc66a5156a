// Fuzz target: an uploaded file's name as a station sends it, through the
// name's shape, the date reader and the target path. A taken name always gives a path of at
// most kMaxUploadPath characters under the upload drive's KDXRecord folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "recordserver/UploadFiling.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);  // cut at the first NUL, as C text
    // A name of the stations' shape holds no separator, blank or dot-only part.
    if (UploadNameShaped(name.c_str()) &&
        (name.c_str()[0] == '.' || std::string(name.c_str()).find_first_of("/\\ :") != std::string::npos))
        std::abort();
    int year = 0, month = 0, day = 0;
    if (!ParseUploadDate(name.c_str(), &year, &month, &day)) return 0;
    if (year < kMinUploadYear || year > kMaxUploadYear || month < 1 || month > 12 || day < 1 || day > 31) std::abort();
    std::wstring wide;
    for (char c : name) {
        if (!c) break;
        wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    std::wstring path;
    if (!BuildUploadPath(L'D', 0xFFFFFFFFu, year, month, day, wide, &path)) return 0;
    if (path.size() > kMaxUploadPath || path.rfind(L"D:\\KDXRecord\\4294967295\\", 0) != 0) std::abort();
    if (path.compare(path.size() - wide.size(), wide.size(), wide) != 0) std::abort();
    return 0;
}
