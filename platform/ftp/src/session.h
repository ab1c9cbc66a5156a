#pragma once
// One source connection: the FTP control protocol of a device, from the
// greeting to QUIT, with its passive data connections and uploads.
//
// Sections of session.cpp: reading and replies / login and TLS / folders and
// passive mode / uploads
//
// Runs on its own thread (FtpServer starts one per connection); the only
// shared things it touches are the host's (admissions, callback, stop event).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ftp/src/channel.h"
#include "platform/ftp/src/command_reader.h"
#include "platform/ftp/src/settings.h"

namespace kdx::ftp {

class UploadFile;

// What a session needs of its service.
class SessionHost {
public:
    virtual ~SessionHost() = default;
    virtual bool Admits(uint32_t peer) const = 0;
    // The caller's callback (nothing once the service is stopping).
    virtual void Notify(uint32_t peer, int event, int* value, char* name) = 0;
    virtual int stopFd() const = 0;
};

class FtpSession {
public:
    FtpSession(SessionHost& host, std::shared_ptr<const Settings> settings, UniqueFd control, uint32_t peer);
    // Until QUIT, the end of the connection, an idle control connection, a
    // fatal error or the stop of the service.
    void Run();

private:
    enum class Next { kContinue, kEnd };

    bool ReadCommand(Command* cmd, bool* tooLong);
    bool Reply(int code, std::string_view text);
    // Replies, then goes on unless the reply could not be sent.
    Next Answer(int code, std::string_view text);
    Next ReplyAndEnd(int code, std::string_view text);
    void Report(int code, const std::string& text);
    Next Dispatch(const Command& cmd);

    Next OnUser(const std::string& arg);
    Next OnPass(const std::string& arg);
    Next OnAuth(const std::string& arg);
    Next OnPbsz(const std::string& arg);
    Next OnProt(const std::string& arg);
    Next OnFeat();
    Next OnFolder(const Command& cmd);
    Next OnPassive(const Command& cmd);
    Next OnSize(const std::string& arg);
    Next OnStor(const std::string& arg);

    UniqueFd AcceptData(int listener);
    Next Receive(Channel& data, UploadFile& file, const std::string& path);

    SessionHost& m_host;
    std::shared_ptr<const Settings> m_settings;
    uint32_t m_peer;
    uint32_t m_local;  // the address the peer reached us at; passive ports open there
    std::string m_peerText;
    Channel m_control;
    CommandReader m_reader;

    std::string m_user;  // given by USER, waiting for PASS
    bool m_loggedIn = false;
    int m_failedLogins = 0;
    bool m_pbsz = false;
    bool m_protectData = false;
    bool m_epsvAll = false;
    std::string m_cwd = "/";
    UniqueFd m_passive;
    int m_filesStored = 0;
    std::map<std::string, long long> m_stored;  // folder path and name -> size, for SIZE
    std::vector<char> m_buffer;
};

}  // namespace kdx::ftp
