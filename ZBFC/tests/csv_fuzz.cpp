// Reads any bytes as a CSV file: field by field, then line by line.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "ZBFC/ZBCsvFile.h"

// Writes the input to a per-process temporary file, because ZBCsvFile opens by path, then parses
// it twice, with each pass capped at size + 1 reads so that a parser that stops advancing still
// ends.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/zbfc-csv-fuzz-" + std::to_string(getpid()) + ".csv";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    if (size) std::fwrite(data, 1, size, out);
    std::fclose(out);
    const std::wstring wide(path.begin(), path.end());
    ZBCsvFile f;
    if (f.Open(wide.c_str(), 1)) {
        ZBString field;
        for (size_t n = 0; n <= size && f.Read(field) != -1; ++n) {}
    }
    // An empty first line does not stop this pass; a later one does.
    if (f.Open(wide.c_str(), 1))
        for (size_t n = 0; n <= size; ++n)
            if (f.ReadLine().Length() == 0 && n > 0) break;
    f.Close();
    std::remove(path.c_str());
    return 0;
}
