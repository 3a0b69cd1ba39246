#include "agent/monitors/auto_reply_rows.h"

#include <set>

#include "agent/monitors/tracking_retention.h"
#include "common/text.h"

namespace agent {

namespace {

using jsonx::json;

// Separators WeChat puts between a contact's name and the message.
constexpr std::string_view FULL_WIDTH_COLON = "：";

json row_record(const std::string& signature, long long generation) {
  return json{{"generation", generation}, {"signature", signature}};
}

long long integer_member(const json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end()) return 0;
  return jsonx::whole_number_or_zero(*found);
}

long long stored_generation(const json& record) { return integer_member(record, "generation"); }

long long dropped_generation(const json& map) { return std::max(0LL, integer_member(map, DROPPED_GENERATION_MEMBER)); }

// Records of scanned rows lose their unseen stamp, the others get one, and
// expired ones (or values that are no record at all) are dropped.
void age_rows(json& map, const std::vector<ConfiguredRow>& rows, long long today) {
  std::set<std::string> visible;
  for (const ConfiguredRow& row : rows) visible.insert(row.key);
  std::vector<UnseenRecord> unseen;
  std::vector<std::string> damaged;
  for (auto it = map.begin(); it != map.end(); ++it) {
    if (it.key() == DROPPED_GENERATION_MEMBER) continue;
    json& record = it.value();
    if (!record.is_object()) {
      damaged.push_back(it.key());
    } else if (visible.count(it.key())) {
      record.erase(UNSEEN_SINCE_MEMBER);
    } else {
      auto since = record.find(UNSEEN_SINCE_MEMBER);
      if (since == record.end() || !since->is_number() || integer_member(record, UNSEEN_SINCE_MEMBER) > today) {
        record[UNSEEN_SINCE_MEMBER] = today;
      }
      unseen.push_back({it.key(), integer_member(record, UNSEEN_SINCE_MEMBER), stored_generation(record)});
    }
  }
  const Expiry expiry = expired_records(std::move(unseen), today);
  for (const std::string& key : damaged) map.erase(key);
  for (const std::string& key : expiry.keys) map.erase(key);
  if (expiry.highest_generation > dropped_generation(map)) map[DROPPED_GENERATION_MEMBER] = expiry.highest_generation;
}

}  // namespace

std::string row_preview(std::string_view row_name, std::string_view target) {
  const std::string collapsed = text::collapse(row_name);
  std::string_view preview = collapsed;
  if (!target.empty() && text::starts_with(preview, target)) {
    preview.remove_prefix(target.size());
    for (;;) {
      if (!preview.empty() && (preview[0] == ' ' || preview[0] == ':' || preview[0] == '-')) {
        preview.remove_prefix(1);
      } else if (preview.substr(0, FULL_WIDTH_COLON.size()) == FULL_WIDTH_COLON) {
        preview.remove_prefix(FULL_WIDTH_COLON.size());
      } else {
        break;
      }
    }
  }
  return text::cut(preview, PREVIEW_MAX_CHARS);
}

bool is_text_preview(std::string_view preview) {
  const std::string trimmed = text::trim(preview);
  if (trimmed.empty()) return false;
  for (std::string_view marker : NON_TEXT_PREVIEW_MARKERS) {
    if (text::starts_with(trimmed, marker)) return false;
  }
  return true;
}

json parse_row_map(const std::string& stored) {
  auto parsed = jsonx::parse(stored);
  if (!parsed || !parsed->is_object()) return json::object();
  return std::move(*parsed);
}

json baseline_rows(const std::vector<ConfiguredRow>& rows) {
  json map = json::object();
  for (const ConfiguredRow& row : rows) map[row.key] = row_record(row.signature, 0);
  return map;
}

std::vector<RowChange> advance_rows(json& map, const std::vector<ConfiguredRow>& rows, long long today) {
  std::vector<RowChange> changes;
  for (const ConfiguredRow& row : rows) {
    auto found = map.find(row.key);
    if (found == map.end() || !found->is_object()) {
      // First sighting: the row sets its own baseline.
      map[row.key] = row_record(row.signature, dropped_generation(map));
      continue;
    }
    auto signature = found->find("signature");
    if (signature != found->end() && signature->is_string() && *signature == row.signature) continue;
    const long long generation = stored_generation(*found) + 1;
    *found = row_record(row.signature, generation);
    changes.push_back({&row, generation});
  }
  if (!rows.empty()) age_rows(map, rows, today);
  return changes;
}

}  // namespace agent
