// Person groups and schedules of a text-protocol station: the card groups
// read through the web interface, the push of the server's groups and
// schedules over the card service.
//
// Sections: table readers / card groups / the push
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "common/json/ZBJson.h"
#include "egserver/device/NQEGDeviceApi.h"
#include "server/db/AdoDatabase.h"
#include "server/db/tables/TableText.h"
#include "server/devices/DeviceSupport.h"
#include "server/devices/DoorConfig.h"
#include "server/devices/EGDevice.h"
#include "server/devices/ScheduleTables.h"
#include "server/devices/StationWeb.h"

// ---- table readers ------------------------------------------------------------------------

namespace {
using kdx::tables::DbToAnsi;
using kdx::tables::FitField;

// False means the query failed; an empty table gives true and adds nothing, and SyncSchedules
// treats the two differently. The cap of 50 counts what out already holds, so callers pass an
// empty vector, and rows past the 50th by ID are left out.
bool ReadGroups(std::vector<PERSON_GROUP_UNIT>* out) {
    RecordSet rs;
    if (!DbQuery(SystemDataDb, rs,
                 "SELECT [ID],[fdParentID],[fdName],[fdScheduleID] FROM [tbPersonGroup] ORDER BY [ID]"))
        return false;
    for (rs.MoveFirst(); !rs.IsEOF() && out->size() < 50; rs.MoveNext()) {
        // Zeroed first because SyncSchedules hands the record's address straight to the library: a
        // field the query does not fill goes out as zero.
        PERSON_GROUP_UNIT g{};
        g.id = rs.Field("ID").AsInt32();
        g.parentid = rs.Field("fdParentID").AsInt32();
        g.schid = rs.Field("fdScheduleID").AsInt32();
        FitField(g.name, rs.Field("fdName").AsText());  // group names are UTF-8
        out->push_back(g);
    }
    return true;
}

// Works like ReadGroups, with a cap of 10 rows. The texts pass through DbToAnsi before FitField,
// so the fit is judged on the converted bytes; group names skip that step.
bool ReadCardSchedules(std::vector<VALID_CARD_SCHEDULE_UNIT>* out) {
    RecordSet rs;
    if (!DbQuery(SystemDataDb, rs,
                 "SELECT [fdID],[fdName],[fdHolidayID],[fdDateTime] FROM [tbValidCardSchedule] ORDER BY [fdID]"))
        return false;
    for (rs.MoveFirst(); !rs.IsEOF() && out->size() < 10; rs.MoveNext()) {
        VALID_CARD_SCHEDULE_UNIT s{};
        s.id = rs.Field("fdID").AsInt32();
        s.holidayid = rs.Field("fdHolidayID").AsInt32();
        FitField(s.name, DbToAnsi(rs.Field("fdName").AsText()));
        FitField(s.datetime, DbToAnsi(rs.Field("fdDateTime").AsText()));
        out->push_back(s);
    }
    return true;
}

bool ReadHolidaySchedules(std::vector<HOLIDAY_SCHEDULE_UNIT>* out) {
    RecordSet rs;
    if (!DbQuery(SystemDataDb, rs, "SELECT [fdID],[fdName],[fdDate] FROM [tbHolidaySchedule] ORDER BY [fdID]"))
        return false;
    for (rs.MoveFirst(); !rs.IsEOF() && out->size() < 10; rs.MoveNext()) {
        HOLIDAY_SCHEDULE_UNIT s{};
        s.id = rs.Field("fdID").AsInt32();
        FitField(s.name, DbToAnsi(rs.Field("fdName").AsText()));
        FitField(s.date, DbToAnsi(rs.Field("fdDate").AsText()));
        out->push_back(s);
    }
    return true;
}

std::mutex g_tablesLock;
ScheduleTables g_tables{ReadGroups, ReadCardSchedules, ReadHolidaySchedules};
}  // namespace

// An empty function leaves the current reader in place, so passing just personGroups swaps that
// one and keeps the other two.
void SetScheduleTables(ScheduleTables tables) {
    std::lock_guard<std::mutex> g(g_tablesLock);
    if (tables.personGroups) g_tables.personGroups = std::move(tables.personGroups);
    if (tables.cardSchedules) g_tables.cardSchedules = std::move(tables.cardSchedules);
    if (tables.holidaySchedules) g_tables.holidaySchedules = std::move(tables.holidaySchedules);
}

