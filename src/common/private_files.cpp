#include "common/private_files.h"

#include <system_error>
#include <vector>

namespace fileio {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr bool kOwnerModes = false;
#else
constexpr bool kOwnerModes = true;
#endif

void restrict(const fs::path& path, fs::perms perms) {
  if (!kOwnerModes) return;
  std::error_code ignored;
  fs::permissions(path, perms, fs::perm_options::replace, ignored);
}

}  // namespace

void create_private_directory(const fs::path& dir) {
  create_missing_directories_private(dir);
  restrict(dir, fs::perms::owner_all);
}

void create_missing_directories_private(const fs::path& dir) {
  std::vector<fs::path> missing;
  std::error_code unknown;
  for (fs::path at = dir; !at.empty() && !fs::exists(at, unknown); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  fs::create_directories(dir);
  for (const fs::path& created : missing) restrict(created, fs::perms::owner_all);
}

void make_private_file(const fs::path& file) { restrict(file, fs::perms::owner_read | fs::perms::owner_write); }

}  // namespace fileio
