#pragma once
// The device side of the client protocol: the device, device-group, door,
// card and synchronisation commands, the device data codes and the device
// and record-file kinds of the configuration import. They work on the
// runtime's device map (server/devices/DeviceMap.h): a command looks its
// device up, lets the map's lock go and only then talks to the station.
class DeviceMap;
class DeviceSearch;

// Puts every device command, data code and import kind into their tables;
// the map and the search live as long as the listener runs.
void RegisterDeviceProtocol(DeviceMap& devices, DeviceSearch& search);
