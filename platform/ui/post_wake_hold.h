#pragma once
// Posting wakes the receiving queue's thread at once; on a busy core that
// thread then runs before the poster has finished what it was doing.

namespace kdx::ui {

// Between HoldPostWakes(true) and the matching HoldPostWakes(false) (they
// nest), the messages this thread posts (PostMessageW, PostThreadMessageW)
// join their queues at once, in order, but their threads are woken only
// when the outermost hold ends, once a queue. A thread that posts a few
// notices about an object and then lets the object go makes the receiver
// run once, after it, rather than once a notice and again to wait for the
// object. A receiver that looks at its queue meanwhile (woken by something
// else) finds the messages already. Every hold must end on its thread: a
// post under one that never ends wakes nobody.
void HoldPostWakes(bool on);

}  // namespace kdx::ui
