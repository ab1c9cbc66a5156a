#pragma once
// The reader of the control connection: bytes in, command lines out.
//
// Lines end with LF (a CR before it is dropped) and hold at most kMaxLine
// bytes; a longer line is skipped up to its end and reported once as
// kTooLong, so a peer can never make the reader grow. Bytes are taken as
// they come: clients do not double the byte 0xFF as Telnet would ask, so
// Telnet commands are not interpreted and their bytes stay in the line.
//
// Only pure functions and one small state machine: no I/O, no allocation
// beyond the current line and the bytes fed but not yet consumed.
#include <cstddef>
#include <string>
#include <string_view>

namespace kdx::ftp {

class CommandReader {
public:
    static constexpr size_t kMaxLine = 1024;
    enum class Status { kLine, kMore, kTooLong };

    // Takes bytes read from the connection. Feed only after Next said kMore:
    // then at most the bytes of one unfinished line are held besides these.
    void Feed(const char* data, size_t size);
    // The next line (without its end) when one is complete.
    Status Next(std::string* line);
    // Forgets everything fed so far (after AUTH TLS nothing sent in the clear
    // before the handshake may count as a command).
    void Reset();

private:
    std::string m_in;
    size_t m_pos = 0;
    std::string m_line;
    bool m_skipping = false;
};

struct Command {
    std::string verb;  // upper case, 3 or 4 ASCII letters
    std::string arg;   // everything after the first space, as sent
};

// Splits a line into verb and argument; false when the verb is not 3 or 4
// letters or is not followed by the end or a space.
bool ParseCommand(std::string_view line, Command* out);

}  // namespace kdx::ftp
