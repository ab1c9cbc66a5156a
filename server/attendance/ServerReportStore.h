#pragma once
// KDXServer's report store: the attendance tables, the report schedules and
// the mail server of SystemDataDb, and the process's recent e-mail list.
#include "server/attendance/ReportStore.h"

ReportStore& ServerReportStore();
