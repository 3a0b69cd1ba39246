#pragma once
// What file sending checks before it touches WeChat: the user's draft in
// the chat input is replaced by what is pasted, so a send that cannot go
// through must be refused before anything is opened, emptied or pasted.
#include <optional>
#include <string>
#include <vector>

namespace vexel {

// Throws std::invalid_argument: "no files to send" for an empty list,
// "File not found: {path}" where nothing exists, "Not a regular file:
// {path}" for a folder or anything else that is not a file.
void check_sendable_files(const std::vector<std::string>& paths);

// The message to send after the files, trimmed; absent for none. A message
// that is given but blank throws std::invalid_argument "message must not
// be empty".
std::optional<std::string> sendable_file_message(const std::optional<std::string>& message);

}  // namespace vexel
