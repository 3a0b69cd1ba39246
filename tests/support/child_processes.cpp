#include "support/child_processes.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

std::vector<platform::ProcessId> children_of(platform::ProcessId parent) {
  namespace fs = std::filesystem;
  std::vector<platform::ProcessId> children;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), {});
    // "pid (name) state ppid ...": the name may hold anything, so look
    // behind its last closing parenthesis.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 4 > stat.size()) continue;
    if (stat[close + 2] == 'Z') continue;
    if (std::stoll(stat.substr(close + 4)) == parent) children.push_back(std::stoll(name));
  }
  return children;
}

}  // namespace testsupport
