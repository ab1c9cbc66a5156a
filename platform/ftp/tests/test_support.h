#pragma once
// Test support of the FTP library: programs run to their end, a test
// certificate, and a raw FTP client for what curl cannot be made to do
// (wrong-address data connections, pipelined commands). Temporary folders and
// free ports come from the platform layer's test helpers.
#include <openssl/ssl.h>

#include <string>
#include <vector>

#include "platform/base/tests/test_util.h"

namespace ftp_test {

struct RunResult {
    int status = -1;     // exit status; -1 when it did not end by itself in time
    std::string output;  // stdout and stderr together
};
// Runs a program (looked up in PATH) to its end.
RunResult Run(const std::vector<std::string>& argv, int timeoutMs = 60000);

// A self-signed certificate for 127.0.0.1 made with openssl in dir.
bool MakeCertificate(const std::string& dir, std::string* certFile, std::string* keyFile);

void WriteFile(const std::string& path, const std::string& data);
bool Exists(const std::string& path);
// Names of the entries of a folder and its sub-folders (relative paths, sorted).
std::vector<std::string> ListTree(const std::string& dir);

// A control connection spoken by hand.
class RawClient {
public:
    RawClient() = default;
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // from: local address to connect from (any 127.x.y.z), or null.
    bool Connect(int port, const char* from = nullptr);
    // The next whole reply (all lines of a multi-line one); empty on EOF or after 10 s.
    std::string Reply();
    // Sends line and CRLF and returns the reply's code (0 when there is none).
    int Send(const std::string& line, std::string* reply = nullptr);
    void SendRaw(const std::string& bytes);
    bool StartTls();
    // True when the server has closed the connection (reads EOF within 10 s).
    bool Closed();

private:
    bool ReadMore();
    int m_fd = -1;
    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    std::string m_in;
};

// The data port of a 227 or 229 reply; 0 when there is none.
int PassivePort(const std::string& reply);
// A plain connection to 127.0.0.1:port from the given local address; -1 on failure.
int ConnectFrom(int port, const char* from);

}  // namespace ftp_test
