/*
 * Turns a JSON document into the scenario the simulated desktop starts from, and offers chained
 * calls that build the same data in code. Loading reads a file, parses it and hands the document
 * to `scenario_from_json`, which passes the "wechat" part on and reads the other windows and
 * desktop settings itself. Small typed readers fetch each value: an absent one keeps its default,
 * and one of the wrong type throws with the path to it. Keys that no reader asks for are ignored.
 */
#include "platform/sim/wechat_scenario.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace sim {
namespace {

using jsonx::json;

// Does not return, so the readers can use a value right after their check.
[[noreturn]] void bad(const std::string& where, const std::string& what) {
  throw std::invalid_argument("scenario: " + where + " " + what);
}

// Treats an explicit null like an absent key. The pointer leads into `object`, so it must not
// outlive it.
const json* member(const json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string text_of(const json& object, const char* key, const std::string& where,
                    const std::string& fallback = "") {
  const json* value = member(object, key);
  // Absent text gives the fallback without an error, so a caller that needs a value has to test
  // for it.
  if (!value) return fallback;
  if (!value->is_string()) bad(where + "." + key, "must be text");
  return value->get<std::string>();
}

bool flag_of(const json& object, const char* key, const std::string& where, bool fallback) {
  const json* value = member(object, key);
  if (!value) return fallback;
  if (!value->is_boolean()) bad(where + "." + key, "must be true or false");
  return value->get<bool>();
}

double number_of(const json& object, const char* key, const std::string& where, double fallback) {
  const json* value = member(object, key);
  if (!value) return fallback;
  // Takes whole numbers as well as fractions, so a time may be written as 2 or 2.5.
  if (!value->is_number()) bad(where + "." + key, "must be a number");
  return value->get<double>();
}

int int_of(const json& object, const char* key, const std::string& where, int fallback) {
  const json* value = member(object, key);
  if (!value) return fallback;
  // Stricter than `number_of`: 1.5 is an error here and is not rounded.
  if (!value->is_number_integer()) bad(where + "." + key, "must be an integer");
  return value->get<int>();
}

// Calls `f` with each object of the array and its path, such as "wechat.groups[1]", which the
// field readers extend to "wechat.groups[1].name". An absent list means no calls. The first
// element that is not an object throws, after the ones before it have been handed over.
template <typename F>
void each_object(const json& object, const char* key, const std::string& where, F&& f) {
  const json* list = member(object, key);
  if (!list) return;
  if (!list->is_array()) bad(where + "." + key, "must be an array");
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::string at = where + "." + key + "[" + std::to_string(i) + "]";
    if (!(*list)[i].is_object()) bad(at, "must be an object");
    f((*list)[i], at);
  }
}

platform::Rect rect_of(const json& object, const char* key, const std::string& where,
                       platform::Rect fallback) {
  const json* value = member(object, key);
  if (!value) return fallback;
  // Four integers are required, but their order is not checked: a right edge left of the left one
  // passes through.
  if (!value->is_array() || value->size() != 4) bad(where + "." + key, "must be [left, top, right, bottom]");
  for (const auto& v : *value) {
    if (!v.is_number_integer()) bad(where + "." + key, "must hold integers");
  }
  return {(*value)[0].get<int>(), (*value)[1].get<int>(), (*value)[2].get<int>(), (*value)[3].get<int>()};
}

// A window's [width, height]; the two keep their values when it is absent.
void size_of(const json& object, const char* key, const std::string& where, int& width, int& height) {
  const json* value = member(object, key);
  if (!value) return;
  // Both numbers are checked before either is stored, so a bad pair does not leave one of them
  // changed.
  if (!value->is_array() || value->size() != 2 || !(*value)[0].is_number_integer() ||
      !(*value)[1].is_number_integer()) {
    bad(where + "." + key, "must be [width, height]");
  }
  width = (*value)[0].get<int>();
  height = (*value)[1].get<int>();
}

// The names a scenario may use for events, windows and message items. The readers refuse any
// other, so a new kind has to be added here before a document can use it.
const char* const kEventKinds[] = {"row_text", "row_add", "row_remove", "row_move", "quit", "message", "focus_steal"};
const char* const kOpenWindowKinds[] = {"apply", "verify", "chat"};
const char* const kMessageItems[] = {"time", "system", "text", "link"};

// "messages": {chat name: [{"item": ..., "name": ...}, ...]}.
void read_messages(const json& w, const std::string& where, WeChatScenario& s) {
  const json* chats = member(w, "messages");
  if (!chats) return;
  if (!chats->is_object()) bad(where + ".messages", "must be an object");
  for (const auto& [chat, items] : chats->items()) {
    // Makes the chat's entry before its items are read, so a chat given as an empty array or null
    // still gets an empty list.
    auto& list = s.messages[chat];
    // Reads the chat as a key of the "messages" object, which gives error paths such as
    // "wechat.messages.Team[0].item".
    each_object(*chats, chat.c_str(), where + ".messages", [&](const json& m, const std::string& at) {
      // An item without a kind is a text; a kind written out must be a known one.
      MessageItem item{text_of(m, "item", at, "text"), text_of(m, "name", at)};
      bool known = false;
      for (const char* kind : kMessageItems) known = known || item.item == kind;
      if (!known) bad(at + ".item", "is not a known message item: " + item.item);
      list.push_back(std::move(item));
    });
  }
}

WeChatScenario wechat_from_json(const json& w) {
  const std::string where = "wechat";
  // Starts from the defaults of `WeChatScenario`. Most reads below pass the field's present value
  // as the fallback, so the defaults stay in the struct and are not repeated here.
  WeChatScenario s;
  s.running = flag_of(w, "running", where, s.running);
  s.logged_in = flag_of(w, "logged_in", where, s.logged_in);
  s.hidden_to_tray = flag_of(w, "hidden_to_tray", where, s.hidden_to_tray);
  s.image_path = text_of(w, "image_path", where, s.image_path);
  if (const json* account = member(w, "account")) {
    if (!account->is_object()) bad(where + ".account", "must be an object");
    s.nickname = text_of(*account, "nickname", where + ".account", s.nickname);
  }
  each_object(w, "contacts", where, [&](const json& c, const std::string& at) {
    s.contacts.push_back({text_of(c, "name", at), text_of(c, "remark", at)});
  });
  each_object(w, "groups", where, [&](const json& g, const std::string& at) {
    // Filled by position: name, members, own nickname, announcement, then the flags for confirming
    // invitations, muted and pinned. A reordered `Group` would swap the flags without a compile
    // error.
    Group group{text_of(g, "name", at), {}, text_of(g, "my_nickname", at), text_of(g, "announcement", at),
                flag_of(g, "invite_confirm", at, false),
                flag_of(g, "muted", at, false), flag_of(g, "pinned", at, false)};
    // Members are plain strings, not objects, so `each_object` does not fit and the array is
    // checked here.
    if (const json* members = member(g, "members")) {
      if (!members->is_array()) bad(at + ".members", "must be an array");
      for (const auto& m : *members) {
        if (!m.is_string()) bad(at + ".members", "must hold text");
        group.members.push_back(m.get<std::string>());
      }
    }
    s.groups.push_back(std::move(group));
  });
  each_object(w, "sessions", where, [&](const json& r, const std::string& at) {
    s.sessions.push_back({text_of(r, "name", at), text_of(r, "text", at)});
  });
  each_object(w, "friend_requests", where, [&](const json& r, const std::string& at) {
    s.friend_requests.push_back({text_of(r, "name", at), text_of(r, "text", at), text_of(r, "first_message", at)});
  });
  each_object(w, "events", where, [&](const json& e, const std::string& at) {
    ScenarioEvent event;
    event.at = number_of(e, "at", at, 0.0);
    // In effect required: an absent kind reads as empty text, which matches no known kind and
    // throws below.
    event.kind = text_of(e, "kind", at);
    bool known = false;
    for (const char* kind : kEventKinds) known = known || event.kind == kind;
    if (!known) bad(at + ".kind", "is not a known event kind: " + event.kind);
    // The fields are read for every kind of event and left at their defaults when absent; no check
    // ties a field to the kind that uses it.
    event.name = text_of(e, "name", at);
    event.occurrence = int_of(e, "occurrence", at, 0);
    event.text = text_of(e, "text", at);
    event.index = int_of(e, "index", at, 0);
    event.to = int_of(e, "to", at, 0);
    event.chat = text_of(e, "chat", at);
    // The default lets events that carry no message pass the item check below.
    event.item = text_of(e, "item", at, "text");
    event.title = text_of(e, "title", at);
    bool known_item = false;
    for (const char* item : kMessageItems) known_item = known_item || event.item == item;
    if (!known_item) bad(at + ".item", "is not a known message item: " + event.item);
    s.events.push_back(std::move(event));
  });
  each_object(w, "open_windows", where, [&](const json& o, const std::string& at) {
    // As with events, a window without a kind fails the check. "for" may be absent and is then
    // empty.
    OpenWindow window{text_of(o, "kind", at), text_of(o, "for", at)};
    bool known = false;
    for (const char* kind : kOpenWindowKinds) known = known || window.kind == kind;
    if (!known) bad(at + ".kind", "is not a known window kind: " + window.kind);
    s.open_windows.push_back(std::move(window));
  });
  read_messages(w, where, s);
  s.wheel_scroll_pixels = int_of(w, "wheel_scroll_pixels", where, s.wheel_scroll_pixels);
  // Zero and negative values are refused, so a wheel notch has a distance and its direction cannot
  // turn round.
  if (s.wheel_scroll_pixels <= 0) bad(where + ".wheel_scroll_pixels", "must be positive");
  if (const json* search = member(w, "search")) {
    if (!search->is_object()) bad(where + ".search", "must be an object");
    // Taken over whole; only its being an object is checked here.
    s.search = *search;
  }
  s.main_window_class = text_of(w, "main_window_class", where, s.main_window_class);
  s.login_window_class = text_of(w, "login_window_class", where, s.login_window_class);
  s.main_rect = rect_of(w, "main_rect", where, s.main_rect);
  // Set only when the document gives a value, so that leaving it out keeps the struct's own state.
  // The fallback passed here is not reached.
  if (member(w, "full_tree")) s.full_tree = flag_of(w, "full_tree", where, true);
  s.login_after_restart = flag_of(w, "login_after_restart", where, s.login_after_restart);
  s.reaction_delay = number_of(w, "reaction_delay", where, s.reaction_delay);
  if (const json* input = member(w, "chat_input")) {
    if (!input->is_object()) bad(where + ".chat_input", "must be an object");
    s.chat_input_id = text_of(*input, "automation_id", where + ".chat_input", s.chat_input_id);
    s.chat_input_class = text_of(*input, "class_name", where + ".chat_input", s.chat_input_class);
  }
  s.chat_title_id = text_of(w, "chat_title_id", where, s.chat_title_id);
  s.ctrl_enter_sends = flag_of(w, "ctrl_enter_sends", where, s.ctrl_enter_sends);
  size_of(w, "apply_window_size", where, s.apply_window_width, s.apply_window_height);
  size_of(w, "verify_window_size", where, s.verify_window_width, s.verify_window_height);
  // The nested reader gets its path as well, so that its errors can name the place in the whole
  // document.
  if (const json* recorded = member(w, "recorded")) s.recorded = recorded_scene_from_json(*recorded, where + ".recorded");
  return s;
}

}  // namespace

