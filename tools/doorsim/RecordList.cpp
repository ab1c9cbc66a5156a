/*
 * Turns a text list of access records into the log entries a simulated station serves.
 * ReadRecordList loads a bounded file and passes its lines to ParseRecordLine, which fills a
 * record only after all four fields pass their checks. AddListedRecords then gives the same
 * records to the station in two shapes, one for the text protocol's day logs and one for the HTTP
 * items. TimeAfter stands apart as plain arithmetic on packed hhmmss values.
 */
#include "tools/doorsim/RecordList.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "tools/doorsim/DoorStation.h"

namespace doorsim {

namespace {

constexpr size_t kMaxListBytes = 1 << 20;

bool Number(const std::string& text, unsigned long max, unsigned long* out) {
    if (text.empty() || text.size() > 20) return false;
    // strtoul alone would accept a sign, leading spaces or trailing text, so only pure digits get
    // through to it.
    for (char c : text)
        if (c < '0' || c > '9') return false;
    // strtoul reports overflow only through errno, which a successful call leaves untouched, so an
    // old value must be cleared first.
    errno = 0;
    const unsigned long v = std::strtoul(text.c_str(), nullptr, 10);
    if (errno != 0 || v > max) return false;
    *out = v;
    return true;
}

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool ValidDateTime(uint32_t date, uint32_t time) {
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const uint32_t y = date / 10000, m = date / 100 % 100, d = date % 100;
    // The month is checked before it indexes kDays; February counts 29 days there and the leap
    // test below settles the rest.
    if (y < 1970 || m < 1 || m > 12 || d < 1 || int(d) > kDays[m - 1]) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (m == 2 && d == 29 && !leap) return false;
    return time / 10000 < 24 && time / 100 % 100 < 60 && time % 100 < 60;
}

}  // namespace

uint32_t TimeAfter(uint32_t from, uint32_t seconds) {
    // Works in seconds since midnight: 235930 plus 45 is 86415, which wraps to 15 and comes back
    // as 000015.
    const uint32_t s = (from / 10000 * 3600 + from / 100 % 100 * 60 + from % 100 + seconds) % 86400;
    return s / 3600 * 10000 + s / 60 % 60 * 100 + s % 60;
}

bool ParseRecordLine(const std::string& line, ListedRecord* out) {
    std::vector<std::string> f;
    std::istringstream in(line);
    for (std::string part; std::getline(in, part, ',');) f.push_back(Trim(part));
    if (f.size() != 4) return false;
    unsigned long card = 0, stamp = 0, door = 0, kind = 0;
    // The exact length of 14 makes the split below sound: 20240229123005 gives date 20240229 and
    // time 123005.
    if (!Number(f[0], 0xFFFFFFFFul, &card) || f[1].size() != 14 || !Number(f[1], 99999999999999ul, &stamp) ||
        !Number(f[2], 15, &door) || !Number(f[3], 15, &kind))
        return false;
    ListedRecord r;
    r.card = f[0];
    r.date = uint32_t(stamp / 1000000);
    r.time = uint32_t(stamp % 1000000);
    r.door = int(door);
    r.kind = int(kind);
    if (!ValidDateTime(r.date, r.time)) return false;
    *out = r;
    return true;
}

bool ReadRecordList(const std::string& path, std::vector<ListedRecord>* out, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot read " + path;
        return false;
    }
    // Reading one byte past the limit tells a file of exactly the limit from a longer one.
    std::string text(kMaxListBytes + 1, '\0');
    file.read(text.data(), std::streamsize(text.size()));
    text.resize(size_t(file.gcount()));
    if (text.size() > kMaxListBytes) {
        *error = path + ": longer than 1 MB";
        return false;
    }
    std::istringstream lines(text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        // Counted before blank and comment lines are skipped, so the error names the line as an
        // editor shows it.
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        ListedRecord r;
        if (!ParseRecordLine(line, &r)) {
            *error = path + ":" + std::to_string(number) + ": not card,yyyymmddhhmmss,door,kind";
            return false;
        }
        out->push_back(r);
    }
    return true;
}

void AddListedRecords(Station& station, const std::vector<ListedRecord>& records, uint32_t index) {
    uint32_t nextId = station.NextHttpLogId();
    std::map<uint32_t, std::vector<TcpLogRecord>> days;
    std::vector<HttpLogItem> items;
    for (const ListedRecord& r : records) {
        TcpLogRecord t;
        t.date = r.date;
        t.time = r.time;
        // Kind fills the top four bits and door the next four: kind 3 at door 2 gives 0x32000000.
        // The cast comes first because a large kind would overflow a signed int.
        t.kind = uint32_t(r.kind) << 28 | uint32_t(r.door) << 24;
        HttpLogItem h;
        h.id = nextId++;
        char stamp[16];
        std::snprintf(stamp, sizeof stamp, "%08u%06u", r.date, r.time);
        h.time = stamp;
        h.type = r.kind;
        h.door = r.door;
        if (r.kind == 3) {
            // A virtual-number call names its number at the start of its text.
            t.text = r.card;
            h.sip = r.card;
            h.virtualNum = int(std::strtoul(r.card.c_str(), nullptr, 10));
        } else {
            t.card = uint32_t(std::strtoul(r.card.c_str(), nullptr, 10));
            h.card = r.card;
        }
        days[r.date].push_back(t);
        items.push_back(h);
    }
    // Grouping by date first means one AddTcpLogs call per day, with records of a day kept in list
    // order.
    for (const auto& [date, list] : days) station.AddTcpLogs(date, index, list);
    station.AddHttpLogs(items);
}

}  // namespace doorsim
