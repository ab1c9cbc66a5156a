// SmtpSocket: one mail per send(): connection, SMTP dialogue, mail text.
//
// Sections: object / connection / replies and commands / dialogue / mail text
#include "socket/SmtpSocket.h"

#include "socket/MailCompose.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

namespace {
constexpr int kIoMs = 5000;
// Longest reply taken from a server (a long EHLO list fits many times over).
constexpr size_t kMaxReply = 64 * 1024;
// Name this client gives in the EHLO of the STARTTLS preamble.
const char kClientName[] = "localhost";
}  // namespace

// ---- object -------------------------------------------------------------------------------
SmtpSocket::SmtpSocket(bool useTLS)
    : CNQSockwire(useTLS),
      m_startTls(0),
      m_errorCode(0),
      m_allowPlainAuth(false),
      m_plainPreamble(false),
      m_forceStartTls(false) {}

SmtpSocket::~SmtpSocket() = default;

// The path is only compared as text and kept; the file is first opened in sendAttachment(), so
// true does not mean it can be read. Nothing empties the list after a mail: the next send() on
// this object attaches the same files again.
bool SmtpSocket::addAttachment(const char* path) {
    if (!path) return false;
    if (std::find(m_attachments.begin(), m_attachments.end(), path) != m_attachments.end()) return false;
    m_attachments.emplace_back(path);
    return true;
}

// The address is checked in send(), not here. One that fails IsSafeAddress there stops the whole
// mail with ERR_RCPT_TO_REPLY before a connection is made. Like the attachments, the list stays
// for later sends.
bool SmtpSocket::addCcMail(const char* address) {
    if (!address) return false;
    if (std::find(m_ccMails.begin(), m_ccMails.end(), address) != m_ccMails.end()) return false;
    m_ccMails.emplace_back(address);
    return true;
}

// Takes the code from the first line of a multi-line reply: "250-a" followed by "250 b" gives
// "250". A reply passed by readReply() is long enough, as its last line has at least three digits.
std::string SmtpSocket::reponseCode(std::string reply) { return reply.substr(0, 3); }

std::string SmtpSocket::base64Encode(std::string& text) { return sockwire::mail::Base64(text); }

// ---- connection ----------------------------------------------------------------------------
int SmtpSocket::Connect() {
    if (!m_useTLS) return CNQSockwire::Connect();
    if (!BlockingConnect()) return 0;
    // The server greets in plain text on such a port, so a handshake here would meet that greeting
    // instead of TLS data. The private send() does the handshake once the server has agreed to it.
    if (m_startTls) return 1;  // the upgrade follows in the dialogue
    return TlsHandshake();
}

// ---- replies and commands --------------------------------------------------------------------
bool SmtpSocket::readReply(std::string& reply) {
    reply.clear();
    char chunk[1024];
    for (;;) {
        const int n = IoRead(chunk, sizeof(chunk));
        if (n <= 0) return false;
        reply.append(chunk, static_cast<size_t>(n));
        // Tested after the append, so reply can pass the limit by at most one chunk before the
        // read is given up.
        if (reply.size() > kMaxReply) return false;
        // Whole when the last complete line is "ddd " or "ddd" (not "ddd-").
        if (reply.size() < 2 || reply.compare(reply.size() - 2, 2, "\r\n") != 0) continue;
        // Searching from size - 3 skips the CR LF that ends the text. For "250-a", CR LF, "250 b",
        // CR LF (14 bytes) the search starts at 11 and finds 5, so s is 7 and line is "250 b". A
        // lone CR LF yields an empty line and is refused below.
        const size_t lastStart = reply.rfind("\r\n", reply.size() - 3);
        const size_t s = lastStart == std::string::npos ? 0 : lastStart + 2;
        const std::string line = reply.substr(s, reply.size() - 2 - s);
        if (line.size() >= 3 && std::isdigit(static_cast<unsigned char>(line[0])) &&
            std::isdigit(static_cast<unsigned char>(line[1])) && std::isdigit(static_cast<unsigned char>(line[2])) &&
            (line.size() == 3 || line[3] == ' '))
            return true;
        // A line such as "250-SIZE" announces more, so the loop reads on even though the text
        // received so far ends cleanly.
        if (line.size() < 4 || line[3] != '-') return false;  // not an SMTP reply line
    }
}

bool SmtpSocket::sendCommand(const std::string& text) {
    // The flag is set while the private send() talks in plain text ahead of STARTTLS. It has to be
    // cleared on every way out of that stretch, because it decides how later commands are written.
    if (m_plainPreamble) return Send(text.data(), static_cast<int>(text.size())) == 1;
    return SendFull(text.data(), static_cast<int>(text.size()), kIoMs) == 1;
}

