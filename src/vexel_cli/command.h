#pragma once
// One command of the `vexel` tool. A command is one file: a class that
// declares its arguments on its own parser, checks what can be checked
// without WeChat, and runs against a connected client; a static
// `Registration` in the same file makes it known to the tool.
#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json.h"
#include "vexel/client.h"

namespace vexel_cli {

// A command line the tool refuses before WeChat is touched (status 2).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a command reports.
struct Outcome {
  bool ok = false;
  // JSON members besides `ok` (and `error`), in the contract's order.
  jsonx::ordered_json members = jsonx::ordered_json::object();
  // Human-readable result for standard output (without --json).
  std::string text;
  // One-line reason on standard error when not ok.
  std::string reason;
  // The command wrote its output as things happened (listen); nothing
  // more is printed when it succeeded.
  bool streamed = false;
};

class Command {
 public:
  virtual ~Command() = default;
  virtual std::string name() const = 0;
  virtual std::string summary() const = 0;
  // Positionals and options on the command's own parser.
  virtual void define(CLI::App& app) = 0;
  // Checks that need no WeChat (files named by options); throws UsageError.
  virtual void validate() {}
  // Refusals of the operation itself that need no WeChat (a file to send
  // that is not there): throws the library's error, which fails the
  // command (status 1) before WeChat is reached.
  virtual void check_before_wechat() {}
  virtual Outcome run(vexel::WeChatClient& client) = 0;
  // False when this command line works without WeChat (a file instead):
  // then run_offline() runs and WeChat is not touched.
  virtual bool needs_wechat() const { return true; }
  virtual Outcome run_offline() { return {}; }
  // Whether --json was given, for commands that stream their output.
  void set_json(bool json) { json_ = json; }

 protected:
  bool json_ = false;
};

using CommandFactory = std::function<std::unique_ptr<Command>()>;

// Makes a command known to the tool; commands appear in --help in the
// order of their names.
struct Registration {
  explicit Registration(CommandFactory factory);
};
std::vector<std::unique_ptr<Command>> registered_commands();

// The `--group` flag every chat-addressing command shares.
inline void add_group_flag(CLI::App& app, bool& group) {
  app.add_flag("--group", group, "the target is a group chat (default: a contact)");
}
inline std::string target_type(bool group) { return group ? "group" : "contact"; }

}  // namespace vexel_cli
