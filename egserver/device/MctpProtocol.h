#pragma once
// The door stations' text protocol (blocks that begin "CMD:" and end with an
// "END" line): login blocks, reading a login reply, the line reader and the
// alarm-centre event scanner. Pure text handling, no sockets; shared by the
// device clients and the door-station simulator.
//
// Sections: numbers / login blocks and replies / LineReader / event scanner
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kdx::mctp {

// ---- numbers ----------------------------------------------------------------
// Parses up to maxCount "@"-separated signed 32-bit decimals from the start of
// line ("@1@2@", "@7\n"); blanks before a number are skipped. Returns how many
// were read (parsing stops at the first field that is not a number in range).
int ParseAtNumbers(const char* line, int32_t* out, int maxCount);

// ---- login blocks and replies -----------------------------------------------
enum class Service { AlarmCenter, SetCard, GetCard, Log };

// The first block of a connection. user and password are encoded as standard
// base64; kind is the last number of the card services (ignored otherwise).
std::string LoginBlock(Service service, const char* user, const char* password, int kind = 0);
inline constexpr char kAlarmKeepAlive[] = "CMD:ALARMCENTER MCTP/1.0 CS\nEND\n";

// Gathers a reply byte by byte until it contains "END\n". The text is bounded
// by kMaxReply; a reply that fills it without its end is an overflow.
class ReplyReader {
public:
    static constexpr size_t kMaxReply = 1023;
    enum Status { kMore, kDone, kOverflow };
    Status Feed(char c);
    const char* Text() const { return buf_; }
    size_t Size() const { return len_; }
    void Reset() {
        len_ = 0;
        buf_[0] = 0;
    }

private:
    char buf_[kMaxReply + 1] = {};
    size_t len_ = 0;
};

// Checks a whole login reply: it must name the command word ("ALARMCENTER",
// "AUTH_USERNAME") and have a second line no longer than maxLine characters.
// Returns the numbers read from that line (0..want), or -1 when malformed.
int ParseLoginReply(const char* reply, const char* word, size_t maxLine, int32_t* numbers, int want);

// ---- LineReader ---------------------------------------------------------------
// A cursor over a received NUL-terminated block, one line per call.
class LineReader {
public:
    explicit LineReader(const char* text) : text_(text) {}
    // Lines in the text ('\n' ends one; a last piece without it counts too).
    // Rewinds the cursor.
    int CountLines();
    // Copies the next line, '\n' included, into out (at most cap-1 characters
    // and a NUL; a longer line is cut there and the rest skipped). Leaves out
    // untouched at the end of the text. Returns false then.
    bool ReadLine(char* out, size_t cap);

private:
    const char* text_;
    int32_t pos_ = 0;
    int32_t len_ = 0;
};

// ---- event scanner ------------------------------------------------------------
// The receive side of the alarm-centre link: bytes are appended to a bounded
// buffer and every whole block ("CMD" .. "END\n") is decoded in order. Alarm,
// tamper and motion blocks become (param, value) alarms; everything else is
// dropped. A buffer that fills without a whole block keeps only its last
// partial block, or nothing when that alone fills it.
class EventScanner {
public:
    static constexpr size_t kBufferSize = 1024;
    using AlarmSink = std::function<void(int param, int value)>;

    char* WritePtr() { return buf_ + fill_; }
    // Room for the next read: keeps one byte for the terminator.
    size_t Room() const { return kBufferSize - 1 - fill_; }
    // Accounts n bytes written at WritePtr() and decodes every whole block.
    void Commit(size_t n, const AlarmSink& sink);
    void Clear() {
        fill_ = 0;
        buf_[0] = 0;
    }
    size_t Fill() const { return fill_; }

    // Decodes one block (text from "CMD" up to and including "END\n").
    static void DecodeBlock(const char* block, const AlarmSink& sink);

private:
    void Consume(size_t n);
    char buf_[kBufferSize] = {};
    size_t fill_ = 0;
};

}  // namespace kdx::mctp
