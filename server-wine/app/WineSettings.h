#pragma once
// The older build's settings from Data\config.ini: those it shares with
// KDXServer (instance name, window titles, first listen settings, verifier
// rounds) and its default account, read once at start-up.
#include <string>

#include "server/app/ServerSettings.h"

struct WineSettings {
    ServerSettings shared;
    // [KDXServer] AdminName and AdminPassword: the account the first login
    // makes in an empty tbUser (both "quorv" unless set).
    std::string adminName = "quorv";
    std::string adminPassword = "quorv";
};

// programDir with a trailing separator.
WineSettings LoadWineSettings(const std::wstring& programDir);
