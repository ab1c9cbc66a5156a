#pragma once
// The programs' logging: the daily log writer (LogQueue, WriteLog) and the
// levelled logger ConsoleLog.
//
// This module is compiled into each deliverable separately (a static library
// with hidden symbols), so every program and library holds its own g_logQueue
// and g_consoleLog, and one deliverable's log never writes into another's.
#include "log/ConsoleLog.h"
#include "log/LogQueue.h"
