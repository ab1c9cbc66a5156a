#pragma once
// The start-up log library of the older server build, as the build calls
// it, over the tree's daily log writer (log/): entries go to
// "<folder>/<date>.log". Everything the build logs goes through Log.
#include <string>

// Starts the writer on the folder (a file-system path of at most 259
// bytes; the folder is made when missing). False when it cannot start.
bool StartUpLog(const std::string& folder);
// Writes what is queued and stops the writer (at the program's exit).
void StopStartUpLog();
// printf-style, 8-bit texts in the ANSI code page.
void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
