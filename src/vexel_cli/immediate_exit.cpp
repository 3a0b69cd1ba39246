#include "vexel_cli/immediate_exit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace vexel_cli {

void end_process_now(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace vexel_cli
