#pragma once
// The older build's device table as the upload receiver reads it: tbDevice
// of data\serverdata.db3, texts in the system code page, passwords sealed
// with the server's Data\secret.key (kdx::wine::OpenSecret).
#include <vector>

#include "recordserver/ReceiverDevices.h"

namespace kdx::wine {

// The contract of ReadDevices (recordserver/ReceiverDevices.h).
int ReadOlderDevices(CAdoDatabase& db, std::vector<ReceiverRow>* rows, const DeviceLog& log = {});

}  // namespace kdx::wine
