#pragma once
// An operator client for the end-to-end tests, written on the socket layer
// and the JSON wrapper only (none of the server's code): the JSON command
// envelope of the "config" action, the typed actions with their cookie, the
// configuration import's two-step exchange and the event subscription, all
// over TLS against the server's own certificate.
#include <memory>
#include <string>
#include <vector>

class CNQSockwire;
class ZBJson;

namespace e2e {

// A reply of the action API: the status line's "200 OK", the body.
struct HttpReply {
    bool ok = false;  // a whole reply with "200 OK" arrived
    std::string body;
};

class TestOperator {
public:
    TestOperator(int port, std::string caFile) : port_(port), caFile_(std::move(caFile)) {}

    // The two-step login; the cookie, or empty when refused.
    std::string Login(const std::string& user, const std::string& password);
    const std::string& Cookie() const { return cookie_; }
    void SetCookie(std::string cookie) { cookie_ = std::move(cookie); }

    // One JSON command: "data" is the command's own JSON text. The reply's
    // text (JSON, or the library's status text when there is none).
    std::string Command(int cmd, const std::string& data);
    // The reply's member as text ("" when absent), and "data" parsed again.
    static std::string Member(const std::string& json, const char* key);
    static int Number(const std::string& json, const char* key, int def = -999);
    static std::string Inner(const std::string& json) { return Member(json, "data"); }
    // The JSON envelope of command cmd, and the login's data: step 1's, and
    // step 2's with the proof over the step-1 reply first (a wrong password
    // gives a proof that does not meet it).
    static std::string Envelope(int cmd, const std::string& cookie, const std::string& data);
    static std::string StepOneData(const std::string& user);
    static std::string StepTwoData(const std::string& user, const std::string& password, const std::string& first);

    // A typed action: "GET /manager?action=<name>&<query>&time=1"; body is
    // sent with its Content-Length when not empty.
    HttpReply Action(const std::string& name, const std::string& query = {}, const std::string& body = {});
    // "importdata": the first reply, then the 4-byte length and the block
    // (announced may differ from block.size() to lie about it); the second
    // reply's body, or the first one's when it refuses.
    HttpReply Import(int kind, const std::string& block, long announced = -1);

private:
    std::unique_ptr<CNQSockwire> Connect(int recvMs = 20000);
    HttpReply Exchange(const std::string& request, int recvMs = 20000);

    int port_;
    std::string caFile_;
    std::string cookie_;
};

// An event subscription on its own connection.
class EventSubscription {
public:
    EventSubscription(int port, const std::string& caFile);
    ~EventSubscription();
    // Sends the subscribe request; the first answer ("Response=OK" or an error text).
    std::string Subscribe(const std::string& cookie);
    // The next event text (without its "\r\n\r\n"); empty when none came in time.
    std::string Next(int waitMs);

private:
    std::unique_ptr<CNQSockwire> sock_;
    std::string pending_;
};

}  // namespace e2e
