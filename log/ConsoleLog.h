#pragma once
// Levelled printf-style logger with three switchable outputs: the debugger
// output (stderr here), the console (stderr, so that it never mixes into a
// program's standard output) and a file whose previous content is kept as
// "<file>.bak" each time it is opened without append mode.
//
// No lock: concurrent Print calls may interleave their outputs.
#include <cstdint>
#include <ctime>
#include <string>

class ConsoleLog {
public:
    // Flags: bit 0 - the time stamp is followed by " - " instead of CR LF;
    // bit 1 - print only the part after the first TAB; bit 2 - replace the
    // first TAB by a space.
    static constexpr uint32_t kStampInline = 1u << 0;
    static constexpr uint32_t kAfterTab = 1u << 1;
    static constexpr uint32_t kTabToSpace = 1u << 2;

    // All outputs off, level 1, flags 0, no file, append off.
    ConsoleLog();
    virtual ~ConsoleLog();
    ConsoleLog(const ConsoleLog&) = delete;
    ConsoleLog& operator=(const ConsoleLog&) = delete;

    // Prints when level >= 1: a time stamp when the second changed since the last
    // stamp, then the text (at most 1,022 characters; a final "\n" becomes CR LF).
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Writes the text as it is to each output that is switched on.
    void Output(const char* text);
    // Opens the file named by SetFileName (see the class comment for ".bak").
    void OpenFile();
    void SetFileName(const char* name);  // null: no file name
    const std::string& FileName() const { return fileName_; }

    bool fileOutput = false;
    bool debuggerOutput = false;
    bool consoleOutput = false;
    int32_t level = 1;
    uint32_t flags = 0;
    bool append = false;

private:
    void CloseFile();

    int fd_ = -1;
    bool hasFileName_ = false;
    std::string fileName_;
    std::string sourcePrefix_;  // folder part of this source's path, fixed at build time
    std::time_t lastTime_ = 0;
};

// The program's one logger.
extern ConsoleLog g_consoleLog;
