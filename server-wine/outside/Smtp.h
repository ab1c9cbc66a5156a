#pragma once
// The mail library of the older server build, as the build calls it, over
// the socket layer's mail client (SmtpSocket): one client handle sends any
// number of mails with the attachments added to it. Texts are 8-bit in the
// ANSI code page.
#include <string>

struct RV_SmtpClient;

// The TLS choices of every later send: the mail server's certificate is
// checked against the roots of caFile (a PEM file; empty: the system's) and
// its name; startTlsPort begins with STARTTLS (587 unless set).
void RV_SmtpSetTlsOptions(const std::string& caFile, int startTlsPort);

// A client; null when it cannot be made.
RV_SmtpClient* RV_SmtpClientStart();
// Adds a file that every later send of the client attaches. 0 added, -1 not.
int RV_SmtpAddAttachment(RV_SmtpClient* client, const char* path);
// One mail: connects (TLS when ssl is 1: STARTTLS on the STARTTLS port,
// implicit TLS on any other), logs in with user and password (never over a plain
// connection), sends and quits. 0 when sent; otherwise the mail client's
// error code (the server's reply code where it refused), or -1.
int RV_SmtpSendEmail(RV_SmtpClient* client, const char* server, int port, int ssl, const char* receiverAddress,
                     const char* receiverName, const char* senderAddress, const char* senderName, const char* user,
                     const char* password, const char* subject, const char* body);
void RV_SmtpClientStop(RV_SmtpClient* client);
