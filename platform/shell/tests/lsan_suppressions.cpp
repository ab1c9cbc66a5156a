// Leak checks of the test programs skip what fontconfig keeps for the life of
// the process (its configuration, reached through loading the test icon).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
