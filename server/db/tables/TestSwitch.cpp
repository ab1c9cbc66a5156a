/*
 * Looks a name up in the process environment, or returns null when KDX_TEST_SWITCHES is zero or
 * undefined.
 */
#include "server/db/tables/TestSwitch.h"

#include <cstdlib>

namespace kdx::tables {

const char* TestSwitch(const char* name) {
#if KDX_TEST_SWITCHES
    return std::getenv(name);
#else
    (void)name;
    return nullptr;
#endif
}

}  // namespace kdx::tables
