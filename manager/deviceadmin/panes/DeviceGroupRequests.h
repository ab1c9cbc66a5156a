#pragma once
// The device groups pane's requests and what it reads back: the group
// request of commands 7 and 8, the name rule of the group dialog, and the
// members of each group as the server's device list gives them (each door
// station's "device_group" text, group ids separated by ";").
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// {"id", "name" (system code page), "type": 9, "list": [{"id"}, ...]}.
std::string BuildDeviceGroupRequest(uint32_t id, const std::wstring& name, const std::vector<uint32_t>& members);
// {"id"} of command 9.
std::string BuildDeleteGroupRequest(uint32_t id);
// The name in the system code page fits 127 bytes.
inline constexpr size_t kMaxGroupNameBytes = 127;
bool GroupNameFits(const std::wstring& name);
