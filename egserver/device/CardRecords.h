#pragma once
// The person and schedule records that the card commands read and write (the
// system's shared layouts).
#include "common/records/AttendanceRecords.h"
#include "common/records/PersonelUnit.h"
