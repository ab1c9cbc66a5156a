// Language files are configuration files an operator may edit: any bytes must
// parse without harm.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/CLanguage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LanguageStringMap map;
    ParseLanguageText(std::string_view(reinterpret_cast<const char*>(data), size), 2, 1, map);
    return 0;
}
