// Leak checks of the test programs skip what GLib and fontconfig keep for the
// life of the process (type registrations, the bus worker's state, font
// configuration).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\n";
}
