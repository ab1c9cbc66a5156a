/*
 * Wraps one SmtpSocket per client handle and turns its results into the library's int codes. The
 * TLS options are shared by all clients under g_tlsLock and are applied to the client's socket at
 * each TLS send, so a change reaches existing clients too.
 */
#include "server-wine/outside/Smtp.h"

#include <mutex>
#include <new>
#include <string>

#include "socket/SmtpSocket.h"

struct RV_SmtpClient {
    SmtpSocket socket;
};

namespace {
std::mutex g_tlsLock;
std::string g_caFile;
int g_startTlsPort = 587;
}  // namespace

void RV_SmtpSetTlsOptions(const std::string& caFile, int startTlsPort) {
    std::lock_guard<std::mutex> lock(g_tlsLock);
    g_caFile = caFile;
    g_startTlsPort = startTlsPort;
}

RV_SmtpClient* RV_SmtpClientStart() { return new (std::nothrow) RV_SmtpClient(); }

int RV_SmtpAddAttachment(RV_SmtpClient* client, const char* path) {
    return client && path && client->socket.addAttachment(path) ? 0 : -1;
}

int RV_SmtpSendEmail(RV_SmtpClient* client, const char* server, int port, int ssl, const char* receiverAddress,
                     const char* receiverName, const char* senderAddress, const char* senderName, const char* user,
                     const char* password, const char* subject, const char* body) {
    if (!client) return -1;
    if (ssl == 1) {
        std::lock_guard<std::mutex> lock(g_tlsLock);
        // A root file that cannot be set ends the send before it connects.
        if (!g_caFile.empty() && client->socket.SetTlsCAFile(g_caFile.c_str()) != 1) return -1;
        // Set on each TLS send, so a client that used port 587 and now sends to 465 goes back to
        // implicit TLS.
        client->socket.forceStartTls(port == g_startTlsPort);
    }
    // Building a std::string from a null pointer is undefined, so null texts become empty ones.
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    std::string host = text(server), toAddress = text(receiverAddress), toName = text(receiverName),
                fromAddress = text(senderAddress), fromName = text(senderName), account = text(user),
                secret = text(password), mailSubject = text(subject), mailBody = text(body);
    if (client->socket.send(host, port, ssl == 1, toName, toAddress, fromName, fromAddress, account, secret,
                            mailSubject, mailBody))
        return 0;
    const unsigned long code = client->socket.getErrorCode();
    // A failure without a code becomes -1, because 0 would read as sent.
    return code == 0 ? -1 : static_cast<int>(code);
}

void RV_SmtpClientStop(RV_SmtpClient* client) { delete client; }
