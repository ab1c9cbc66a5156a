// kdx-doorsim: runs one or more simulated door stations until SIGINT/SIGTERM.
//
//   kdx-doorsim --station name=A,mctp=0,http=0,user=admin,password=pass,
//               webuser=admin,webpassword=webpass,pin=1234,https=0 [--station ...]
//
// Further keys: logs=N seeds N access-log records (text protocol, day file
// 20240101 index 1) and N log items (HTTP, ids 1..N); drop=1, slow=MS,
// malformed=1, truncated=1, lie=1, othercert=1 switch faults on; talk=0
// refuses talk requests (answered "@channel@0@"); tls=PORT opens the TLS
// text-protocol service (keep-door-open, door control with a challenge
// answered from the password, alarm output; 0 a free port, printed as
// " tls <port>" at the end of the station's line); addr=A listens on that
// loopback address, fixed=1 also on the fixed service ports
// 8081 and 8082, hexcards=1 lists card numbers the stations' hexadecimal
// way, mac=02:00:00:00:00:07 is told to the LAN search, importpw=P is the
// password of prepared user files, openmode=N the door config's open mode.
//
//   --search ADDR           answers LAN search probes on ADDR, UDP port 6789
//   --connections N         serves at most N connections at once, all
//                           stations together (default 256); one past it
//                           is closed at once
//
// Ports of 0 pick free ones. Each station prints one line when it listens:
//   station <name> mctp <port> http <port> https <0|1> sha256 <fingerprint>
// then "ready". Commands on standard input drive the stations (Control.h).
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "tools/doorsim/Control.h"
#include "tools/doorsim/DoorStation.h"
#include "tools/doorsim/SearchResponder.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    struct StationArgs {
        doorsim::StationConfig cfg;
        int mctp = 0, http = 0, tls = 0, logs = 0, slow = 0;
        bool drop = false, malformed = false, truncated = false, lie = false, otherCert = false;
    };
    std::vector<StationArgs> stationArgs;
    std::string searchAddress;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--search") == 0 && i + 1 < argc) {
            searchAddress = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--connections") == 0 && i + 1 < argc) {
            doorsim::SetConnectionLimit(std::atoi(argv[++i]));
            continue;
        }
        if (std::strcmp(argv[i], "--station") != 0 || i + 1 >= argc) {
            std::fprintf(stderr,
                         "usage: %s --station name=A,mctp=0,http=0,user=U,password=P,"
                         "webuser=U,webpassword=P,pin=1234,https=0 [--station ...]\n",
                         argv[0]);
            return 2;
        }
        StationArgs s;
        std::string arg = argv[++i];
        size_t pos = 0;
        while (pos <= arg.size()) {
            size_t comma = arg.find(',', pos);
            std::string kv = arg.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            size_t eq = kv.find('=');
            std::string k = kv.substr(0, eq), v = eq == std::string::npos ? "" : kv.substr(eq + 1);
            if (k == "name")
                s.cfg.name = v;
            else if (k == "mctp")
                s.mctp = std::atoi(v.c_str());
            else if (k == "http")
                s.http = std::atoi(v.c_str());
            else if (k == "user")
                s.cfg.user = v;
            else if (k == "password")
                s.cfg.password = v;
            else if (k == "webuser")
                s.cfg.webUser = v;
            else if (k == "webpassword")
                s.cfg.webPassword = v;
            else if (k == "pin")
                s.cfg.doorPin = v;
            else if (k == "https")
                s.cfg.https = v == "1";
            else if (k == "tls") {
                s.cfg.tlsControl = true;
                s.tls = std::atoi(v.c_str());
            } else if (k == "logs")
                s.logs = std::atoi(v.c_str());
            else if (k == "slow")
                s.slow = std::atoi(v.c_str());
            else if (k == "drop")
                s.drop = v == "1";
            else if (k == "malformed")
                s.malformed = v == "1";
            else if (k == "truncated")
                s.truncated = v == "1";
            else if (k == "lie")
                s.lie = v == "1";
            else if (k == "othercert")
                s.otherCert = v == "1";
            else if (k == "talk")
                s.cfg.talkAccept = v != "0";
            else if (k == "addr")
                s.cfg.bindAddress = v;
            else if (k == "fixed")
                s.cfg.fixedServicePorts = v == "1";
            else if (k == "hexcards")
                s.cfg.hexCardNumbers = v == "1";
            else if (k == "mac")
                s.cfg.mac = v;
            else if (k == "model")
                s.cfg.model = v;
            else if (k == "importpw")
                s.cfg.importPassword = v;
            else if (k == "openmode")
                s.cfg.doorOpenMode = std::atoi(v.c_str());
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
        stationArgs.push_back(s);
    }
    if (stationArgs.empty()) stationArgs.push_back(StationArgs{});

    // A peer that hangs up mid-write ends that connection, not the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::vector<doorsim::NamedStation> stations;
    for (auto& s : stationArgs) {
        auto st = std::make_unique<doorsim::Station>(s.cfg);
        std::vector<doorsim::TcpLogRecord> tcp;
        std::vector<doorsim::HttpLogItem> http;
        for (int i = 1; i <= s.logs; ++i) {
            doorsim::TcpLogRecord r;
            r.date = 20240101;
            r.time = static_cast<uint32_t>(i % 240000);
            r.card = static_cast<uint32_t>(i);
            r.kind = 0x10000000u;
            tcp.push_back(r);
            doorsim::HttpLogItem h;
            h.id = static_cast<uint32_t>(i);
            h.time = "20240101080000";
            h.type = 100;
            http.push_back(h);
        }
        if (s.logs > 0) {
            st->AddTcpLogs(20240101, 1, tcp);
            st->AddHttpLogs(http);
        }
        doorsim::Faults& f = st->Fault();
        f.slowMs = s.slow;
        f.dropMidReply = s.drop;
        f.malformed = s.malformed;
        f.truncated = s.truncated;
        f.lieCounts = s.lie;
        f.otherCertificate = s.otherCert;
        if (!st->Start(s.mctp, s.http, s.tls)) {
            std::fprintf(stderr, "station %s: cannot listen\n", s.cfg.name.c_str());
            return 1;
        }
        std::printf("station %s mctp %d http %d https %d sha256 %s", s.cfg.name.c_str(), st->MctpPort(), st->HttpPort(),
                    s.cfg.https ? 1 : 0, st->CertificateSha256().c_str());
        if (s.cfg.tlsControl) std::printf(" tls %d", st->TlsPort());
        std::printf("\n");
        std::fflush(stdout);
        const int mctpPort = st->MctpPort(), httpPort = st->HttpPort();
        stations.push_back({s.cfg.name, std::move(st), mctpPort, httpPort});
    }
    doorsim::SearchResponder search;
    if (!searchAddress.empty()) {
        std::vector<const doorsim::Station*> all;
        for (auto& s : stations) all.push_back(s.station.get());
        if (!search.Start(searchAddress, 6789, all)) {
            std::fprintf(stderr, "search %s: cannot listen\n", searchAddress.c_str());
            return 1;
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);

    // Commands on standard input, one per line; an input that ends leaves
    // the stations running until a signal.
    std::string pending;
    bool input = true;
    while (!g_stop) {
        pollfd p{0, POLLIN, 0};
        if (!input || ::poll(&p, 1, 100) <= 0) {
            if (!input) ::usleep(100 * 1000);
            continue;
        }
        char buf[4096];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n <= 0) {
            input = false;
            continue;
        }
        pending.append(buf, static_cast<size_t>(n));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            if (line.empty()) continue;
            std::printf("%s\n", doorsim::ControlCommand(line, stations).c_str());
            std::fflush(stdout);
        }
        if (pending.size() > 65536) pending.clear();
    }
    search.Stop();
    for (auto& st : stations) st.station->Stop();
    return 0;
}
