#pragma once
// MD5 moved beside the other codecs; this path stays for code written
// against it.
#include "common/crypto/MD5Context.h"
