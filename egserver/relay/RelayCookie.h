#pragma once
// The operator's cookie on the plain-mode services. Text-protocol requests
// (talk, device commands, keep-alive, key query) carry it on a line of its
// own, "cookie:" and the text; an RTSP viewer puts "cookie=" in the query of
// its DESCRIBE address. The host checks it (data callback code 69), as for
// every action of the operator API.
#include <string>
#include <string_view>

namespace nqeg {

// A live relay stream or talk asks the host again this often whether the
// cookie it was admitted with still admits it: a session ended, replaced by
// a new login, or left without the service's right (a change of the
// account's rights or password, its deletion) ends the stream or talk within
// about this time, whatever changed it.
constexpr int kCookieRecheckMs = 1000;

// The text of the "cookie:" line of a request (blanks and CR trimmed); empty
// when there is none.
std::string CookieLine(std::string_view request);
// The request without its "cookie:" line.
std::string WithoutCookieLine(std::string_view request);
// The percent-decoded "cookie=" parameter of an address's query; empty when
// there is none. (The host's check, HostAcceptsCookie, refuses what no
// cookie can be: a NUL, a blank or a control character.)
std::string QueryCookie(std::string_view address);

}  // namespace nqeg
