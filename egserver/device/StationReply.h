#pragma once
// Reading door-station HTTP replies: the fields that the request functions
// take by text search ("<ResCode>", "<RetMsg>", ...) and the access-log page,
// an XML document parsed with tinyxml2 into record units.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/records/DeviceLogUnit.h"

namespace kdx::device {

// The text between the first "<tag>" and the "</tag>" after it. The result
// code counts only with 1 to 65,534 characters; other tags with any length.
bool FindTagText(std::string_view body, std::string_view tag, std::string* out);
bool FindResultCode(std::string_view body, std::string* out);
// Exactly the one character "0".
inline bool IsSuccessCode(const std::string& code) { return code == "0"; }
// The failing code as a number for "-N" results; 0 when it is not a number
// in range (callers then report their generic failure).
int ResultCodeNumber(const std::string& code);

// One access-log page. Returns the number of items converted (at most max,
// appended to out), -1 when the body is not XML, -2 when the root has no
// "ResCode" child whose text is exactly "0".
int ParseLogPage(const char* body, size_t len, size_t max, std::vector<DEVICE_LOG_UNIT>* out);

}  // namespace kdx::device
