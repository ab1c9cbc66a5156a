// Door-station simulator: what the management centre's pushes do to the
// station's state, so that what a server writes can be read back: schedules
// and person groups pushed over the card service appear on the web pages,
// a user upload and a card deletion change the card list, door settings
// written are reported; and the answer to a LAN search probe.
//
// Sections: schedules and groups / cards / door settings / search reply
#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "common/records/NetParam.h"
#include "egserver/device/CardWire.h"
#include "tools/doorsim/StationImpl.h"

namespace doorsim {

namespace wire = kdx::cardwire;

namespace {
// Escapes the two characters that would break element content; the result is not meant for
// attribute values, since quotes pass through.
std::string XmlText(const std::string& s) {
    std::string o;
    for (char c : s) o += c == '<' ? std::string("&lt;") : c == '&' ? std::string("&amp;") : std::string(1, c);
    return o;
}

// Splits a CSV line (quoted fields with doubled quotes).
std::vector<std::string> CsvFields(const std::string& line) {
    // Starting with one field means an empty line yields one empty field, and a trailing comma
    // adds another. The input "a ""b""",c gives the two fields a "b" and c.
    std::vector<std::string> out(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // A doubled quote inside quotes stands for one literal quote; this test must precede
            // the closing-quote case, which would otherwise end the field early.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                out.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                out.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            out.emplace_back();
        } else {
            out.back() += c;
        }
    }
    return out;
}

// Copies text into a fixed record field whose size comes from the array type. Longer text is cut
// to N - 1 bytes, so the field stays terminated.
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
    std::snprintf(field, N, "%s", text.c_str());
}
}  // namespace

// ---- schedules and groups -------------------------------------------------------------

void Station::Impl::TakeSchedule(const std::vector<uint8_t>& r) {
    // Takes one pushed record: kind in the first four bytes, id in the next four, then up to 1024
    // bytes of text. A record of another size is ignored, so the offsets below stay within the
    // buffer.
    if (r.size() != wire::kScheduleRecord) return;
    const uint32_t kind = wire::ReadU32(r.data()), id = wire::ReadU32(r.data() + 4);
    const std::string text(reinterpret_cast<const char*>(r.data() + 8),
                           strnlen(reinterpret_cast<const char*>(r.data() + 8), 1024));
    if ((kind == 24 || kind == 25) && id >= 1 && id <= 10) {
        // The settings code is a base plus the id counted from zero: kind 24 with id 1 is stored
        // under P15200, kind 25 with id 3 under P15252. A repeated push overwrites the earlier
        // text.
        pushedSchedules["P" + std::to_string((kind == 24 ? 15200 : 15250) + id - 1)] = text;
    } else if (kind == 26) {
        // Each group comes on a connection of its own, so they may land in
        // any order: a group replaces the one of the same id.
        const size_t a = text.find('@'), b = a == std::string::npos ? a : text.find('@', a + 1);
        // The text reads id@schedule@name: 7@2@Staff gives group 7, schedule 2 and name Staff, and
        // any further @ stays in the name. Text with fewer than two separators, or with an id that
        // reads as zero, changes nothing.
        if (b == std::string::npos || std::atoi(text.c_str()) == 0) return;
        const std::string gid = text.substr(0, a);
        std::erase_if(httpGroups, [&](const HttpCard& g) { return g.count("groupid") && g.at("groupid") == gid; });
        httpGroups.push_back(
            {{"groupid", gid}, {"schid", text.substr(a + 1, b - a - 1)}, {"groupName", text.substr(b + 1)}});
        // Ordered by number rather than as text, so group 10 follows group 9. Entries without a
        // groupid count as 0 and come first.
        std::sort(httpGroups.begin(), httpGroups.end(), [](const HttpCard& x, const HttpCard& y) {
            auto id = [](const HttpCard& g) { return g.count("groupid") ? std::atoi(g.at("groupid").c_str()) : 0; };
            return id(x) < id(y);
        });
    }
}

// Writes the pushed schedules of ten consecutive codes as XML elements, so 15200 covers P15200 to
// P15209. Codes that nothing was pushed for are left out rather than written empty. The codes must
// match those TakeSchedule builds.
std::string Station::Impl::PushedXml(int first) const {
    std::string out;
    for (int i = 0; i < 10; ++i) {
        const std::string code = "P" + std::to_string(first + i);
        auto it = pushedSchedules.find(code);
        if (it != pushedSchedules.end()) out += "<" + code + ">" + XmlText(it->second) + "</" + code + ">";
    }
    return out;
}

// ---- cards ----------------------------------------------------------------------------------

