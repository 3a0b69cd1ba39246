// kesu-devplane: a control plane for development and demos. `create-code`
// issues a one-time registration code; `serve` answers the agent protocol,
// the operator API and the dashboard.
#include <CLI/CLI.hpp>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

#include "agents.h"
#include "agent/iso_time.h"
#include "devplane_server.h"
#include "secret_tokens.h"
#include "store.h"

namespace fs = std::filesystem;

namespace {

struct ServeOptions {
  fs::path db;
  std::string listen = "127.0.0.1";
  int port = 0;
  fs::path port_file;
  fs::path transcript;
  fs::path sim_picture;
  fs::path dashboard = KESU_DEVPLANE_DASHBOARD_DIR;
};

struct CodeOptions {
  fs::path db;
  int valid_minutes = 60;
  std::vector<std::string> auto_reply_contacts;
  bool no_welcome = false;
};

bool is_loopback(const std::string& host) {
  return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

// Written beside and moved over, so a reader never sees half a number.
void write_port_file(const fs::path& file, int port) {
  const fs::path temporary = fs::path(file).replace_extension(".tmp");
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << port << "\n";
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  fs::rename(temporary, file);
}

int create_code(const CodeOptions& options) {
  devplane::Store store(options.db);
  devplane::AgentSettings settings;
  settings.auto_reply_contacts = options.auto_reply_contacts;
  settings.auto_reply_enabled = !options.auto_reply_contacts.empty();
  settings.welcome_automation = !options.no_welcome;
  const auto created = devplane::create_registration_code(store, std::int64_t{options.valid_minutes} * 60, settings);
  std::cout << created.code << std::endl;
  std::cerr << "valid once, until " << agent::format_utc_iso8601(created.expires_at) << std::endl;
  return 0;
}

int serve(const ServeOptions& options) {
#ifndef _WIN32
  // Ctrl+C and termination are taken by one thread that stops the server,
  // so the database is closed in order.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
#endif
  devplane::Store store(options.db);
  devplane::OperatorAccess access{devplane::random_hex(24), options.transcript, options.sim_picture};
  devplane::DevplaneServer server(store, access, options.dashboard);
  const int port = server.bind(options.listen, options.port);
  if (!options.port_file.empty()) write_port_file(options.port_file, port);

  const std::string host = options.listen.find(':') != std::string::npos ? "[" + options.listen + "]" : options.listen;
  const std::string base = "http://" + host + ":" + std::to_string(port);
  if (!is_loopback(options.listen)) {
    std::cout << "warning: listening on " << options.listen << ", not only on this machine" << std::endl;
  }
  std::cout << "kesu-devplane listening on " << base << "\n"
            << "Operator token: " << access.token << "\n"
            << "Dashboard: " << base << "/#token=" << access.token << std::endl;

#ifndef _WIN32
  std::thread stopper([&server, stop_signals] {
    int received = 0;
    sigwait(&stop_signals, &received);
    server.stop();
  });
  server.serve();
  // serve() also ends when listening fails; wake the stopper then.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
#else
  server.serve();
#endif
  std::cout << "kesu-devplane stopped" << std::endl;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Development control plane for the Kesu Agent, with its dashboard", "kesu-devplane"};
  app.require_subcommand(1);

  CodeOptions code;
  CLI::App* create = app.add_subcommand("create-code", "print a new one-time registration code");
  create->add_option("--db", code.db, "the devplane's database file")->required();
  create->add_option("--valid-minutes", code.valid_minutes, "how long the code can be used")
      ->check(CLI::Range(1, 7 * 24 * 60));
  create->add_option("--auto-reply-contact", code.auto_reply_contacts,
                     "a contact whose messages the enrolled agent reports (turns automatic reply on)");
  create->add_flag("--no-welcome", code.no_welcome, "enrol the agent with welcome automation off");

  ServeOptions serve_options;
  CLI::App* serve_cmd = app.add_subcommand("serve", "answer agents, the operator API and the dashboard");
  serve_cmd->add_option("--db", serve_options.db, "the devplane's database file")->required();
  serve_cmd->add_option("--listen", serve_options.listen, "address to listen on (default 127.0.0.1)");
  serve_cmd->add_option("--port", serve_options.port, "port (default 0: a free one)")->check(CLI::Range(0, 65535));
  serve_cmd->add_option("--port-file", serve_options.port_file, "write the port here once listening");
  serve_cmd->add_option("--transcript", serve_options.transcript, "the simulated WeChat's transcript to show");
  serve_cmd->add_option("--sim-picture", serve_options.sim_picture,
                        "the simulated desktop's picture (the agent's KESU_SIM_PICTURE) to show");
  serve_cmd->add_option("--dashboard", serve_options.dashboard, "folder of the dashboard files");

  CLI11_PARSE(app, argc, argv);
  try {
    if (create->parsed()) return create_code(code);
    return serve(serve_options);
  } catch (const std::exception& e) {
    std::cerr << "kesu-devplane: " << e.what() << std::endl;
    return 1;
  }
}
