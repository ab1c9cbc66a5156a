/*
 * Turns one line of text into calls on a named station and builds the one-line reply.
 * ControlCommand reads the verb and the station name, looks the station up and handles the
 * lifecycle and text-protocol verbs itself. For other verbs it hands the same stream, now standing
 * just after the name, to HttpCommand, which also answers an unknown verb. Texts that came from a
 * client are percent-encoded on the HTTP side, so blanks and line feeds in them cannot break up
 * the reply.
 */
#include "tools/doorsim/Control.h"

#include <sstream>

#include "common/crypto/codec.h"
#include "tools/doorsim/DoorStation.h"
#include "tools/doorsim/RecordList.h"

namespace doorsim {

namespace {
// Translates just the pair backslash and "n". A backslash before another character, or at the very
// end, stays as it is, so "a\tb" keeps its backslash.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Records of the HTTP side as one line: "k=v&k=v" each (values
// percent-encoded, so a text shows exactly what arrived), records
// separated by blanks.
std::string Records(const std::vector<HttpCard>& records) {
    std::string out;
    for (const HttpCard& r : records) {
        std::string one;
        for (const auto& [k, v] : r) one += (one.empty() ? "" : "&") + k + "=" + kdx::crypto::PercentEncode(v);
        out += (out.empty() ? "" : " ") + one;
    }
    return out;
}

std::string HttpCommand(const std::string& verb, std::istringstream& in, Station& st) {
    if (verb == "httplogs") {
        uint32_t date = 0, count = 0;
        in >> date >> count;
        // Shared by all stations and kept between commands, so a second httplogs goes on counting
        // where the first ended and no id is repeated.
        static uint32_t nextId = 1000;
        std::vector<HttpLogItem> items(count);
        for (uint32_t i = 0; i < count; ++i) {
            items[i].id = nextId++;
            // The minutes run from 10 to 59 and then start again: item 49 is at 08:59 and item 50
            // at 08:10, the time of item 0. Tell such items apart by id.
            items[i].time = std::to_string(date) + "08" + std::to_string(10 + i % 50) + "00";
            items[i].type = i % 2 ? 302 : 100;
            items[i].door = 2;
        }
        st.AddHttpLogs(items);
        return "ok " + std::to_string(count);
    }
    if (verb == "ws") {
        std::string text;
        std::getline(in >> std::ws, text);
        return "ok " + std::to_string(st.PushWsText(Unescape(text)));
    }
    if (verb == "wsrecv") {
        std::string out;
        for (const std::string& t : st.WsReceived()) out += (out.empty() ? "" : " ") + kdx::crypto::PercentEncode(t);
        return "ok " + out;
    }
    if (verb == "httpcards") return "ok " + Records(st.HttpCards());
    if (verb == "httpgroups") return "ok " + Records(st.HttpGroups());
    if (verb == "settings") return "ok " + Records({st.Settings()});
    if (verb == "uploads") {
        std::vector<HttpCard> list;
        for (const Upload& u : st.Uploads())
            list.push_back({{"data_type", u.dataType}, {"file", u.fileName}, {"content", u.content}});
        return "ok " + Records(list);
    }
    if (verb == "count") {
        std::string key;
        in >> key;
        return "ok " + std::to_string(st.Counter(key));
    }
    if (verb == "expire") {
        st.ExpireSessions();
        return "ok";
    }
    if (verb == "cert") {
        int other = 0;
        in >> other;
        // Set before the hash is asked for, since CertificateSha256 goes by this flag; the reply
        // names the certificate just chosen.
        st.Fault().otherCertificate = other != 0;
        return "ok " + st.CertificateSha256();
    }
    return "error unknown command " + verb;
}
}  // namespace

std::string ControlCommand(const std::string& line, std::vector<NamedStation>& stations) {
    std::istringstream in(line);
    std::string verb, name;
    in >> verb >> name;
    NamedStation* target = nullptr;
    for (auto& s : stations)
        if (s.name == name) target = &s;
    if (!target) return "error no station " + name;
    Station& st = *target->station;
    if (verb == "alarm") {
        std::string text;
        std::getline(in >> std::ws, text);
        return "ok " + std::to_string(st.PushAlarmText(Unescape(text)));
    }
    if (verb == "down") {
        st.Stop();
        return "ok";
    }
    // The TLS port is read from the station as an argument, before Start runs and resets it to 0.
    if (verb == "up") return st.Start(target->mctp, target->http, st.TlsPort()) ? "ok" : "error cannot listen";
    if (verb == "logs") {
        uint32_t date = 0, index = 0, count = 0;
        in >> date >> index >> count;
        std::vector<TcpLogRecord> records(count);
        for (uint32_t i = 0; i < count; ++i) {
            records[i].date = date;
            records[i].time = TimeAfter(80000, i);
            records[i].card = 1000 + i;
            records[i].kind = 0x10000000u;
        }
        st.AddTcpLogs(date, index, records);
        return "ok " + std::to_string(count);
    }
    if (verb == "records") {
        std::string path;
        uint32_t index = 1;
        in >> path;
        // A failed read stores 0 in index, so the default has to be put back here.
        if (!(in >> index)) index = 1;
        std::vector<ListedRecord> list;
        std::string error;
        if (!ReadRecordList(path, &list, &error)) return "error " + error;
        AddListedRecords(st, list, index);
        return "ok " + std::to_string(list.size());
    }
    if (verb == "cards") {
        std::string out;
        for (const PERSONEL_UNIT& p : st.Cards()) out += (out.empty() ? "" : ",") + std::string(p.CardNum);
        return "ok " + out;
    }
    if (verb == "schedules") {
        std::string out;
        for (const auto& [code, text] : st.PushedSchedules()) out += code + "=" + text + ";";
        return "ok " + out;
    }
    if (verb == "doors") return "ok " + std::to_string(st.DoorsOpened());
    return HttpCommand(verb, in, st);
}

}  // namespace doorsim
