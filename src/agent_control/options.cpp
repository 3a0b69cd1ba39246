#include "agent_control/options.h"

#include <CLI/CLI.hpp>

#include <charconv>

#include "common/text.h"

#include "platform/program_environment.h"

namespace agent_control {
namespace {

const char* const kValueOptions[] = {"--state-dir", "--server", "--name", "--registration-code", "--poll-seconds",
                                     "--watchdog-seconds"};

// "--option=value" as two arguments, so that an empty value after "=" is a
// value like any other.
std::vector<std::string> split_equals(const std::vector<std::string>& args) {
  std::vector<std::string> split;
  for (const auto& arg : args) {
    const auto equals = arg.find('=');
    bool known = false;
    if (arg.starts_with("--") && equals != std::string::npos) {
      for (const char* option : kValueOptions) known = known || arg.compare(0, equals, option) == 0;
    }
    if (known) {
      split.push_back(arg.substr(0, equals));
      split.push_back(arg.substr(equals + 1));
    } else {
      split.push_back(arg);
    }
  }
  return split;
}

// A decimal integer, optionally signed, with surrounding blanks allowed.
int integer_value(const char* option, const std::optional<std::string>& given, int fallback) {
  if (!given) return fallback;
  const std::string value = text::trim(*given);
  const char* begin = value.data();
  const char* end = value.data() + value.size();
  if (begin != end && *begin == '+' && ++begin != end && *begin == '-') begin = end;
  int parsed = 0;
  const auto [stop, error] = std::from_chars(begin, end, parsed);
  if (begin == end || error != std::errc() || stop != end) {
    throw UsageError(std::string("argument ") + option + ": invalid int value: '" + *given + "'");
  }
  return parsed;
}

struct Parser {
  CLI::App app{"Kesu Agent: controller window, supervisor and worker in one program", "kesu-agent"};
  bool worker = false;
  bool supervisor = false;
  bool start = false;
  bool stop = false;
  std::optional<std::string> state_dir;
  std::optional<std::string> server;
  std::optional<std::string> name;
  std::optional<std::string> registration_code;
  std::optional<std::string> poll_seconds;
  std::optional<std::string> watchdog_seconds;
  bool new_friend_monitor = false;
  bool once = false;

  Parser() {
    // A repeated option keeps its last value, as is usual on command lines.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    auto* worker_flag = app.add_flag("--worker", worker, "run the agent worker");
    auto* supervisor_flag = app.add_flag("--supervisor", supervisor, "run the supervisor that keeps the worker alive");
    worker_flag->excludes(supervisor_flag);
    auto* start_flag = app.add_flag("--start", start, "start the agent with the window's saved settings, then exit");
    auto* stop_flag = app.add_flag("--stop", stop, "stop the running agent, then exit");
    for (auto* flag : {worker_flag, supervisor_flag}) {
      start_flag->excludes(flag);
      stop_flag->excludes(flag);
    }
    start_flag->excludes(stop_flag);
    app.add_option("--state-dir", state_dir, "state directory (default: per user, see README)")->type_name("PATH");
    app.add_option("--server", server, "control-plane base URL (default: $KESU_SERVER_URL)")->type_name("URL");
    app.add_option("--name", name, "device name (default: $COMPUTERNAME, else windows-agent)")->type_name("TEXT");
    app.add_option("--registration-code", registration_code,
                   "registration code for the first enrolment (default: $KESU_REGISTRATION_CODE)")
        ->type_name("TEXT");
    app.add_option("--poll-seconds", poll_seconds, "worker poll interval in seconds (default: 10)")->type_name("INT");
    app.add_option("--watchdog-seconds", watchdog_seconds, "supervisor's inactivity limit in seconds (default: 180)")
        ->type_name("INT");
    app.add_flag("--new-friend-monitor", new_friend_monitor, "accepted for the worker; always on");
    // A supervisor restarts its worker, so one pass makes sense only for the worker itself.
    app.add_flag("--once", once, "worker: run one pass (send one heartbeat) and exit")->excludes(supervisor_flag);
  }
};

}  // namespace

Options parse_args(const std::vector<std::string>& args) {
  Parser parser;
  const std::vector<std::string> split = split_equals(args);
  std::vector<std::string> reversed(split.rbegin(), split.rend());  // CLI11 takes them last first
  try {
    parser.app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    throw HelpRequested{};
  } catch (const CLI::ParseError& e) {
    throw UsageError(e.what());
  }
  Options options;
  options.worker = parser.worker;
  options.supervisor = parser.supervisor;
  options.start = parser.start;
  options.stop = parser.stop;
  options.server_given = parser.server.has_value();
  options.once = parser.once;
  options.state_dir = parser.state_dir;
  options.server = parser.server ? *parser.server : platform::environment_variable("KESU_SERVER_URL").value_or("");
  options.name = parser.name ? *parser.name : platform::environment_variable("COMPUTERNAME").value_or(DEFAULT_NAME);
  options.registration_code = parser.registration_code
                                  ? *parser.registration_code
                                  : platform::environment_variable("KESU_REGISTRATION_CODE").value_or("");
  options.poll_seconds = integer_value("--poll-seconds", parser.poll_seconds, DEFAULT_POLL_SECONDS);
  options.watchdog_seconds = integer_value("--watchdog-seconds", parser.watchdog_seconds, DEFAULT_WATCHDOG_SECONDS);
  return options;
}

std::string usage_line() {
  return "usage: kesu-agent [--worker | --supervisor | --start | --stop] [--state-dir PATH] [--server URL] "
         "[--name TEXT] "
         "[--registration-code TEXT] [--poll-seconds INT] [--watchdog-seconds INT] [--new-friend-monitor] [--once]";
}

std::string usage_text() { return Parser().app.help(); }

}  // namespace agent_control
