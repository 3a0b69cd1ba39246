/*
 * Reads one bounded piece of a growing JSON Lines file, parses the complete lines in it and
 * returns the offset just after the last of them, which the caller passes back as `from`.
 */
#include "transcript_reader.h"

#include <fstream>
#include <string>
#include <system_error>

namespace devplane {

TranscriptPage read_transcript(const std::filesystem::path& file, std::uint64_t from, std::uint64_t max_bytes) {
  TranscriptPage page;
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  if (error) return page;
  if (from > size) from = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) return page;
  in.seekg(static_cast<std::streamoff>(from));
  std::string chunk(static_cast<std::size_t>(std::min<std::uint64_t>(size - from, max_bytes)), '\0');
  in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  // Keeps only what was really read, in case the file shrank after its size was taken.
  chunk.resize(static_cast<std::size_t>(in.gcount()));

  std::size_t start = 0;
  for (std::size_t end = chunk.find('\n'); end != std::string::npos; end = chunk.find('\n', start)) {
    if (auto entry = jsonx::parse(std::string_view(chunk).substr(start, end - start)); entry && entry->is_object()) {
      page.entries.push_back(std::move(*entry));
    }
    start = end + 1;
  }
  // Skipped lines count too. Reading from 100 a piece with a 20-byte line, its newline and half a
  // line gives 121.
  page.next = from + start;
  // One line longer than the whole page would stall the reader: skip it.
  if (start == 0 && chunk.size() == max_bytes && max_bytes > 0) page.next = from + chunk.size();
  return page;
}

}  // namespace devplane
