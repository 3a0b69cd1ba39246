// inspect_add_contact and open_add_contact_request: what WeChat shows of the
// add-contact flow, and the add-friend button of a popup already open.
#include "agent/commands/add_contact.h"

#include <array>
#include <exception>
#include <functional>
#include <stdexcept>

#include "agent/commands/profile_popup.h"
#include "agent/commands/wechat_dialogs.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "vexel/client.h"
#include "vexel/core/landmarks.h"

namespace agent {

namespace {

using jsonx::json;

// Looked for as texts in any element's Name, wherever they show.
constexpr std::array<std::string_view, 4> LANDMARK_TEXTS = {
    vexel::landmarks::NOT_FRIEND_BANNER.value(), vexel::landmarks::ADD_TO_CONTACTS.value(),
    vexel::landmarks::APPLY_WINDOW.value(), vexel::landmarks::APPLY_CONFIRM.value()};
constexpr double ADD_FRIEND_CLICK_SETTLE_SECONDS = 1.0;

// A property that cannot be read reports as empty (or 0).
template <typename T>
T read_or(const std::function<T()>& read, T fallback) {
  try {
    return read();
  } catch (const std::exception&) {
    return fallback;
  }
}

std::string text_of(const uia::Element& e, std::string (uia::Element::*property)() const) {
  return read_or<std::string>([&] { return (e.*property)(); }, "");
}

json window_record(const uia::Element& window) {
  return json{{"name", text_of(window, &uia::Element::name)},
              {"automation_id", text_of(window, &uia::Element::automation_id)},
              {"class_name", text_of(window, &uia::Element::class_name)},
              {"control_type", text_of(window, &uia::Element::control_type_name)},
              {"native_window_handle", read_or<long long>([&] { return static_cast<long long>(window.native_window_handle()); }, 0)}};
}

void append_landmarks(const uia::Element& window, json& controls) {
  window.walk(WECHAT_WINDOW_WALK_DEPTH, true, uia::kIdentity, [&](const uia::Element& element, int depth) {
    std::string name;
    try {
      name = text::trim(element.name());
    } catch (const std::exception&) {
      return true;
    }
    for (std::string_view landmark : LANDMARK_TEXTS) {
      if (!text::contains(name, landmark)) continue;
      controls.push_back(json{{"target", landmark},
                              {"depth", depth},
                              {"name", name},
                              {"automation_id", text_of(element, &uia::Element::automation_id)},
                              {"class_name", text_of(element, &uia::Element::class_name)},
                              {"control_type", text_of(element, &uia::Element::control_type_name)}});
      break;
    }
    return true;
  });
}

}  // namespace

json run_inspect_add_contact(const json&) {
  vexel::WeChatClient wx;
  auto scope = wx.scope();
  const platform::ProcessId pid = wechat_process_id(wx.window().uia()->root());
  json windows = json::array();
  json controls = json::array();
  for (const uia::Element& window : wechat_top_level_windows(pid)) {
    windows.push_back(window_record(window));
    append_landmarks(window, controls);
  }
  return json{{"wechat_process_id", pid}, {"windows", windows}, {"controls", controls}};
}

json run_open_add_contact_request(const json&) {
  vexel::WeChatClient wx;
  auto scope = wx.scope();
  const platform::ProcessId pid = wechat_process_id(wx.window().uia()->root());
  uia::Element button;
  for (const uia::Element& window : wechat_top_level_windows(pid)) {
    window.walk(WECHAT_WINDOW_WALK_DEPTH, true, uia::kAutomationId, [&](const uia::Element& element, int) {
      try {
        if (element.automation_id() == ADD_FRIEND_BUTTON_ID) button = element.live();
      } catch (const std::exception&) {
      }
      return !button;
    });
    if (button) break;
  }
  if (!button) throw std::runtime_error("add-contact button not found; open the contact profile popup first");
  const auto before = find_process_windows(pid, APPLY_WINDOW_TITLE);
  button.click();
  platform::clock().sleep(ADD_FRIEND_CLICK_SETTLE_SECONDS);
  require_new_application_window(pid, before);
  return json{{"opened", true}, {"button_automation_id", ADD_FRIEND_BUTTON_ID}};
}

}  // namespace agent
