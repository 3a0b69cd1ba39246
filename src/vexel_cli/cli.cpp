#include "vexel_cli/cli.h"

#include <algorithm>
#include <exception>
#include <iostream>

#include "common/errors.h"
#include "common/text.h"
#include "vexel/core/errors.h"
#include "vexel/utils/logger.h"
#include "vexel_cli/command.h"
#include "vexel_cli/parse_errors.h"

namespace vexel_cli {
namespace {

std::vector<CommandFactory>& factories() {
  static std::vector<CommandFactory> all;
  return all;
}

struct Globals {
  bool json = false;
  bool verbose = false;
};

// WeChat that is not there, not logged in or without its main window.
bool is_unreachable(const std::exception& e) {
  return dynamic_cast<const vexel::WeChatNotFoundError*>(&e) ||
         dynamic_cast<const vexel::WeChatNotConnectedError*>(&e);
}

int print(const Globals& globals, const Outcome& outcome, const jsonx::ordered_json& error, int status) {
  if (outcome.streamed && outcome.ok) return status;
  if (globals.json) {
    jsonx::ordered_json out;
    out["ok"] = outcome.ok;
    for (const auto& [key, value] : outcome.members.items()) out[key] = value;
    if (!error.is_null()) out["error"] = error;
    std::cout << jsonx::dump(out) << std::endl;
  } else if (!outcome.text.empty()) {
    std::cout << outcome.text << std::endl;
  }
  if (!outcome.ok) {
    const std::string reason = outcome.reason.empty() ? "failed" : outcome.reason;
    std::cerr << "vexel: " << text::sanitize_utf8(reason) << std::endl;
  }
  return status;
}

int execute(const Globals& globals, Command& command) {
  Outcome outcome;
  jsonx::ordered_json error;
  int status = kFailed;
  try {
    command.check_before_wechat();
    if (command.needs_wechat()) {
      vexel::WeChatClient client;
      auto scope = client.scope();
      outcome = command.run(client);
    } else {
      outcome = command.run_offline();
    }
    status = outcome.ok ? kSucceeded : kFailed;
  } catch (const std::exception& e) {
    outcome.ok = false;
    error = {{"kind", errors::kind_name(e)}, {"message", text::sanitize_utf8(e.what())}};
    outcome.reason = errors::kind_name(e) + ": " + e.what();
    status = is_unreachable(e) ? kWeChatUnreachable : kFailed;
  }
  return print(globals, outcome, error, status);
}

}  // namespace

Registration::Registration(CommandFactory factory) { factories().push_back(std::move(factory)); }

std::vector<std::unique_ptr<Command>> registered_commands() {
  std::vector<std::unique_ptr<Command>> out;
  for (const auto& factory : factories()) out.push_back(factory());
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->name() < b->name(); });
  return out;
}

int run(const std::vector<std::string>& args) {
  CLI::App app{"WeChat automation from the command line", "vexel"};
  app.set_version_flag("--version", std::string("vexel ") + VEXEL_VERSION);
  app.require_subcommand(1);
  Globals globals;
  app.add_flag("--json", globals.json, "print exactly one JSON object")->configurable(false);
  app.add_flag("--verbose", globals.verbose, "also write the library's log lines to standard error");

  auto commands = registered_commands();
  Command* chosen = nullptr;
  for (auto& command : commands) {
    CLI::App* sub = app.add_subcommand(command->name(), command->summary());
    sub->fallthrough();  // the global options may also follow the command
    command->define(*sub);
    sub->final_callback([&chosen, c = command.get()] { chosen = c; });
  }

  std::vector<std::string> reversed(args.rbegin(), args.rend());  // CLI11 takes them last first
  try {
    app.parse(reversed);
    if (!chosen) throw UsageError("a command is required");
    chosen->validate();
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e, std::cout, std::cerr);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e, std::cout, std::cerr);
  } catch (const CLI::ParseError& e) {
    std::cerr << "vexel: " << text::sanitize_utf8(parse_error_without_values(e, args)) << std::endl;
    return kUsage;
  } catch (const UsageError& e) {
    std::cerr << "vexel: " << text::sanitize_utf8(e.what()) << std::endl;
    return kUsage;
  }

  // Standard output carries only the tool's own result.
  vexel::set_console_log(globals.verbose ? vexel::ConsoleLog::standard_error : vexel::ConsoleLog::off);
  chosen->set_json(globals.json);
  return execute(globals, *chosen);
}

}  // namespace vexel_cli
