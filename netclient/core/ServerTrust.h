#pragma once
// How the library checks the server program's certificate on every TLS
// connection to it (server requests, the event receiver):
//   1. a CA file set for the process (SetServerCAFile): the chain and the name;
//   2. else the fingerprint pinned for that host and port;
//   3. else trust on first use: the connection is made without a check, and
//      the certificate it met is pinned for every later connection.
// Pins are kept in "Data/server_pins" in the program folder, one line
// "<host>:<port> <64 hex digits>" each, so that they outlive the process. A
// server that presents another certificate later is refused until its pin is
// removed (ForgetServerPin) by the operator's decision.
//
// Door stations' TLS services are checked by their pins alone (the CA file is
// the server's): ConnectPinned pins on first contact.
#include <string>

class CNQSockwire;

namespace netclient {

void SetServerCAFile(const std::string& path);
// The pinned fingerprint (64 lowercase hex digits), or empty.
std::string ServerPin(const std::string& host, int port);
bool SetServerPin(const std::string& host, int port, const std::string& sha256Hex);
void ForgetServerPin(const std::string& host, int port);

// Sets the check on a TLS socket made for host:port (before Connect); true
// when this connection is to learn the pin (LearnServerPin after connecting).
bool PrepareServerSocket(CNQSockwire& socket, const std::string& host, int port);
// Pins the certificate a learning connection met; false when there is none.
bool LearnServerPin(CNQSockwire& socket, const std::string& host, int port);

// After a refused handshake: the certificate the peer presents when asked
// without a check (64 lowercase hex digits), so that a certificate that fails
// the check is told apart from a peer that is not there. Empty when no TLS
// peer answers.
std::string PresentedFingerprint(const std::string& host, int port);

// Connects a TLS socket made (Create) for a door station's host:port against
// the station's pin; the first contact pins what it meets. kRefused when the
// station presents another certificate than its pin (logged with both).
enum class PinnedConnect { kConnected, kNoConnection, kRefused };
PinnedConnect ConnectPinned(CNQSockwire& socket, const std::string& host, int port);

}  // namespace netclient
