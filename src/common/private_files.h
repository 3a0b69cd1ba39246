#pragma once
// Files that hold what only the agent's user may read (contact names,
// message texts, commands, logs): owner-only on POSIX, whatever the umask.
// On Windows the per-user profile folders already keep them private, and
// these leave permissions alone.
#include <filesystem>

namespace fileio {

// Creates `dir` with any missing parents; `dir` itself is made owner-only
// (0700), also when it existed with wider permissions. For folders that
// hold only this program's files.
void create_private_directory(const std::filesystem::path& dir);

// Creates the missing folders of `dir`, each owner-only; folders that
// exist are left as they are (the current folder, a shared parent).
void create_missing_directories_private(const std::filesystem::path& dir);

// Makes an existing file readable and writable by its owner only (0600).
// A file that is missing or cannot be changed is left alone.
void make_private_file(const std::filesystem::path& file);

}  // namespace fileio