// This call and the ones after it append one entry and return the scenario, so they can be
// chained. They do not make the checks that the JSON reader makes.
WeChatScenario& WeChatScenario::session(std::string name, std::string text) {
  sessions.push_back({std::move(name), std::move(text)});
  return *this;
}

WeChatScenario& WeChatScenario::contact(std::string name, std::string remark) {
  contacts.push_back({std::move(name), std::move(remark)});
  return *this;
}

WeChatScenario& WeChatScenario::group(std::string name, std::vector<std::string> members) {
  // The empty texts are the own nickname and the announcement; the three flags are confirming
  // invitations, muted and pinned, all off.
  groups.push_back({std::move(name), std::move(members), "", "", false, false, false});
  return *this;
}

WeChatScenario& WeChatScenario::friend_request(std::string name, std::string text) {
  friend_requests.push_back({std::move(name), std::move(text), ""});
  return *this;
}

WeChatScenario& WeChatScenario::event(ScenarioEvent e) {
  events.push_back(std::move(e));
  return *this;
}

WeChatScenario& WeChatScenario::message(const std::string& chat, std::string item, std::string name) {
  // The first message for a chat creates its list, and later ones follow in call order, oldest
  // first.
  messages[chat].push_back({std::move(item), std::move(name)});
  return *this;
}

