#pragma once
// Two kdx-doorsim stations, "A" and "B", on loopback addresses of their own,
// and the device list (command 0) that adds them to a server as "Door A" and
// "Door B". For the door-open suites.
#include <string>

#include "tests/e2e/server_devices/StationEvents.h"

// Starts sim with the two stations; the list to add them, or "" when the
// simulator did not start.
inline std::string StartTwoDoorStations(e2e::DoorSim& sim) {
    std::string addrA, addrB;
    for (int attempt = 0; attempt < 5 && !sim.StationPorts("B").mctp; ++attempt) {
        addrA = e2e::RandomLoopback();
        addrB = e2e::RandomLoopback();
        if (!sim.Start(
                {"--station", "name=A,addr=" + addrA + ",fixed=1", "--station", "name=B,addr=" + addrB + ",fixed=1"}))
            sim.Stop();
    }
    const auto a = sim.StationPorts("A"), b = sim.StationPorts("B");
    if (!b.mctp) return "";
    return "{\"list\":[" + e2e::DeviceItem("Door A", addrA.c_str(), a.mctp, a.http, "1234") + "," +
           e2e::DeviceItem("Door B", addrB.c_str(), b.mctp, b.http, "4321") + "]}";
}
