// Compiled into the program: the application forwards the media library's
// device notifications to the device objects' callback. Set during static
// initialisation, before the start-up gives the library its callback; the
// hook itself is constant-initialised to null, so the order is safe.
#include "manager/devices/CIDevice.h"
#include "manager/shell/ClientApp.h"

namespace {
const bool g_deviceNotifyHooked = [] {
    CEntranceGuardClientApp::deviceNotify = &CIDevice::OnDeviceStatus;
    return true;
}();
}  // namespace
