// Any bytes a client can send to kesu-devplane: read as its connections
// read them, in pieces, and every request read whole answered by the routes
// (agent protocol, operator API, dashboard) against a store with an
// enrolled agent, a queued command and a desktop picture. "@AGENT@" and "@OPERATOR@" in the
// input stand for the agent's and the operator's tokens, so the fuzzer
// reaches past authentication. Every request ends in an answer or a
// refusal, and no answer is larger than the largest thing served.
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "agents.h"
#include "command_queue.h"
#include "devplane_server.h"
#include "request_reader.h"
#include "store.h"
#include "support/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxAnswerBytes = 4 * 1024 * 1024;
constexpr int kInputsPerStore = 2000;

fs::path scratch_folder() {
  const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  return base / ("kesu-fuzz-devplane-" + std::to_string(std::random_device{}()));
}

struct Devplane {
  fs::path folder = scratch_folder();
  devplane::Store store{(fs::create_directories(folder), folder / "devplane.db")};
  devplane::OperatorAccess access{"operator-token", {}, folder / "desktop.svg"};
  devplane::DevplaneServer server{store, access, KESU_DEVPLANE_DASHBOARD_DIR};
  std::string agent_id;
  std::string agent_token;
  int inputs = 0;

  Devplane() {
    const auto code = devplane::create_registration_code(store, 3600, {});
    const auto enrolment = devplane::enrol_agent(store, code.code, "fuzz", "0.4.30");
    agent_id = enrolment->agent_id;
    agent_token = enrolment->access_token;
    std::ofstream(access.picture) << "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>微信</text></svg>";
    renew();
  }
  ~Devplane() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // Events and commands pile up from one input to the next; now and then
  // they are cleared and one command is queued afresh.
  void renew() {
    store.transaction([](agent::Database& db) { db.exec("DELETE FROM events; DELETE FROM commands;"); });
    devplane::queue_command(store, agent_id, "health_check", jsonx::json::object(), 600);
  }
};

std::string with_tokens(std::string text, const Devplane& devplane) {
  for (const auto& [mark, token] : {std::pair<std::string, std::string>{"@AGENT@", devplane.agent_token},
                                    std::pair<std::string, std::string>{"@OPERATOR@", devplane.access.token}}) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + token.size())) {
      text.replace(at, mark.size(), token);
    }
  }
  return text;
}

void check(const devplane::Answer& answer) {
  if (answer.bytes.rfind("HTTP/1.1 ", 0) != 0) throw std::logic_error("an answer without a status line");
  if (answer.bytes.size() > kMaxAnswerBytes) throw std::logic_error("an answer past every limit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Devplane devplane;
  if (++devplane.inputs % kInputsPerStore == 0) devplane.renew();
  const std::string input = with_tokens(std::string(fuzzing::as_text(data, size)), devplane);
  // The pieces the connection happens to read: their size from the input's length.
  const std::size_t piece = 1 + size % 97;
  devplane::RequestReader reader(devplane::DevplaneServer::default_limits().request);
  const devplane::Peer peer{"127.0.0.1", 40000};
  for (std::size_t at = 0; at < input.size(); at += piece) {
    reader.feed(std::string_view(input).substr(at, piece));
    for (;;) {
      if (reader.progress() == devplane::RequestReader::Progress::refused) {
        check(devplane::refusal_answer(reader.refusal_status(), reader.refusal_detail()));
        return 0;
      }
      if (reader.progress() != devplane::RequestReader::Progress::complete) break;
      const devplane::Answer answer = devplane.server.answer(reader.request(), peer);
      check(answer);
      if (answer.close) return 0;
      reader.next();
    }
  }
  return 0;
}
