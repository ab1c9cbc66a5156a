// Card holders, groups, schedules and user uploads of an HTTP door station.
//
// Sections: card holders / deletion / import / groups / schedules / user upload
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "common/SharedText.h"
#include "common/crypto/codec.h"
#include "common/json/ZBJson.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "server/db/tables/Personel.h"
#include "server/devices/DeviceSupport.h"
#include "server/devices/DoorConfig.h"
#include "server/devices/HTTPEGDevice.h"
#include "server/devices/HttpRequests.h"
#include "server/devices/HttpStationForms.h"
#include "server/devices/ScheduleTables.h"
#include "server/devices/StationWeb.h"

namespace {
constexpr uint32_t kMaxPageSize = 1000;  // cards asked for in one page
// Room for the card lists of DeleteCards and ImportCardsFromDevice. LoadDeviceCards gets only a
// pointer from them, no size, so these buffers must not become smaller than what it may fill.
constexpr size_t kCardsHeld = 10000;     // LoadDeviceCards' room
// 2500 ids go out as three requests of 1000, 1000 and 500.
constexpr size_t kDeleteBatch = 1000;    // ids in one deletion request
constexpr size_t kGroupsHeld = 100;      // station groups a caller holds
constexpr int kGroupPages = 10;
constexpr int kGroupPageSize = 100;

// "a,b,,c" into its non-empty parts.
std::vector<std::string> SplitList(const char* text) {
    // For "a,b,,c" the loop takes "a" and "b", then finds a comma at position 0, adds nothing and
    // steps over it, and ends with "c". A null text gives an empty list.
    std::vector<std::string> out;
    for (std::string_view rest = text ? text : ""; !rest.empty();) {
        const size_t comma = rest.find(',');
        // Without a further comma the position is npos, which is not 0, so substr takes the whole
        // rest as the last part.
        if (comma != 0) out.emplace_back(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return out;
}

// The relogin pause of StationWeb's rule.
void PauseBeforeRelogin(int relogins) {
    // The first new login follows at once, the second after 250 ms, the third after 500 ms.
    if (relogins > 0) std::this_thread::sleep_for(std::chrono::milliseconds(250 * relogins));
}
}  // namespace

// ---- card holders --------------------------------------------------------------------------

int HTTPEGDevice::SetPersonCard(PERSONEL_UNIT* person, int oper, int* error) {
    if (!person || oper < 0 || oper > 2) return 1;
    WebTarget t;
    if (!GetWebTarget(*this, &t)) {
        if (error) *error = -1;
        return 0;
    }
    const std::string cookie = SessionText();
    int r;
    // oper 0 adds, 1 modifies and 2 deletes. A deletion names the card by the station's uuid
    // alone, so no card form is built for it.
    if (oper == 2) {
        r = NQNET_KDXDeleteCard(t.host.c_str(), t.port, t.https, cookie.c_str(),
                                ("uuid=" + std::to_string(person->carduuid)).c_str());
    } else {
        const std::string form = CardForm(*person);
        r = oper == 0 ? NQNET_KDXAddCard(t.host.c_str(), t.port, t.https, cookie.c_str(), form.c_str())
                      : NQNET_KDXModifyCard(t.host.c_str(), t.port, t.https, cookie.c_str(), form.c_str());
    }
    // The library reports success as 0, this method as 1; a failure returns 0 with its reason in
    // *error.
    if (r == 0) return 1;
    // -401 becomes -2, both -5 and -24 become -5, and any other failure is -1. No new login is
    // tried here: unlike the page reads, this call does not go through WithSession, so the caller
    // sees the ended session.
    if (error) *error = r == -401 ? -2 : (r == -5 || r == -24) ? -5 : -1;
    return 0;
}

// Fills two independent outputs from one station page: the JSON list when both request and reply
// are given, and the records array when the caller passes one. A failed read and an empty page
// both return 0.
int HTTPEGDevice::GetCardsPage(ZBJson* request, ZBJson* reply, PERSONEL_UNIT* records, uint32_t page,
                               uint32_t pageSize) {
    // A request overrides the two arguments; fields it lacks count as page 1 and 1000 cards.
    if (request) {
        page = static_cast<uint32_t>(request->getNumber("page", 1));
        pageSize = static_cast<uint32_t>(request->getNumber("pageSize", 1000));
    }
    if (page < 1 || pageSize < 1) return 0;
    // The reduced size is both what the station is asked for and the limit of the copy into
    // records below.
    pageSize = std::min(pageSize, kMaxPageSize);
    std::string xml;
    const int r = WithSession(*this, [&](const WebTarget& t, const std::string& cookie) {
        char* text = nullptr;
        const int result = NQNET_KDXGetCards(t.host.c_str(), t.port, t.https, cookie.c_str(), static_cast<int>(page),
                                             static_cast<int>(pageSize), &text, nullptr);
        // Assigned, not appended: WithSession can run this function again after a new login, and
        // the text of the failed attempt must not stay in front of the new one.
        xml = text ? text : "";
        std::free(text);
        return result;
    });
    if (r != 0) return 0;
    const bool json = request && reply;
    ZBJson list;
    IJson* items = json ? list.addArray("list") : nullptr;
    std::vector<PERSONEL_UNIT> cards;
    int refused = 0;
    int n = ParseCardPage(xml, items, records ? &cards : nullptr, &refused);
    if (refused) DeviceLog("Device %u: %d station cards have a text longer than its field; left out", GetID(), refused);
    if (n <= 0) return 0;
    if (records) {
        // The station's count is its word; the caller's room is pageSize.
        n = static_cast<int>(std::min<size_t>(cards.size(), pageSize));
        // With a pageSize of 100, 120 parsed cards are cut to 100 and 30 parsed cards give 30, so
        // the copy stays within both arrays.
        std::copy_n(cards.begin(), n, records);
    }
    // The list travels as serialized text in the string field "data", not as a nested object.
    if (json) reply->addString("data", list.writeBuffer());
    return n;
}

// ---- deletion ----------------------------------------------------------------------------------

bool HTTPEGDevice::DeleteCards(ZBJson* request, std::string* result) {
    if (!request) {
        *result = "bad request";
        return false;
    }
    // A missing list is null here and becomes an empty one, so a request may select by user id, by
    // card number or by both.
    const std::vector<std::string> users = SplitList(request->getString("user_id_list", nullptr));
    const std::vector<std::string> numbers = SplitList(request->getString("card_number_list", nullptr));
    std::vector<PERSONEL_UNIT> cards(kCardsHeld);
    const int count = LoadDeviceCards(this, cards.data());
    std::vector<std::string> ids;
    for (int i = 0; i < count; ++i) {
        const PERSONEL_UNIT& c = cards[static_cast<size_t>(i)];
        // Either match selects the card. Both compare the exact text, so "0012" does not match
        // "12" here, unlike in the import. SplitList yields no empty parts, so a card without a
        // user id or number is never selected by that empty field.
        if (std::find(users.begin(), users.end(), c.fdUserName) != users.end() ||
            std::find(numbers.begin(), numbers.end(), c.CardNum) != numbers.end())
            ids.push_back(std::to_string(c.carduuid));
    }
    // unique drops only neighbouring duplicates, so the ids must be sorted first. The order is
    // that of text ("10" before "9"), which is enough for this.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    // Nothing to delete counts as success; *result stays as the caller passed it.
    if (ids.empty()) return true;
    WebTarget t;
    if (!GetWebTarget(*this, &t)) {
        *result = "connect failed";
        return false;
    }
    for (int relogins = 0;; ++relogins) {
        int r = 0;
        // The test of r ends the batches at the first failure and keeps its code for the checks
        // below.
        for (size_t first = 0; first < ids.size() && r == 0; first += kDeleteBatch) {
            std::string body = "uuid=";
            // Each id is followed by a comma, the last one too: ids 7 and 9 give "uuid=7,9,".
            for (size_t i = first; i < std::min(ids.size(), first + kDeleteBatch); ++i) body += ids[i] + ",";
            // The session text is read anew for each request, so the batches after a new login
            // carry the new cookie.
            r = HttpConfigDelete(t, SessionText(), body);
        }
        if (r == 0) return true;
        if (!SessionEnded(r)) {
            *result = StationFailureText(r);
            return false;
        }
        // A new session sends every batch again, from the first.
        PauseBeforeRelogin(relogins);
        // The limit is tested before Login, so no login is made that no further attempt would use.
        if (relogins == kMaxRelogins || !Login()) {
            *result = "invalid auth";
            return false;
        }
    }
}

// ---- import ------------------------------------------------------------------------------------

int HTTPEGDevice::ImportCardsFromDevice(int, int* error) {
    if (error) *error = 0;
    std::vector<PERSONEL_UNIT> persons;
    if (!LoadAllPersonel(SystemDataDb, persons)) {
        if (error) *error = -1;
        return 0;
    }
    std::vector<PERSONEL_UNIT> cards(kCardsHeld);
    const int count = LoadDeviceCards(this, cards.data());
    const uint32_t today = TodayYmd();
    int held = 0;
    for (int i = 0; i < count; ++i) {
        const PERSONEL_UNIT& card = cards[static_cast<size_t>(i)];
        // A person holds the card by its user id, or by its card number with
        // leading zeros ignored. Two empty user ids say nothing: a card
        // without one is matched by its number only.
        const bool present = std::any_of(persons.begin(), persons.end(), [&](const PERSONEL_UNIT& p) {
            // A station card "00123" is taken as held by a person with the number "123".
            return (card.fdUserName[0] && std::strcmp(card.fdUserName, p.fdUserName) == 0) ||
                   (card.CardNum[0] && EqualIgnoringLeadingZeros(card.CardNum, p.CardNum));
        });
        if (present) {
            // The result counts the station's cards that the server holds after the import, those
            // already present as well as those just stored.
            ++held;
            continue;
        }
        // Read again for each new person, since the insertion before it raised the maximum: with
        // 41 as the highest ID this person gets 42.
        uint32_t highest = 0;
        if (!GetMaxPersonelId(&highest)) break;
        PERSONEL_UNIT p = card;
        p.ID = highest + 1;
        p.CreateDate = today;
        // A card without validity dates gets a wide range, as yyyymmdd numbers, in place of zeros.
        // Dates the station did give are kept.
        if (!p.CardStartValidDate) p.CardStartValidDate = 19700000;
        if (!p.CardEndValidDate) p.CardEndValidDate = 20991231;
        p.CardState = 1;
        // The copy carries the station's group, schedule and uuid; they are cleared so that the
        // new person starts without any of them.
        p.fdGroupID = 0;
        p.fdSchID = 0;
        p.carduuid = 0;
        if (!InsertPersonel(SystemDataDb, p)) break;
        persons.push_back(p);  // a card listed twice is stored once
        ++held;
    }
    return held;
}

// ---- groups ------------------------------------------------------------------------------------

int HTTPEGDevice::ReadStationGroups(std::vector<PERSON_GROUP_UNIT>* groups, size_t capacity) {
    // The vector holds only what this call reads. A failed first page therefore leaves it empty,
    // which SyncUsers relies on when it ignores the return value.
    groups->clear();
    // Pages until the station gives an empty one (its "done"), as far as the
    // caller has room and never more than kGroupPages.
    for (int page = 1; page <= kGroupPages && groups->size() < capacity; ++page) {
        std::string xml;
        const int r = WithSession(*this, [&](const WebTarget& t, const std::string& cookie) {
            char* text = nullptr;
            const int result = NQNET_KDXGetCardGroups(t.host.c_str(), t.port, t.https, cookie.c_str(), page,
                                                      kGroupPageSize, &text, nullptr);
            xml = text ? text : "";
            std::free(text);
            return result;
        });
        // The room left shrinks with each page: with a capacity of 100 and 60 groups read, the
        // next page may add 40.
        const int total = r == 0 ? ParseGroupPage(xml, groups, capacity - groups->size()) : -1;
        // Only a failure on the first page is an error. If page 1 gave 60 groups and page 2 fails,
        // the caller gets those 60.
        if (total < 0) return page == 1 ? -1 : static_cast<int>(groups->size());
        if (total == 0) break;
    }
    return static_cast<int>(groups->size());
}

// A caller that passes records needs room for kGroupsHeld entries, as no size is handed over. The
// same groups go into the reply as text under "data".
int HTTPEGDevice::GetCardGroups(ZBJson* reply, PERSON_GROUP_UNIT* records) {
    std::vector<PERSON_GROUP_UNIT> groups;
    if (ReadStationGroups(&groups, kGroupsHeld) < 0) return -1;
    ZBJson list;
    auto* items = static_cast<ZBJsonArray*>(list.addArray("list"));
    for (size_t i = 0; i < groups.size(); ++i) {
        ZBJson* item = items->addItem();
        item->addNumber("groupid", groups[i].id);
        item->addNumber("schid", groups[i].schid);
        item->addString("groupname", groups[i].name);
        if (records) {
            records[i].id = groups[i].id;
            records[i].schid = groups[i].schid;
            // Copies the whole fixed-size field, terminator included.
            std::memcpy(records[i].name, groups[i].name, sizeof records[i].name);
        }
    }
    if (reply) reply->addString("data", list.writeBuffer());
    return static_cast<int>(groups.size());
}

// Matches groups by name, since the station may number them differently. Missing ones are added,
// those with another id or schedule are changed, and station groups the server does not have are
// left alone.
int HTTPEGDevice::ReconcileGroups(const std::vector<PERSON_GROUP_UNIT>& station,
                                  const std::vector<PERSON_GROUP_UNIT>& server, bool stopOnFailure) {
    WebTarget t;
    if (!GetWebTarget(*this, &t)) return -1;
    int failure = 0;
    for (const PERSON_GROUP_UNIT& s : server) {
        if (!s.name[0]) continue;  // a group without a name has no match to keep
        auto d = std::find_if(station.begin(), station.end(),
                              [&](const PERSON_GROUP_UNIT& g) { return std::strcmp(g.name, s.name) == 0; });
        int r = 0;
        // If the server holds "Staff" as id 3 and the station as id 5, SetGroupQuery addresses the
        // station's 5 and takes the new values from the server's record.
        if (d == station.end())
            r = HttpAddGroup(t, SessionText(), AddGroupBody(s));
        else if (d->id != s.id || d->schid != s.schid)
            r = HttpSetGroup(t, SessionText(), SetGroupQuery(d->id, s));
        if (r != 0) {
            if (stopOnFailure) return r;
            // Without stopOnFailure the remaining groups are still tried, and the last failure is
            // what the caller gets.
            failure = r;
        }
    }
    return failure;
}

// ---- schedules -----------------------------------------------------------------------------------

void HTTPEGDevice::SyncSchedules(std::string* result) {
    std::vector<PERSON_GROUP_UNIT> station;
    if (ReadStationGroups(&station, kGroupsHeld) < 0) station.clear();  // read as a station without groups
    {
        // Only the success of these two reads matters: they show that the station answers before
        // anything is changed on it. The content is dropped.
        ZBJson scratch;
        if (!GetCardSchedules(*this, &scratch) || !GetCardHolidays(*this, &scratch)) {
            *result = "connect failed";
            return;
        }
    }
    const ScheduleTables tables = GetScheduleTables();
    std::vector<PERSON_GROUP_UNIT> groups;
    std::vector<VALID_CARD_SCHEDULE_UNIT> cards;
    std::vector<HOLIDAY_SCHEDULE_UNIT> holidays;
    // A table that cannot be read is a failure the client is told of, never
    // an empty (successful) result.
    if (!tables.personGroups(&groups) || !tables.cardSchedules(&cards) || !tables.holidaySchedules(&holidays)) {
        *result = "connect failed";
        return;
    }
    // Groups go before the schedules; the first group that fails ends the whole run, with no
    // schedule sent.
    if (int r = ReconcileGroups(station, groups, true)) {
        *result = StationFailureText(r);
        return;
    }
    WebTarget t;
    if (!GetWebTarget(*this, &t)) {
        *result = "connect failed";
        return;
    }
    auto send = [&](int code, const std::string& value) {
        return HttpConfigSet(t, SessionText(), "P" + std::to_string(code) + "=" + kdx::crypto::PercentEncode(value));
    };
    // All ten card schedule slots are written each time. With three schedules, P15200 to P15202
    // carry them and P15203 to P15209 get a zeroed one, which replaces what the station had there.
    for (size_t i = 0; i < 10; ++i) {
        const VALID_CARD_SCHEDULE_UNIT s = i < cards.size() ? cards[i] : VALID_CARD_SCHEDULE_UNIT{};
        if (int r = send(15200 + static_cast<int>(i), CardScheduleValue(s))) {
            *result = StationFailureText(r);
            return;
        }
    }
    // Holidays start at P15250 and only existing ones are sent, at most ten: two give P15250 and
    // P15251.
    for (size_t i = 0; i < holidays.size() && i < 10; ++i)
        if (int r = send(15250 + static_cast<int>(i), HolidayScheduleValue(holidays[i]))) {
            *result = StationFailureText(r);
            return;
        }
    // An empty text is the sign of success, so it is set only after every value was accepted.
    result->clear();
}

// ---- user upload -----------------------------------------------------------------------------------

bool HTTPEGDevice::UploadUsers(int dataType, const std::string& importPassword, const char* fileName,
                               const std::string& data, std::string* result, bool* renew) {
    // *renew is written only after an upload that failed, so the caller must set it to false
    // first. A missing target leaves it false, and SyncUsers then gives up without a new login.
    WebTarget t;
    if (!GetWebTarget(*this, &t)) {
        *result = "connect failed";
        return false;
    }
    const int r = HttpUploadFile(t, SessionText(), dataType, importPassword, fileName, data, result);
    if (r == 0) {
        *result = "wait_for_response";
        return true;
    }
    *renew = SessionEnded(r);
    // For an ended session the text is left as the upload call set it, because SyncUsers may still
    // repeat the upload.
    if (!*renew) *result = StationFailureText(r);
    return false;
}

bool HTTPEGDevice::SyncUsers(ZBJson* request, std::string* result) {
    if (!request) {
        *result = "bad request";
        return false;
    }
    // Type 1 builds CSV files from the server's persons named in uuid_list; type 2 passes on a
    // finished file from the request. Other types send nothing and return true.
    const int dataType = request->getNumber("data_type", 1);
    if (dataType != 1 && dataType != 2) return true;
    const std::vector<std::string> wanted = SplitList(request->getString("uuid_list", nullptr));
    if (dataType == 1 && wanted.empty()) return true;

    for (int relogins = 0;; ++relogins) {
        bool renew = false, ok = true;
        if (dataType == 2) {
            std::vector<uint8_t> file;
            kdx::crypto::Base64Decode(request->getString("sec_data", ""), file);
            // The shorter of the decoded length and the announced one counts: 100 decoded bytes
            // with a sec_data_size of 90 upload 90. A missing or negative size gives 0, so the
            // length never exceeds the buffer.
            const size_t size =
                std::min(file.size(), static_cast<size_t>(std::max(0, request->getNumber("sec_data_size", 0))));
            ok = UploadUsers(2, request->getString("import_pw", ""), "user_data.sec",
                             std::string(reinterpret_cast<const char*>(file.data()), size), result, &renew);
        } else {
            std::vector<PERSONEL_UNIT> persons;
            std::vector<PERSON_GROUP_UNIT> station, server;
            if (!LoadAllPersonel(SystemDataDb, persons) || !GetScheduleTables().personGroups(&server)) return false;
            if (request->getNumber("sync_group", 0) != 0) {
                ReadStationGroups(&station, kGroupsHeld);
                // Tries every group and ignores failures; a group that could not be set up shows
                // in the list read next.
                ReconcileGroups(station, server, false);
            }
            // Read again after the reconciliation, because a group just added has an id on the
            // station that the CSV lines need.
            ReadStationGroups(&station, kGroupsHeld);  // as the station has them now
            std::string files[2] = {UserCsvHeader(false), UserCsvHeader(true)};
            bool lines[2] = {false, false};
            for (const std::string& item : wanted) {
                const auto want = static_cast<uint32_t>(std::strtoull(item.c_str(), nullptr, 10));
                auto p =
                    std::find_if(persons.begin(), persons.end(), [&](const PERSONEL_UNIT& x) { return x.ID == want; });
                if (p == persons.end()) continue;
                // The person holds the server's group id, the CSV needs the station's, and the
                // name links them. Server group 3 "Staff" becomes 5 if the station has "Staff" as
                // 5, and 0 if it has no such group.
                uint32_t group = p->fdGroupID;
                auto s = std::find_if(server.begin(), server.end(),
                                      [&](const PERSON_GROUP_UNIT& g) { return static_cast<uint32_t>(g.id) == group; });
                if (s != server.end()) {
                    auto d = std::find_if(station.begin(), station.end(), [&](const PERSON_GROUP_UNIT& g) {
                        return std::strcmp(g.name, s->name) == 0;
                    });
                    group = d == station.end() ? 0 : static_cast<uint32_t>(d->id);
                }
                // Persons with a user id go into the second file, the others into the first, as
                // each has its own header and line form.
                const int which = p->fdUserName[0] ? 1 : 0;
                files[which] += UserCsvLine(*p, group, which == 1);
                lines[which] = true;
            }
            // A file that holds only its header is not sent, and a failure of the first file keeps
            // the second from going out.
            for (int which = 0; which < 2 && ok; ++which)
                if (lines[which]) ok = UploadUsers(1, "", "user_data.csv", files[which], result, &renew);
        }
        if (ok) return true;
        if (!renew) return false;
        // A new session repeats the whole upload; a failed login leaves the
        // station's reply as the text.
        PauseBeforeRelogin(relogins);
        if (relogins == kMaxRelogins || !Login()) return false;
    }
}
