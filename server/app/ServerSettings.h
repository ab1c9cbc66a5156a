#pragma once
// The server's settings from Data\config.ini beside the program, read once at
// start-up. Besides the names and titles the system has always read, the
// defaults of a first start are settings here (they were built in before).
#include <cstdint>
#include <string>

struct ServerSettings {
    std::wstring instanceName = L"KDXServer";             // [STRING] KDXServer
    std::wstring windowText = L"KDXServer";               // [KDXServer] window text (second start)
    std::wstring recordServerTitle = L"KDXRecordServer";  // [KDXRecordServer] window text
    // First start only: the first NetworkCfg row and the master operator.
    std::string firstListenIp = "0.0.0.0";  // [KDXServer] ListenIP
    int firstListenPort = 5000;             // [KDXServer] ListenPort
    std::string adminName = "admin";        // [KDXServer] AdminName
    std::string adminPassword = "quorv";    // [KDXServer] AdminPassword (the client's factory default)
    uint32_t verifierIterations = 600000;   // [KDXServer] VerifierIterations
    // The listener's relay services in plain text (RTSP relay, talk relay,
    // device commands, key query), each for an operator's cookie only.
    bool plainMode = false;  // [KDXServer] PlainMode=1
    // The listener's bounds: connections at once from one source address,
    // and how long one that has not logged in may stay idle.
    int connectionsPerAddress = 256;  // [KDXServer] ConnectionsPerAddress
    int idleWithoutLoginSeconds = 10;  // [KDXServer] IdleWithoutLoginSeconds
    uint32_t logPullSeconds = 300;          // [KDXServer] LogPullSeconds: the devices' access-log pull period
    // [KDXServer] SearchProbeAddress: for tests on one machine, the LAN
    // search probes this IPv4 address alone; empty: the real targets.
    std::string searchProbeAddress;
    std::string httpStationAccount = "kdxmgr";  // [KDXServer] HttpStationAccount: the HTTP door stations' login
};

// Reads programDir + "Data\config.ini" (programDir with a trailing
// separator); missing or empty values keep their defaults.
ServerSettings LoadServerSettings(const std::wstring& programDir);
