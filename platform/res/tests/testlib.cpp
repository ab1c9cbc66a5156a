// A shared library with resources of its own, for the module-handle tests.
int ResTestLibraryLoaded() { return 1; }
