/*
 * Refuses bad input to a file send before anything is sent: the path list must be non-empty and
 * name regular files, and a message, if given, must not be blank.
 */
#include "vexel/features/chat/sendable_files.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "common/text.h"
#include "vexel/settings.h"

namespace vexel {

void check_sendable_files(const std::vector<std::string>& paths) {
  if (paths.empty()) throw std::invalid_argument("no files to send");
  for (const auto& path : paths) {
    std::error_code error;
    // With an error code a failed query does not throw; it ends in one of the refusals below.
    const auto status = std::filesystem::status(path_from_utf8(path), error);
    if (!std::filesystem::exists(status)) throw std::invalid_argument("File not found: " + path);
    if (!std::filesystem::is_regular_file(status)) throw std::invalid_argument("Not a regular file: " + path);
  }
}

std::optional<std::string> sendable_file_message(const std::optional<std::string>& message) {
  if (!message) return std::nullopt;
  std::string trimmed = text::trim(*message);
  if (trimmed.empty()) throw std::invalid_argument("message must not be empty");
  return trimmed;
}

}  // namespace vexel
