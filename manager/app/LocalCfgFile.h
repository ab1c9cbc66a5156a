#pragma once
// Reading the frame's local settings block from the client's config.ini
// (section "LocalCfg"), with the defaults of a fresh installation.
#include <string>

#include "manager/shell/LocalCfg.h"

// "X:\Snapshot\" on the last fixed, remote or removable drive the system
// lists; "C:\Snapshot\" when it lists none.
std::wstring DefaultSnapshotPath();

// Fills cfg from the file; keys that are missing keep their defaults.
void ReadLocalCfg(LOCAL_CFG_UNIT& cfg, const std::wstring& iniPath);
