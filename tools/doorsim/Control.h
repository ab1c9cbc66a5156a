#pragma once
// Commands a test sends to a running kdx-doorsim on its standard input, one
// per line; each is answered with one line on standard output ("ok ..." or
// "error ..."):
//
//   alarm NAME TEXT        push TEXT to the station's alarm-centre links
//                          ("\n" in TEXT stands for a line feed)
//   down NAME              the station vanishes (stops listening, drops links)
//   up NAME                the station comes back on the same ports
//   logs NAME DATE INDEX N adds N access-log records to a day file (cards
//                          1000.., one second apart from 08:00:00)
//   records NAME FILE [INDEX] adds the records listed in FILE (RecordList.h)
//                          to day files of INDEX (default 1) and the HTTP items
//   cards NAME             the station's card numbers, comma-separated
//   schedules NAME         the pushed schedules, "code=text" separated by ";"
//   doors NAME             how many times a door was opened
//
// The HTTP side (records answered as "k=v&k=v" with values percent-encoded,
// records separated by blanks):
//   httplogs NAME DATE N   adds N access-log items of that date (new ids)
//   ws NAME TEXT           push TEXT to the open websocket subscriptions
//   wsrecv NAME            the texts the subscriptions sent, percent-encoded
//   httpcards NAME         the card holders; httpgroups NAME the groups
//   settings NAME          the settings written ("P15200" ...)
//   uploads NAME           the user files imported (data_type, file, content)
//   count NAME KEY         a counter ("keepalive", "del_batch", "csv_rows", ...)
//   expire NAME            ends every session of the station
//   cert NAME 0|1          presents the station's own or a second certificate
#include <memory>
#include <string>
#include <vector>

namespace doorsim {

class Station;

struct NamedStation {
    std::string name;
    std::unique_ptr<Station> station;
    int mctp = 0, http = 0;  // the ports it listens on
};

std::string ControlCommand(const std::string& line, std::vector<NamedStation>& stations);

}  // namespace doorsim