// Gives a copy, so the readers run without the lock and a push under way keeps its set when
// SetScheduleTables is called meanwhile.
ScheduleTables GetScheduleTables() {
    std::lock_guard<std::mutex> g(g_tablesLock);
    return g_tables;
}

// ---- card groups ---------------------------------------------------------------------------

int EGDevice::GetCardGroups(ZBJson* reply, PERSON_GROUP_UNIT* records) {
    // Equals the most groups ParseCardGroups writes, so a records array, when given, needs room
    // for 100.
    constexpr int kPageSize = 100;
    std::string text;
    // WithSession may run this several times; text is overwritten on each run, so the last reply
    // is the one parsed.
    const int r = WithSession(*this, [&](const WebTarget& t, const std::string& cookie) {
        char* xml = nullptr;
        const int result =
            NQNET_KDXGetCardGroups(t.host.c_str(), t.port, t.https, cookie.c_str(), 1, kPageSize, &xml, nullptr);
        // Copied before the buffer is freed. A null reply becomes an empty text, which is not XML,
        // so ParseCardGroups would give -1 for it.
        text = xml ? xml : "";
        std::free(xml);
        return result;
    });
    if (r != 0) return -1;
    int refused = 0;
    const int count = ParseCardGroups(text, reply, records, &refused);
    if (refused)
        DeviceLog("Device %u: %d card group names of the station are longer than 63 bytes; not kept", GetID(), refused);
    return count;
}

// ---- the push ---------------------------------------------------------------------------------

void EGDevice::SyncSchedules(std::string* result) {
    // The station must answer on its web interface before anything is pushed.
    {
        ZBJson scratch;
        PERSON_GROUP_UNIT groups[100] = {};
        // A station without groups gives 0 and passes; a negative count is the failure. The
        // replies themselves are dropped.
        if (GetCardGroups(&scratch, groups) < 0 || !GetCardSchedules(*this, &scratch) ||
            !GetCardHolidays(*this, &scratch)) {
            *result = "connect failed";
            return;
        }
    }
    const uint32_t id = GetID();
    std::string host, user, password;
    if (!StationText(GetHost(), kHostChars, &host, "address", id) ||
        !StationText(GetWebUser(), kUserChars, &user, "web user", id) ||
        !StationText(GetWebPassword(), kPasswordChars, &password, "web password", id)) {
        *result = "connect failed";
        return;
    }
    // The last argument is 0 for a list's first record and 1 for the rest, so three groups go out
    // with 0, 1, 1. Each loop below restarts i at 0 for its own kind, and a nonzero return ends
    // the whole push.
    auto push = [&](const void* record, int kind, size_t i) {
        return NQEGSetGroupSchedule(host.c_str(), kStationCardPort, user.c_str(), password.c_str(), record, kind,
                                    i == 0 ? 0 : 1);
    };
    const ScheduleTables tables = GetScheduleTables();

    std::vector<PERSON_GROUP_UNIT> groups;
    if (!tables.personGroups(&groups)) {
        *result = "connect failed";
        return;
    }
    if (groups.empty()) groups.push_back(PERSON_GROUP_UNIT{});  // the station learns it has none
    for (size_t i = 0; i < groups.size(); ++i)
        if (int r = push(&groups[i], 26, i)) {
            *result = StationFailureText(r);
            return;
        }

    std::vector<VALID_CARD_SCHEDULE_UNIT> cards;
    if (!tables.cardSchedules(&cards)) {
        *result = "connect failed";
        return;
    }
    // An empty table sends nothing here, unlike the groups with their blank record. A failure at
    // this point comes after the groups went out, and nothing here takes them back.
    for (size_t i = 0; i < cards.size(); ++i)
        if (int r = push(&cards[i], 24, i)) {
            *result = StationFailureText(r);
            return;
        }

    std::vector<HOLIDAY_SCHEDULE_UNIT> holidays;
    if (!tables.holidaySchedules(&holidays)) {
        *result = "connect failed";
        return;
    }
    for (size_t i = 0; i < holidays.size(); ++i) {
        result->clear();
        if (int r = push(&holidays[i], 25, i)) {
            *result = StationFailureText(r);
            return;
        }
    }
    // An empty result means success, so any text the caller passed in is removed.
    result->clear();
}
