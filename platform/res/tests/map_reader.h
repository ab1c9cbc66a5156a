#pragma once
// Script tests read their included and referenced files from a map of names
// to bytes instead of the disk.
#include <map>
#include <string>

#include "platform/res/src/rc/script.h"

namespace rctest {

inline kdx::rc::FileReader MapReader(const std::map<std::string, std::string>& files) {
    return [&files](const std::string& wanted, const std::string&, std::string& path, std::string& bytes) {
        auto it = files.find(wanted);
        if (it == files.end()) return false;
        path = wanted;
        bytes = it->second;
        return true;
    };
}

}  // namespace rctest
