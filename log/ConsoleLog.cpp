// Levelled logger.
//
// Sections: construction / printing / outputs / the file
#include "log/ConsoleLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/base/kernel.h"
#include "platform/base/paths.h"

// Formats each message in a stack buffer and passes it to Output, which copies it to the outputs
// that are switched on. Print sends a time stamp the same way first when the second has changed.
// SetFileName and append must be set before OpenFile, which on failure switches from file to
// debugger output and reports through Print.
ConsoleLog g_consoleLog;

namespace {

constexpr size_t kMaxText = 1022;

// Loops because write may take fewer bytes than asked. An interrupted call is retried; after
// another error the rest of the text is dropped without a report.
void WriteAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

}  // namespace

// ---- construction ----------------------------------------------------------------------

ConsoleLog::ConsoleLog() {
    // Callers may pass __FILE__-prefixed formats; the folder of this source is
    // skipped so that only the part below it prints.
    const char* self = __FILE__;
    // "log/ConsoleLog.cpp" gives the prefix "log/"; a path without a slash gives an empty one,
    // which turns the skipping in Print off.
    const char* slash = std::strrchr(self, '/');
    sourcePrefix_.assign(self, slash ? static_cast<size_t>(slash - self + 1) : 0);
}

ConsoleLog::~ConsoleLog() { CloseFile(); }

void ConsoleLog::SetFileName(const char* name) {
    hasFileName_ = name != nullptr;
    fileName_ = name ? name : "";
}

// ---- printing --------------------------------------------------------------------------

void ConsoleLog::Print(const char* format, ...) {
    if (level < 1 || !format) return;
    std::time_t now = std::time(nullptr);
    if (now != lastTime_) {
        lastTime_ = now;
        char date[32] = {};
        ctime_r(&now, date);  // "Www Mmm dd hh:mm:ss yyyy\n"
        // The first 24 characters leave out the line feed of ctime_r, so the separator chosen by
        // the flags can follow.
        std::string stamp(date, std::min<size_t>(std::strlen(date), 24));
        stamp += (flags & kStampInline) ? " - " : "\r\n";
        Output(stamp.c_str());
    }
    size_t flen = std::strlen(format);
    if (!sourcePrefix_.empty() && flen > sourcePrefix_.size() + 4 &&
        std::strncmp(format, sourcePrefix_.c_str(), sourcePrefix_.size()) == 0)
        format += sourcePrefix_.size();

    char buf[kMaxText + 3];
    va_list args;
    va_start(args, format);
    // n is the full length the text would have had, so n above kMaxText means it was cut.
    int n = std::vsnprintf(buf, kMaxText + 1, format, args);
    va_end(args);
    if (n < 0) return;
    size_t len = std::min<size_t>(static_cast<size_t>(n), kMaxText);
    buf[len] = 0;
    // "hello 7\n" has 8 characters: CR goes to index 7, LF to 8, the zero to 9. The buffer's spare
    // bytes hold this growth at full length too.
    if (static_cast<size_t>(n) <= kMaxText && len > 0 && buf[len - 1] == '\n') {
        buf[len - 1] = '\r';
        buf[len] = '\n';
        buf[len + 1] = 0;
    }
    char* text = buf;
    if (flags & (kAfterTab | kTabToSpace)) {
        if (char* tab = std::strchr(buf, '\t')) {
            // kAfterTab wins when both flags are set; a text without a tab is printed whole.
            if (flags & kAfterTab) {
                Output(tab + 1);
                return;
            }
            *tab = ' ';
        }
    }
    Output(text);
}

// ---- outputs ---------------------------------------------------------------------------

void ConsoleLog::Output(const char* text) {
    if (!text) return;
    if (debuggerOutput) OutputDebugStringA(text);
    if (consoleOutput) WriteAll(STDERR_FILENO, text, std::strlen(text));
    if (fileOutput && fd_ >= 0) WriteAll(fd_, text, std::strlen(text));
}

// ---- the file --------------------------------------------------------------------------

void ConsoleLog::CloseFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void ConsoleLog::OpenFile() {
    if (!hasFileName_) {
        fileOutput = false;
        debuggerOutput = true;
        Print("Error opening log file\n");
        return;
    }
    fileOutput = true;
    // Makes the next Print write a stamp, even within the second of the last one, so a reopened
    // file starts with its time.
    lastTime_ = 0;
    CloseFile();
    std::string path = kdx::MapPathA(fileName_);
    if (!append) {
        std::string bak = path + ".bak";
        ::unlink(bak.c_str());
        ::rename(path.c_str(), bak.c_str());
    }
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0600);
    struct stat st {};
    // The mode passed to open counts for new files alone; an existing 0644 file opened for
    // appending becomes 0600 here.
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd_, st.st_mode & 0700);
    if (fd_ < 0) {
        fileOutput = false;
        debuggerOutput = true;
        Print("Error opening log file %s\n", fileName_.c_str());
    }
}
