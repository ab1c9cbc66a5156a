#pragma once
// Daily log writer: WriteLog queues entries from any thread; one writer thread
// appends each to the file of its day, "<folder>/%Y-%m-%d.log", as the time
// "%H:%M:%S", CR LF, the text, CR LF, CR LF. The day is that of the moment the
// entry was queued, so an entry queued before midnight lands in that day's file.
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

struct LogEntry {
    std::tm time{};    // local time at which WriteLog was called
    std::string text;  // 8-bit, ANSI code page
};

struct LogQueue {
    std::string folder;  // file-system path of the log folder, no trailing separator
    std::atomic<bool> running{false};
    std::thread writer;
    std::mutex lock;  // guards queue
    std::condition_variable wake;
    std::deque<LogEntry> queue;  // oldest first
    // Set by a stop or a failed start: entries can no longer be written, so none
    // are queued. Before the first start entries wait (bounded) for the writer.
    bool closed = false;

    LogQueue() = default;
    LogQueue(const LogQueue&) = delete;
    LogQueue& operator=(const LogQueue&) = delete;
    // Writes what is still queued and stops the writer.
    ~LogQueue();
};

// The program's one queue.
extern LogQueue g_logQueue;

// Creates the folder folderName in the program folder (an existing one is fine)
// and starts the writer of g_logQueue on it. The server uses "ServerLog", the
// client "Log", the upload receiver "RecordServerLog". False when the writer
// thread could not be started (entries are then not queued at all).
bool StartLogWriter(const wchar_t* folderName = L"ServerLog");
// The same for any queue and an explicit folder path.
bool StartLogWriter(LogQueue* queue, const std::string& folderPath);
// Clears the running flag, writes every entry still queued, joins the writer.
void StopLogWriter(LogQueue* queue = &g_logQueue);

// printf-style; "%s" arguments are 8-bit texts in the ANSI code page. Queues one
// entry stamped with the local time; never waits for file output. A format of
// more than 1,023 characters is not logged; the expanded text is cut to 2,047
// bytes at a character boundary.
void WriteLog(LogQueue* queue, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Queues one entry with a given time (what WriteLog does after formatting).
// Entries queued before the writer starts wait for it, at most
// kMaxPendingLogEntries of them; after a stop nothing is queued.
inline constexpr size_t kMaxPendingLogEntries = 10000;
void QueueLogEntry(LogQueue* queue, const std::tm& time, std::string text);

// The writer thread body: runs while queue->running is set, then drains.
void LogWriterThread(LogQueue* queue);
