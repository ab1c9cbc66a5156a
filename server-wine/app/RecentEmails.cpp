/*
 * Holds the address list in memory and converts it to and from text lines. Load splits the file
 * into a local vector and Save builds its text first, so the disk is touched only while the lock
 * is free. Load and Add apply the same length and duplicate tests.
 */
#include "server-wine/app/RecentEmails.h"

#include <algorithm>

#include "platform/base/files.h"

namespace kdx::wine {

void RecentEmailList::Load(const std::string& path) {
    std::string text;
    std::vector<std::string> read;
    if (kdx::ReadFileBounded(path, text, kMaxFileBytes)) {
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            // A last line without a newline still counts. For "a\r\n\r\nb" the ends are 2, 4 and
            // 6: the blank line is skipped, and at becomes 7, which ends the loop.
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty() && line.size() <= kMaxAddressBytes &&
                std::find(read.begin(), read.end(), line) == read.end())
                read.push_back(line);
            at = end + 1;
        }
    }
    std::lock_guard<std::mutex> lock(lock_);
    addresses_ = std::move(read);
}

bool RecentEmailList::Save(const std::string& path) const {
    std::string text;
    {
        std::lock_guard<std::mutex> lock(lock_);
        for (const std::string& a : addresses_) text += a + "\r\n";
    }
    return kdx::WriteFileAtomic(path, text, 0600);
}

bool RecentEmailList::Add(const std::string& address) {
    // A CR or LF inside an address would come back from the saved file split or altered.
    if (address.empty() || address.size() > kMaxAddressBytes || address.find_first_of("\r\n") != std::string::npos)
        return false;
    std::lock_guard<std::mutex> lock(lock_);
    // Search and append share one lock, so two threads adding the same address cannot both store
    // it.
    if (std::find(addresses_.begin(), addresses_.end(), address) != addresses_.end()) return false;
    addresses_.push_back(address);
    return true;
}

void RecentEmailList::Remove(const std::string& address) {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = std::find(addresses_.begin(), addresses_.end(), address);
    if (it != addresses_.end()) addresses_.erase(it);
}

bool RecentEmailList::Contains(const std::string& address) const {
    std::lock_guard<std::mutex> lock(lock_);
    return std::find(addresses_.begin(), addresses_.end(), address) != addresses_.end();
}

// The caller gets a snapshot it can walk without the lock while the list changes.
std::vector<std::string> RecentEmailList::Copy() const {
    std::lock_guard<std::mutex> lock(lock_);
    return addresses_;
}

size_t RecentEmailList::Size() const {
    std::lock_guard<std::mutex> lock(lock_);
    return addresses_.size();
}

}  // namespace kdx::wine
