#include "tools/doorsim/Control.h"

#include <sstream>

#include "tools/doorsim/DoorStation.h"

namespace doorsim {

namespace {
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
    if (verb == "up") return st.Start(target->mctp, target->http) ? "ok" : "error cannot listen";
    if (verb == "logs") {
        uint32_t date = 0, index = 0, count = 0;
        in >> date >> index >> count;
        std::vector<TcpLogRecord> records(count);
        for (uint32_t i = 0; i < count; ++i) {
            records[i].date = date;
            records[i].time = 80000 + i % 3600;
            records[i].card = 1000 + i;
            records[i].kind = 0x10000000u;
        }
        st.AddTcpLogs(date, index, records);
        return "ok " + std::to_string(count);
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
    return "error unknown command " + verb;
}

}  // namespace doorsim
