#pragma once
// Private to server/devices: the requests an HTTP door station's device
// builds itself, each one exchange on a fresh handle with the station's
// header lines, the session cookie and the station's certificate pin
// (egserver/device/StationHttp.h). Results: 0 done, -1 no exchange or no
// readable reply, -401 the station refused the session, otherwise minus the
// station's ResCode. No function logs: a URL may carry a password.
#include <string>

#include "server/devices/StationWeb.h"

int HttpConfigSet(const WebTarget& t, const std::string& cookie, const std::string& body);
int HttpConfigDelete(const WebTarget& t, const std::string& cookie, const std::string& body);
int HttpAddGroup(const WebTarget& t, const std::string& cookie, const std::string& body);
// The fields go in the URL (already percent-encoded by the caller).
int HttpSetGroup(const WebTarget& t, const std::string& cookie, const std::string& query);
// 0 with the whole reply body (not read here), or -1 / -401.
int HttpGetConfig(const WebTarget& t, const std::string& cookie, const char* type, std::string* reply);
// 0 when the station's JSON answer has "response" exactly "success".
int HttpGetPhoneStatus(const WebTarget& t, const std::string& cookie, const std::string& body);
// One multipart part "file" under fileName; the reply body into *reply.
int HttpUploadFile(const WebTarget& t, const std::string& cookie, int dataType, const std::string& importPassword,
                   const char* fileName, const std::string& data, std::string* reply);
// One access-log page behind id lastId (0: from the start); 0 with the body.
int HttpGetLogPage(const WebTarget& t, const std::string& cookie, uint32_t lastId, std::string* reply);
