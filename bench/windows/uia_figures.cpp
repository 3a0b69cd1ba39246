// UI Automation round trips and wall time of what the worker asks of WeChat
// most (a quiet auto-reply scan of the whole chat list, an idle pass's
// three scans, a send_to), against a WeChat on the same desktop
// (wechat-sim.exe under Wine, see run-uia-figures), each read once batched
// and once one element at a time, in one run. A measuring program, not a
// test: it prints the figures and fails only when a step fails.
//
// Usage: uia_figures.exe CONTACT SEND_TARGET
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "agent/monitors/auto_reply_scanner.h"
#include "agent/monitors/first_friend_request_monitor.h"
#include "agent/monitors/new_friend_monitor.h"
#include "platform/program_environment.h"
#include "platform/win32/win32_automation.h"
#include "vexel/client.h"
#include "vexel/settings.h"

namespace {

using platform::win32::automation_round_trips;

struct Figure {
  long long round_trips = 0;
  double milliseconds = 0;
};

Figure measure(const std::function<void()>& step) {
  const long long trips = automation_round_trips();
  const auto started = std::chrono::steady_clock::now();
  step();
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
  return {automation_round_trips() - trips, took.count()};
}

void print(const char* mode, const char* what, const Figure& figure, const std::string& note) {
  std::printf("%-18s %-34s %8lld round trips %10.0f ms  %s\n", mode, what, figure.round_trips, figure.milliseconds,
              note.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::program_arguments(argc, argv);
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: uia_figures CONTACT SEND_TARGET\n");
    return 2;
  }
  const std::string contact = args[0];
  const std::string target = args[1];
  vexel::Settings quiet = vexel::settings();
  if (!platform::environment_variable("WECHAT_LOG_LEVEL")) quiet.LOG_LEVEL = "WARNING";
  quiet.LOG_FILE = (std::filesystem::temp_directory_path() / "uia_figures.log").string();
  quiet.SEND_AUDIT_LOG_FILE = (std::filesystem::temp_directory_path() / "uia_figures_audit.jsonl").string();
  vexel::reload_settings(quiet);

  int failures = 0;
  for (const bool batched : {true, false}) {
    platform::win32::set_batched_reads(batched);
    const char* mode = batched ? "batched" : "one at a time";
    // Each figure is taken before its note is made from what the step found.
    std::size_t rows = 0;
    const Figure scan = measure([&] { rows = agent::detect_configured_session_updates({contact}).size(); });
    print(mode, "auto-reply scan", scan, std::to_string(rows) + " configured row(s)");
    const Figure pass = measure([&] {
      agent::detect_configured_session_updates({contact});
      agent::detect_session_greeting_markers();
      agent::detect_first_friend_requests();
    });
    print(mode, "idle pass (three scans)", pass, "");
    bool sent = false;
    const std::string text = std::string("round trips, ") + mode;
    const Figure send = measure([&] {
      vexel::WeChatClient client;
      if (client.connect()) sent = client.chat_window().send_to(target, text);
    });
    print(mode, "send_to", send, sent ? "sent" : "NOT SENT");
    if (rows != 1 || !sent) ++failures;
  }
  return failures == 0 ? 0 : 1;
}
