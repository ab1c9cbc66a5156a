#pragma once
// SmtpSocket: sends one e-mail per send() call through an SMTP server with
// LOGIN authentication, over implicit TLS (any port but 587 with useTLS),
// STARTTLS (port 587 with useTLS) or plain TCP.
//
// Credentials never travel over a plain connection unless the caller allowed it
// with allowPlainAuth(true); with an empty user name no AUTH is sent at all.
#include "socket/NQSockwire.h"
#include "socket/SockwireExport.h"

#include <list>
#include <string>

class SOCKWIRE_API SmtpSocket : public CNQSockwire {
public:
    // Error codes of getErrorCode (0: no failure in the last send).
    enum : long {
        ERR_MAIL_FROM_SEND = -1,
        ERR_RCPT_TO_SEND = -2,
        ERR_GREETING = -3,
        ERR_HELO_SEND = -4,  // also: STARTTLS requested but not offered
        ERR_HELO_REPLY = -5,
        ERR_AUTH = -6,  // also: AUTH refused over a plain connection
        ERR_USER_SEND = -7,
        ERR_USER_REPLY = -8,
        ERR_PASSWORD_SEND = -9,
        ERR_PASSWORD_REPLY = 535,
        ERR_MAIL_FROM_REPLY = 553,
        ERR_RCPT_TO_REPLY = 10,
        ERR_DATA_SEND = -11,
        ERR_DATA_REPLY = -12,
        ERR_MESSAGE_SEND = -13,
        ERR_ATTACHMENT = -14,
        ERR_MESSAGE_REPLY = -15,
    };

    explicit SmtpSocket(bool useTLS = false);
    virtual ~SmtpSocket();

    bool send(std::string& server, int port, bool useTLS, std::string& toName, std::string& toAddress,
              std::string& fromName, std::string& fromAddress, std::string& user, std::string& password,
              std::string& subject, std::string& body);
    bool addAttachment(const char* path);
    bool addCcMail(const char* address);
    unsigned long getErrorCode() const { return m_errorCode; }
    // Lets LOGIN credentials go over a connection without TLS (off by default).
    void allowPlainAuth(bool allow) { m_allowPlainAuth = allow; }
    // Upgrades with STARTTLS on any port (useTLS set), not only on 587.
    void forceStartTls(bool on) { m_forceStartTls = on; }

private:
    virtual int Connect();
    bool send();
    bool disconnect();
    std::string reponseCode(std::string reply);

    // Mail composition (the text after DATA).
    std::string getSendDataHeader();
    bool sendAttachment();
    std::string base64Encode(std::string& text);

    // One whole reply (every line of a multi-line one), bounded; false when the
    // read failed or the reply did not end within the bound.
    bool readReply(std::string& reply);
    bool sendCommand(const std::string& text);
    bool expect(const std::string& command, const char* code, long sendError, long replyError);

    int m_startTls;
    unsigned long m_errorCode;
    std::list<std::string> m_attachments;
    std::list<std::string> m_ccMails;
    std::string m_toName;
    std::string m_fromName;
    std::string m_user;
    std::string m_password;
    std::string m_body;
    std::string m_subject;
    std::string m_toAddress;
    std::string m_fromAddress;
    std::string m_server;
    std::string m_boundary;
    // Added to the original layout.
    bool m_allowPlainAuth;
    bool m_plainPreamble;
    bool m_forceStartTls;
};

// Base64 of len bytes (RFC 4648, '=' padding, no line breaks, no terminator):
// the caller zeroes out and sizes it at len / 3 * 4 + 5 bytes.
SOCKWIRE_API void Base64Encode(const unsigned char* data, char* out, int len);
