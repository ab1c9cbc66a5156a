/*
 * Checks the mail settings form and turns it into the stored record or a test mail. CheckSmtpForm
 * has to pass first: PortValue relies on its digit check, and Put would silently cut a text that
 * is too long. SenderLooksLikeAddress is a separate rule that CheckSmtpForm does not apply.
 */
#include "manager/attendance/SmtpSettings.h"

#include <algorithm>
#include <cstring>

#include "socket/SmtpSocket.h"

namespace {

std::string Trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

int PortValue(const std::string& port) { return port.empty() ? 0 : std::stoi(port); }

template <size_t N>
void Put(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    // At most N - 1 bytes are copied, so the zero fill above leaves a terminator.
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

SmtpFormProblem CheckSmtpForm(const SmtpSettingsForm& f) {
    if (Trimmed(f.server).empty()) return SmtpFormProblem::kServerEmpty;
    if (f.server.size() >= 256) return SmtpFormProblem::kServerTooLong;
    if (Trimmed(f.sender).empty()) return SmtpFormProblem::kSenderEmpty;
    if (f.sender.size() >= 128) return SmtpFormProblem::kSenderTooLong;
    // Length and digits are tested first, so PortValue gets at most 99999 and cannot throw; 65536
    // is refused, and an empty port passes as 0.
    if (f.port.size() > 5 || !std::all_of(f.port.begin(), f.port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        PortValue(f.port) > 65535)
        return SmtpFormProblem::kBadPort;
    if (f.user.size() >= 32) return SmtpFormProblem::kUserTooLong;
    if (f.password.size() >= 64) return SmtpFormProblem::kPasswordTooLong;
    return SmtpFormProblem::kNone;
}

bool SenderLooksLikeAddress(const std::string& s) {
    const size_t at = s.find('@'), dot = s.find('.');
    if (at == std::string::npos || dot == std::string::npos || s.size() < 3) return false;
    const size_t last = s.size() - 2;
    if (at < 1 || at > last || dot < 1 || dot > last) return false;
    return std::count(s.begin(), s.end(), '@') <= 1 && std::count(s.begin(), s.end(), '.') <= 16;
}

SMTP_SERVER_UNIT SmtpRecordFromForm(const SmtpSettingsForm& f) {
    SMTP_SERVER_UNIT r{};
    r.ssl = f.ssl ? 1 : 0;
    r.port = PortValue(f.port);
    Put(r.serveraddr, Trimmed(f.server));
    Put(r.senderemail, f.sender);
    Put(r.user, f.user);
    Put(r.password, f.password);
    return r;
}

unsigned long SendSmtpTestMail(const SmtpSettingsForm& f) {
    SmtpSocket smtp(f.ssl);
    std::string server = Trimmed(f.server), to = f.sender, toName = f.sender, from = f.sender, fromName = f.sender;
    std::string user = f.user, password = f.password;
    std::string subject = "This is a test for KDXManager", body = subject;
    smtp.send(server, PortValue(f.port), f.ssl, toName, to, fromName, from, user, password, subject, body);
    return smtp.getErrorCode();
}
