#include "agent/commands/group_add.h"

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "agent/commands/group_add_geometry.h"
#include "agent/commands/session_row.h"
#include "agent/commands/wechat_tabs.h"
#include "common/errors.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/uia_keys.h"
#include "vexel/core/landmarks.h"

namespace agent {

namespace {

using jsonx::json;

constexpr auto INFO_BUTTON_NAMES = vexel::landmarks::CHAT_INFO_BUTTON.values;
constexpr std::string_view CLOSE_BUTTON_NAME = vexel::landmarks::CLOSE_BUTTON.value();
constexpr std::string_view SEARCH_BOX_NAME = vexel::landmarks::SEARCH_BOX.value();
constexpr std::string_view INVITE_BUTTON_NAME = vexel::landmarks::INVITE_BUTTON.value();
constexpr std::string_view CANCEL_BUTTON_NAME = vexel::landmarks::PICKER_CANCEL_NAME.value();
constexpr std::string_view PICKER_RESULTS_ID = vexel::landmarks::PICKER_LIST.values[0];
constexpr std::string_view PICKER_CONTACTS_ID = vexel::landmarks::PICKER_LIST.values[1];
constexpr std::string_view PICKER_CONFIRM_ID = vexel::landmarks::PICKER_CONFIRM.value();
constexpr std::string_view PICKER_CANCEL_ID = vexel::landmarks::PICKER_CANCEL.value();

constexpr double GROUP_ROW_EXISTS_SECONDS = 1.0;
constexpr double INFO_BUTTON_EXISTS_SECONDS = 0.3;
constexpr double CLOSE_BUTTON_EXISTS_SECONDS = 0.5;
constexpr double INVITE_BUTTON_EXISTS_SECONDS = 1.5;
constexpr double STEP_SETTLE_SECONDS = 0.8;
constexpr double ROW_PICK_SETTLE_SECONDS = 0.3;
constexpr double INVITE_SETTLE_SECONDS = 0.6;
constexpr double CLEANUP_SETTLE_SECONDS = 0.25;
// The info panel's search boxes lie in the right 40 % of the window.
constexpr double PANEL_LEFT_FRACTION = 0.6;
// Member cells may start a little left of the panel's search box.
constexpr int CELL_LEFT_SLACK = 30;
constexpr int PANEL_WALK_DEPTH = 18;
constexpr int PICKER_WALK_DEPTH = 8;
constexpr int PICKER_ID_DEPTH = 10;
constexpr int PICKER_CANCEL_DEPTH = 12;
constexpr int PICKER_ROW_NAME_DEPTH = 8;

using Test = std::function<bool(const uia::Element&)>;

// Elements of the tree (root included) that pass `test`, in walk order; an
// element that vanishes while it is tested does not pass. The tree is read
// in one request; what passes is handed back live.
std::vector<uia::Element> collect(const uia::Element& root, int depth, const Test& test, bool first_only = false) {
  std::vector<uia::Element> found;
  root.walk(depth, true, uia::kAllProperties, [&](const uia::Element& element, int) {
    try {
      if (test(element)) found.push_back(element.live());
    } catch (const uia::ElementNotAvailable&) {
    }
    return !(first_only && !found.empty());
  });
  return found;
}

uia::Element first(const uia::Element& root, int depth, const Test& test) {
  auto found = collect(root, depth, test, true);
  return found.empty() ? uia::Element() : found.front();
}

Test named(uia::ControlType type, std::string_view name) {
  return [type, name](const uia::Element& e) { return e.control_type() == type && e.name() == name; };
}

json skipped(std::string_view reason) { return json{{"status", "skipped"}, {"reason", reason}}; }

// An obstacle: the group add ends with this result.
struct Skip {
  json result;
};

class GroupAdd {
 public:
  GroupAdd(vexel::WeChatClient& wx, std::string group, std::string recipient)
      : wx_(wx), group_(std::move(group)), recipient_(std::move(recipient)) {}

  json run() {
    json result;
    try {
      result = steps();
    } catch (const Skip& skip) {
      result = skip.result;
    } catch (...) {
      result = skipped("ui_error");
      result["error_type"] = errors::kind_name(std::current_exception());
    }
    clean_up();
    return result;
  }

 private:
  json steps() {
    root_ = wx_.window().uia()->root();
    open_group_chat();
    open_info_panel();
    const uia::Element search = panel_search_box();
    click_add_tile(search);
    return pick_and_confirm();
  }

