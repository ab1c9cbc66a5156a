#pragma once
// The operator's cookie on the plain-mode services. Text-protocol requests
// (talk, device commands, keep-alive, key query) carry it on a line of its
// own, "cookie:" and the text; an RTSP viewer puts "cookie=" in the query of
// its DESCRIBE address. The host checks it (data callback code 69), as for
// every action of the operator API.
#include <string>
#include <string_view>

namespace nqeg {

// The longest cookie the host is asked about (the action API's limit).
constexpr size_t kMaxCookie = 99;

// The text of the "cookie:" line of a request (blanks and CR trimmed); empty
// when there is none.
std::string CookieLine(std::string_view request);
// The request without its "cookie:" line.
std::string WithoutCookieLine(std::string_view request);
// The percent-decoded "cookie=" parameter of an address's query; empty when
// there is none.
std::string QueryCookie(std::string_view address);
// True when the host accepts cookie as that of a logged-in operator who may
// use the service (NQEGCookieService). An empty or over-long cookie is
// refused without asking.
bool CookieAccepted(const std::string& cookie, int service);

}  // namespace nqeg
