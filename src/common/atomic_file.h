#pragma once
// Files that another process reads are written to a sibling whose
// extension is replaced by ".tmp" and then renamed over the target, so a
// reader sees the old content or the new, never a half-written file. The
// files are the agent's state: owner-only (common/private_files.h).
#include <filesystem>
#include <string_view>

namespace fileio {

// Writes `content` to `target` that way. Throws std::runtime_error (or
// std::filesystem::filesystem_error) when the file cannot be written.
void write_file_atomically(const std::filesystem::path& target, std::string_view content);

}  // namespace fileio
