// Leak checks skip what fontconfig keeps for the life of the process (its
// configuration and caches, reached through the window layer's text drawing).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