  void open_group_chat() {
    const uia::Element list = find_session_list(root_, GROUP_ROW_EXISTS_SECONDS);
    if (!list) throw Skip{skipped("group_session_not_visible")};
    uia::Conditions conditions;
    conditions.control_type = uia::ControlType::ListItem;
    conditions.automation_id = std::string(SESSION_ITEM_PREFIX) + group_;
    uia::Locator row(list, std::move(conditions));
    if (!row.exists(GROUP_ROW_EXISTS_SECONDS)) throw Skip{skipped("group_session_not_visible")};
    // A focus by click where the client cannot set it, then this click,
    // would make a double click: the chat would open in a window of its own.
    row.element().set_focus_if_supported();
    row.element().click();
    platform::clock().sleep(STEP_SETTLE_SECONDS);
    main_ = root_.bounding_rectangle();
  }

  void open_info_panel() {
    for (std::string_view name : INFO_BUTTON_NAMES) {
      if (uia::Element button = find_button(root_, name, INFO_BUTTON_EXISTS_SECONDS)) {
        button.click();
        platform::clock().sleep(STEP_SETTLE_SECONDS);
        return;
      }
    }
    // Builds whose info button has no name: it sits just below the close button.
    const uia::Element close = find_button(root_, CLOSE_BUTTON_NAME, CLOSE_BUTTON_EXISTS_SECONDS);
    if (!close) throw Skip{skipped("window_close_anchor_not_found")};
    const auto anchor = info_anchor_point(close.bounding_rectangle(), *main_);
    if (!anchor) throw Skip{skipped("group_info_anchor_outside_window")};
    uia::click_at(anchor->x, anchor->y);
    platform::clock().sleep(STEP_SETTLE_SECONDS);
  }

  uia::Element panel_search_box() {
    const double panel_left = main_->left + PANEL_LEFT_FRACTION * (main_->right - main_->left);
    const auto boxes = collect(root_, PANEL_WALK_DEPTH, [&](const uia::Element& e) {
      return named(uia::ControlType::Edit, SEARCH_BOX_NAME)(e) && e.bounding_rectangle().left >= panel_left;
    });
    if (boxes.empty()) throw Skip{skipped("group_info_panel_not_opened")};
    panel_open_ = true;
    return boxes.front();
  }

  void click_add_tile(const uia::Element& search) {
    const platform::Rect search_rect = search.bounding_rectangle();
    std::vector<platform::Rect> cells;
    collect(root_, PANEL_WALK_DEPTH, [&](const uia::Element& e) {
      if (e.class_name() != MEMBER_CELL_CLASS) return false;
      const platform::Rect r = e.bounding_rectangle();
      if (r.left >= search_rect.left - CELL_LEFT_SLACK) cells.push_back(r);
      return false;
    });
    if (cells.empty()) throw Skip{skipped("group_member_grid_not_found")};
    const auto tile = add_tile_point(cells, search_rect, *main_);
    if (!tile) throw Skip{skipped("add_tile_outside_expected_grid")};
    uia::click_at(tile->x, tile->y);
    platform::clock().sleep(STEP_SETTLE_SECONDS);
    picker_ = find_picker(root_);
    if (!picker_) throw Skip{skipped("member_picker_not_opened")};
  }

  json pick_and_confirm() {
    const uia::Element box = first(picker_, PICKER_ID_DEPTH, named(uia::ControlType::Edit, SEARCH_BOX_NAME));
    if (!box) throw Skip{skipped("member_picker_controls_not_found")};
    box.set_focus_if_supported();
    box.send_keys("{Ctrl}a{Delete}");
    box.send_keys(uia::literal_keys(recipient_));
    platform::clock().sleep(STEP_SETTLE_SECONDS);

    const std::vector<uia::Element> matches = matching_rows();
    if (matches.size() != 1) {
      json result = skipped("contact_not_unique_or_not_found");
      result["match_count"] = matches.size();
      throw Skip{result};
    }
    const uia::Element& row = matches.front();
    const std::optional<bool> ticked = selection_state(row);
    if (ticked == true) throw Skip{skipped("contact_already_in_group")};
    // Without a selection state the confirm button tells: enabled once
    // someone is ticked. Already enabled, it could not show that this
    // click ticked the friend (and not, say, took a tick away).
    if (!ticked && confirm_enabled()) throw Skip{skipped("member_picker_selection_unreadable")};

    row.click();
    platform::clock().sleep(ROW_PICK_SETTLE_SECONDS);
    const uia::Element confirm = button_in(picker_, PICKER_CONFIRM_ID);
    if (!confirm) throw Skip{skipped("member_picker_confirm_not_found")};
    bool enabled = true;
    try {
      enabled = confirm.is_enabled();
    } catch (const std::exception&) {
      // Unknown: the click decides.
    }
    if (!enabled) throw Skip{skipped("member_picker_confirm_disabled")};

    // Confirmed only once the click went out: a click that failed leaves
    // the modal picker open, with the friend ticked, for clean_up to cancel.
    confirm.click();
    picker_confirmed_ = true;
    platform::clock().sleep(STEP_SETTLE_SECONDS);

    json result{{"status", "added"}, {"group_name", group_}, {"invite_clicked", false}};
    if (uia::Element invite = find_button(root_, INVITE_BUTTON_NAME, INVITE_BUTTON_EXISTS_SECONDS)) {
      invite.click();
      platform::clock().sleep(INVITE_SETTLE_SECONDS);
      result["invite_clicked"] = true;
    }
    return result;
  }

