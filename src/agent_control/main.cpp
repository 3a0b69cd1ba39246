// Entry point of kesu-agent: the controller window, the supervisor
// (--supervisor) or the worker (--worker).
#include <exception>
#include <iostream>

#include "agent_control/entry.h"
#include "common/errors.h"
#include "common/text.h"
#include "platform/program_environment.h"

// A build with the controller window supplies agent_control::run_gui from
// agent_control/gui/ (declared in agent_control/gui/run_gui.h).
#if KESU_WITH_GUI
#include "agent_control/gui/run_gui.h"
#endif

int main(int argc, char** argv) {
#if KESU_WITH_GUI
  const agent_control::WindowMode window_mode = agent_control::run_gui;
#else
  const agent_control::WindowMode window_mode = agent_control::window_mode_unavailable;
#endif
  try {
    return agent_control::main(platform::program_arguments(argc, argv), window_mode);
  } catch (const std::exception& e) {
    std::cerr << "kesu-agent: " << errors::kind_name(e) << ": " << text::sanitize_utf8(e.what()) << std::endl;
    return 1;
  }
}
