#pragma once
// Shared pieces of the worker tests: a private temporary directory, a fake
// secret store, and direct reads of agent.db rows.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "agent/database.h"
#include "agent/state_store.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/program_environment.h"
#include "platform/secrets.h"
#include "support/control_plane.h"

namespace agent_test {

class TempDir {
 public:
  TempDir() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("kesu-agent-test-") + (info ? info->name() : "x") + "-" +
                       std::to_string(counter++) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this));
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Marks protected values visibly and keeps the plain text out of them. Each
// value carries the key it was protected with, so a test can lose the key
// (values protected before become unreadable) or break protection outright.
class FakeSecrets : public platform::Secrets {
 public:
  static constexpr const char* MARK = "fake-protected:";
  std::string protect(std::string_view plain) override {
    if (broken) throw platform::SecretError("the secret key file is damaged");
    std::string hidden(plain.rbegin(), plain.rend());
    for (char& c : hidden) c = static_cast<char>(c ^ 0x20);
    return MARK + std::to_string(key) + ":" + hidden;
  }
  std::string unprotect(std::string_view stored) override {
    if (!is_protected(stored)) return std::string(stored);
    stored.remove_prefix(std::string_view(MARK).size());
    const auto colon = stored.find(':');
    if (broken || stored.substr(0, colon) != std::to_string(key)) {
      throw platform::SecretError("the protected value cannot be opened with this user's key");
    }
    std::string plain(stored.substr(colon + 1));
    for (char& c : plain) c = static_cast<char>(c ^ 0x20);
    return std::string(plain.rbegin(), plain.rend());
  }
  bool is_protected(std::string_view stored) const override {
    return stored.substr(0, std::string_view(MARK).size()) == MARK;
  }
  // A new key: what was protected before cannot be opened any more.
  void lose_key() { ++key; }

  int key = 0;
  bool broken = false;  // neither protects nor opens anything
};

// Installs a virtual clock and the fake secrets for the test's duration.
class VirtualPlatform {
 public:
  VirtualPlatform() : guard_(platform::Platform{&clock, nullptr, nullptr, nullptr, &secrets}) {}
  platform::VirtualClock clock;
  FakeSecrets secrets;

 private:
  platform::ScopedPlatform guard_;
};

// Sets environment variables until the guard ends; a variable that was not
// set before is left empty afterwards (the worker reads empty as unset).
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::initializer_list<std::pair<std::string, std::string>> values) {
    for (const auto& [name, value] : values) {
      saved_.emplace_back(name, platform::environment_variable(name).value_or(""));
      platform::set_environment_variable(name, value);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) platform::set_environment_variable(name, value);
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

struct CommandRow {
  std::string command_id;
  std::string command_type;
  std::string payload;
  std::string expires_at;
  std::string status;
  std::optional<std::string> result;
  long long reported = 0;
  std::string received_at;
  std::optional<std::string> completed_at;
};

inline std::vector<CommandRow> command_rows(agent::Database& db) {
  agent::Statement query(db,
                         "SELECT command_id, command_type, payload, expires_at, status, result, "
                         "reported, received_at, completed_at FROM commands ORDER BY rowid");
  std::vector<CommandRow> rows;
  while (query.step()) {
    rows.push_back({query.text(0).value_or(""), query.text(1).value_or(""),
                    query.text(2).value_or(""), query.text(3).value_or(""),
                    query.text(4).value_or(""), query.text(5), query.integer(6),
                    query.text(7).value_or(""), query.text(8)});
  }
  return rows;
}

inline std::optional<CommandRow> command_row(agent::Database& db, const std::string& id) {
  for (auto& row : command_rows(db)) {
    if (row.command_id == id) return row;
  }
  return std::nullopt;
}

// Each result the control plane received, in order: "id:status:error_type".
inline std::vector<std::string> result_lines(const testsupport::TestControlPlane& cp) {
  std::vector<std::string> lines;
  for (const auto& result : cp.results()) {
    lines.push_back(result.command_id + ":" + result.status + ":" + result.result.value("error_type", std::string()));
  }
  return lines;
}

}  // namespace agent_test
