#include "agent/worker_options.h"

#include <CLI/CLI.hpp>

#include <iostream>

#include "agent/console.h"
#include "platform/program_environment.h"

namespace agent {

namespace {

std::optional<std::string> environment(const char* name) {
  return platform::environment_variable(name);
}

struct Parser {
  CLI::App app{"Kesu Agent worker: runs control-plane commands against WeChat", "kesu-agent --worker"};
  std::optional<std::string> server;
  std::optional<std::string> name;
  std::optional<std::string> registration_code;
  int poll_seconds = DEFAULT_POLL_SECONDS;
  bool once = false;
  bool new_friend_monitor = false;

  Parser() {
    app.add_option("--server", server, "control-plane base URL (default: $KESU_SERVER_URL)")
        ->type_name("URL");
    app.add_option("--name", name, "agent name (default: $COMPUTERNAME, else windows-agent)")
        ->type_name("TEXT");
    app.add_option("--registration-code", registration_code,
                   "registration code, needed on first run (default: $KESU_REGISTRATION_CODE)")
        ->type_name("TEXT");
    app.add_option("--poll-seconds", poll_seconds,
                   "seconds between passes when automatic reply is not active (default: 10)")
        ->type_name("1-60")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
              int seconds = 0;
              try {
                std::size_t used = 0;
                seconds = std::stoi(value, &used);
                if (used != value.size()) throw std::invalid_argument(value);
              } catch (const std::exception&) {
                return "must be an integer from 1 to 60, not " + value;
              }
              if (seconds < 1 || seconds > 60) return "must be from 1 to 60, not " + value;
              return std::string();
            },
            "", "1-60"));
    app.add_flag("--once", once, "send one heartbeat and exit");
    app.add_flag("--new-friend-monitor", new_friend_monitor,
                 "detect newly appearing greeting sessions and automatically add/send the "
                 "configured welcome");
  }
};

}  // namespace

WorkerOptions parse_worker_options(const std::vector<std::string>& args) {
  Parser parser;
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    parser.app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    std::cout << parser.app.help() << std::flush;
    throw HelpShown{};
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what());
  }

  WorkerOptions options;
  options.server = parser.server ? *parser.server : environment("KESU_SERVER_URL").value_or("");
  if (options.server.empty()) throw UsageError("--server is required");
  options.name = parser.name ? *parser.name
                             : environment("COMPUTERNAME").value_or("windows-agent");
  options.registration_code =
      parser.registration_code ? parser.registration_code : environment("KESU_REGISTRATION_CODE");
  options.poll_seconds = parser.poll_seconds;
  options.once = parser.once;
  return options;
}

std::string worker_usage() {
  Parser parser;
  return parser.app.help();
}

void print_usage_error(const std::string& message) {
  std::cerr << worker_usage();
  print_error_line("error: " + message);
}

}  // namespace agent
