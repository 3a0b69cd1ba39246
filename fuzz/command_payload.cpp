// A command type and its payload (the input's first line, then the payload
// text) dispatched against the simulated WeChat: whatever the payload
// holds, the command succeeds or throws, it never crashes the worker.
#include <exception>
#include <string>

#include "agent/command_dispatch.h"
#include "common/json.h"
#include "support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzzing::as_text(data, size);
  const std::size_t line_end = input.find('\n');
  if (line_end == std::string_view::npos) return 0;
  const auto payload = jsonx::parse(input.substr(line_end + 1));
  if (!payload) return 0;
  fuzzing::FuzzScene scene;
  try {
    agent::execute_command(std::string(input.substr(0, line_end)), *payload);
  } catch (const std::exception&) {
    // A refused payload or a failed send is the command's result.
  }
  return 0;
}
