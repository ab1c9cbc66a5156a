#pragma once
// What an HTTP door station reads and sends as the server writes it: the
// card form, the user upload's CSV lines, the schedule fields and group
// requests; and the station's card and group pages and access-log items as
// the server reads them. Pure functions over texts and records (the page
// readers take outside input: they have a fuzz target).
//
// Every text a person or an operator typed is encoded for its place: form
// and query values percent-encoded, CSV fields quoted (quotes doubled) with
// line breaks turned into spaces, so a text never adds a field or a row.
#include <cstdint>
#include <string>
#include <vector>

#include "common/records/AttendanceRecords.h"
#include "common/records/DeviceLogUnit.h"
#include "common/records/PersonelUnit.h"

class IJson;

// Door rights: fdDoorRight 0 door 1, 1 door 2, 2 both, 3 neither.
void DoorControls(uint8_t right, int* door0, int* door1);
uint8_t DoorRightOf(int door0, int door1);

// The card form of an add or a change, fields in the station's order.
std::string CardForm(const PERSONEL_UNIT& person);

// The user upload: header and one line (with "\n") for persons without
// (withUserId false) or with a user id. groupId is the station's group id.
std::string UserCsvHeader(bool withUserId);
std::string UserCsvLine(const PERSONEL_UNIT& person, uint32_t groupId, bool withUserId);

// Schedule fields: the value of P<15200+i> and of P<15250+i>.
std::string CardScheduleValue(const VALID_CARD_SCHEDULE_UNIT& schedule);
std::string HolidayScheduleValue(const HOLIDAY_SCHEDULE_UNIT& schedule);
// Group requests: the add body and the set query.
std::string AddGroupBody(const PERSON_GROUP_UNIT& server);
std::string SetGroupQuery(int stationId, const PERSON_GROUP_UNIT& server);

// One card page: at most the announced "total" <item> children; items of
// app users (app_user present and not 255) are left out. With items the
// cards go in as JSON objects, with records appended. The number produced,
// 0 for a page whose total is below 1, -1 when it is not XML or has no total.
// *refused (optional) counts cards left out for a text longer than its field.
int ParseCardPage(const std::string& xml, IJson* items, std::vector<PERSONEL_UNIT>* records, int* refused = nullptr);

// One group page into groups, at most room more. The announced total of the
// page (0 when below 1), -1 when not XML or without total.
int ParseGroupPage(const std::string& xml, std::vector<PERSON_GROUP_UNIT>* groups, size_t room);

// A station log item's type and door as the record files keep them.
void MapLogItem(DEVICE_LOG_UNIT* unit);

// The door config reply of a door opening: when its ResCode is exactly "0",
// P15424 sets *mode and P15683 *lockDuration (each only when present).
void ReadDoorOpenConfig(const std::string& xml, int* mode, int* lockDuration);