// Sends a command and checks the reply's code; records the step's error code.
bool SmtpSocket::expect(const std::string& command, const char* code, long sendError, long replyError) {
    // An empty command means that nothing is sent and just the reply is awaited, as for the
    // greeting and for the verdict after the mail text. The negative codes wrap when stored as
    // unsigned long, but a comparison with the ERR_ names still matches since those convert the
    // same way.
    if (!command.empty() && !sendCommand(command)) {
        m_errorCode = static_cast<unsigned long>(sendError);
        return false;
    }
    std::string reply;
    if (!readReply(reply) || reponseCode(reply) != code) {
        m_errorCode = static_cast<unsigned long>(replyError);
        return false;
    }
    return true;
}

bool SmtpSocket::disconnect() {
    const std::string quit = "QUIT \r\n";
    if (!SendFull(quit.data(), static_cast<int>(quit.size()), kIoMs)) return false;
    std::string reply;
    return readReply(reply);
}

// ---- dialogue -------------------------------------------------------------------------------------
bool SmtpSocket::send(std::string& server, int port, bool useTLS, std::string& toName, std::string& toAddress,
                      std::string& fromName, std::string& fromAddress, std::string& user, std::string& password,
                      std::string& subject, std::string& body) {
    m_errorCode = 0;
    // The dialogue and the mail text work from these members, not from the arguments, so they must
    // all be set before the private send() runs.
    m_server = server;
    m_toName = toName;
    m_toAddress = toAddress;
    m_fromName = fromName;
    m_fromAddress = fromAddress;
    m_user = user;
    m_password = password;
    m_subject = subject;
    m_body = body;
    m_useTLS = useTLS;
    // With useTLS, port 465 gives 0 and Connect() does the handshake at once; port 587 gives 1 and
    // the handshake waits for the dialogue. Without useTLS the result is 0 on any port, even when
    // forceStartTls(true) was called.
    m_startTls = (useTLS && (port == 587 || m_forceStartTls)) ? 1 : 0;
    // Addresses go into commands and headers as they are: refuse any that could
    // end a line or a field early.
    if (!sockwire::mail::IsSafeAddress(m_fromAddress)) {
        m_errorCode = static_cast<unsigned long>(ERR_MAIL_FROM_REPLY);
        return false;
    }
    if (!sockwire::mail::IsSafeAddress(m_toAddress) ||
        std::any_of(m_ccMails.begin(), m_ccMails.end(),
                    [](const std::string& a) { return !sockwire::mail::IsSafeAddress(a); })) {
        m_errorCode = static_cast<unsigned long>(ERR_RCPT_TO_REPLY);
        return false;
    }
    // The server name becomes part of the EHLO line, where a line break would start a second
    // command.
    if (m_server.find_first_of("\r\n") != std::string::npos) return false;
    // A failed earlier call returns without closing, so the object may still hold that connection
    // when it is used again.
    Close();
    if (!Create(m_server.c_str(), port, kIoMs, kIoMs, kIoMs)) return false;
    if (!Connect()) return false;
    if (!send()) return false;
    // The server has accepted the mail by now. The result of the QUIT exchange is ignored so that
    // a failure there does not report a delivered mail as failed.
    disconnect();
    Close();
    return true;
}

