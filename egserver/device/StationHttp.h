#pragma once
// The request frame of the door stations' HTTP(S) interface: one request on
// a fresh handle, the station's header lines, the session cookie, a bounded
// reply, and the certificate pin of HTTPS stations.
#include <curl/curl.h>

#include <vector>
#include <string>

namespace kdx::device {

enum class Line { Origin, Form, Accept, Multipart };

struct StationRequest {
    std::string host;
    int port = 80;
    bool https = false;
    std::string target;  // path and query, without the leading "/"
    std::vector<Line> lines;
    const char* cookie = nullptr;
    const std::string* form = nullptr;       // POST body, already form-encoded
    const std::string* basicUser = nullptr;  // basic authentication
    const std::string* basicPassword = nullptr;
    const std::string* fileData = nullptr;  // one multipart part "file"
    const char* fileName = "user_data.csv";  // the part's file name
};

struct StationReply {
    bool ok = false;  // the exchange completed
    CURLcode code = CURLE_OK;
    bool uploadSent = false;  // the whole request body went out
    std::string header, body;
    bool HeaderHas(const char* text) const { return header.find(text) != std::string::npos; }
    bool BodyHas(const char* text) const { return body.find(text) != std::string::npos; }
};

// A host the URL can carry as it is: a name, IPv4 or bracketed IPv6 address.
bool IsPlainHost(const std::string& host);
// RFC 3986 unreserved characters stay, everything else becomes %XX.
std::string PercentEncode(const std::string& text);
std::string Md5Hex(const std::string& text);

// Performs the request; a refused pin is reported to the host.
StationReply PerformStationRequest(const StationRequest& request);

// A malloc'd copy for the caller to free.
char* MallocCopy(const std::string& text);

}  // namespace kdx::device
