#pragma once
// A crash is not swallowed: a fatal signal writes its number and a backtrace
// to the day's server log, then ends the process with that signal, so the
// exit status says it failed and the watchdog starts the server again.
#include <string>

// logFolder: the server log folder (file-system path, no trailing separator);
// programName begins the logged line ("<name> crashed: signal ...").
void InstallCrashHandler(const std::string& logFolder, const char* programName = "KDXServer");
