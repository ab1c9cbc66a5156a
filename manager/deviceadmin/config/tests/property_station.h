#pragma once
// The door station the property page suites talk to: kdx-doorsim station
// "A" on a loopback address of its own, with the logins and PIN that
// e2e::DeviceItem gives the server's record of it.
#include <string>

#include "tests/e2e/server_devices/StationEvents.h"

namespace proptest {

// The station's address; the simulator is left stopped when no attempt started it.
inline std::string StartStation(e2e::DoorSim& sim) {
    std::string addr;
    for (int attempt = 0; attempt < 5 && !sim.StationPorts("A").mctp; ++attempt) {
        addr = e2e::RandomLoopback();
        if (!sim.Start({"--station", "name=A,mctp=0,http=0,fixed=1,addr=" + addr +
                                         ",user=admin,password=pass,webuser=admin,webpassword=webpass,pin=1234"}))
            sim.Stop();
    }
    return addr;
}

}  // namespace proptest
