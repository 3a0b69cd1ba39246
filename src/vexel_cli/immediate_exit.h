#pragma once
// Ends the tool at once, for when waiting is not an option (a second
// Ctrl+C, a stop that did not finish in time): what was printed is
// flushed, nothing else runs (no destructors, which threads still at work
// may be using).
namespace vexel_cli {

[[noreturn]] void end_process_now(int status);

}  // namespace vexel_cli
