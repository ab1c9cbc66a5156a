#pragma once
// The device-group ids of a door station as the device list carries them
// ("device_group"): decimal ids each followed by ";" ("3;7;"). The server
// reads the text of an add or change with it, the operator client the list.
#include <cstdint>
#include <string>
#include <vector>

// "3;7;" -> {3, 7}; tokens that are not an id from 1 to 2^32-1 are skipped,
// and a last id without ";" is dropped.
inline std::vector<uint32_t> ParseDeviceGroupIds(const std::string& text) {
    std::vector<uint32_t> ids;
    size_t at = 0;
    for (size_t semi = text.find(';'); semi != std::string::npos; semi = text.find(';', at)) {
        const std::string part = text.substr(at, semi - at);
        at = semi + 1;
        if (part.empty() || part.size() > 10 || part.find_first_not_of("0123456789") != std::string::npos) continue;
        const unsigned long long id = std::stoull(part);
        if (id > 0 && id <= UINT32_MAX) ids.push_back(static_cast<uint32_t>(id));
    }
    return ids;
}
