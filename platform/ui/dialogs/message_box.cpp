// placeholder
#include "platform/ui/winuser.h"
