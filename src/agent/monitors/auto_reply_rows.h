#pragma once
// What the auto-reply scanner knows about a configured contact's chat row:
// its readable preview, whether that preview is plain text, and the
// tracking map (auto_reply_session_rows_v5) of each row's last text
// signature and its count of changes (the generation, part of the event
// key), bounded as tracking_retention.h describes.
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace agent {

// A preview keeps at most this many characters.
inline constexpr std::size_t PREVIEW_MAX_CHARS = 1000;

// Previews that stand for something other than text.
inline constexpr std::string_view NON_TEXT_PREVIEW_MARKERS[] = {
    "[图片]", "[语音]", "[视频]", "[小程序]", "[文件]", "[动画表情]", "[表情]", "[链接]", "[通话]"};

// One chat row of a configured contact.
struct ConfiguredRow {
  std::string key;  // auto-reply session key
  std::string target;
  std::string automation_id;
  long long occurrence = 0;
  std::string signature;  // SHA-256 of the row's whole Name
  std::string preview;
};

// The row's Name with whitespace collapsed, the contact's name and the
// separators after it (spaces, "：", ":", "-") taken off the front, cut to
// PREVIEW_MAX_CHARS characters.
std::string row_preview(std::string_view row_name, std::string_view target);

// False for an empty preview and one that begins with a non-text marker.
bool is_text_preview(std::string_view preview);

// A changed row and the generation its event carries.
struct RowChange {
  const ConfiguredRow* row = nullptr;
  long long generation = 0;
};

// The stored map; text that is not a JSON object gives an empty one.
jsonx::json parse_row_map(const std::string& stored);

// The first scan: every row's signature with generation 0.
jsonx::json baseline_rows(const std::vector<ConfiguredRow>& rows);

// Applies one scan to `map`: a row without a record only records its
// signature; a row whose signature differs from the stored one gets the
// next generation and is a change. Records of rows not scanned stay until
// they expire (`today`, tracking_retention.h); a scan that saw no row at
// all ages nothing.
std::vector<RowChange> advance_rows(jsonx::json& map, const std::vector<ConfiguredRow>& rows, long long today);

}  // namespace agent