void Station::Impl::TakeUserUpload(const std::string& csv) {
    // The search for the first line end skips the header, so text without any CRLF holds no rows
    // and the loop never runs.
    size_t pos = csv.find("\r\n");  // after the header
    while (pos != std::string::npos && pos + 2 < csv.size()) {
        const size_t end = csv.find("\r\n", pos + 2);
        const std::vector<std::string> f =
            CsvFields(csv.substr(pos + 2, end == std::string::npos ? std::string::npos : end - pos - 2));
        // Moved on before the row is checked, because the continue below would otherwise read the
        // same row forever. After a last row without CRLF this becomes npos and ends the loop.
        pos = end;
        // Columns 0 to 13 are read unconditionally below, so a shorter row is skipped, as is one
        // without a card number.
        if (f.size() < 14 || f[0].empty()) continue;
        PERSONEL_UNIT p{};
        Put(p.CardNum, f[0]);
        Put(p.PersonName, f[1]);
        Put(p.CardPassword, f[2]);
        p.Sex = static_cast<uint8_t>(std::atoi(f[3].c_str()));
        Put(p.AuthNum, f[4]);
        p.CardType = static_cast<uint8_t>(std::atoi(f[5].c_str()));
        p.CardStartValidDate = static_cast<uint32_t>(std::strtoul(f[6].c_str(), nullptr, 10));
        p.CardEndValidDate = static_cast<uint32_t>(std::strtoul(f[7].c_str(), nullptr, 10));
        p.RoomNum = static_cast<uint32_t>(std::atoi(f[8].c_str()));
        Put(p.TelPhone, f[9]);
        Put(p.MobilePhone, f[10]);
        p.fdGroupID = static_cast<uint32_t>(std::atoi(f[11].c_str()));
        p.fdSchID = static_cast<uint8_t>(std::atoi(f[12].c_str()));
        p.CardEnable = static_cast<uint8_t>(std::atoi(f[13].c_str()));
        // The door right sits in an optional later column; without it the field keeps the zero
        // from the initialiser.
        if (f.size() > 17) p.fdDoorRight = static_cast<uint8_t>(std::atoi(f[17].c_str()));
        // One entry per card number: an uploaded card replaces the stored one and moves to the
        // end. The comparison uses the number as Put stored it, after any cutting to the field
        // size.
        std::erase_if(cards, [&](const PERSONEL_UNIT& q) { return std::strcmp(q.CardNum, p.CardNum) == 0; });
        cards.push_back(p);
    }
}

HttpCard Station::Impl::StoredCard(HttpCard form) {
    // The form's identify_num is kept as id_num, the same name TakeHttpUserCsv gives its ID_Number
    // column, so cards from both routes read alike.
    if (form.count("identify_num")) {
        form["id_num"] = form["identify_num"];
        form.erase("identify_num");
    }
    // Overwrites any uuid the form brought; the counter is shared with the CSV import, so the two
    // do not hand out the same number.
    form["uuid"] = std::to_string(nextUuid++);
    return form;
}

void Station::Impl::TakeHttpUserCsv(const std::string& csv) {
    // Rows end at a line feed outside quotes, as the stations' import reads them.
    std::vector<std::string> rows(1);
    bool quoted = false;
    for (char c : csv) {
        // The quotes stay in the row for CsvFields to interpret. A doubled quote flips the flag
        // twice and so leaves the state as it was.
        if (c == '"') quoted = !quoted;
        if (c == '\n' && !quoted) {
            rows.emplace_back();
            continue;
        }
        // Drops the carriage return of a CRLF row end but keeps one that belongs to a quoted
        // value.
        if (c != '\r' || quoted) rows.back() += c;
    }
    // Maps column titles of the import file to the field names cards are stored under. Matching is
    // exact, including case.
    static const std::map<std::string, std::string> kColumns = {{"Enable", "enable_card"},
                                                                {"UserId", "user_id"},
                                                                {"Username", "username"},
                                                                {"Card_type", "card_type"},
                                                                {"ID_Number", "id_num"},
                                                                {"Card_Number", "card_num"},
                                                                {"Private_PIN", "passwd"},
                                                                {"door1Allowed", "door_ctrl_0"},
                                                                {"door2Allowed", "door_ctrl_1"},
                                                                {"Gender", "gender"},
                                                                {"Valid_Start_Date", "SOD"},
                                                                {"Valid_End_Date", "EOD"},
                                                                {"Virtual_Number", "room_num"},
                                                                {"Sip_Number", "sip_num"},
                                                                {"account", "account"},
                                                                {"Cellphone", "cellphone_num"},
                                                                {"Schedule_id", "sch_id"},
                                                                {"Group_id", "group_id"},
                                                                {"appButton", "app_door_option_0"},
                                                                {"appQr", "app_door_option_1"},
                                                                {"appBle", "app_door_option_2"},
                                                                {"appNfc", "app_door_option_3"},
                                                                {"addTime", "add_time"}};
    std::vector<std::string> header = CsvFields(rows[0]);
    // Leading spaces are removed so that a title written after a comma and a space still matches
    // the table.
    for (auto& h : header)
        while (!h.empty() && h.front() == ' ') h.erase(0, 1);
    for (size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].empty()) continue;
        const std::vector<std::string> f = CsvFields(rows[i]);
        // Counts each row that is not empty, including one dropped below for having no card number
        // column.
        ++counters["csv_rows"];
        HttpCard card;
        for (size_t k = 0; k < f.size(); ++k) {
            // Values are placed by title, so column order does not matter. An unknown title, or a
            // value beyond the header, is kept under its zero-based position: the fourth column
            // becomes extra_3.
            auto col = k < header.size() ? kColumns.find(header[k]) : kColumns.end();
            card[col == kColumns.end() ? "extra_" + std::to_string(k) : col->second] = f[k];
        }
        // Besides dropping the row, this ensures that the lookup in the lambda below finds an
        // existing key and inserts nothing.
        if (!card.count("card_num")) continue;
        std::erase_if(httpCards,
                      [&](const HttpCard& c) { return c.count("card_num") && c.at("card_num") == card["card_num"]; });
        card["uuid"] = std::to_string(nextUuid++);
        httpCards.push_back(card);
    }
}

