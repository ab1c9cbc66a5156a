#pragma once
// A door-station simulator: the device side of the stations' text protocol
// (login blocks, card and schedule records, access-log pages, alarm events,
// keep-door-open), of their HTTP(S) configuration interface and of their
// websocket event stream. Test code: it listens on 127.0.0.1 only, keeps its
// state in memory and can be told to misbehave.
//
// Sections: records / configuration and faults / the station
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "egserver/device/CardRecords.h"
#include "egserver/device/LogWire.h"
#include "egserver/device/StationSecrets.h"

namespace doorsim {

// ---- records -------------------------------------------------------------------
// One access-log record of the text protocol (48 bytes on the wire).
using TcpLogRecord = kdx::logwire::TcpLogRecord;

// One item of the HTTP access-log pages.
struct HttpLogItem {
    uint32_t id = 0;
    std::string time;  // "yyyymmddhhmmss"
    int type = 0, virtualNum = 0, door = 0;
    std::string sip, name;
    std::string card;  // "card_num"; not sent when empty
};

// A card holder of the HTTP interface: the form fields as the station keeps them.
using HttpCard = std::map<std::string, std::string>;

// Where the station uploads its pictures ("CMD:RECORD_SERVER_URL"): the
// receiver's host and port and the FTP account, decoded.
struct UploadAddress {
    std::string host;
    int port = 0;
    std::string ftpUser, ftpPassword;
};

// A user file the HTTP import took: its data type, file name and bytes.
struct Upload {
    std::string dataType, fileName, content;
};

// ---- configuration and faults ------------------------------------------------------
struct StationConfig {
    std::string name = "station";
    // Where the services listen: a loopback address (127.x.y.z) of its own
    // lets many stations share a machine. fixedServicePorts also opens the
    // text-protocol services on their fixed ports (log 8081, cards 8082),
    // as a real station has them beside the stream port (the program opens
    // them for a station on an address of its own unless told fixed=0).
    std::string bindAddress = "127.0.0.1";
    bool fixedServicePorts = false;
    // The card list reports card numbers as a station keeps them: 8
    // hexadecimal digits, least significant byte first (decimal numbers that
    // fit 32 bits; other texts as they are).
    bool hexCardNumbers = false;
    // Text-protocol services (card, log, alarm centre, keep-door-open).
    std::string user = "admin";
    std::string password = "pass";
    int cardVersion = 1;  // record version the card service announces
    int loginResult = 1;  // 1 accepted; 5 the special refusal
    // HTTP interface: the station's web user and, beside it, the management
    // server's account, both with the web password.
    std::string webUser = "admin";
    std::string managerUser = "kdxmgr";
    std::string webPassword = "webpass";
    std::string doorPin = "1234";
    std::string loginConstant = kdx::station::kDefaultLoginConstant;
    bool openDoorEnabled = true;
    bool https = false;
    int logPageMax = 150;                   // items per access-log page
    std::string importPassword = "import";  // of the prepared (".sec") user files
    int doorOpenMode = 1;                   // P15424 of the door config: 2 opens by PIN and password
    int lockDuration = 5;                   // P15683
    // Talk ("CMD:TALK" on the text-protocol port): whether the station
    // accepts it, and what it sends once it has (its side of the talk).
    bool talkAccept = true;
    std::string talkAudio;
    int talkCodec = 0;  // a third value of the talk reply naming the codec (0: none)
    // The TLS text-protocol service (keep-door-open, door control with a
    // challenge answered from password, alarm output) on a port of its own,
    // with the station's certificate; off unless asked for.
    bool tlsControl = false;
    // What the LAN search reply tells about the station.
    std::string mac = "02:00:00:00:00:01";
    std::string model = "DS-7100";
    std::string version = "1.0.0";
};

struct Faults {
    std::atomic<bool> dropMidReply{false};       // close the connection half-way through a reply
    std::atomic<int> slowMs{0};                  // wait before every reply
    std::atomic<bool> malformed{false};          // replies without their fields or end marks
    std::atomic<bool> truncated{false};          // a reply cut short, then the connection held open
    std::atomic<bool> lieCounts{false};          // announce more records than follow
    std::atomic<bool> otherCertificate{false};   // present a second certificate over TLS
    std::atomic<bool> dataFollows{false};        // HTTP login: "200 Data follows" without XML
    std::atomic<bool> refuseConnections{false};  // close each connection at once
    std::atomic<int> resCode{0};                 // HTTP: result code of the next replies (0: normal)
    std::atomic<bool> rejectSessions{false};     // HTTP: logins succeed, every request behind them gets 401
};

// Connections served at once by all stations of this process (each by a
// thread of its own while it lasts); a connection past the bound is closed
// at once, as a busy station does. 256 unless set.
void SetConnectionLimit(int limit);

// ---- the station ----------------------------------------------------------------------
class Station {
public:
    explicit Station(StationConfig config);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Listens on 127.0.0.1 (port 0: a free one); the TLS service only with
    // tlsControl. False when a port is taken.
    bool Start(int mctpPort = 0, int httpPort = 0, int tlsPort = 0);
    void Stop();
    int MctpPort() const { return mctpPort_; }
    int HttpPort() const { return httpPort_; }
    int TlsPort() const { return tlsPort_; }
    StationConfig& Config() { return config_; }
    Faults& Fault() { return faults_; }
    // SHA-256 of the certificate presented now (64 lowercase hex digits).
    std::string CertificateSha256() const;
    // The station's answer to a LAN search probe (NetParam and its padding).
    std::vector<uint8_t> SearchReply() const;

