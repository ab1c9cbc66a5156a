#pragma once
// The keep-door-open exchange of the stations' text protocol
// ("CMD:KEEP_CONTROL") on a connected socket: plain for the server's own
// link, TLS for the client library's. The setting text travels in the
// stations' own base64 alphabet (StationSecrets.h).
class CNQSockwire;

namespace kdx::device {

// get false: sends text (up to its terminator, at most size bytes) and reads
// nothing. get true: asks for the setting and decodes the text behind the
// reply's "END\r\n" into text (emptied first; at most size - 1 bytes and a
// terminator), reading at most 1,024 bytes beside the encoded form of
// size bytes.
// 0 done; -3 a send or read failure, a reply without "END\r\n", size < 1.
int KeepControlExchange(CNQSockwire& sock, char* text, int size, bool get);

}  // namespace kdx::device
