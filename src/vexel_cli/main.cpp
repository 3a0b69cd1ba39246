// Entry point of the `vexel` tool.
#include <exception>
#include <iostream>

#include "common/text.h"
#include "platform/program_environment.h"
#include "vexel_cli/cli.h"

int main(int argc, char** argv) {
  try {
    return vexel_cli::run(platform::program_arguments(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "vexel: " << text::sanitize_utf8(e.what()) << std::endl;
    return vexel_cli::kFailed;
  }
}
