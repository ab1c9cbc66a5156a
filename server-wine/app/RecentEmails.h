#pragma once
// The recent report-mail addresses: an ordered list without duplicates
// (exact byte comparison), kept in "RecentEmailAddr.dat" beside the program
// (one address a line, CR LF), loaded at start-up and saved every minute and
// at the exit.
//
// Threading: every call takes the list's lock.
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace kdx::wine {

class RecentEmailList {
public:
    static constexpr size_t kMaxAddressBytes = 127;
    static constexpr size_t kMaxFileBytes = 1 << 20;

    // Empties the list and reads the file's lines (an empty line or one too
    // long for an address is skipped); a missing file leaves it empty.
    void Load(const std::string& path);
    // Writes the whole list (a temporary file renamed over the old one).
    bool Save(const std::string& path) const;
    // False when the address is empty, too long or already listed.
    bool Add(const std::string& address);
    void Remove(const std::string& address);
    bool Contains(const std::string& address) const;
    std::vector<std::string> Copy() const;
    size_t Size() const;

private:
    mutable std::mutex lock_;
    std::vector<std::string> addresses_;
};

}  // namespace kdx::wine
