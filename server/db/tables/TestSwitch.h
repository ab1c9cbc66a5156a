#pragma once
// The environment switches that only the test suites use
// (KDX_TEST_FACTORY_PASSWORD_OPEN, KDX_TEST_SESSION_IDLE_SECONDS). Only builds
// configured with KDX_TEST_SWITCHES (on with the tests, off in the run
// command's release build) read them: whoever can set a service's
// environment must not reopen the factory password or change the session
// limit of a release server.

namespace kdx::tables {

// The switch's value, or null when it is unset or the build does not read
// test switches.
const char* TestSwitch(const char* name);

}  // namespace kdx::tables
