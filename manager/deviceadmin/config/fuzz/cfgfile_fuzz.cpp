// A configuration file from anywhere: decoding stays within its limit, every
// section part the parser accepts lies inside the decoded content, and the
// import plan never reads past them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "manager/deviceadmin/config/KdxCfgFile.h"

namespace {

void CheckContent(std::span<const uint8_t> c) {
    CfgContent parsed;
    ParseCfgContent(c, &parsed);
    for (const CfgSection& s : parsed.sections)
        for (auto p : s.parts)
            if (!p.empty() && (p.data() < c.data() || p.data() + p.size() > c.data() + c.size())) std::abort();
    std::vector<CfgImportStep> steps;
    PlanCfgImport(parsed, 0xFFFFFFFF, &steps);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckContent({data, size});  // the section parser reached directly
    std::vector<uint8_t> content;
    if (CfgContentFromFile({data, size}, &content) != CfgReadError::None) return 0;
    if (content.size() > kCfgMaxDecoded) std::abort();
    CheckContent(content);
    return 0;
}
