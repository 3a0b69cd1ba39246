#include "common/atomic_file.h"

#include <fstream>
#include <stdexcept>

#include "common/path_text.h"
#include "common/private_files.h"

namespace fileio {

void write_file_atomically(const std::filesystem::path& target, std::string_view content) {
  std::filesystem::path temporary = target;
  temporary.replace_extension(".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path_to_utf8(temporary));
    make_private_file(temporary);  // before any content is in it
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    out.flush();
    if (!out) throw std::runtime_error("cannot write " + path_to_utf8(temporary));
  }
  std::filesystem::rename(temporary, target);
}

}  // namespace fileio
