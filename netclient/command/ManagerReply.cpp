// Reading the server's replies to manager requests.
//
// Sections: fields / status replies / number lists
#include "netclient/command/ManagerReply.h"

#include <climits>

namespace netclient::manager {

// ---- fields --------------------------------------------------------------------------

std::string_view ReplyValue(std::string_view text, std::string_view key) {
    // The key may match anywhere, not only at the start of a line. With "Response=", the text
    // "Response=OK" plus CR LF gives "OK". If the first match has no CR LF after it, no later one
    // is tried. The result points into text and is valid only as long as those bytes are.
    const size_t at = text.find(key);
    if (at == std::string_view::npos) return {};
    const size_t start = at + key.size();
    const size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos) return {};
    return text.substr(start, end - start);
}

namespace {
// Blanks before the sign are skipped and reading stops at the first other character, so " -12x"
// gives -12 and an empty value gives 0.
int ParseNumber(std::string_view v) {
    size_t i = 0;
    while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
    long long n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        n = n * 10 + (v[i] - '0');
        // Tested after each digit, so n cannot overflow its long long. A negative run stops at
        // -INT_MAX.
        if (n > INT_MAX) {  // a longer run of digits saturates instead of wrapping
            n = INT_MAX;
            break;
        }
    }
    return static_cast<int>(negative ? -n : n);
}
}  // namespace

int ReplyNumber(std::string_view text, std::string_view key) { return ParseNumber(ReplyValue(text, key)); }

std::string_view ReplyHead(std::string_view reply) {
    const size_t end = reply.find("\r\n\r\n");
    // The 4 keeps the blank line in the head. A reply whose header has no end is returned whole.
    return end == std::string_view::npos ? reply : reply.substr(0, end + 4);
}

bool HasOkStatus(std::string_view reply) {
    const std::string_view head = ReplyHead(reply);
    const size_t lineEnd = head.find("\r\n");
    // Only the first line is searched, so "200 OK" in a later field or in the body does not count.
    // Without a CR LF lineEnd is npos and substr takes the whole head.
    return head.substr(0, lineEnd).find("200 OK") != std::string_view::npos;
}

long long AnnouncedLength(std::string_view head) {
    // The second spelling is tried only when the first is nowhere in the head. Any other
    // capitalisation is not found and gives 0.
    for (std::string_view key : {"Content-length: ", "Content-Length: "}) {
        const size_t at = head.find(key);
        if (at == std::string_view::npos) continue;
        size_t i = at + key.size();
        bool negative = false;
        if (i < head.size() && (head[i] == '-' || head[i] == '+')) negative = head[i++] == '-';
        long long n = 0;
        for (; i < head.size() && head[i] >= '0' && head[i] <= '9'; ++i) {
            n = n * 10 + (head[i] - '0');
            // Stopping here keeps n from overflowing. The value stays above 1 TiB, so it still
            // exceeds a limit such as kMaxAllocatedBody.
            if (n > (1LL << 40)) break;  // far beyond anything a call accepts
        }
        return negative ? -n : n;
    }
    return 0;
}

// ---- status replies ----------------------------------------------------------------------

int MessageResult(std::string_view message) {
    static constexpr struct {
        std::string_view text;
        int result;
    } kMessages[] = {
        {"User not exist", kLoginRefused},
        {"Authentication failed", kLoginRefused},
        {"No IPC Found", kOk},
        {"User already loged in", kAlreadyLoggedIn},
        {"Authentication Required", kSessionInvalid},
    };
    // The first entry found wins, and it may stand anywhere inside the message. "No IPC Found"
    // maps to kOk, so this one error reply counts as success.
    for (const auto& m : kMessages)
        if (message.find(m.text) != std::string_view::npos) return m.result;
    return kRefused;
}

int ResponseResult(std::string_view text, ErrorMapping mapping) {
    const std::string_view response = ReplyValue(text, "Response=");
    // "Error" is looked for before "Failed", so a value holding both goes through the mapping. A
    // text without a "Response=" field gives kOk, which is how plain body data passes this check.
    if (response.find("Error") == std::string_view::npos)
        return response.find("Failed") == std::string_view::npos ? kOk : kRefused;
    const std::string_view message = ReplyValue(text, "Message=");
    const bool authRequired = message.find("Authentication Required") != std::string_view::npos;
    switch (mapping) {
    case ErrorMapping::kMessage: return MessageResult(message);
    case ErrorMapping::kImport: return authRequired ? kLoginRefused : kRefused;
    case ErrorMapping::kDevice:
    case ErrorMapping::kDeviceLog: {
        if (authRequired) return kSessionInvalid;
        // A missing code reads as 0 and ends as -3. "ErrorCode=-5" gives -9 under kDevice but -3
        // under kDeviceLog.
        const int code = ReplyNumber(text, "ErrorCode=");
        if (code == 401) return kStationLoginRefused;
        if (code == -5 && mapping == ErrorMapping::kDevice) return kDeviceFailed;
        return kTransferFailed;
    }
    }
    return kRefused;
}

int StatusResult(std::string_view reply, ErrorMapping mapping) {
    if (!HasOkStatus(reply)) return kTransferFailed;
    return ResponseResult(reply, mapping);
}

// ---- number lists ---------------------------------------------------------------------------

size_t ReadNumberList(std::string_view text, int* out, size_t start, size_t capacity, bool* complete) {
    // "&3&17&" stores 3 and 17 and returns 2. "&3&17" stores only 3, because no ampersand closes
    // the 17.
    size_t stored = 0;
    *complete = true;
    if (!out) return 0;
    size_t at = text.find('&');
    while (at != std::string_view::npos) {
        const size_t next = text.find('&', at + 1);
        if (next == std::string_view::npos) break;
        // Tested only once a further closed number has been found, so a list that fills the array
        // exactly still counts as complete. With start 2 and capacity 4 there is room for two
        // numbers.
        if (start + stored >= capacity) {
            *complete = false;
            break;
        }
        // Nothing between two ampersands is stored as 0, so later numbers keep their positions.
        out[start + stored++] = ParseNumber(text.substr(at + 1, next - at - 1));
        // The closing ampersand also opens the next number.
        at = next;
    }
    return stored;
}

}  // namespace netclient::manager
