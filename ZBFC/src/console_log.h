#pragma once
// The library's own levelled logger: one instance with every output off and
// no file, so each call writes nothing (the client's logs are its own).
#include "log/ConsoleLog.h"

extern ConsoleLog ZBConsoleLog;
