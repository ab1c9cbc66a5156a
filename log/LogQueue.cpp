// Daily log writer.
//
// Sections: text helpers / queueing / the writer thread / start and stop
#include "log/LogQueue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"

LogQueue g_logQueue;

namespace {

constexpr size_t kMaxFormatUnits = 1024;  // UTF-16 units, terminator included
constexpr size_t kMaxText = 2047;         // bytes of an expanded entry text
constexpr size_t kMaxRecord = 2047;       // time line, text and line ends, before CR LF
constexpr size_t kTimeLen = 8;            // "HH:MM:SS"

// ---- text helpers ----------------------------------------------------------------------

// Cuts an ANSI-code-page text to at most maxBytes without splitting a character.
std::string CutAtCharacter(std::string text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::wstring wide = kdx::ToWide(text);
    if (wide.empty()) {
        text.resize(maxBytes);
        return text;
    }
    size_t lo = 0, hi = wide.size();
    while (lo < hi) {  // longest prefix of wide characters that fits
        size_t mid = (lo + hi + 1) / 2;
        if (kdx::ToNarrow(std::wstring_view(wide).substr(0, mid)).size() <= maxBytes)
            lo = mid;
        else
            hi = mid - 1;
    }
    std::string cut = kdx::ToNarrow(std::wstring_view(wide).substr(0, lo));
    if (cut.size() > maxBytes) cut.resize(maxBytes);
    return cut;
}

size_t Utf16Units(const std::wstring& w) {
    size_t n = w.size();
    for (wchar_t c : w)
        if (static_cast<uint32_t>(c) > 0xFFFF) ++n;
    return n;
}

// The bytes one entry adds to its file. The original wrote in text mode, so
// every "\n" is stored as CR LF; the terminating zero it also wrote is left out.
std::string FormatRecord(const LogEntry& e) {
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%H:%M:%S", &e.time);
    std::string text = CutAtCharacter(e.text, kMaxRecord - kTimeLen - 3);
    std::string out;
    out.reserve(text.size() * 2 + 16);
    std::string plain = std::string(stamp) + "\n" + text + "\n\n";
    for (char c : plain) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void WriteEntry(const std::string& folder, const LogEntry& e) {
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &e.time);
    std::string path = folder + "/" + day + ".log";
    // Owner only, like the program's other files; a day log an older build
    // left readable by others is narrowed when it is next written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;  // the entry is lost, as when the folder is missing
    struct stat st {};
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0) ::fchmod(fd, st.st_mode & 0700);
    FILE* f = ::fdopen(fd, "ab");
    if (!f) {
        ::close(fd);
        return;
    }
    std::string rec = FormatRecord(e);
    std::fwrite(rec.data(), 1, rec.size(), f);
    std::fclose(f);
}

void VWriteLog(LogQueue* queue, const char* format, va_list args) {
    if (!queue || !format) return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    if (Utf16Units(kdx::ToWide(format)) + 1 > kMaxFormatUnits) return;
    std::vector<char> buf(kMaxText * 2 + 1);
    int n = std::vsnprintf(buf.data(), buf.size(), format, args);
    if (n < 0) return;
    std::string text(buf.data(), std::min<size_t>(static_cast<size_t>(n), buf.size() - 1));
    QueueLogEntry(queue, local, CutAtCharacter(std::move(text), kMaxText));
}

}  // namespace

// ---- queueing --------------------------------------------------------------------------

void QueueLogEntry(LogQueue* queue, const std::tm& time, std::string text) {
    if (!queue) return;
    {
        std::lock_guard<std::mutex> g(queue->lock);
        if (queue->closed) return;
        // Without a writer nothing drains the queue, so it may not grow without end.
        if (!queue->running.load() && queue->queue.size() >= kMaxPendingLogEntries) return;
        queue->queue.push_back(LogEntry{time, std::move(text)});
    }
    queue->wake.notify_one();
}

void WriteLog(LogQueue* queue, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VWriteLog(queue, format, args);
    va_end(args);
}

void WriteLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VWriteLog(&g_logQueue, format, args);
    va_end(args);
}

// ---- the writer thread -----------------------------------------------------------------

void LogWriterThread(LogQueue* queue) {
    for (;;) {
        LogEntry entry;
        {
            std::unique_lock<std::mutex> g(queue->lock);
            queue->wake.wait(g, [&] { return !queue->queue.empty() || !queue->running.load(); });
            if (queue->queue.empty()) return;  // stopped and drained
            entry = std::move(queue->queue.front());
            queue->queue.pop_front();
        }
        WriteEntry(queue->folder, entry);  // file work runs unlocked
    }
}

// ---- start and stop --------------------------------------------------------------------

bool StartLogWriter(LogQueue* queue, const std::string& folderPath) {
    if (!queue || queue->running.load()) return false;
    std::error_code ec;
    std::filesystem::create_directories(folderPath, ec);  // a missing folder drops entries later
    {
        std::lock_guard<std::mutex> g(queue->lock);
        queue->folder = folderPath;
        while (queue->folder.size() > 1 && queue->folder.back() == '/') queue->folder.pop_back();
        queue->closed = false;
        queue->running = true;
    }
    try {
        queue->writer = std::thread(LogWriterThread, queue);
    } catch (const std::system_error&) {
        // Without a writer nothing may be queued, or the queue would only grow.
        std::lock_guard<std::mutex> g(queue->lock);
        queue->running = false;
        queue->closed = true;
        queue->queue.clear();
        return false;
    }
    return true;
}

bool StartLogWriter(const wchar_t* folderName) {
    std::wstring name = folderName ? folderName : L"ServerLog";
    return StartLogWriter(&g_logQueue, kdx::WritableFolder(kdx::WideToUtf8(name)));
}

void StopLogWriter(LogQueue* queue) {
    if (!queue) return;
    {
        std::lock_guard<std::mutex> g(queue->lock);
        queue->running = false;
        queue->closed = true;
    }
    queue->wake.notify_all();
    if (queue->writer.joinable()) queue->writer.join();
    std::lock_guard<std::mutex> g(queue->lock);
    queue->queue.clear();
}

LogQueue::~LogQueue() { StopLogWriter(this); }
