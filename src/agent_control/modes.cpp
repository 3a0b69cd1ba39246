#include "agent_control/modes.h"

#include <exception>
#include <iostream>

#include "agent/worker.h"
#include "agent_control/locations.h"
#include "agent_control/state_files.h"
#include "common/errors.h"
#include "common/log_text.h"
#include "common/path_text.h"
#include "common/text.h"
#include "platform/program_environment.h"
#include "supervisor/supervisor.h"

namespace agent_control {
namespace {

void append_connection(std::vector<std::string>& args, const Options& options) {
  for (const std::string& arg : {std::string("--server"), options.server, std::string("--name"), options.name,
                                 std::string("--poll-seconds"), std::to_string(options.poll_seconds)}) {
    args.push_back(arg);
  }
}

void append_enrolment(std::vector<std::string>& args, const Options& options) {
  // An empty code is never passed: the worker then relies on its stored token.
  if (!options.registration_code.empty()) {
    args.push_back("--registration-code");
    args.push_back(options.registration_code);
  }
  args.push_back("--new-friend-monitor");
}

// The options the worker itself understands: it knows nothing of modes or
// of the state directory, which reaches it through KESU_STATE_DIR.
std::vector<std::string> worker_own_args(const Options& options) {
  std::vector<std::string> args;
  append_connection(args, options);
  append_enrolment(args, options);
  if (options.once) args.push_back("--once");
  return args;
}

}  // namespace

std::vector<std::string> worker_args(const Options& options, const std::filesystem::path& state_dir) {
  std::vector<std::string> args = {"--worker"};
  append_connection(args, options);
  args.push_back("--state-dir");
  args.push_back(fileio::path_to_utf8(state_dir));
  append_enrolment(args, options);
  return args;
}

namespace {

// The status file only informs the controller window: a disk too full to
// write it must not end the worker, nor turn its failure into an abort.
void record_worker_status(const std::filesystem::path& state_dir, const WorkerStatus& status) {
  try {
    write_worker_status(state_dir, status);
  } catch (const std::exception& e) {
    std::cerr << "Cannot write the worker status: " << e.what() << std::endl;
  }
}

// The library's log and send audit go beside the agent log, into the
// agent's private logs folder, unless the operator chose their places: by
// default the library writes them into whatever folder the worker happened
// to be started from.
void place_library_logs(const std::filesystem::path& state_dir) {
  const std::filesystem::path folder = agent_log_path(state_dir).parent_path();
  for (const auto& [variable, file] : {std::pair{"WECHAT_LOG_FILE", "vexel.log"},
                                       std::pair{"WECHAT_SEND_AUDIT_LOG_FILE", "vexel_send_audit.jsonl"}}) {
    const auto given = platform::environment_variable(variable);
    if (!given || given->empty()) platform::set_environment_variable(variable, fileio::path_to_utf8(folder / file));
  }
}

}  // namespace

int run_worker(const Options& options, const std::filesystem::path& state_dir) {
  platform::set_environment_variable("KESU_STATE_DIR", fileio::path_to_utf8(state_dir));
  place_library_logs(state_dir);
  record_worker_status(state_dir, WorkerStatus{"starting", std::nullopt});
  std::string kind;
  std::string failure;
  try {
    return agent::main(worker_own_args(options));
  } catch (const std::exception& e) {
    kind = errors::kind_name(e);
    failure = text::sanitize_utf8(e.what());
  } catch (...) {
    kind = "Exception";
    failure = "unknown failure";
  }
  const std::string message = text::cut(failure, WORKER_STATUS_MESSAGE_LIMIT);
  record_worker_status(state_dir, WorkerStatus{"error", message});
  std::cout << "Agent worker failed: " << text::escape_controls(message) << std::endl;
  std::cerr << text::escape_controls(kind + ": " + failure) << std::endl;
  return 3;
}

int run_supervisor_mode(const Options& options, const std::filesystem::path& state_dir) {
  std::vector<std::string> command = self_command();
  const auto args = worker_args(options, state_dir);
  command.insert(command.end(), args.begin(), args.end());
  return supervisor::run_supervisor(command, state_dir, agent_log_path(state_dir), options.watchdog_seconds);
}

}  // namespace agent_control
