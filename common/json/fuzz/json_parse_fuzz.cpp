// Parses outside JSON input within its length and walks what it got.
#include "common/json/ZBJson.h"

#include <cstddef>
#include <cstdint>

// The input has no terminating zero, so only the parse that takes a length is used.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZBJson j(false);
    if (j.parse(reinterpret_cast<const char*>(data), size)) {
        j.getNumber("cmd", -1);
        j.getString("data", nullptr);
        if (auto* list = static_cast<ZBJsonArray*>(j.getArray("list"))) {
            int n = list->getSize();
            // The cap of 1024 bounds the work spent on one input with a long list.
            for (int i = 0; i < n && i < 1024; ++i)
                if (ZBJson* item = list->getItem(static_cast<unsigned>(i))) item->getString("id", "");
        }
        j.writeBuffer();
    }
    // An object holder refuses a top-level array, so the same bytes are tried again here.
    ZBJsonArray a(false);
    if (a.parse(reinterpret_cast<const char*>(data), size)) a.writeBuffer();
    return 0;
}
