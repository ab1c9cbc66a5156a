// Leak checks of the library's test programs skip what lives as long as the
// process in libraries below us: fontconfig's configuration and caches, and
// SDL's per-thread error text, which SDL frees only for threads it made
// itself (the sound players open their devices from threads of their own).
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libSDL2-2.0.so\n"; }
