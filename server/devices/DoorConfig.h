#pragma once
// Door settings, schedule reads and station reply codes over a station's web
// interface: used by both device classes with the device's record and
// session alone.
#include <string>

#include "common/Vocabulary.h"
#include "server/devices/StationXml.h"

class CIDevice;
class ZBJson;

// Adds one member per door setting the station reports; true when its reply
// was read and parsed.
bool GetDoorConfig(CIDevice& device, ZBJson* reply);
// The write text of a request: "code=value" for every pair whose key has a
// non-empty text, in table order, joined by "&"; values percent-encoded so a
// value cannot add settings.
std::string DoorConfigWriteText(ZBJson* request);
// 0 when the station took the settings, else the library's result.
int SetDoorConfig(CIDevice& device, ZBJson* request);

// The station's ten card schedules (schedule_0..9) and ten holiday lists
// (holiday_0..9) into the reply; true when the reply was read and parsed.
bool GetCardSchedules(CIDevice& device, ZBJson* reply);
bool GetCardHolidays(CIDevice& device, ZBJson* reply);
