#pragma once
// Helpers shared by the command tests: the failure a payload ends in, and
// everything the simulated WeChat sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/command_dispatch.h"
#include "common/errors.h"
#include "worker_wechat_fixture.h"

namespace agent_test {

struct Failure {
  std::string kind;
  std::string message;
};

// The failure of running a command with `payload`; fails the test when it succeeds.
inline Failure failure_of(const std::string& command_type, const jsonx::json& payload) {
  try {
    agent::execute_command(command_type, payload);
  } catch (...) {
    const auto error = std::current_exception();
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      return {errors::kind_name(error), e.what()};
    }
  }
  ADD_FAILURE() << command_type << " succeeded for " << payload.dump();
  return {};
}

inline Failure failure_of(const jsonx::json& payload) { return failure_of("send_text", payload); }

// Chat, occurrence and text of everything WeChat sent, in order.
inline std::vector<std::string> sent(sim::WeChat& wechat) {
  std::vector<std::string> out;
  for (const auto& s : wechat.sent())
    out.push_back(s.chat + "#" + std::to_string(s.occurrence) + ": " + s.text);
  return out;
}

}  // namespace agent_test
