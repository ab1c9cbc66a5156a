#pragma once
// SIGTERM and SIGINT as a program's request to close: one thread takes both
// signals outside any handler, so what a signal does (log, post a message to
// the main window) runs as ordinary code.
//
// Threads: StartExitSignals must run first in main, while it is the only
// thread: it blocks both signals there, every later thread inherits the
// mask, and only the signal thread receives them. The log and the close
// target run on the signal thread; a target set after a signal has come runs
// at once on the setter's thread. One lock orders the two, so a signal is
// never lost between them.
#include <functional>

namespace kdx {

void StartExitSignals(std::function<void(int sig)> log = {});
void StopExitSignals();
// What a signal does to the program (post the close to its window); empty:
// nothing. Called at once when a signal has already come.
void SetExitTarget(std::function<void()> close);
// A signal has come.
bool ExitSignalled();

}  // namespace kdx
