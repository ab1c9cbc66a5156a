#pragma once
// The attendance suites share one server session fixture.
#include "manager/attendance/tests/server_session.h"
