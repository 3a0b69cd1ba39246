#pragma once
// The process runs as the scenario's WeChat executable: programs find
// WeChat by its process's image file name and path ("Weixin.exe" in its
// folder), so this program, started from wherever it was built, copies
// itself to that path (folders created) and runs the copy with the same
// command line, environment, working folder and standard streams, waiting
// for it and ending with its exit status. The copy ends with this process.
#include <optional>
#include <string>

namespace wechat_sim {

// The copy's exit status, or absent when this process already runs from
// `image_path` (Win32 form) and should go on. Throws std::runtime_error
// when the copy cannot be made or started.
std::optional<int> run_as_image(const std::string& image_path);

}  // namespace wechat_sim
