/*
 * Puts the older build's log calls on the shared queue g_logQueue, whose writer StartUpLog starts
 * and StopStartUpLog ends.
 */
#include "server-wine/outside/StartUpLog.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <vector>

#include "log/log.h"

namespace {
constexpr size_t kMaxFolderBytes = 259;
constexpr size_t kMaxEntryBytes = 2047;
}  // namespace

bool StartUpLog(const std::string& folder) {
    if (folder.empty() || folder.size() > kMaxFolderBytes) return false;
    return StartLogWriter(&g_logQueue, folder);
}

void StopStartUpLog() { StopLogWriter(&g_logQueue); }

void Log(const char* format, ...) {
    std::vector<char> text(kMaxEntryBytes + 1);
    va_list args;
    va_start(args, format);
    // Longer entries are cut to 2047 bytes.
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    // Passed as an argument, so percent signs in the finished text are not formatted again.
    WriteLog("%s", text.data());
}