    // Text-protocol state.
    void AddCard(const PERSONEL_UNIT& person);
    std::vector<PERSONEL_UNIT> Cards() const;
    std::vector<std::vector<uint8_t>> ReceivedCardRecords() const;
    std::vector<std::vector<uint8_t>> ReceivedSchedules() const;
    // The pushed schedules as the web interface shows them: setting code
    // (P15200.. card schedules, P15250.. holidays) to text.
    std::map<std::string, std::string> PushedSchedules() const;
    void AddTcpLogs(uint32_t date, uint32_t index, const std::vector<TcpLogRecord>& records);
    // Requests of the log service as received: {date, index, offset}.
    std::vector<std::vector<uint32_t>> LogRequests() const;
    std::string KeepDoorText() const;
    void SetKeepDoorText(const std::string& text);
    // Door numbers of the door controls the station carried out (0: close).
    std::vector<int> DoorControls() const;
    // The alarm output of a channel as last switched (text or HTTP form);
    // -1 when never switched.
    int AlarmOutput(int channel) const;
    // The upload address last set with the station's account (empty host: none).
    UploadAddress UploadTarget() const;
    // Sends raw text to every subscribed alarm-centre link; returns how many.
    int PushAlarmText(const std::string& text);
    int AlarmSubscribers() const;
    int Counter(const std::string& name) const;  // "alarm_login", "alarm_keepalive", "log_login", "talk", ...
    // Talk and broadcast ("CMD:BROADCAST", answered the same way): the
    // commands as received and the bytes the talking peer sent.
    std::vector<std::string> TalkCommands() const;
    std::string TalkReceived() const;

    // HTTP state.
    std::vector<HttpCard> HttpCards() const;
    // Card holders as the station's own list has them (each gets a uuid).
    void AddHttpCards(const std::vector<HttpCard>& cards);
    std::vector<HttpCard> HttpGroups() const;
    void AddHttpLogs(const std::vector<HttpLogItem>& items);
    // One above the highest access-log item id held (1 when none).
    uint32_t NextHttpLogId() const;
    std::vector<std::string> HttpRequests() const;  // "METHOD target" lines, in order
    std::string LastUpload() const;
    std::vector<Upload> Uploads() const;
    int DoorsOpened() const;
    std::map<std::string, std::string> Settings() const;
    void SetSchedulesXml(const std::string& doorSchedules, const std::string& holidays);
    // Sends a text message to every open websocket; returns how many.
    int PushWsText(const std::string& text);
    int WsSubscribers() const;
    std::vector<std::string> WsReceived() const;
    void ExpireSessions();

    struct Impl;

private:
    StationConfig config_;
    Faults faults_;
    int mctpPort_ = 0;
    int httpPort_ = 0;
    int tlsPort_ = 0;
    std::unique_ptr<Impl> impl_;
};

}  // namespace doorsim
