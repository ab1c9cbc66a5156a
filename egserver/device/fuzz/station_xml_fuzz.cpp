// Fuzz target: door-station HTTP replies (text-search fields and the
// access-log page).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "egserver/device/StationReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string body(reinterpret_cast<const char*>(data), size);
    std::string v;
    // The number is parsed only from a code that was found. Results are ignored throughout: a
    // finding is a crash, a hang or a sanitizer report.
    if (kdx::device::FindResultCode(body, &v)) kdx::device::ResultCodeNumber(v);
    kdx::device::FindTagText(body, "ChallengeCode", &v);
    std::vector<DEVICE_LOG_UNIT> units;
    kdx::device::ParseLogPage(body.data(), body.size(), 100, &units);
    return 0;
}
