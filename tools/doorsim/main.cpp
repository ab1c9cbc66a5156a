// kdx-doorsim: runs one or more simulated door stations until SIGINT/SIGTERM.
// Usage() below is the reference of its options; docs/door-stations.md has
// examples. Commands on standard input drive the stations (Control.h).
#include <atomic>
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
#include "tools/doorsim/RecordList.h"
#include "tools/doorsim/SearchResponder.h"

namespace {
// The signal may run its handler on any of the stations' threads, so the
// flag the main loop reads is an atomic (lock-free, so safe in a handler).
std::atomic<bool> g_stop{false};
// Breaks the build on a platform where the flag would need a lock, since a handler that interrupts
// the lock's holder could then wait forever.
static_assert(std::atomic<bool>::is_always_lock_free);
void OnSignal(int) { g_stop.store(true); }

// The caller picks the stream: standard output for --help, which exits with 0, and standard error
// for a bad argument, which exits with 2. The program name fills the single %s of the text.
void Usage(std::FILE* to, const char* program) {
    std::fprintf(to,
                 "usage: %s [--station KEY=VALUE,...]... [--search ADDR] [--connections N] [--help]\n"
                 "\n"
                 "Runs simulated door stations on loopback addresses until SIGINT or SIGTERM.\n"
                 "Without --station one station with the defaults runs.\n"
                 "\n"
                 "Options:\n"
                 "  --station KEYS     one station; KEYS is a comma-separated list of the keys below\n"
                 "  --search ADDR      answer LAN search probes on ADDR, UDP port 6789\n"
                 "  --connections N    serve at most N connections at once, all stations together\n"
                 "                     (default 256); one past it is closed at once\n"
                 "  --help             print this text and exit\n"
                 "\n"
                 "Station keys (ports of 0 pick free ones):\n"
                 "  name=A             the station's name in the commands (default \"station\")\n"
                 "  addr=127.x.y.z     listen on this loopback address (default 127.0.0.1)\n"
                 "  mctp=PORT          text-protocol port (card, log, alarm-centre services)\n"
                 "  http=PORT          HTTP configuration port\n"
                 "  https=0|1          serve the HTTP interface over TLS\n"
                 "  tls=PORT           open the TLS text-protocol service (keep-door-open, door\n"
                 "                     control, alarm output); its port ends the station's line\n"
                 "  fixed=0|1          also listen on the fixed service ports 8081 (log), 8082 (cards)\n"
                 "                     (default: 1 on an address other than 127.0.0.1, else 0)\n"
                 "  user=U password=P  text-protocol account, also the stream account (admin / pass)\n"
                 "  webuser=U webpassword=P  HTTP account (admin / webpass); the management\n"
                 "                     server's account \"kdxmgr\" has the same password\n"
                 "  pin=1234           door PIN\n"
                 "  importpw=P         password of prepared user files (import)\n"
                 "  openmode=N         the door configuration's open mode (1)\n"
                 "  hexcards=1         list card numbers the stations' hexadecimal way\n"
                 "  mac=02:00:00:00:00:07  MAC address told to the LAN search\n"
                 "  model=TEXT         model told to the LAN search\n"
                 "  talk=0             refuse talk requests\n"
                 "  logs=N             seed N made-up access records: day file 20240101 index 1,\n"
                 "                     cards 1..N, one second apart from 00:00:01; HTTP ids 1..N\n"
                 "  records=FILE       seed the access records listed in FILE, one per line:\n"
                 "                     card,yyyymmddhhmmss,door,kind (kind 1 card punch, 3 virtual\n"
                 "                     number; '#' starts a comment line); each date's day file\n"
                 "                     index 1, HTTP items after those held\n"
                 "  drop=1 slow=MS malformed=1 truncated=1 lie=1 othercert=1  faults\n"
                 "\n"
                 "Each station prints one line when it listens:\n"
                 "  station <name> mctp <port> http <port> https <0|1> sha256 <fingerprint> [tls <port>]\n"
                 "then the program prints \"ready\" and reads commands on standard input, one per\n"
                 "line, each answered with one line (\"ok ...\" or \"error ...\"):\n"
                 "  logs NAME DATE INDEX N    add N made-up records to a day file (cards 1000.., from 08:00:00)\n"
                 "  records NAME FILE [INDEX] add the records listed in FILE (day files of INDEX, default 1)\n"
                 "  httplogs NAME DATE N      add N made-up HTTP access-log items of that date\n"
                 "  alarm NAME TEXT  ws NAME TEXT  wsrecv NAME  down NAME  up NAME  cards NAME\n"
                 "  schedules NAME  doors NAME  httpcards NAME  httpgroups NAME  settings NAME\n"
                 "  uploads NAME  count NAME KEY  expire NAME  cert NAME 0|1\n",
                 program);
}
}  // namespace

