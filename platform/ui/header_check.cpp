#include "platform/ui/winuser.h"
