#pragma once
// Reads the simulated desktop's picture (an SVG the agent rewrites after
// each input it gives) for the dashboard, with a tag that changes with its
// content so the page fetches it again only when it changed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace devplane {

// Pictures past this are not served: the desktop's picture is a few
// hundred KiB at most.
inline constexpr std::uint64_t MAX_PICTURE_BYTES = 16 * 1024 * 1024;

struct PictureRead {
  std::optional<std::string> content;  // absent when there is none to serve
  std::string problem;                 // why, for the operator
};

// The file named, whole, only when it is a regular file (not a link) of at
// most `max_bytes`. The agent replaces it by renaming, so this sees an old
// picture or a new one, never half of one.
PictureRead read_picture(const std::filesystem::path& file, std::uint64_t max_bytes = MAX_PICTURE_BYTES);

// A strong entity tag (quoted) of the content.
std::string picture_etag(std::string_view content);

}  // namespace devplane