// Parses all arguments first, then seeds and starts the stations in the order given, then serves
// commands until a signal sets g_stop. Returns 0 after --help or a signalled stop, 1 when a
// station or the search cannot listen, and 2 for a bad argument or record list.
int main(int argc, char** argv) {
    // What one --station option asked for, held until all arguments are parsed. The ports stay
    // outside cfg because Start takes them, and the seed records and faults because they are
    // applied to the station once it is constructed.
    struct StationArgs {
        doorsim::StationConfig cfg;
        int mctp = 0, http = 0, tls = 0, logs = 0, slow = 0;
        std::vector<doorsim::ListedRecord> records;
        bool drop = false, malformed = false, truncated = false, lie = false, otherCert = false;
    };
    std::vector<StationArgs> stationArgs;
    std::string searchAddress;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage(stdout, argv[0]);
            return 0;
        }
        // An option with a value matches only if another argument follows; the ++i then consumes
        // that value so that the loop does not read it as an option. Given twice, the last address
        // wins.
        if (std::strcmp(argv[i], "--search") == 0 && i + 1 < argc) {
            searchAddress = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--connections") == 0 && i + 1 < argc) {
            // One limit for the whole process, not per station. atoi turns text that is not a
            // number into 0.
            doorsim::SetConnectionLimit(std::atoi(argv[++i]));
            continue;
        }
        // Also reached by --search, --connections or --station as the last argument: without its
        // value it matches nothing above and is reported as unknown.
        if (std::strcmp(argv[i], "--station") != 0 || i + 1 >= argc) {
            std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[i]);
            Usage(stderr, argv[0]);
            return 2;
        }
        StationArgs s;
        bool fixedGiven = false;
        std::string arg = argv[++i];
        size_t pos = 0;
        // Walks the comma-separated keys. For "name=A,http=0" the first comma is at 6, so the
        // second round starts at 7, finds no comma and takes the rest. The <= lets an empty list
        // or a trailing comma yield one empty key, which is refused below as unknown.
        while (pos <= arg.size()) {
            size_t comma = arg.find(',', pos);
            std::string kv = arg.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            size_t eq = kv.find('=');
            // Only the first '=' splits, so a value may contain '=' but not a comma. A key without
            // '=' gets an empty value: a number then becomes 0, and a flag compared with "1"
            // becomes false.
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
                // Naming the key turns the service on whatever its value, so tls=0 means the
                // service on a free port, not no service.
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
            else if (k == "fixed") {
                // Noting that the key was given lets fixed=0 hold on an address of its own, where
                // the rule after the loop would otherwise turn the ports on.
                s.cfg.fixedServicePorts = v == "1";
                fixedGiven = true;
            } else if (k == "hexcards")
                s.cfg.hexCardNumbers = v == "1";
            else if (k == "mac")
                s.cfg.mac = v;
            else if (k == "model")
                s.cfg.model = v;
            else if (k == "importpw")
                s.cfg.importPassword = v;
            else if (k == "openmode")
                s.cfg.doorOpenMode = std::atoi(v.c_str());
            else if (k == "records") {
                // The list is read during parsing, so a bad file ends the program before any
                // station has started.
                std::string error;
                if (!doorsim::ReadRecordList(v, &s.records, &error)) {
                    std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
                    return 2;
                }
            } else {
                std::fprintf(stderr, "%s: unknown station key \"%s\"\n", argv[0], k.c_str());
                Usage(stderr, argv[0]);
                return 2;
            }
            if (comma == std::string::npos) break;
            pos = comma + 1;
        }
        // A station on an address of its own has the fixed service ports a
        // real one has (the log pull and card sync of text-protocol models
        // use them); on the shared 127.0.0.1 only when asked.
        if (!fixedGiven) s.cfg.fixedServicePorts = s.cfg.bindAddress != "127.0.0.1";
        stationArgs.push_back(s);
    }
    // This station skips the address rule above and keeps the fixedServicePorts value that
    // StationConfig starts with.
    if (stationArgs.empty()) stationArgs.push_back(StationArgs{});

    // A peer that hangs up mid-write ends that connection, not the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::vector<doorsim::NamedStation> stations;
    // Records and faults go into each station before Start, so that even its first connection
    // meets them. The stations start one after another, and the first that cannot listen ends the
    // program.
    for (auto& s : stationArgs) {
        auto st = std::make_unique<doorsim::Station>(s.cfg);
        std::vector<doorsim::TcpLogRecord> tcp;
        std::vector<doorsim::HttpLogItem> http;
        // Counts from 1 because i serves as card number, HTTP id and seconds past midnight at
        // once: logs=3 gives cards 1 to 3 and ids 1 to 3. The HTTP items all share one time and
        // differ only by id.
        for (int i = 1; i <= s.logs; ++i) {
            doorsim::TcpLogRecord r;
            r.date = 20240101;
            r.time = doorsim::TimeAfter(0, static_cast<uint32_t>(i));
            r.card = static_cast<uint32_t>(i);
            r.kind = 0x10000000u;
            tcp.push_back(r);
            doorsim::HttpLogItem h;
            h.id = static_cast<uint32_t>(i);
            h.time = "20240101080000";
            h.type = 100;
            http.push_back(h);
        }
        // Without this test a station with logs=0 would be handed an empty list for the day file.
        if (s.logs > 0) {
            st->AddTcpLogs(20240101, 1, tcp);
            st->AddHttpLogs(http);
        }
        // Comes after the made-up records, so that the listed HTTP items follow the ones seeded
        // above.
        if (!s.records.empty()) doorsim::AddListedRecords(*st, s.records, 1);
        // A reference, so the assignments below change the station's own faults and not a copy.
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
        // Prints the ports read back from the station rather than those asked for, because a
        // requested 0 has become a real port by now. A program that starts the simulator can learn
        // them from this line.
        std::printf("station %s mctp %d http %d https %d sha256 %s", s.cfg.name.c_str(), st->MctpPort(), st->HttpPort(),
                    s.cfg.https ? 1 : 0, st->CertificateSha256().c_str());
        if (s.cfg.tlsControl) std::printf(" tls %d", st->TlsPort());
        std::printf("\n");
        // Standard output to a pipe is buffered in blocks, so without the flush a waiting reader
        // would not see the line yet.
        std::fflush(stdout);
        // Read before the braces below, which are evaluated left to right: after std::move(st) the
        // pointer is null and can no longer be asked.
        const int mctpPort = st->MctpPort(), httpPort = st->HttpPort();
        stations.push_back({s.cfg.name, std::move(st), mctpPort, httpPort});
    }
    doorsim::SearchResponder search;
    if (!searchAddress.empty()) {
        // Borrowed pointers: the stations vector keeps ownership and must outlive the search's use
        // of them.
        std::vector<const doorsim::Station*> all;
        for (auto& s : stations) all.push_back(s.station.get());
        if (!search.Start(searchAddress, 6789, all)) {
            std::fprintf(stderr, "search %s: cannot listen\n", searchAddress.c_str());
            return 1;
        }
    }
    // Printed only once all stations and the search, if asked for, are listening, so a driver may
    // connect as soon as it reads this.
    std::printf("ready\n");
    std::fflush(stdout);

    // Commands on standard input, one per line; an input that ends leaves
    // the stations running until a signal.
    std::string pending;
    bool input = true;
    // Each round waits at most about 100 ms, in poll or in usleep, which bounds how long a signal
    // goes unnoticed while no command runs.
    while (!g_stop) {
        pollfd p{0, POLLIN, 0};
        if (!input || ::poll(&p, 1, 100) <= 0) {
            // At end of input poll would report descriptor 0 as ready at once each time and the
            // loop would spin, so it is no longer polled and a plain sleep takes its place.
            if (!input) ::usleep(100 * 1000);
            continue;
        }
        char buf[4096];
        const ssize_t n = ::read(0, buf, sizeof buf);
        // End of input (0) and a read error (-1) are treated alike: no more commands are read.
        if (n <= 0) {
            input = false;
            continue;
        }
        // A read may end in the middle of a line or hold several. After "cards A\nlogs" the loop
        // below runs "cards A" and keeps "logs" until its newline arrives.
        pending.append(buf, static_cast<size_t>(n));
        for (size_t nl; (nl = pending.find('\n')) != std::string::npos;) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            // An empty line gets no answer, so a driver that counts answers must not count it.
            if (line.empty()) continue;
            std::printf("%s\n", doorsim::ControlCommand(line, stations).c_str());
            std::fflush(stdout);
        }
        // What is left here has no newline yet; dropping it past 64 KB keeps endless input from
        // growing the buffer without bound.
        if (pending.size() > 65536) pending.clear();
    }
    // The search goes first because it was given pointers to the stations.
    search.Stop();
    for (auto& st : stations) st.station->Stop();
    return 0;
}
