#pragma once
// The stations' RTSP source of the client's screen suites (station_rtsp.py
// beside this header: colour bars on a port of its own).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "socket/tests/TestSupport.h"
#include "tests/support/TestPaths.h"

namespace managertest {

// Starts the source in `process` and answers its port; 0, with the failure
// recorded, when it did not say it was ready.
inline int StartStationRtsp(sockwire_test::Process& process) {
    if (!process.Start({sockwire_test::Python(), kdx_test::SourceDir() + "/manager/devices/tests/station_rtsp.py"})) {
        ADD_FAILURE() << "station_rtsp.py did not start";
        return 0;
    }
    std::string line;
    if (!process.WaitFor("READY ", 20000, &line)) {
        ADD_FAILURE() << process.Output();
        return 0;
    }
    return std::atoi(line.substr(line.find("READY ") + 6).c_str());
}

}  // namespace managertest
