#pragma once
// The string tables shipped with the programs (generated; see
// language/make_tables.py).
#include "common/ResourceStrings.h"

extern const ResourceString kClientStrings[];
extern const size_t kClientStringCount;
extern const ResourceString kServerStrings[];
extern const size_t kServerStringCount;
extern const ResourceString kRecordServerStrings[];
extern const size_t kRecordServerStringCount;
