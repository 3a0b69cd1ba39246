#include "agent/recent_outgoing.h"

#include "agent/state_store.h"
#include "common/json.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/platform.h"

namespace agent {

namespace {

using jsonx::json;

double expiry_of(const json& record) {
  auto found = record.find("expires_at");
  if (found == record.end() || !found->is_number()) return 0.0;
  return found->get<double>();
}

std::string text_member(const json& record, const char* name) {
  auto found = record.find(name);
  return found != record.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Records still alive at `now`.
json active_records(const json& stored, double now) {
  json active = json::array();
  for (const json& record : stored) {
    if (record.is_object() && expiry_of(record) > now) active.push_back(record);
  }
  return active;
}

void store_newest(Database& db, const json& records) {
  json kept = json::array();
  const std::size_t skip =
      records.size() > RECENT_OUTGOING_MAX_RECORDS ? records.size() - RECENT_OUTGOING_MAX_RECORDS : 0;
  for (std::size_t i = skip; i < records.size(); ++i) kept.push_back(records[i]);
  set_state(db, RECENT_OUTGOING_KEY, jsonx::dump(kept));
}

}  // namespace

void remember_recent_outgoing_message(Database& db, std::string_view target,
                                      std::string_view message) {
  const double now = platform::clock().wall();
  json stored = json::array();
  if (auto text = get_state(db, RECENT_OUTGOING_KEY)) {
    if (auto parsed = jsonx::parse(*text); parsed && parsed->is_array()) stored = std::move(*parsed);
  }
  json records = active_records(stored, now);
  const std::string compact = text::compact(message);
  if (!compact.empty()) {
    records.push_back(json{{"expires_at", now + RECENT_OUTGOING_TTL_SECONDS},
                           {"message", compact},
                           {"target", text::trim(target)}});
  }
  // Stored even when nothing was added, so expired records go away.
  store_newest(db, records);
}

bool is_recent_outgoing_preview(Database& db, std::string_view target, std::string_view preview) {
  const std::string compact_preview = text::compact(preview);
  if (text::length(compact_preview) < RECENT_OUTGOING_MIN_CHARS) return false;

  json stored = json::array();
  if (auto text = get_state(db, RECENT_OUTGOING_KEY)) {
    auto parsed = jsonx::parse(*text);
    if (!parsed) return false;  // unreadable memory: no echo, and leave it alone
    if (parsed->is_array()) stored = std::move(*parsed);
  }
  const double now = platform::clock().wall();
  const json active = active_records(stored, now);
  if (active.size() != stored.size()) store_newest(db, active);

  const std::string wanted_target = text::trim(target);
  for (const json& record : active) {
    if (text::trim(text_member(record, "target")) != wanted_target) continue;
    const std::string sent = text::compact(text_member(record, "message"));
    if (text::length(sent) < RECENT_OUTGOING_MIN_CHARS) continue;
    if (text::starts_with(sent, compact_preview) || text::starts_with(compact_preview, sent)) {
      return true;
    }
  }
  return false;
}

}  // namespace agent
