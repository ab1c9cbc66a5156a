// The personnel CSV reader over arbitrary bytes: every record is bounded and
// reading always ends.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "server/db/tables/CsvReader.h"
#include "server/db/tables/PersonelImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    kdx::tables::CsvReader reader(text);
    kdx::tables::CsvRecord rec;
    size_t records = 0;
    while (reader.Next(rec)) {
        if (rec.fields.size() > kdx::tables::CsvReader::kMaxFields) __builtin_trap();
        if (++records > size + 1) __builtin_trap();
        for (const auto& f : rec.fields) kdx::tables::RewriteSipNumber(f);
    }
    return 0;
}
