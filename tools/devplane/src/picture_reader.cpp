#include "picture_reader.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace devplane {

PictureRead read_picture(const std::filesystem::path& file, std::uint64_t max_bytes) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::file_status status = fs::symlink_status(file, error);
  if (error || status.type() == fs::file_type::not_found) {
    return {std::nullopt, "the simulated desktop has not written " + file.string() + " yet"};
  }
  // A link put in its place could name any file of this user's.
  if (status.type() != fs::file_type::regular) return {std::nullopt, file.string() + " is not a regular file"};
  // Read to the end of the file opened: a picture renamed over it meanwhile
  // leaves the opened one whole.
  std::ifstream in(file, std::ios::binary);
  if (!in) return {std::nullopt, "the simulated desktop has not written " + file.string() + " yet"};
  std::string content;
  char chunk[64 * 1024];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
    content.append(chunk, static_cast<std::size_t>(in.gcount()));
    if (content.size() > max_bytes) return {std::nullopt, file.string() + " is larger than a picture can be"};
  }
  if (in.bad()) return {std::nullopt, "cannot read " + file.string()};
  return {std::move(content), ""};
}

std::string picture_etag(std::string_view content) {
  // FNV-1a: the tag only has to change when the picture does.
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : content) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char tag[24];
  std::snprintf(tag, sizeof tag, "\"%016llx\"", static_cast<unsigned long long>(hash));
  return tag;
}

}  // namespace devplane
