#pragma once
// The system's font configuration (fontconfig's files and caches: tens of
// milliseconds) read on a thread of its own from the start of a program, so
// that the start does its other work meanwhile; the first text use waits for
// that read instead of making it. Without the call the first text use reads
// the configuration itself, as before.
namespace kdx::gdi {

// Starts the read (once; later calls do nothing).
void StartFontSetUp();

}  // namespace kdx::gdi
