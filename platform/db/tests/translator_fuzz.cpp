// Statement texts may carry outside text; the translator must never read
// past its input or loop, whatever it is given.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/db/access_sql.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kdx::db::Translation t;
    std::string why;
    kdx::db::TranslateAccessSql(std::string_view(reinterpret_cast<const char*>(data), size), &t, &why);
    return 0;
}