// Removes the cards named in a comma-separated list from the card-service list; httpCards is not
// touched. Numbers must match the stored text exactly, and unknown ones have no effect.
void Station::Impl::DeleteCardsById(const std::string& ids) {
    size_t pos = 0;
    while (pos < ids.size()) {
        size_t comma = ids.find(',', pos);
        const std::string id = ids.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        // The check for an empty id keeps a doubled comma, as in 12,,15, from matching a card
        // whose number is empty.
        std::erase_if(cards, [&](const PERSONEL_UNIT& q) { return !id.empty() && id == q.CardNum; });
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
}

// Gives a card number in the form the station reports it. With hexCardNumbers set, a decimal
// number that fits 32 bits becomes eight hex digits, lowest byte first: 305419896 is 0x12345678
// and comes out as 78563412. Other text is returned unchanged.
std::string Station::Impl::WireCardNumber(const char* cardNum) const {
    const std::string text = cardNum;
    if (!owner->config_.hexCardNumbers || text.empty() || text.size() > 10 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return text;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    // Ten digits can still exceed 32 bits; 4294967296 is the first value that stays decimal.
    if (v > 0xFFFFFFFFull) return text;
    char out[16];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X", unsigned(v & 0xFF), unsigned((v >> 8) & 0xFF),
                  unsigned((v >> 16) & 0xFF), unsigned((v >> 24) & 0xFF));
    return out;
}

// ---- door settings --------------------------------------------------------------------------

std::string Station::Impl::DoorSettingsXml() const {
    std::string out;
    // The code becomes a tag name, where escaping is not possible, so a setting whose code is
    // empty or holds one of these characters is left out. The value is ordinary content and is
    // escaped.
    for (const auto& [code, value] : settings)
        if (!code.empty() && code.find_first_of("<>&/ ") == std::string::npos)
            out += "<" + code + ">" + XmlText(value) + "</" + code + ">";
    return out;
}

// ---- search reply ---------------------------------------------------------------------------

std::vector<uint8_t> Station::SearchReply() const {
    // Builds the datagram SearchResponder sends for this station. The record starts zeroed, so
    // fields not set here go out as zeros, and the text fields are cut to their size by snprintf.
    NetParam r{};
    std::memcpy(r.message, kSearchMakerWord, sizeof kSearchMakerWord - 1);
    // Replies carry type 3, while SearchResponder reacts to probes of type 2.
    r.msgType = 3;
    std::snprintf(r.devType, sizeof r.devType, "%s", "door");
    unsigned m[6] = {};
    // The address is copied only when all six hex parts parse; otherwise the mac stays all zero
    // instead of half filled.
    if (std::sscanf(config_.mac.c_str(), "%x:%x:%x:%x:%x:%x", &m[0], &m[1], &m[2], &m[3], &m[4], &m[5]) == 6)
        for (int i = 0; i < 6; ++i) r.mac[i] = static_cast<uint8_t>(m[i]);
    std::snprintf(r.netmask, sizeof r.netmask, "%s", "255.0.0.0");
    std::snprintf(r.ip, sizeof r.ip, "%s", config_.bindAddress.c_str());
    std::snprintf(r.name, sizeof r.name, "%s", config_.name.c_str());
    r.webPort = static_cast<uint32_t>(httpPort_);
    r.rtspPort = static_cast<uint32_t>(mctpPort_);
    r.channels = 1;
    r.https = config_.https ? 1 : 0;
    std::snprintf(r.model, sizeof r.model, "%s", config_.model.c_str());
    std::snprintf(r.version, sizeof r.version, "%s", config_.version.c_str());
    // The reply is always 256 bytes, with the record at the front and zeros after it, so NetParam
    // must not grow beyond that size.
    std::vector<uint8_t> out(256, 0);
    std::memcpy(out.data(), &r, sizeof r);
    return out;
}

std::map<std::string, std::string> Station::PushedSchedules() const {
    // Returns a copy made under the lock, so the caller can walk it while further pushes change
    // the station.
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->pushedSchedules;
}

}  // namespace doorsim
