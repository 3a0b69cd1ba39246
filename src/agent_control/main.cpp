// Entry point of kesu-agent: the controller window, the supervisor
// (--supervisor) or the worker (--worker).
#include <exception>
#include <iostream>

#include "agent_control/entry.h"
#include "agent_control/window_mode.h"
#include "common/errors.h"
#include "common/log_text.h"
#include "common/text.h"
#include "platform/program_environment.h"

int main(int argc, char** argv) {
  // Started from a console, the supervisor and the worker write to it (and
  // usage errors reach it too).
  platform::attach_parent_console();
  try {
    return agent_control::main(platform::program_arguments(argc, argv), agent_control::run_window_mode);
  } catch (const std::exception& e) {
    std::cerr << "kesu-agent: " << errors::kind_name(e) << ": " << text::escape_controls(text::sanitize_utf8(e.what())) << std::endl;
    return 1;
  }
}
