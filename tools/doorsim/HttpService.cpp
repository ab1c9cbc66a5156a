// Door-station simulator: the HTTP(S) configuration interface and the
// websocket event stream.
//
// Sections: request parsing / replies / routes: login, config, door commands,
// upload / websocket / state access
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

#include "common/crypto/codec.h"
#include "egserver/device/Base64.h"
#include "egserver/device/StationSecrets.h"
#include "tools/doorsim/StationImpl.h"

namespace doorsim {

// ---- digests --------------------------------------------------------------------------------
std::string RandomHex(int bytes) {
    unsigned char b[32];
    // The clamp keeps the count within the buffer. Each byte becomes two digits, so RandomHex(8)
    // gives 16 characters, and zero or a negative count gives an empty text.
    bytes = std::clamp(bytes, 0, 32);
    RAND_bytes(b, bytes);
    return kdx::crypto::HexEncode(b, size_t(bytes));
}

// OpenSSL's digest, not the client's own: the simulator checks the client.
std::string Md5Hex(const std::string& s) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest(s.data(), s.size(), md, &len, EVP_md5(), nullptr);
    return kdx::crypto::HexEncode(md, len);
}

// ---- request parsing ---------------------------------------------------------------------
namespace {
// A parsed request. target stays as received, path is the part before '?', and query and form hold
// decoded pairs; form is filled only for url-encoded bodies.
struct Request {
    std::string method, target, path, header, body;
    std::map<std::string, std::string> query, form;
    // Finds a header whatever its case by searching a lower-cased copy. Lower-casing keeps the
    // length, so the position also fits the original, from which the value is cut with its case
    // intact. The line break in front of the key stops "Key" from matching inside
    // "Sec-WebSocket-Key". A missing header and an empty one both give an empty text.
    std::string Header(const std::string& name) const {
        std::string lower;
        for (char ch : header) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::string key = "\r\n" + name + ":";
        for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        size_t p = lower.find(key);
        if (p == std::string::npos) return {};
        p += key.size();
        size_t e = header.find("\r\n", p);
        std::string v = header.substr(p, e - p);
        while (!v.empty() && v[0] == ' ') v.erase(0, 1);
        return v;
    }
};

std::string UrlDecode(const std::string& s) { return kdx::crypto::PercentDecode(s, true); }

// Splits at '&' and the first '=' before decoding, so encoded separators stay part of their value:
// "a=1&b&c=x%3Dy" gives a "1", b "" and c "x=y". Empty pairs are skipped, and the last of several
// equal names wins.
std::map<std::string, std::string> ParsePairs(const std::string& s) {
    std::map<std::string, std::string> out;
    size_t pos = 0;
    while (pos <= s.size()) {
        size_t amp = s.find('&', pos);
        std::string pair = s.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        size_t eq = pair.find('=');
        if (!pair.empty())
            out[UrlDecode(pair.substr(0, eq))] = eq == std::string::npos ? "" : UrlDecode(pair.substr(eq + 1));
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return out;
}

// Reads the head one byte at a time so that nothing of the body is taken before its length is
// known. False means no usable request; ServeHttp then returns without a reply.
bool ReadRequest(Conn& c, Request* r) {
    std::string head;
    char ch;
    while (head.size() < 16384) {
        if (c.ReadSome(&ch, 1) != 1) return false;
        head += ch;
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) break;
    }
    size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
    r->method = head.substr(0, sp1);
    r->target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    // The header text begins with the line break that ends the request line, so that Header()
    // finds the first header line like the others.
    r->header = head.substr(head.find("\r\n"));
    size_t q = r->target.find('?');
    r->path = r->target.substr(0, q);
    if (q != std::string::npos) r->query = ParsePairs(r->target.substr(q + 1));
    // Without a Content-Length the conversion gives 0 and no body is read. Bodies above 4 MiB are
    // refused before memory is set aside for them.
    long len = std::strtol(r->Header("Content-Length").c_str(), nullptr, 10);
    if (len < 0 || len > (4 << 20)) return false;
    r->body.resize(static_cast<size_t>(len));
    if (len > 0 && !c.ReadExact(r->body.data(), r->body.size())) return false;
    if (r->Header("Content-Type").find("x-www-form-urlencoded") != std::string::npos) {
        // A card form ends with an empty line, as the stations' own pages send it.
        std::string body = r->body;
        while (!body.empty() && (body.back() == '\r' || body.back() == '\n')) body.pop_back();
        // Untrimmed, the line breaks would end up in the last field's value. Only the copy is
        // trimmed; r->body keeps the bytes as they came.
        r->form = ParsePairs(body);
    }
    return true;
}

// Quotes are left alone because the escaped values go into element text, not into attributes.
std::string XmlEscape(const std::string& s) {
    std::string o;
    for (char ch : s) {
        switch (ch) {
        case '<': o += "&lt;"; break;
        case '>': o += "&gt;"; break;
        case '&': o += "&amp;"; break;
        default: o += ch;
        }
    }
    return o;
}

// ---- replies -------------------------------------------------------------------------------
std::string Xml(int code, const std::string& msg, const std::string& extra = {}) {
    // msg is escaped here, but extra goes in as it is because it carries elements; callers escape
    // the values inside it themselves.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Response><ResCode>" + std::to_string(code) +
           "</ResCode><RetMsg>" + XmlEscape(msg) + "</RetMsg>" + extra + "</Response>\n";
}

std::string Http(const std::string& body, const std::string& status = "200 OK", const std::string& headers = {}) {
    // Each line in headers must end with its own line break, since the Content-Length line follows
    // directly. The length is taken from the final body, so even a deliberately broken XML text
    // travels in a complete HTTP reply.
    return "HTTP/1.1 " + status + "\r\nContent-Type: application/xml\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

const std::string kUnauthorized = "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}  // namespace

// ---- routes ---------------------------------------------------------------------------------
void Station::Impl::ServeHttp(Link& link) {
    // Serves one request. The order of the branches matters: the websocket upgrade, login, alarm
    // output and door commands each check their caller in their own way, and everything after them
    // sits behind the common session check.
    Conn& c = *link.conn;
    // Over TLS the handshake runs inside the first read, on this thread.
    Request r;
    if (!ReadRequest(c, &r)) return;
    StationConfig& cfg = owner->config_;
    Faults& f = owner->faults_;
    {
        // Noted before any check, so refused requests show up in HttpRequests() as well.
        std::lock_guard<std::mutex> g(lock);
        httpRequests.push_back(r.method + " " + r.target);
    }
    // True when the cookie carries the token of a live session. It takes lock itself, so it must
    // not be called with lock held: the mutex is not recursive.
    auto session = [&] {
        std::string cookie = r.Header("Cookie");
        std::lock_guard<std::mutex> g(lock);
        for (const auto& s : sessions)
            if (cookie.find("SESSIONID=" + s) != std::string::npos) return true;
        return false;
    };
    // A missing parameter and an empty one look the same here; branches that need the difference
    // ask r.query.count().
    auto q = [&](const char* k) {
        auto it = r.query.find(k);
        return it == r.query.end() ? std::string() : it->second;
    };
    auto send = [&](const std::string& text) { Reply(c, text); };
    // Read once, so one request sees one value. The forced code replaces only the answer: with
    // resCode 7 a card add still stores the card and then reports 7.
    const int forced = f.resCode.load();
    auto xml = [&](int code, const std::string& msg, const std::string& extra = {}) {
        if (f.malformed) return Http("<?xml version=\"1.0\"?><Response><ResCode>0");
        return Http(forced ? Xml(forced, "forced") : Xml(code, msg, extra));
    };

    // The session is checked once, at the upgrade. ServeWebSocket returns only when the link is
    // over, so this thread stays with it until then.
    if (r.Header("Upgrade").find("websocket") != std::string::npos && r.path == "/websockify") {
        if (!session()) return send(kUnauthorized);
        return ServeWebSocket(link, r.Header("Sec-WebSocket-Key"));
    }

    if (r.path == "/goform/login") {
        if (f.dataFollows) return send(Http("hello", "200 Data follows"));
        std::string user = q("user");
        // Login takes two requests. The first, without authcode, gets a challenge stored under the
        // user name, whatever that name is; the account is checked in the second. Asking again
        // replaces the earlier challenge.
        if (r.query.count("authcode") == 0) {
            std::string challenge = RandomHex(8);
            {
                std::lock_guard<std::mutex> g(lock);
                challenges[user] = challenge;
            }
            return send(xml(0, "OK", "<ChallengeCode>" + challenge + "</ChallengeCode>"));
        }
        std::string challenge;
        {
            // Taking the challenge also removes it, so each one allows a single attempt. For a
            // user without one, operator[] creates an empty entry that the erase removes again,
            // and the empty text is refused below.
            std::lock_guard<std::mutex> g(lock);
            challenge = challenges[user];
            challenges.erase(user);
        }
        // The digest covers "challenge:constant:password" and not the user name, so the web user
        // and the manager compute it the same way.
        std::string expect = Md5Hex(challenge + ":" + cfg.loginConstant + ":" + cfg.webPassword);
        if (challenge.empty() || (user != cfg.webUser && user != cfg.managerUser) || q("authcode") != expect)
            return send(xml(1, "Authentication error"));
        // The 24-digit token goes out both as sid in the XML and as the SESSIONID cookie; the
        // session check looks at the cookie.
        std::string token = RandomHex(12);
        {
            std::lock_guard<std::mutex> g(lock);
            sessions.push_back(token);
        }
        // Built by hand because xml() cannot add the cookie headers. A forced code changes the
        // body only: the session exists and its cookie is sent.
        return send(Http(forced ? Xml(forced, "forced") : Xml(0, "OK", "<sid>" + token + "</sid>"), "200 OK",
                         "Set-Cookie: SESSIONID=" + token + "; path=/\r\nSet-Cookie: lang=en\r\n"));
    }

    // The web account as HTTP Basic authorisation.
    auto basicAuthorised = [&] {
        // The header must equal "Basic " and the encoded "user:password" exactly. The manager
        // account is not accepted here.
        const std::string pair = cfg.webUser + ":" + cfg.webPassword;
        return r.Header("Authorization") == "Basic " + kdx::device::Base64Encode(pair.data(), pair.size());
    };
    // The alarm output of the devices' HTTP form.
    if (r.path == "/goform/device" && q("cmd") == "set" && r.query.count("alarmout.status")) {
        if (!basicAuthorised()) return send(kUnauthorized);
        SetAlarmOutput(std::atoi(q("channel").c_str()), std::atoi(q("alarmout.status").c_str()));
        return send(xml(0, "OK"));
    }

    // Door commands need no session. remotepin opens in one step with Basic authorisation and the
    // PIN; otherwise cmd=0 hands out a challenge and cmd=1 answers it.
    if (r.path == "/goform/apicmd") {
        if (r.query.count("remotepin")) {
            if (!basicAuthorised()) return send(kUnauthorized);
            if (!cfg.openDoorEnabled) return send(xml(1, "HTTP API open door function is disable"));
            if (q("remotepin") != cfg.doorPin) return send(xml(2, "Pin error"));
            {
                std::lock_guard<std::mutex> g(lock);
                ++doorsOpened;
            }
            return send(xml(0, "OK"));
        }
        if (q("cmd") == "0") {
            if (!cfg.openDoorEnabled) return send(xml(1, "HTTP API open door function is disable"));
            if (q("user") != cfg.webUser) return send(xml(1, "Authentication error"));
            // The challenge is filed under an id of its own, so several door commands can be under
            // way at once, unlike logins, which keep one challenge per user.
            std::string challenge = RandomHex(8), id = RandomHex(4);
            {
                std::lock_guard<std::mutex> g(lock);
                doorChallenges[id] = challenge;
            }
            return send(xml(0, "OK", "<ChallengeCode>" + challenge + "</ChallengeCode><IDCode>" + id + "</IDCode>"));
        }
        if (q("cmd") == "1") {
            std::string challenge;
            {
                // As with the login, the challenge is used up by the first answer, right or wrong,
                // and an unknown idcode yields an empty one that is refused.
                std::lock_guard<std::mutex> g(lock);
                challenge = doorChallenges[q("idcode")];
                doorChallenges.erase(q("idcode"));
            }
            // The middle part is the door PIN here, where the login digest has the login constant.
            if (challenge.empty() || q("authcode") != Md5Hex(challenge + ":" + cfg.doorPin + ":" + cfg.webPassword))
                return send(xml(1, "Authentication error"));
            {
                std::lock_guard<std::mutex> g(lock);
                ++doorsOpened;
            }
            return send(xml(0, "OK"));
        }
        return send(xml(9, "Unknown command"));
    }

    // From here on a live session cookie is needed. rejectSessions refuses these requests even
    // though the login before them succeeded.
    if (!session() || f.rejectSessions) return send(kUnauthorized);

    if (r.path == "/cgi-bin/api-get_phone_status") {
        if (!r.form.count("sid")) return send(xml(0, "OK"));
        Bump("keepalive");
        // The sid of the form is compared as a whole with the live tokens. The keepalive was
        // counted already, so a failed one counts too.
        bool known = false;
        {
            std::lock_guard<std::mutex> g(lock);
            for (const auto& s : sessions) known = known || s == r.form["sid"];
        }
        return send(Http(known ? "{\"response\":\"success\"}" : "{\"response\":\"fail\"}"));
    }

    if (q("cmd") == "upload") {
        // Takes the first file part of a multipart body. The body's first line is the boundary,
        // the content starts after the blank line behind the file name and ends at the line break
        // before the next boundary. A search starting at npos finds nothing, so one check of all
        // three positions afterwards is enough.
        std::string body = r.body;
        size_t name = body.find("filename=\"");
        size_t start = body.find("\r\n\r\n", name);
        std::string boundary = body.substr(0, body.find("\r\n"));
        size_t end = body.find("\r\n" + boundary, start);
        if (name == std::string::npos || start == std::string::npos || end == std::string::npos)
            return send(xml(7, "Bad upload"));
        // The 4 is the blank line's length: with start 100 and end 150 the content is the 46 bytes
        // from 104.
        const std::string content = body.substr(start + 4, end - start - 4);
        if (r.path == "/cgi-bin/api-kdx_config") {
            // Only data type 2 needs the import password, and it is checked before anything is
            // recorded.
            if (q("data_type") == "2" && q("import_pw") != cfg.importPassword) return send(xml(10, "Import password"));
            std::lock_guard<std::mutex> g(lock);
            // lastUpload begins with the whole filename="..." text. With name at 10 and the
            // closing quote at 29, it is the 20 characters filename="users.csv".
            lastUpload = body.substr(name, body.find('"', name + 10) + 1 - name) + "\n" + content;
            // The 10 skips filename=" itself: in the same example 29 - 10 - 10 leaves the 9
            // characters of users.csv.
            uploads.push_back({q("data_type"), body.substr(name + 10, body.find('"', name + 10) - name - 10), content});
            if (q("data_type") == "1") TakeHttpUserCsv(content);
        } else {
            std::lock_guard<std::mutex> g(lock);
            lastUpload = body.substr(name, body.find('"', name + 10) + 1 - name) + "\n" + content;
            TakeUserUpload(content);
        }
        // The station imports after its answer and tells how it went.
        owner->PushWsText("{\"avsRsp\":\"kdxAccessCardImport\",\"avs_data\":{\"code\":\"0\"}}");
        return send(xml(0, "OK"));
    }

    if (r.path != "/goform/config") return send(Http("", "404 Not Found"));
    std::string cmd = q("cmd"), type = q("type");
    // Held to the end of the function, so the branches below use the shared state and their
    // iterators directly, and each change is atomic to the state getters. session() must not be
    // called from here on, as it takes the same mutex.
    std::lock_guard<std::mutex> g(lock);
    // Gives the first entry with that value, or end(). An entry lacking the key never matches, not
    // even an empty value.
    auto findBy = [](std::vector<HttpCard>& list, const std::string& key, const std::string& value) {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->count(key) && it->at(key) == value) return it;
        return list.end();
    };
    if (type == "mgr_log") {
        // id_begin is exclusive, so a client passes the last id it has: with ids 1 to 400 and a
        // page of 150, id_begin=150 yields 151 to 300. Without it the start is 0. Items come in
        // the order they were added, not sorted by id.
        long begin = std::strtol(q("id_begin").c_str(), nullptr, 10);
        std::string items;
        int n = 0;
        for (const auto& l : httpLogs) {
            if (static_cast<long>(l.id) <= begin || n >= cfg.logPageMax) continue;
            ++n;
            items += "<log><id>" + std::to_string(l.id) + "</id><time>" + l.time + "</time><type>" +
                     std::to_string(l.type) + "</type><virtual_num>" + std::to_string(l.virtualNum) +
                     "</virtual_num><door_id>" + std::to_string(l.door) + "</door_id><sip_num>" + XmlEscape(l.sip) +
                     "</sip_num>" + (l.card.empty() ? "" : "<card_num>" + XmlEscape(l.card) + "</card_num>") +
                     (l.name.empty() ? "" : "<name>" + XmlEscape(l.name) + "</name>") + "</log>";
        }
        return send(xml(0, "OK", items));
    }
    if (type == "door" && cmd == "get")
        return send(xml(0, "OK",
                        "<P15424>" + std::to_string(cfg.doorOpenMode) + "</P15424><P15683>" +
                            std::to_string(cfg.lockDuration) + "</P15683>"));
    // Pages of card holders and groups: "total" is the number on the page;
    // a page past the end is empty, the station's "done".
    auto pageXml = [&](const std::vector<HttpCard>& list, const char* tag) {
        // Pages count from 1, and a missing or smaller page means the first. A missing page_size
        // becomes 1, not a default page length.
        const long page = std::max(1L, std::strtol(q("page").c_str(), nullptr, 10));
        const long size = std::clamp(std::strtol(q("page_size").c_str(), nullptr, 10), 1L, 1000L);
        std::string out;
        long n = 0;
        // With 25 entries, page=3 and page_size=10 start at index 20 and give 5 entries with total
        // 5; page 4 starts at 30 and gives total 0.
        for (long i = (page - 1) * size; i < static_cast<long>(list.size()) && n < size; ++i, ++n) {
            out += std::string("<") + tag + ">";
            for (const auto& [k, v] : list[static_cast<size_t>(i)])
                out += "<" + k + ">" + XmlEscape(v) + "</" + k + ">";
            out += std::string("</") + tag + ">";
        }
        return "<total>" + std::to_string(n) + "</total>" + out;
    };
    if (type == "user_list" && cmd == "get") return send(xml(0, "OK", pageXml(httpCards, "item")));
    if (type == "group") {
        if (cmd == "get") return send(xml(0, "OK", pageXml(httpGroups, "group")));
        // An add carries its fields in the form body, the other group commands in the query. Which
        // field names are present then picks one of two forms: groupname/groupid, or group_id.
        const auto& src = cmd == "add" ? r.form : r.query;
        // The HTTP stations' own form: the station numbers a new group.
        if (src.count("groupname") || src.count("groupid")) {
            auto it = findBy(httpGroups, "groupid", src.count("groupid") ? src.at("groupid") : "");
            if (cmd == "add") {
                // One above the highest number in use: groups 1 and 4 make the next one 5, so gaps
                // are not filled.
                int next = 1;
                for (const auto& g : httpGroups)
                    if (g.count("groupid")) next = std::max(next, std::atoi(g.at("groupid").c_str()) + 1);
                HttpCard g = r.form;
                // Overwrites any groupid the form brought along.
                g["groupid"] = std::to_string(next);
                httpGroups.push_back(g);
                ++counters["group_add"];
                return send(xml(0, "OK"));
            }
            if (it == httpGroups.end()) return send(xml(4, "No such group"));
            // Merges the query into the group; fields not sent keep their value. cmd and type only
            // steer the request and must not be stored.
            for (const auto& [k, v] : r.query)
                if (k != "cmd" && k != "type") (*it)[k] = v;
            ++counters["group_set"];
            return send(xml(0, "OK"));
        }
        // In this form the caller chooses group_id, so an add has to check for a duplicate first.
        auto it = findBy(httpGroups, "group_id", src.count("group_id") ? src.at("group_id") : "");
        if (cmd == "add") {
            if (it != httpGroups.end()) return send(xml(3, "Group exists"));
            httpGroups.push_back(r.form);
            return send(xml(0, "OK"));
        }
        if (it == httpGroups.end()) return send(xml(4, "No such group"));
        if (cmd == "del") {
            httpGroups.erase(it);
            return send(xml(0, "OK"));
        }
        for (const auto& [k, v] : r.query)
            if (k != "cmd" && k != "type") (*it)[k] = v;
        return send(xml(0, "OK"));
    }
    if (type == "sch_open_door") {
        if (cmd == "set") {
            // The body is kept unparsed and comes back as escaped text inside Schedule, so a
            // reader has to unescape it once to get the document.
            keepDoorXml = r.body;
            return send(xml(0, "OK"));
        }
        return send(xml(0, "OK", "<Schedule>" + XmlEscape(keepDoorXml) + "</Schedule>" + DoorSettingsXml()));
    }
    // A text given through SetSchedulesXml takes precedence; while it is empty, the answer comes
    // from PushedXml.
    if (type == "door_schedule")
        return send(xml(0, "OK", doorSchedulesXml.empty() ? PushedXml(15200) : doorSchedulesXml));
    if (type == "holiday") return send(xml(0, "OK", holidaysXml.empty() ? PushedXml(15250) : holidaysXml));
    // From here on cmd alone decides and the request concerns card holders or settings. The type
    // branches must come first, or a group add would be taken for a card add.
    if (cmd == "add") {
        if (!r.form.count("card_num")) return send(xml(6, "No card number"));
        if (findBy(httpCards, "card_num", r.form["card_num"]) != httpCards.end()) return send(xml(3, "Card exists"));
        // StoredCard also prepares the cards of AddHttpCards, so both ways in lead to the same
        // stored form.
        httpCards.push_back(StoredCard(r.form));
        return send(xml(0, "OK"));
    }
    if (cmd == "del" && r.form.count("uuid")) {
        ++counters["del_batch"];
        // The commas around both texts make whole ids match: the list "a1,b2" becomes ",a1,b2,",
        // in which ",a," is not found.
        const std::string ids = "," + r.form["uuid"] + ",";
        const size_t gone = std::erase_if(httpCards, [&](const HttpCard& card) {
            return card.count("uuid") && ids.find("," + card.at("uuid") + ",") != std::string::npos;
        });
        // One removed card is enough for success; code 5 means that none of the ids matched.
        return send(gone ? xml(0, "OK") : xml(5, "No such card"));
    }
    if (cmd == "del" && r.form.count("ID")) {
        DeleteCardsById(r.form["ID"]);
        return send(xml(0, "OK"));
    }
    if (cmd == "del") {
        auto it = findBy(httpCards, "card_num", r.form["card_num"]);
        if (it == httpCards.end()) return send(xml(5, "No such card"));
        httpCards.erase(it);
        return send(xml(0, "OK"));
    }
    if (cmd == "set") {
        // This switch comes in the query and acts on the HTTP door commands at once; any value but
        // "1" turns them off.
        if (r.query.count("P15424")) {
            cfg.openDoorEnabled = r.query["P15424"] == "1";
            return send(xml(0, "OK"));
        }
        if (r.form.count("card_num")) {
            auto it = findBy(httpCards, "card_num", r.form["card_num"]);
            if (it == httpCards.end()) return send(xml(4, "No such card"));
            // The stored uuid is left alone, because a later batch delete names the card by it.
            // Fields not sent keep their old value.
            for (const auto& [k, v] : StoredCard(r.form))
                if (k != "uuid") (*it)[k] = v;
            return send(xml(0, "OK"));
        }
        // Sending a field named conflict provokes this refusal, and nothing of the form is stored.
        if (r.form.count("conflict")) return send(xml(3, "Password conflict"));
        for (const auto& [k, v] : r.form) settings[k] = v;
        return send(xml(0, "OK"));
    }
    return send(xml(9, "Unknown command"));
}

// ---- websocket -------------------------------------------------------------------------------
void Station::Impl::ServeWebSocket(Link& link, const std::string& key) {
    Conn& c = *link.conn;
    // The accept value of the websocket standard: the client's key followed by this fixed text,
    // hashed with SHA-1 and encoded in Base64. A client refuses the upgrade if it differs.
    std::string accept_src = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char sha[EVP_MAX_MD_SIZE];
    unsigned len = 0;
    EVP_Digest(accept_src.data(), accept_src.size(), sha, &len, EVP_sha1(), nullptr);
    std::string reply =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: " +
        kdx::device::Base64Encode(sha, len) + "\r\nSec-WebSocket-Protocol: nq-ws-api\r\n\r\n";
    if (!c.WriteAll(reply)) return;
    Bump("ws_connect");
    // Ends the link after a completed handshake but before it becomes a subscriber, so no pushed
    // message is queued for it.
    if (owner->faults_.dropMidReply) return;
    {
        // PushWsText and WsSubscribers read the flag under the same connLock. From here on pushed
        // messages are queued for this link.
        std::lock_guard<std::mutex> g(connLock);
        link.wsSubscriber = true;
    }
    // Builds one final, unmasked frame, as a server sends it. Up to 125 bytes the length fits the
    // second byte; above that 126 and two bytes, high one first, follow: 300 bytes give 126, 1,
    // 44. The payload must not exceed 65535 bytes.
    auto frame = [](int opcode, const std::string& payload) {
        std::string f;
        f += static_cast<char>(0x80 | opcode);
        if (payload.size() < 126) {
            f += static_cast<char>(payload.size());
        } else {
            f += static_cast<char>(126);
            f += static_cast<char>(payload.size() >> 8);
            f += static_cast<char>(payload.size() & 0xff);
        }
        return f + payload;
    };
    std::string in;
    while (!stopping) {
        std::deque<std::string> out;
        {
            // The queue is swapped out under its lock and written without it, so a slow client
            // does not hold up PushWsText.
            std::lock_guard<std::mutex> q(link.outLock);
            out.swap(link.out);
        }
        for (auto& t : out) {
            // Messages go out as text unless they start with byte 2, which is dropped: "\x02AB" is
            // sent as a binary frame holding "AB".
            int opcode = 1;
            std::string payload = t;
            if (t.rfind("\x02", 0) == 0) {
                opcode = 2;
                payload = t.substr(1);
            }  // binary marker
            if (!c.WriteAll(frame(opcode, payload))) return;
        }
        // With nothing to read, the loop returns to its top, so stopping and newly queued messages
        // are noticed on a quiet link too.
        if (!c.Readable(20)) continue;
        char buf[4096];
        int n = c.ReadSome(buf, sizeof buf);
        if (n <= 0) return;
        in.append(buf, static_cast<size_t>(n));
        // One read may bring several frames or part of one. Complete frames are handled in turn;
        // an unfinished one stays in the buffer until more bytes arrive.
        for (;;) {
            if (in.size() < 2) break;
            auto b0 = static_cast<unsigned char>(in[0]), b1 = static_cast<unsigned char>(in[1]);
            size_t hl = 2;
            uint64_t plen = b1 & 0x7f;
            if (plen == 126) {
                if (in.size() < 4) break;
                plen = (uint64_t(uint8_t(in[2])) << 8) | uint8_t(in[3]);
                hl = 4;
            } else if (plen == 127)
                return;  // nothing this large is expected from the library
            bool masked = b1 & 0x80;
            // The four mask bytes follow the length. A masked 5-byte message has hl 6, needs 11
            // bytes in all and has its mask at hl - 4 = 2.
            if (masked) hl += 4;
            if (in.size() < hl + plen) break;
            std::string payload = in.substr(hl, plen);
            if (masked)
                for (size_t i = 0; i < payload.size(); ++i) payload[i] ^= in[hl - 4 + (i % 4)];
            // Removed before the opcode is looked at, so that every continue below moves on to the
            // next frame.
            in.erase(0, hl + plen);
            int opcode = b0 & 0x0f;
            if (opcode == 8) {
                c.WriteAll(frame(8, ""));
                return;
            }
            if (opcode == 9) {
                // A ping is answered with its own payload, as the standard asks of a pong.
                if (!c.WriteAll(frame(10, payload))) return;
                continue;
            }
            if (opcode != 1 && opcode != 2) continue;
            {
                std::lock_guard<std::mutex> g(lock);
                wsReceived.push_back(payload);
            }
            // A lone line break is answered with the same; it is recorded in WsReceived() like
            // other messages.
            if (payload == "\r\n" && !c.WriteAll(frame(1, "\r\n"))) return;
        }
        // The largest frame accepted above takes 4 + 4 + 65535 = 65543 bytes, so waiting for the
        // rest of one stays below this bound.
        if (in.size() > 70000) return;
    }
}

// ---- state access ----------------------------------------------------------------------------
std::vector<HttpCard> Station::HttpCards() const {
    // This and the getters below return a copy made under the lock, a snapshot that later requests
    // do not change.
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->httpCards;
}
void Station::AddHttpCards(const std::vector<HttpCard>& cards) {
    std::lock_guard<std::mutex> g(impl_->lock);
    for (const HttpCard& c : cards) impl_->httpCards.push_back(impl_->StoredCard(c));
}
std::vector<HttpCard> Station::HttpGroups() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->httpGroups;
}
void Station::AddHttpLogs(const std::vector<HttpLogItem>& items) {
    std::lock_guard<std::mutex> g(impl_->lock);
    impl_->httpLogs.insert(impl_->httpLogs.end(), items.begin(), items.end());
}
uint32_t Station::NextHttpLogId() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    uint32_t next = 1;
    // Looks at every item, since the list need not be in order of id: ids 9 and 3 give 10.
    for (const HttpLogItem& l : impl_->httpLogs) next = std::max(next, l.id + 1);
    return next;
}
std::vector<std::string> Station::HttpRequests() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->httpRequests;
}
std::string Station::LastUpload() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->lastUpload;
}
std::vector<Upload> Station::Uploads() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->uploads;
}
int Station::DoorsOpened() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->doorsOpened;
}
std::map<std::string, std::string> Station::Settings() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->settings;
}
void Station::SetSchedulesXml(const std::string& doorSchedules, const std::string& holidays) {
    std::lock_guard<std::mutex> g(impl_->lock);
    // Used from the next request on. An empty text brings back the schedules pushed over the text
    // protocol.
    impl_->doorSchedulesXml = doorSchedules;
    impl_->holidaysXml = holidays;
}
int Station::PushWsText(const std::string& text) {
    // Only queues the text; each link's own thread sends it, so the result counts links queued
    // for, not messages delivered. connLock is taken before outLock, and code that needs both must
    // keep that order.
    std::lock_guard<std::mutex> g(impl_->connLock);
    int n = 0;
    for (auto& c : impl_->conns) {
        if (c->done || !c->wsSubscriber) continue;
        std::lock_guard<std::mutex> q(c->outLock);
        c->out.push_back(text);
        ++n;
    }
    return n;
}
int Station::WsSubscribers() const {
    std::lock_guard<std::mutex> g(impl_->connLock);
    int n = 0;
    for (auto& c : impl_->conns) n += (!c->done && c->wsSubscriber) ? 1 : 0;
    return n;
}
std::vector<std::string> Station::WsReceived() const {
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->wsReceived;
}
void Station::ExpireSessions() {
    std::lock_guard<std::mutex> g(impl_->lock);
    // The next request with an old cookie gets 401. Open websockets carry on, as their session is
    // checked only at the upgrade, and login challenges already handed out stay valid.
    impl_->sessions.clear();
}

}  // namespace doorsim
