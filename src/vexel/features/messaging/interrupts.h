#pragma once
// Ctrl+C for the library's long-running parts. A blocking start catches the
// interrupt for the process, ends its wait on it and stops cleanly; a
// program that stops on an interrupt can let a second one cut the stop
// short.
#include <functional>

namespace vexel {

// From now on Ctrl+C sets the process's interrupt flag instead of ending
// it; an interrupt already caught is kept.
void catch_interrupts_for_blocking_start();
// An interrupt was caught (never throws).
bool interrupt_requested();
// Returns once an interrupt was caught, woken by it (on real time: waiting
// for Ctrl+C is waiting for another thread, not a pause of the UI, so a
// virtual clock stays driven by the threads that work).
void wait_for_interrupt();

enum class StopOutcome {
  stopped,            // `stop` answered true
  not_stopped,        // `stop` answered false (it gave up on work in progress)
  interrupted_again,  // another interrupt came first; `stop` still runs
};

// Runs `stop` on a thread of its own while the calling thread watches for
// another interrupt or stop request (the one caught before is cleared
// first, so only a new one counts). On a new one it returns at once and
// `stop` goes on by itself, so it must own what it uses; the caller is
// then expected to end the process.
StopOutcome stop_unless_interrupted_again(std::function<bool()> stop);

}  // namespace vexel
