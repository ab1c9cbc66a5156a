#pragma once
// Everything of platform/base in one include.
#include "platform/base/codepage.h"
#include "platform/base/files.h"
#include "platform/base/ipc.h"
#include "platform/base/kernel.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/profile.h"
#include "platform/base/registry.h"
#include "platform/base/wintypes.h"
