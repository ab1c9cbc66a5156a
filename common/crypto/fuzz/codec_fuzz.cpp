// Outside text through every decoder of the codec; whatever decodes must
// survive encoding and decoding again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/crypto/codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kdx::crypto;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<uint8_t> bytes;
    if (Base64Decode(text, bytes)) {
        // Bits below the last whole byte may be anything in the text read.
        std::vector<uint8_t> again;
        if (!Base64Decode(Base64Encode(bytes.data(), bytes.size()), again) || again != bytes) std::abort();
    }
    if (HexDecodeLower(text, bytes) && HexEncode(bytes.data(), bytes.size()) != text) std::abort();
    size_t groups = 0;
    for (bool skip : {true, false})
        Base64LooseGroups(text, kBase64Alphabet, skip, [&](const uint8_t*, int chars) {
            if (chars < 1 || chars > 4) std::abort();
            return ++groups < 1000000;
        });
    if (PercentDecode(PercentEncode(text)) != text) std::abort();
    if (PercentDecode(text, true).size() > text.size()) std::abort();
    return 0;
}