// Runs the steps in the order SMTP demands: greeting, optional upgrade, EHLO, login, sender,
// recipients, data. The first step that fails ends the mail, and the public send() opens the
// connection beforehand and closes it after success.
bool SmtpSocket::send() {
    std::string reply;
    if (m_startTls) {
        m_plainPreamble = true;
        if (!readReply(reply)) {
            m_plainPreamble = false;
            m_errorCode = static_cast<unsigned long>(ERR_GREETING);
            return false;
        }
        bool offered = false;
        if (reponseCode(reply) == "220") {
            if (!sendCommand(std::string("EHLO ") + kClientName + "\r\n") || !readReply(reply)) {
                m_plainPreamble = false;
                return false;
            }
            // EHLO keywords may come in any letter case, so the search runs on an upper-case copy.
            std::string upper = reply;
            for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            offered = reponseCode(reply) == "250" && upper.find("STARTTLS") != std::string::npos;
        }
        // There is no fallback to plain text: a server that does not offer STARTTLS, or whose
        // greeting is not 220, ends the mail here, before any login.
        if (!offered) {
            m_plainPreamble = false;
            m_errorCode = static_cast<unsigned long>(ERR_HELO_SEND);
            return false;
        }
        // The handshake may begin only after the 220 reply; until then the server still reads
        // plain text.
        const bool upgraded = sendCommand("STARTTLS\r\n") && readReply(reply) && reponseCode(reply) == "220";
        m_plainPreamble = false;
        if (!upgraded) {
            m_errorCode = static_cast<unsigned long>(ERR_HELO_SEND);
            return false;
        }
        if (!TlsHandshake()) return false;
    } else if (!expect("", "220", ERR_GREETING, ERR_GREETING)) {
        return false;
    }

    // Needed after an upgrade as well, because the server forgets the EHLO it received before TLS.
    if (!expect("EHLO " + m_server + "\r\n", "250", ERR_HELO_SEND, ERR_HELO_REPLY)) return false;

    if (!m_user.empty()) {
        // Tests whether TLS is really up, not whether it was asked for. Base64 hides nothing, so
        // the two login lines below are readable on a plain connection.
        if (!m_tlsUp && !m_allowPlainAuth) {
            m_errorCode = static_cast<unsigned long>(ERR_AUTH);
            return false;
        }
        if (!expect("AUTH LOGIN\r\n", "334", ERR_AUTH, ERR_AUTH)) return false;
        if (!expect(base64Encode(m_user) + "\r\n", "334", ERR_USER_SEND, ERR_USER_REPLY)) return false;
        if (!expect(base64Encode(m_password) + "\r\n", "235", ERR_PASSWORD_SEND, ERR_PASSWORD_REPLY)) return false;
    }

    if (!expect("MAIL FROM:<" + m_fromAddress + ">\r\n", "250", ERR_MAIL_FROM_SEND, ERR_MAIL_FROM_REPLY)) return false;
    // The main recipient goes first, then the Cc addresses. One refused address ends the whole
    // mail before DATA, so no recipient gets it.
    std::list<std::string> recipients{m_toAddress};
    recipients.insert(recipients.end(), m_ccMails.begin(), m_ccMails.end());
    for (const auto& rcpt : recipients) {
        if (!sendCommand("RCPT TO:<" + rcpt + ">\r\n")) {
            m_errorCode = static_cast<unsigned long>(ERR_RCPT_TO_SEND);
            return false;
        }
        // 251: not local, will be forwarded; accepted as well.
        if (!readReply(reply) || (reponseCode(reply) != "250" && reponseCode(reply) != "251")) {
            m_errorCode = static_cast<unsigned long>(ERR_RCPT_TO_REPLY);
            return false;
        }
    }
    if (!expect("DATA\r\n", "354", ERR_DATA_SEND, ERR_DATA_REPLY)) return false;

    // Must run before sendAttachment(), which reuses the boundary stored by this call. The text
    // holds the body as well as the headers.
    const std::string text = getSendDataHeader();
    if (!SendFull(text.data(), static_cast<int>(text.size()), kIoMs)) {
        m_errorCode = static_cast<unsigned long>(ERR_MESSAGE_SEND);
        return false;
    }
    if (!m_attachments.empty() && !sendAttachment()) {
        m_errorCode = static_cast<unsigned long>(ERR_ATTACHMENT);
        return false;
    }
    // Sends nothing, so the lone dot that ends DATA has to be in the text already sent: from
    // ComposeHeader() without attachments, from MultipartEnd() with them.
    return expect("", "250", ERR_MESSAGE_REPLY, ERR_MESSAGE_REPLY);
}

// ---- mail text ---------------------------------------------------------------------------------
std::string SmtpSocket::getSendDataHeader() {
    m_boundary = sockwire::mail::MakeBoundary();
    sockwire::mail::Envelope env;
    env.fromName = m_fromName;
    env.fromAddress = m_fromAddress;
    env.toName = m_toName;
    env.toAddress = m_toAddress;
    env.subject = m_subject;
    env.body = m_body;
    env.cc = m_ccMails;
    env.hasAttachments = !m_attachments.empty();
    env.boundary = m_boundary;
    return sockwire::mail::ComposeHeader(env, std::time(nullptr));
}

bool SmtpSocket::sendAttachment() {
    for (const auto& path : m_attachments) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return false;
        const std::string head = sockwire::mail::AttachmentPartHeader(m_boundary, sockwire::mail::FileNameOf(path));
        bool ok = SendFull(head.data(), static_cast<int>(head.size()), kIoMs) == 1;
        // Streamed in blocks of whole 76-character lines, never held whole.
        unsigned char chunk[57 * 64];
        while (ok) {
            const size_t n = std::fread(chunk, 1, sizeof(chunk), f);
            if (n > 0) {
                const std::string lines = sockwire::mail::Base64Lines(chunk, n);
                ok = SendFull(lines.data(), static_cast<int>(lines.size()), kIoMs) == 1;
            }
            // A short block is either the end of the file or a read error, and ferror tells which.
            // A file of exactly 3648 bytes needs a second read, which returns 0 and sends nothing.
            if (n < sizeof(chunk)) {
                ok = ok && !std::ferror(f);
                break;
            }
        }
        std::fclose(f);
        if (!ok) return false;
    }
    const std::string end = sockwire::mail::MultipartEnd(m_boundary);
    return SendFull(end.data(), static_cast<int>(end.size()), kIoMs) == 1;
}
