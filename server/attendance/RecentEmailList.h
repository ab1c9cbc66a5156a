#pragma once
// The recent e-mail addresses: the receivers the reports were mailed to,
// offered to the clients again when an operator picks report receivers.
// One list per process, kept in RecentEmailAddr.dat beside the program (one
// address per line, each ended by CR LF, in list order).
//
// What callers can rely on:
// - The list holds distinct addresses (exact bytes), in the order they were
//   added; an address is 1 to 127 bytes without CR, LF or NUL (it must fit
//   the clients' 128-byte slots and its line of the file).
// - Load empties the list, then takes the file's lines in order (empty and
//   unfit lines are skipped; a repeated line is taken once). Save replaces
//   the file whole or leaves the previous one.
// - Every call takes the list's own lock and holds it for nothing else.
// Threads: any.
//
// Sections: the list / the data-callback codes
#include <cstddef>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "server/attendance/ReportStore.h"
#include "server/protocol/DataDispatch.h"

// ---- the list ---------------------------------------------------------------------------

class RecentEmailList {
public:
    static constexpr size_t kMaxAddressBytes = kMaxMailAddressBytes;
    // The file's size limit (well over any list the clients can use).
    static constexpr size_t kMaxFileBytes = 8 << 20;
    // As many addresses as a saved file can hold within that limit: a longer
    // list would be saved as a file the next start refuses to load, and the
    // empty list of that start would then be saved over it.
    static constexpr size_t kMaxAddresses = kMaxFileBytes / (kMaxAddressBytes + 2);

    static RecentEmailList& Instance();
    // programDir + "RecentEmailAddr.dat".
    static std::string DefaultPath();

    // False when the file cannot be read (the list is then empty).
    bool Load(const std::string& path);
    // False when the file cannot be written (the previous one stays).
    bool Save(const std::string& path) const;

    // False when the address is in the list already, cannot be an entry or
    // the list is full.
    bool Add(std::string_view address);
    // Removes the address; false when it is not in the list.
    bool Remove(std::string_view address);
    // Replaces the whole list; unfit and repeated addresses are left out.
    void Replace(const std::vector<std::string>& addresses);
    std::vector<std::string> Snapshot() const;
    size_t Size() const;

    static bool IsEntry(std::string_view address);

private:
    bool AddLocked(std::string_view address);

    mutable std::mutex lock_;
    std::vector<std::string> addresses_;       // in the order they came
    std::unordered_set<std::string> present_;  // the same addresses, for the repeat check
};

// ---- the data-callback codes ----------------------------------------------------------------

// 51 getrecentemailaddr (size query: the count; then that many 128-byte
// slots at the most) and 52 setrecentemailaddr (0 add, 2 remove; *out 1,
// or 0 for an address that cannot be an entry), for operators with the
// attendance right; and the configuration import's kind 0x10000 (128-byte
// slots, each address added unless it is there already; unfit slots are
// skipped), with the same right. The runtime registers them before the
// listener runs.
void RegisterRecentEmailDataCodes();
std::span<const DataCodeRow> RecentEmailDataCodes();
