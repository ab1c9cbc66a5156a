/*
 * Serves one control connection from greeting to end. Run reads a command through m_control and
 * m_reader, and Dispatch passes it to a handler, which replies and says whether the connection
 * goes on. The handlers share the state of the login, of TLS and data protection, of the current
 * folder and of the passive listener. An upload needs a login, then PASV or EPSV, then STOR:
 * OnStor asks the callback for a target, opens the file, sends 150 and takes the data connection,
 * and Receive copies the bytes and commits them. All of it runs on one thread, so no command is
 * read during a transfer.
 */
#include "platform/ftp/src/session.h"

#include <openssl/crypto.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "platform/ftp/ftp.h"
#include "platform/ftp/src/admissions.h"
#include "platform/ftp/src/names.h"
#include "platform/ftp/src/upload_file.h"

namespace kdx::ftp {

namespace {
using std::chrono::seconds;
// A control connection without a command: before the login a peer has no
// reason to wait; a logged-in device may keep its connection between uploads.
constexpr auto kLoginIdle = seconds(30);
constexpr auto kIdle = seconds(120);
constexpr auto kHandshake = seconds(30);     // one TLS handshake
constexpr auto kDataConnect = seconds(60);   // the peer's data connection after 150
constexpr auto kTransferIdle = seconds(60);  // a data connection without a byte
constexpr auto kReplyWrite = seconds(30);    // one reply
// Counted over the whole connection; neither a new USER nor a good login sets the count back.
constexpr int kMaxFailedLogins = 3;
// The size of one read from a data connection, and so the most that one UploadFile::Write gets.
constexpr size_t kChunk = 64 * 1024;

std::string upper(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool sameSecret(const std::string& given, const std::string& expected) {
    // The sizes must agree first, since CRYPTO_memcmp reads the same number of bytes from both;
    // its time does not depend on where they differ.
    return given.size() == expected.size() && CRYPTO_memcmp(given.data(), expected.data(), given.size()) == 0;
}

// Errors answered with 452 (no space, quota used up, file too large for the file system); others
// get 550 when opening and 451 when writing.
bool isDiskFull(int err) { return err == ENOSPC || err == EDQUOT || err == EFBIG; }

// Commands a peer may give before it has logged in.
bool allowedBeforeLogin(const std::string& verb) {
    static const char* const kVerbs[] = {"USER", "PASS", "AUTH", "PBSZ", "PROT",
                                         "FEAT", "SYST", "NOOP", "QUIT", "OPTS"};
    for (const char* v : kVerbs)
        if (verb == v) return true;
    return false;
}

// The local end of an accepted connection, in host byte order. Even when the service listens on
// all addresses this is the one the peer reached, so OnPassive binds the data port to it and names
// it in the 227 reply.
uint32_t localAddress(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
    return ntohl(a.sin_addr.s_addr);
}
}  // namespace

FtpSession::FtpSession(SessionHost& host, std::shared_ptr<const Settings> settings, UniqueFd control, uint32_t peer)
    : m_host(host),
      m_settings(std::move(settings)),
      m_peer(peer),
      m_local(localAddress(control.get())),
      m_peerText(PeerText(peer)),
      m_control(std::move(control), host.stopFd()) {}

// ---- reading and replies ------------------------------------------------------------------
void FtpSession::Run() {
    // Checked before the greeting, so an address that is not admitted gets 421 in place of 220 and
    // none of its commands is read.
    if (!m_host.Admits(m_peer)) {
        Report(421, "connection refused: not an admitted device address");
        Reply(421, "This address is not admitted.");
        return;
    }
    if (!Reply(220, "Upload service ready.")) return;
    for (;;) {
        Command cmd;
        bool tooLong = false;
        if (!ReadCommand(&cmd, &tooLong)) return;
        // The connection can go on, because the reader has already skipped to the end of the long
        // line.
        if (tooLong) {
            if (!Reply(500, "Command line too long.")) return;
            continue;
        }
        if (Dispatch(cmd) == Next::kEnd) return;
    }
}

// False when the connection has ended, gone idle or the service stops.
bool FtpSession::ReadCommand(Command* cmd, bool* tooLong) {
    // Fixed once for the whole command, not for each read: a peer that sends single bytes or lines
    // with syntax errors does not gain time.
    const auto deadline = Clock::now() + (m_loggedIn ? kIdle : kLoginIdle);
    for (;;) {
        std::string line;
        // Lines already buffered are used up before the socket is read, which serves commands sent
        // in one go and keeps the rule that Feed follows only kMore.
        switch (m_reader.Next(&line)) {
        case CommandReader::Status::kTooLong: *tooLong = true; return true;
        case CommandReader::Status::kLine:
            if (ParseCommand(line, cmd)) return true;
            if (!Reply(500, "Syntax error.")) return false;
            continue;
        case CommandReader::Status::kMore: break;
        }
        char buf[4096];
        size_t got = 0;
        const Io r = m_control.Read(buf, sizeof buf, &got, deadline);
        // Only a timeout gets a reply; in the other cases the connection has ended or failed, or
        // the service is stopping.
        if (r == Io::kTimeout) {
            Reply(421, "Idle too long, closing the connection.");
            return false;
        }
        if (r != Io::kOk) return false;
        m_reader.Feed(buf, got);
    }
}

bool FtpSession::Reply(int code, std::string_view text) {
    // The text must hold no line end, or the peer would see two replies. Folder names from m_cwd
    // meet this, as IsSafeName refuses control characters.
    std::string line = std::to_string(code) + " ";
    line.append(text);
    line += "\r\n";
    return m_control.Write(line, Clock::now() + kReplyWrite) == Io::kOk;
}

FtpSession::Next FtpSession::Answer(int code, std::string_view text) {
    return Reply(code, text) ? Next::kContinue : Next::kEnd;
}

FtpSession::Next FtpSession::ReplyAndEnd(int code, std::string_view text) {
    Reply(code, text);
    return Next::kEnd;
}

void FtpSession::Report(int code, const std::string& text) {
    char line[FTP_NAME_BUFFER];
    std::snprintf(line, sizeof line, "%s: %s", m_peerText.c_str(), text.c_str());
    // The value carries the reply code that goes with the event, or 0 where the peer gets no
    // reply, as for a failed handshake on the control connection.
    int value = code;
    m_host.Notify(m_peer, FTP_EVENT_ERROR, &value, line);
}

FtpSession::Next FtpSession::Dispatch(const Command& cmd) {
    const std::string& v = cmd.verb;
    // This one test guards all handlers below, which therefore do not ask for a login themselves.
    // A new verb stays closed to peers without a login until it is added to kVerbs.
    if (!m_loggedIn && !allowedBeforeLogin(v)) return Answer(530, "Please log in with USER and PASS.");
    if (v == "USER") return OnUser(cmd.arg);
    if (v == "PASS") return OnPass(cmd.arg);
    if (v == "AUTH") return OnAuth(cmd.arg);
    if (v == "PBSZ") return OnPbsz(cmd.arg);
    if (v == "PROT") return OnProt(cmd.arg);
    if (v == "FEAT") return OnFeat();
    if (v == "QUIT") return ReplyAndEnd(221, "Goodbye.");
    if (v == "CWD" || v == "XCWD" || v == "MKD" || v == "XMKD" || v == "PWD" || v == "XPWD") return OnFolder(cmd);
    if (v == "PASV" || v == "EPSV") return OnPassive(cmd);
    if (v == "SIZE") return OnSize(cmd.arg);
    if (v == "STOR") return OnStor(cmd.arg);
    if (v == "NOOP") return Answer(200, "NOOP ok.");
    if (v == "SYST") return Answer(215, "UNIX Type: L8");
    if (v == "OPTS")
        return upper(cmd.arg) == "UTF8 ON" ? Answer(200, "Always in UTF8 mode.")
                                           : Answer(501, "Option not understood.");
    if (v == "TYPE") {
        // Files are stored byte for byte in either type: door stations send
        // pictures without caring which type they asked for.
        const std::string t = upper(cmd.arg);
        return t == "A" || t == "A N" || t == "I" || t == "L 8" ? Answer(200, "Type set.")
                                                                : Answer(504, "Type not supported.");
    }
    if (v == "MODE")
        return upper(cmd.arg) == "S" ? Answer(200, "Mode set to S.") : Answer(504, "Only stream mode is supported.");
    if (v == "STRU")
        return upper(cmd.arg) == "F" ? Answer(200, "Structure set to F.")
                                     : Answer(504, "Only file structure is supported.");
    // STOR returns only when its transfer is over, so whenever ABOR is read there is nothing left
    // to abort.
    if (v == "ABOR") return Answer(225, "No transfer to abort.");
    if (v == "PORT" || v == "EPRT") return Answer(502, "Active mode is not supported; use PASV or EPSV.");
    return Answer(502, "Command not implemented.");
}

// ---- login and TLS -----------------------------------------------------------------------------
FtpSession::Next FtpSession::OnUser(const std::string& arg) {
    if (arg.empty()) return Answer(501, "USER needs a name.");
    // A new USER ends the present login at once, even if no PASS follows. The reply is the same
    // for every name and does not tell whether the account exists.
    m_loggedIn = false;
    m_user = arg;
    return Answer(331, "Password required.");
}

FtpSession::Next FtpSession::OnPass(const std::string& arg) {
    if (m_loggedIn) return Answer(503, "Already logged in.");
    if (m_user.empty()) return Answer(503, "Send USER first.");
    const std::string user = std::move(m_user);
    // Each PASS uses up its USER, so another try needs both commands. The explicit clear is needed
    // because a moved-from string may hold anything.
    m_user.clear();
    const Settings& s = *m_settings;
    // Both compared every time, so the time taken does not tell which was wrong.
    const bool userOk = sameSecret(user, s.user);
    const bool passOk = sameSecret(arg, s.password);
    // The device may have been withdrawn since the connection was made.
    if (!s.user.empty() && userOk && passOk && m_host.Admits(m_peer)) {
        m_loggedIn = true;
        return Answer(230, "Logged in.");
    }
    ++m_failedLogins;
    Report(530, "login failed");
    // The first two failures get 530; the third gets 421 and ends the connection.
    if (m_failedLogins >= kMaxFailedLogins) return ReplyAndEnd(421, "Too many failed logins.");
    return Answer(530, "Login incorrect.");
}

FtpSession::Next FtpSession::OnAuth(const std::string& arg) {
    const std::string mech = upper(arg);
    if (mech != "TLS" && mech != "TLS-C") return Answer(504, "Only AUTH TLS is supported.");
    if (!m_settings->tls) return Answer(534, "TLS is not available.");
    if (m_control.secure() || m_loggedIn) return Answer(503, "AUTH TLS must come first and only once.");
    // The reply must go out in the clear before the handshake, since the peer starts TLS only
    // after reading it.
    if (!Reply(234, "AUTH TLS ok.")) return Next::kEnd;
    // Whatever was sent in the clear after AUTH is not the peer's under TLS.
    m_reader.Reset();
    // A user name given in the clear is dropped as well: USER has to be sent again under TLS.
    m_user.clear();
    const Io r = m_control.StartTls(m_settings->tls.get(), Channel::Kind::kControl, Clock::now() + kHandshake);
    // After a failed handshake neither side can rely on the stream, so the connection ends without
    // a reply.
    if (r != Io::kOk) {
        if (r != Io::kStopped) Report(0, "TLS handshake on the control connection failed");
        return Next::kEnd;
    }
    return Next::kContinue;
}

FtpSession::Next FtpSession::OnPbsz(const std::string& arg) {
    if (!m_control.secure()) return Answer(503, "PBSZ needs AUTH TLS first.");
    // Any number is accepted but not kept: "PBSZ 1024" is also answered with PBSZ=0, and only the
    // fact that it was sent counts, for PROT.
    if (arg.empty() || arg.find_first_not_of("0123456789") != std::string::npos)
        return Answer(501, "PBSZ needs a number.");
    m_pbsz = true;
    return Answer(200, "PBSZ=0");
}

FtpSession::Next FtpSession::OnProt(const std::string& arg) {
    if (!m_control.secure() || !m_pbsz) return Answer(503, "PROT needs AUTH TLS and PBSZ first.");
    const std::string level = upper(arg);
    if (level == "S" || level == "E") return Answer(536, "Only PROT C and PROT P are supported.");
    if (level != "P" && level != "C") return Answer(504, "Unknown protection level.");
    // Takes effect with the next STOR, which looks at it once the data connection is there.
    m_protectData = level == "P";
    return Answer(200, m_protectData ? "Data connections are protected." : "Data connections are in the clear.");
}

FtpSession::Next FtpSession::OnFeat() {
    std::string text = "211-Features:\r\n";
    if (m_settings->tls) text += " AUTH TLS\r\n PBSZ\r\n PROT\r\n";
    text += " EPSV\r\n PASV\r\n SIZE\r\n UTF8\r\n211 End\r\n";
    // Written directly because Reply makes a single line, while this answer has several under one
    // code.
    return m_control.Write(text, Clock::now() + kReplyWrite) == Io::kOk ? Next::kContinue : Next::kEnd;
}

// ---- folders and passive mode -----------------------------------------------------------------
// Folders exist only inside the connection: where a file lands is the
// filing callback's choice, so CWD and MKD accept every folder made of safe
// names and touch no disk.
FtpSession::Next FtpSession::OnFolder(const Command& cmd) {
    const std::string& v = cmd.verb;
    if (v == "PWD" || v == "XPWD") return Answer(257, QuotePath(m_cwd) + " is the current folder.");
    std::string path;
    // A relative name is added to the current folder: from "/a", "CWD b" leads to "/a/b". "CWD .."
    // gets 550, because ".." is not a safe name.
    if (!ResolveFolder(m_cwd, cmd.arg, &path)) {
        Report(550, "folder name refused");
        return Answer(550, "Folder name not allowed.");
    }
    // Only confirms the name; the current folder stays, and a later CWD does not ask whether MKD
    // came first.
    if (v == "MKD" || v == "XMKD") return Answer(257, QuotePath(path) + " created.");
    m_cwd = path;
    return Answer(250, "Folder changed.");
}

FtpSession::Next FtpSession::OnPassive(const Command& cmd) {
    const bool extended = cmd.verb == "EPSV";
    if (extended) {
        const std::string arg = upper(cmd.arg);
        if (arg == "ALL") {
            // Stays set for the rest of the connection, as no handler clears it.
            m_epsvAll = true;
            return Answer(200, "EPSV ALL ok.");
        }
        if (!arg.empty() && arg != "1") return Answer(522, "Network protocol not supported, use (1)");
    } else if (m_epsvAll) {
        return Answer(503, "PASV not allowed after EPSV ALL.");
    }
    // Closes the port of an earlier PASV or EPSV that no STOR has used, so a connection has one
    // data port at most.
    m_passive.Reset();
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(m_local);
    socklen_t len = sizeof a;
    // The port in a is still 0, so bind lets the system choose a free one, and getsockname then
    // writes the chosen port into a.
    if (!fd.valid() || bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd.get(), 1) != 0 ||
        getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        Report(425, std::string("cannot open a passive data port: ") + std::strerror(errno));
        return Answer(425, "Cannot open a data port.");
    }
    m_passive = std::move(fd);
    const unsigned port = ntohs(a.sin_port);
    char text[96];
    if (extended) {
        std::snprintf(text, sizeof text, "Entering Extended Passive Mode (|||%u|)", port);
        return Answer(229, text);
    }
    // The port goes out as two numbers, high byte first: 50000 becomes 195,80, as 195 * 256 + 80 =
    // 50000. The extended reply above needs only the port, because the peer reuses the address of
    // the control connection.
    std::snprintf(text, sizeof text, "Entering Passive Mode (%u,%u,%u,%u,%u,%u)", m_local >> 24, (m_local >> 16) & 255,
                  (m_local >> 8) & 255, m_local & 255, port >> 8, port & 255);
    return Answer(227, text);
}

// The data connection of the pending transfer. Connections from any other
// address than the control connection's are closed unanswered (someone else
// must not slip a file into a device's upload) and the wait goes on.
UniqueFd FtpSession::AcceptData(int listener) {
    // One deadline for the whole wait: refused connections from elsewhere do not extend it.
    const auto deadline = Clock::now() + kDataConnect;
    for (;;) {
        if (WaitFor(listener, POLLIN, m_host.stopFd(), deadline) != Io::kOk) return UniqueFd();
        sockaddr_in a{};
        socklen_t len = sizeof a;
        UniqueFd fd(accept4(listener, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!fd.valid()) {
            if (errno == EAGAIN || errno == EINTR || errno == ECONNABORTED) continue;
            return UniqueFd();
        }
        const uint32_t from = ntohl(a.sin_addr.s_addr);
        if (from == m_peer) return fd;
        Report(0, "data connection from " + PeerText(from) + " refused: not the address of the control connection");
    }
}

// Knows only the files stored over this connection, under the folder names the peer sees, and does
// not look at the disk. In folder "/a", "SIZE b.jpg" finds what STOR entered as "/a/b.jpg".
FtpSession::Next FtpSession::OnSize(const std::string& arg) {
    std::string path;
    auto it = m_stored.end();
    if (ResolveFolder(m_cwd, arg, &path)) it = m_stored.find(path);
    if (it == m_stored.end()) return Answer(550, "No such file.");
    return Answer(213, std::to_string(it->second));
}

// ---- uploads ----------------------------------------------------------------------------------
FtpSession::Next FtpSession::OnStor(const std::string& arg) {
    UniqueFd passive = std::move(m_passive);  // one transfer for each PASV or EPSV
    // The argument must be a bare name: "STOR a/b.jpg" is refused, and a folder has to be chosen
    // with CWD. The listener has already been moved into a local, so every return from here on
    // closes the port.
    if (!IsSafeName(arg)) {
        Report(553, "upload name refused (not a single safe file name)");
        return Answer(553, "File name not allowed.");
    }
    if (!passive.valid()) return Answer(425, "Use PASV or EPSV first.");
    if (m_filesStored >= m_settings->maxFilesPerConnection) {
        Report(421, "upload refused: the connection has stored its " +
                        std::to_string(m_settings->maxFilesPerConnection) + " files");
        // Ends the connection instead of refusing the one file, so the device can go on only with
        // a new connection and a new count.
        return ReplyAndEnd(421, "Upload limit of this connection reached; reconnect.");
    }
    std::string callerName;
    if (!ToCallerName(arg, &callerName) || callerName.size() >= FTP_NAME_BUFFER) {
        Report(553, "upload name refused (not representable in the system code page)");
        return Answer(553, "File name not allowed.");
    }
    char target[FTP_NAME_BUFFER] = {};
    std::memcpy(target, callerName.data(), callerName.size());
    // Starts as a refusal: if no callback is set, if Notify holds the call back during a stop, or
    // if the callback leaves the value alone, the upload is not accepted.
    int verdict = -1;
    m_host.Notify(m_peer, FTP_EVENT_UPLOAD, &verdict, target);
    // The callback may have filled the whole buffer with its target path, which is read as a C
    // string below.
    target[FTP_NAME_BUFFER - 1] = '\0';
    if (verdict != 0) return Answer(550, "Upload not accepted.");
    std::string fsPath;
    if (!MapTargetPath(target, &fsPath)) {
        Report(550, std::string("upload refused: the filing path is not usable: ") + target);
        return Answer(550, "Upload not accepted.");
    }
    UploadFile file;
    // Opened before 150 is sent, so a full disk or a bad path is answered before the peer sends
    // any data.
    if (const int err = file.Open(fsPath); err != 0) {
        const int code = isDiskFull(err) ? 452 : 550;
        Report(code, "cannot create " + fsPath + ": " + std::strerror(err));
        return Answer(code, code == 452 ? "Insufficient storage space." : "Cannot create the file.");
    }
    if (!Reply(150, "Ok to send data.")) return Next::kEnd;
    UniqueFd dataFd = AcceptData(passive.get());
    // One data connection is enough; closing the listener now keeps others from queueing during
    // the transfer.
    passive.Reset();
    if (!dataFd.valid()) return Answer(425, "No data connection.");
    Channel data(std::move(dataFd), m_host.stopFd());
    if (m_protectData) {
        // The context cannot be null here: m_protectData is set only when the control connection
        // is under TLS, which came from the same settings snapshot.
        const Io r = data.StartTls(m_settings->tls.get(), Channel::Kind::kData, Clock::now() + kHandshake);
        if (r == Io::kStopped) return Next::kEnd;
        if (r != Io::kOk) {
            Report(425, "TLS handshake on the data connection failed");
            return Answer(425, "TLS on the data connection failed.");
        }
    }
    std::string path;
    ResolveFolder(m_cwd, arg, &path);
    return Receive(data, file, path);
}

FtpSession::Next FtpSession::Receive(Channel& data, UploadFile& file, const std::string& path) {
    m_buffer.resize(kChunk);
    const long long limit = m_settings->maxFileBytes;
    for (;;) {
        size_t got = 0;
        // The deadline starts anew with each read, so a slow upload may take as long as it needs
        // while a silence of 60 seconds ends it.
        const Io r = data.Read(m_buffer.data(), m_buffer.size(), &got, Clock::now() + kTransferIdle);
        if (r == Io::kStopped) return Next::kEnd;
        // An end without close_notify under TLS arrives as kError, so a cut-off upload is not
        // taken for a whole one; only kClosed leads to Commit.
        if (r == Io::kTimeout || r == Io::kError) {
            data.Close();
            Report(426, "upload " + path + " broken off");
            return Answer(426, "Connection closed; transfer aborted.");
        }
        if (r == Io::kClosed) break;
        // Tested before writing, so the file never grows past the limit, and a file of exactly the
        // limit passes. With a limit of 100000, 65536 bytes and then 34464 are taken, and one more
        // byte gives 552.
        if (file.size() + static_cast<long long>(got) > limit) {
            data.Close();
            Report(552, "upload " + path + " refused: larger than " + std::to_string(limit) + " bytes");
            return Answer(552, "File exceeds the size limit.");
        }
        if (const int err = file.Write(m_buffer.data(), got); err != 0) {
            data.Close();
            const int code = isDiskFull(err) ? 452 : 451;
            Report(code, "upload " + path + " failed: " + std::strerror(err));
            return Answer(code, code == 452 ? "Insufficient storage space." : "Local error in writing the file.");
        }
    }
    data.Close();
    // The peer hears 226 only after this has succeeded; a failure here is still answered as a
    // failed upload although all bytes arrived.
    if (const int err = file.Commit(); err != 0) {
        const int code = isDiskFull(err) ? 452 : 451;
        Report(code, "upload " + path + " failed: " + std::strerror(err));
        return Answer(code, code == 452 ? "Insufficient storage space." : "Local error in writing the file.");
    }
    // Only committed files count towards the limit. Sending the same name again replaces its size
    // in m_stored but counts as another file.
    ++m_filesStored;
    m_stored[path] = file.size();
    return Answer(226, "Transfer complete.");
}

}  // namespace kdx::ftp
