#pragma once
// The readers of the recorders' list replies: preset, channel and record
// lists scanned out of the reply body, and the remote talk channel list.
// Pure functions over outside text: entries are appended at the list's count
// up to the array's capacity, never beyond.
#include <string>

#include "netclient/NQNetClient.h"

namespace netclient::recorder {

// Each reader starts at the quoted word its list begins with ("Data" or
// "Records"); false when the body has none (nothing appended then).
bool ScanPresets(const std::string& body, RecorderPresetList* list);
// Entries whose address is not four dotted numbers are not counted.
bool ScanChannels(const std::string& body, RecorderChannelList* list);
// A record whose type is a list ("1,4") gives one entry per type (at most
// seven); an entry cut short by the end of the body is not counted.
bool ScanRecords(const std::string& body, RecorderRecordList* list);
// Comma-separated numbers into out (at most capacity); the number of items,
// that is the commas plus one (an empty list is one item 0).
int ReadNumberItems(const std::string& list, int* out, int capacity);

}  // namespace netclient::recorder