DesktopScenario scenario_from_json(const json& document) {
  if (!document.is_object()) bad("document", "must be an object");
  DesktopScenario out;
  if (const json* w = member(document, "wechat")) {
    if (!w->is_object()) bad("wechat", "must be an object");
    // Without a "wechat" object this is skipped and `out.wechat` stays as `DesktopScenario` sets
    // it up.
    out.wechat = wechat_from_json(*w);
  }
  // The path is empty at the top level, so errors here begin with a dot, as in
  // ".windows[0].title".
  each_object(document, "windows", "", [&](const json& w, const std::string& at) {
    OtherWindow window;
    window.title = text_of(w, "title", at);
    window.class_name = text_of(w, "class_name", at);
    window.image_path = text_of(w, "image_path", at);
    window.visible = flag_of(w, "visible", at, true);
    window.rect = rect_of(w, "rect", at, window.rect);
    out.windows.push_back(std::move(window));
  });
  out.screen_reader = flag_of(document, "screen_reader", "", out.screen_reader);
  out.narrator_key = flag_of(document, "narrator_key", "", out.narrator_key);
  out.virtual_time = flag_of(document, "virtual_time", "", out.virtual_time);
  if (const json* client = member(document, "automation")) {
    if (!client->is_object()) bad("automation", "must be an object");
    out.automation.patterns = flag_of(*client, "patterns", "automation", out.automation.patterns);
    out.automation.set_focus = flag_of(*client, "set_focus", "automation", out.automation.set_focus);
    out.automation.whole_subtrees = flag_of(*client, "whole_subtrees", "automation", out.automation.whole_subtrees);
  }
  // Looks the key up directly because `member` would not tell null from absent. Absent keeps the
  // default, null clears the value, and 0 or more sets it; -1 or text throws.
  if (auto it = document.find("narrator_running_state"); it != document.end()) {
    if (it->is_null()) {
      out.narrator_running_state.reset();
    } else if (it->is_number_unsigned()) {
      out.narrator_running_state = it->get<std::uint32_t>();
    } else {
      bad(".narrator_running_state", "must be a non-negative integer or null");
    }
  }
  return out;
}

DesktopScenario load_scenario(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // An unreadable file is a `runtime_error`, while bad content, JSON or not, is an
  // `invalid_argument`, so a caller can tell the two apart.
  if (!in) throw std::runtime_error("cannot read the scenario file " + path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  auto document = jsonx::parse(buffer.str());
  if (!document) throw std::invalid_argument("scenario: " + path + " is not JSON");
  return scenario_from_json(*document);
}

}  // namespace sim
