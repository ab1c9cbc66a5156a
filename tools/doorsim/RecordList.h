#pragma once
// Access records a test states itself: a record list file, one record per
// line as "card,yyyymmddhhmmss,door,kind" (blank lines and lines starting
// with '#' are skipped), and the made-up records of `logs=N` with times that
// stay valid past 59 records.
//
// kind is the record's type as the server files it (1 a card punch, 3 a
// virtual-number call whose number is the card field); door 0..15. Each
// record goes to both sides of a station: the text protocol's day file of
// its date and the HTTP access-log items (ids after those held).
#include <cstdint>
#include <string>
#include <vector>

namespace doorsim {

class Station;

struct ListedRecord {
    std::string card;             // decimal card number, or the virtual number of kind 3
    uint32_t date = 0, time = 0;  // yyyymmdd, hhmmss
    int door = 0, kind = 1;
};

// Reads a record list file (at most 1 MB); false with a message naming the
// line on a bad line or an unreadable file.
bool ReadRecordList(const std::string& path, std::vector<ListedRecord>* out, std::string* error);
// One line of the list; false when it does not hold a valid record.
bool ParseRecordLine(const std::string& line, ListedRecord* out);

// Gives the records to a station: day files of index `index` (appended to
// what the day file holds) and HTTP items with ids after those held.
void AddListedRecords(Station& station, const std::vector<ListedRecord>& records, uint32_t index);

// The hhmmss that lies `seconds` after hhmmss `from`, wrapped at midnight.
uint32_t TimeAfter(uint32_t from, uint32_t seconds);

}  // namespace doorsim
