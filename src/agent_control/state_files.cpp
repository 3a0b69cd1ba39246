#include "agent_control/state_files.h"

#include <charconv>
#include <fstream>
#include <iterator>

#include "common/atomic_file.h"
#include "common/json.h"
#include "common/private_files.h"
#include "common/text.h"
#include "platform/platform.h"
#include "platform/secrets.h"

namespace agent_control {
namespace {

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return content;
}

std::optional<jsonx::json> read_json_object(const std::filesystem::path& path) {
  const auto content = read_file(path);
  if (!content) return std::nullopt;
  auto parsed = jsonx::parse(*content);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

std::optional<std::string> text_member(const jsonx::json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void write_state_file(const std::filesystem::path& state_dir, const char* name, const std::string& content) {
  fileio::create_private_directory(state_dir);
  fileio::write_file_atomically(state_dir / name, content);
}

}  // namespace

std::filesystem::path config_path(const std::filesystem::path& state_dir) { return state_dir / CONFIG_FILE_NAME; }

StoredSettings load_config(const std::filesystem::path& state_dir) {
  StoredSettings settings;
  const auto object = read_json_object(config_path(state_dir));
  if (!object) return settings;
  settings.server = text_member(*object, "server");
  settings.name = text_member(*object, "name");
  if (const auto stored = text_member(*object, "registration_code")) {
    try {
      settings.registration_code = platform::secrets().unprotect(*stored);
    } catch (const platform::SecretError&) {
      // Unreadable for this user: the operator enters the code again.
    }
  }
  return settings;
}

void save_config(const std::filesystem::path& state_dir, const ControllerSettings& settings) {
  jsonx::ordered_json object;
  object["server"] = settings.server;
  object["name"] = settings.name;
  object["registration_code"] =
      settings.registration_code.empty() ? std::string() : platform::secrets().protect(settings.registration_code);
  object["poll_seconds"] = settings.poll_seconds;
  object["watchdog_seconds"] = settings.watchdog_seconds;
  object["new_friend_monitor"] = settings.new_friend_monitor;
  write_state_file(state_dir, CONFIG_FILE_NAME, jsonx::dump_indented(object, 2));
}

void write_worker_status(const std::filesystem::path& state_dir, const WorkerStatus& status) {
  jsonx::ordered_json object = jsonx::ordered_json::object();
  if (status.state) object["state"] = *status.state;
  if (status.message) object["message"] = *status.message;
  write_state_file(state_dir, WORKER_STATUS_FILE_NAME, jsonx::dump(object));
}

void clear_worker_status(const std::filesystem::path& state_dir) {
  std::error_code ignored;
  std::filesystem::remove(state_dir / WORKER_STATUS_FILE_NAME, ignored);
}

WorkerStatus worker_status(const std::filesystem::path& state_dir) {
  WorkerStatus status;
  const auto object = read_json_object(state_dir / WORKER_STATUS_FILE_NAME);
  if (!object) return status;
  status.state = text_member(*object, "state");
  status.message = text_member(*object, "message");
  return status;
}

std::optional<platform::ProcessId> supervisor_pid(const std::filesystem::path& state_dir) {
  const auto content = read_file(state_dir / SUPERVISOR_PID_FILE_NAME);
  if (!content) return std::nullopt;
  for (const unsigned char c : *content) {
    if (c >= 0x80) return std::nullopt;
  }
  const std::string digits = text::trim(*content);
  platform::ProcessId pid = 0;
  const char* begin = digits.data();
  const char* end = digits.data() + digits.size();
  if (begin != end && *begin == '+' && ++begin != end && *begin == '-') return std::nullopt;
  const auto [stop, error] = std::from_chars(begin, end, pid);
  if (error != std::errc() || stop != end || begin == end) return std::nullopt;
  return pid;
}

}  // namespace agent_control
