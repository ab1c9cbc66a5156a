#include "server-wine/outside/Smtp.h"

#include <new>
#include <string>

#include "socket/SmtpSocket.h"

struct RV_SmtpClient {
    SmtpSocket socket;
};

RV_SmtpClient* RV_SmtpClientStart() { return new (std::nothrow) RV_SmtpClient(); }

int RV_SmtpAddAttachment(RV_SmtpClient* client, const char* path) {
    return client && path && client->socket.addAttachment(path) ? 0 : -1;
}

int RV_SmtpSendEmail(RV_SmtpClient* client, const char* server, int port, int ssl, const char* receiverAddress,
                     const char* receiverName, const char* senderAddress, const char* senderName, const char* user,
                     const char* password, const char* subject, const char* body) {
    if (!client) return -1;
    auto text = [](const char* s) { return std::string(s ? s : ""); };
    std::string host = text(server), toAddress = text(receiverAddress), toName = text(receiverName),
                fromAddress = text(senderAddress), fromName = text(senderName), account = text(user),
                secret = text(password), mailSubject = text(subject), mailBody = text(body);
    if (client->socket.send(host, port, ssl == 1, toName, toAddress, fromName, fromAddress, account, secret,
                            mailSubject, mailBody))
        return 0;
    const unsigned long code = client->socket.getErrorCode();
    return code == 0 ? -1 : static_cast<int>(code);
}

void RV_SmtpClientStop(RV_SmtpClient* client) { delete client; }
