/*
 * Sends the HTTP exchanges with a door station and turns each reply into one int result. Base
 * fills in what the requests share, the callers add a form body or a multipart file, and
 * PerformStationRequest carries out the exchange. Config writes and the upload are judged by the
 * ResCode in the reply body, while the config and log reads check only for a 401 and hand the body
 * back unparsed. Nothing is kept between calls, so the caller passes target and cookie each time.
 */
#include "server/devices/HttpRequests.h"

#include <cstdint>

#include "common/json/ZBJson.h"
#include "egserver/device/StationHttp.h"
#include "server/devices/StationXml.h"

namespace {
using kdx::device::Line;
using kdx::device::StationReply;
using kdx::device::StationRequest;

StationRequest Base(const WebTarget& t, const std::string& cookie, std::string target) {
    StationRequest r;
    r.host = t.host;
    r.port = t.port;
    r.https = t.https != 0;
    r.target = std::move(target);
    r.lines = {Line::Origin, Line::Form, Line::Accept};
    // The request points into the caller's string, so the cookie must stay alive and unchanged
    // until the exchange is over.
    r.cookie = cookie.empty() ? nullptr : cookie.c_str();
    return r;
}

// A refused session comes as an HTTP 401 without a body to read.
bool Unauthorized(const StationReply& r) { return r.HeaderHas(" 401 "); }

int ResCodeOf(const StationReply& r) {
    if (!r.ok) return -1;
    const int code = ReadResCode(r.body);
    // The body goes first: the header is searched for a 401 only when no ResCode other than -1 was
    // read.
    return code == -1 && Unauthorized(r) ? -401 : code;
}

int PostForm(const WebTarget& t, const std::string& cookie, const char* target, const std::string& body) {
    StationRequest r = Base(t, cookie, target);
    r.form = &body;
    return ResCodeOf(kdx::device::PerformStationRequest(r));
}
}  // namespace

int HttpConfigSet(const WebTarget& t, const std::string& cookie, const std::string& body) {
    return PostForm(t, cookie, "goform/config?cmd=set", body);
}

int HttpConfigDelete(const WebTarget& t, const std::string& cookie, const std::string& body) {
    return PostForm(t, cookie, "goform/config?cmd=del", body);
}

int HttpAddGroup(const WebTarget& t, const std::string& cookie, const std::string& body) {
    return PostForm(t, cookie, "goform/config?cmd=add&type=group", body);
}

int HttpSetGroup(const WebTarget& t, const std::string& cookie, const std::string& query) {
    // The query enters the URL as it stands, where a blank or line break would break the request
    // line and '#' would cut the rest off. The unsigned cast keeps bytes from 0x80 up from
    // counting as negative and being refused.
    for (char c : query)
        if (static_cast<unsigned char>(c) <= ' ' || c == '#' || c == 0x7f) return -1;  // not a query of ours
    return ResCodeOf(kdx::device::PerformStationRequest(Base(t, cookie, "goform/config?cmd=set&type=group&" + query)));
}

int HttpGetConfig(const WebTarget& t, const std::string& cookie, const char* type, std::string* reply) {
    const std::string body = type;
    StationRequest r = Base(t, cookie, std::string("goform/config?cmd=get&type=") + type);
    r.form = &body;
    StationReply got = kdx::device::PerformStationRequest(r);
    if (!got.ok) return -1;
    // Both failures return before *reply is written, so the caller's string is then unchanged.
    if (Unauthorized(got)) return -401;
    *reply = std::move(got.body);
    return 0;
}

int HttpGetPhoneStatus(const WebTarget& t, const std::string& cookie, const std::string& body) {
    StationRequest r = Base(t, cookie, "cgi-bin/api-get_phone_status");
    r.form = &body;
    const StationReply got = kdx::device::PerformStationRequest(r);
    if (!got.ok) return -1;
    if (Unauthorized(got)) return -401;
    ZBJson json(false);
    if (!json.parse(got.body.c_str(), got.body.size())) return -1;
    const char* response = json.getString("response", nullptr);
    return response && std::string(response) == "success" ? 0 : -1;
}

int HttpUploadFile(const WebTarget& t, const std::string& cookie, int dataType, const std::string& importPassword,
                   const char* fileName, const std::string& data, std::string* reply) {
    StationRequest r = Base(t, cookie,
                            "cgi-bin/api-kdx_config?cmd=upload&type=0&data_type=" + std::to_string(dataType) +
                                "&import_pw=" + kdx::device::PercentEncode(importPassword) + "&dupopt=1");
    r.lines = {Line::Origin, Line::Multipart, Line::Accept};
    r.fileData = &data;
    r.fileName = fileName;
    StationReply got = kdx::device::PerformStationRequest(r);
    if (!got.ok) return -1;
    // The code must be read before the body is moved out below. A reply with a refusing ResCode
    // still reaches *reply.
    const int code = ResCodeOf(got);
    *reply = std::move(got.body);
    return code;
}

int HttpGetLogPage(const WebTarget& t, const std::string& cookie, uint32_t lastId, std::string* reply) {
    // With lastId 0 the URL ends in id_begin=-1, with 57 in id_begin=57.
    const StationReply got = kdx::device::PerformStationRequest(
        Base(t, cookie,
             "goform/config?cmd=get&type=mgr_log&id_begin=" + (lastId ? std::to_string(lastId) : std::string("-1"))));
    if (!got.ok) return -1;
    if (Unauthorized(got)) return -401;
    *reply = got.body;
    return 0;
}