  // Rows that show the recipient's name exactly (in their own Name or one
  // below). A name that only contains it is somebody else: with the new
  // friend "Amy" not listed yet, "Amy Chen" is no match.
  std::vector<uia::Element> matching_rows() const {
    uia::Element list = button_in(picker_, PICKER_RESULTS_ID);
    if (!list) list = button_in(picker_, PICKER_CONTACTS_ID);
    std::vector<uia::Element> matches;
    if (!list) return matches;
    for (const uia::Element& row : list.children()) {
      const auto named_as_recipient = collect(row, PICKER_ROW_NAME_DEPTH, [&](const uia::Element& e) {
        return text::trim(e.name()) == recipient_;
      }, true);
      if (!named_as_recipient.empty()) matches.push_back(row);
    }
    return matches;
  }

  // Whether the row reads as ticked; absent when it offers no selection
  // state. A read that fails counts as not ticked.
  static std::optional<bool> selection_state(const uia::Element& row) {
    try {
      const auto pattern = row.selection_item();
      if (!pattern) return std::nullopt;
      return pattern->is_selected();
    } catch (const std::exception&) {
      return false;
    }
  }

  // Whether the picker's confirm button is there and enabled; a state that
  // cannot be read counts as enabled, as it could not show a change either.
  bool confirm_enabled() const {
    try {
      const uia::Element confirm = button_in(picker_, PICKER_CONFIRM_ID);
      return confirm && confirm.is_enabled();
    } catch (const std::exception&) {
      return true;
    }
  }

  void clean_up() {
    try {
      if (picker_ && !picker_confirmed_) cancel_picker(picker_);
    } catch (const std::exception&) {
    }
    try {
      if (!panel_open_ || !main_) return;
      if (const auto point = panel_dismiss_point(*main_)) {
        uia::click_at(point->x, point->y);
        platform::clock().sleep(CLEANUP_SETTLE_SECONDS);
      }
    } catch (const std::exception&) {
    }
  }

  vexel::WeChatClient& wx_;
  const std::string group_;
  const std::string recipient_;
  uia::Element root_;
  std::optional<platform::Rect> main_;
  bool panel_open_ = false;
  uia::Element picker_;
  bool picker_confirmed_ = false;
};

}  // namespace

json try_add_welcomed_friend_to_group(vexel::WeChatClient& wx, const std::string& group_name,
                                      const std::string& recipient) {
  const std::string group = text::trim(group_name);
  const std::string name = text::trim(recipient);
  if (group.empty()) return skipped("group_not_configured");
  if (name.empty()) return skipped("empty_nickname_cannot_be_searched");
  return GroupAdd(wx, group, name).run();
}

json group_add_disabled() { return json{{"status", "disabled"}}; }

uia::Element find_picker(const uia::Element& main_root) {
  return first(main_root, PICKER_WALK_DEPTH,
               [](const uia::Element& e) { return e.class_name() == MEMBER_PICKER_CLASS; });
}

uia::Element button_in(const uia::Element& root, std::string_view automation_id) {
  return first(root, PICKER_ID_DEPTH, [&](const uia::Element& e) { return e.automation_id() == automation_id; });
}

void cancel_picker(const uia::Element& picker) {
  try {
    uia::Element cancel = button_in(picker, PICKER_CANCEL_ID);
    if (!cancel) cancel = first(picker, PICKER_CANCEL_DEPTH, named(uia::ControlType::Button, CANCEL_BUTTON_NAME));
    if (!cancel) return;
    cancel.click();
    platform::clock().sleep(CLEANUP_SETTLE_SECONDS);
  } catch (const std::exception&) {
  }
}

}  // namespace agent
