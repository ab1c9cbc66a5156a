/*
 * Cuts the bytes of a control connection into lines, and a line into verb and argument. Feed
 * appends to m_in; Next moves bytes from there into m_line until a line end turns up, so one line
 * may arrive spread over several Feed calls.
 */
#include "platform/ftp/src/command_reader.h"

namespace kdx::ftp {

void CommandReader::Feed(const char* data, size_t size) {
    if (m_pos > 0) {
        m_in.erase(0, m_pos);
        m_pos = 0;
    }
    m_in.append(data, size);
}

CommandReader::Status CommandReader::Next(std::string* line) {
    while (m_pos < m_in.size()) {
        const auto c = static_cast<unsigned char>(m_in[m_pos++]);
        if (c == '\n') {
            bool tooLong = m_skipping;
            if (!tooLong && !m_line.empty() && m_line.back() == '\r') m_line.pop_back();
            // A line of 1024 bytes and a CR fits: 1025 bytes were held, and 1024 remain once the
            // CR is dropped. With 1025 bytes and no CR it is too long.
            tooLong = tooLong || m_line.size() > kMaxLine;
            m_skipping = false;
            if (tooLong) {
                m_line.clear();
                return Status::kTooLong;
            }
            line->swap(m_line);
            m_line.clear();
            return Status::kLine;
        }
        if (m_skipping) continue;
        // Room for one byte more: the CR that may precede the line end.
        if (m_line.size() > kMaxLine) {
            m_skipping = true;
            m_line.clear();
            continue;
        }
        m_line.push_back(static_cast<char>(c));
    }
    m_in.clear();
    m_pos = 0;
    return Status::kMore;
}

void CommandReader::Reset() {
    m_in.clear();
    m_pos = 0;
    m_line.clear();
    m_skipping = false;
}

bool ParseCommand(std::string_view line, Command* out) {
    // Counting up to five is enough to refuse a longer verb: "STORE x" stops at n = 5.
    size_t n = 0;
    while (n < line.size() && n < 5 && line[n] != ' ') ++n;
    if (n < 3 || n > 4 || (n < line.size() && line[n] != ' ')) return false;
    std::string verb;
    for (size_t i = 0; i < n; ++i) {
        char c = line[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') return false;
        verb.push_back(c);
    }
    out->verb = std::move(verb);
    out->arg = n < line.size() ? std::string(line.substr(n + 1)) : std::string();
    return true;
}

}  // namespace kdx::ftp
