// Entry point of kesu-agent. For now only the worker mode exists:
// `kesu-agent --worker <worker options>`.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "agent/worker.h"
#include "common/errors.h"
#include "common/text.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args.front() != "--worker") {
    std::fprintf(stderr, "kesu-agent: only --worker is available in this build\n");
    return 2;
  }
  args.erase(args.begin());
  try {
    return agent::main(args);
  } catch (const std::exception& e) {
    const std::string line = "Worker failed: " + errors::kind_name(e) + ": " + text::sanitize_utf8(e.what());
    std::fprintf(stderr, "%s\n", line.c_str());
    return 3;
  }
}
