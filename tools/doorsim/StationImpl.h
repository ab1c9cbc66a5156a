#pragma once
// Private state of the simulated station, shared by its service files.
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/doorsim/DoorStation.h"
#include "tools/doorsim/SimIo.h"

namespace doorsim {

std::string DecodeStd(const std::string& b64);
// bytes random bytes as lowercase hex (at most 32).
std::string RandomHex(int bytes);
// OpenSSL's digest, not the client's own: the simulator checks the client.
std::string Md5Hex(const std::string& s);

// The service a connection came in on.
enum class Service { kMctp, kHttp, kTlsControl };

struct Link {
    Service service = Service::kMctp;
    std::unique_ptr<Conn> conn;
    bool alarmSubscriber = false;  // guarded by connLock
    bool wsSubscriber = false;
    bool done = false;
    std::mutex outLock;
    std::deque<std::string> out;  // texts to push to the peer
};

struct Station::Impl {
    explicit Impl(Station* s) : owner(s) {}
    Station* owner;

    // lifecycle
    std::atomic<bool> stopping{false};
    std::mutex stopLock;
    std::condition_variable stopCv;
    int mctpListen = -1, httpListen = -1, tlsListen = -1;
    std::vector<int> fixedListen;  // 8081, 8082
    // One thread per station accepts on all its services; one thread per
    // connection serves it, joined once it is done.
    std::thread acceptThread;
    struct Worker {
        std::shared_ptr<Link> link;
        std::thread thread;
    };
    std::mutex connLock;
    std::vector<std::shared_ptr<Link>> conns;  // live connections only
    std::vector<Worker> workers;
    CertPair certs;

    // state
    mutable std::mutex lock;
    std::map<std::string, int> counters;
    std::vector<PERSONEL_UNIT> cards;
    std::vector<std::vector<uint8_t>> cardRecords, schedules;
    // Each day file as the station sends it (48-byte records back to back),
    // replaced whole on every addition so that a log connection's snapshot
    // stays valid and costs no copy while the station keeps serving.
    std::map<std::pair<uint32_t, uint32_t>, std::shared_ptr<const std::string>> tcpLogs;
    std::vector<std::vector<uint32_t>> logRequests;
    std::string keepDoor;
    std::vector<HttpCard> httpCards, httpGroups;
    std::vector<HttpLogItem> httpLogs;
    std::vector<std::string> httpRequests, wsReceived;
    std::string lastUpload, doorSchedulesXml, holidaysXml, keepDoorXml;
    std::map<std::string, std::string> settings;
    std::map<std::string, std::string> challenges;      // login challenge per user
    std::map<std::string, std::string> doorChallenges;  // door challenge per id code
    std::vector<std::string> sessions;
    int doorsOpened = 0;
    std::vector<int> doorControls;
    std::map<int, int> alarmOutputs;  // channel -> state
    UploadAddress uploadTarget;
    std::vector<std::string> talkCommands;
    std::string talkReceived;
    std::map<std::string, std::string> pushedSchedules;  // setting code -> text
    std::vector<Upload> uploads;                         // user files of the HTTP import
    uint32_t nextUuid = 1;

    // What the management centre's pushes do to the station (StationCentre.cpp);
    // called with lock held.
    void TakeSchedule(const std::vector<uint8_t>& record);
    void TakeUserUpload(const std::string& csv);
    // The HTTP stations' user CSV (header row of column names) into the cards.
    void TakeHttpUserCsv(const std::string& csv);
    // A card form as the station keeps it: its own uuid, the ID number as listed.
    HttpCard StoredCard(HttpCard form);
    void DeleteCardsById(const std::string& ids);
    std::string DoorSettingsXml() const;
    std::string PushedXml(int firstCode) const;
    std::string WireCardNumber(const char* cardNum) const;

    // Waits ms unless the station stops; false when it stopped.
    bool Pause(int ms);
    void Bump(const std::string& name);
    bool Reply(Conn& c, const std::string& text);

    void AcceptLoop();
    void Serve(int fd, Service service);
    void ReapWorkers();
    void ServeMctp(Link& link);
    void AlarmCenter(Link& link, bool credentials);
    void CardService(Conn& c, bool credentials, bool set, int kind);
    void LogService(Conn& c, bool credentials);
    void KeepControl(Conn& c, const std::string& first);
    void DoorControl(Conn& c, const std::string& first);
    void AlarmOutText(Conn& c, const std::string& block);
    void SetAlarmOutput(int channel, int state);
    void RecordServerUrl(Conn& c, const std::vector<std::string>& fields, bool credentials);
    void Talk(Conn& c, const std::string& first);
    void ServeHttp(Link& link);
    void ServeWebSocket(Link& link, const std::string& key);
};

}  // namespace doorsim
