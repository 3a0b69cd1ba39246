#include "vexel/core/window_record.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/uia.h"
#include "vexel/core/errors.h"
#include "vexel/core/landmarks.h"
#include "vexel/core/private_text.h"
#include "vexel/core/window_discovery.h"

namespace vexel {
namespace {

using jsonx::ordered_json;
namespace lm = landmarks;

// Deeper than any tree WeChat 4.x shows.
constexpr int kTreeDepth = 64;

struct WindowRead {
  platform::WindowHandle handle = 0;
  bool main = false;
  std::string title;
  std::string class_name;
  platform::Rect rect;
  std::vector<uia::WalkEntry> entries;
};

ordered_json rect_json(const platform::Rect& r) { return ordered_json::array({r.left, r.top, r.right, r.bottom}); }

bool offscreen(const platform::Rect& r, const platform::Rect& window) {
  if (r.right <= r.left || r.bottom <= r.top) return true;
  return r.right <= window.left || r.left >= window.right || r.bottom <= window.top || r.top >= window.bottom;
}

bool is_element(const lm::Landmark& landmark, const uia::Element& e) {
  return landmark.matches(e.control_type(), e.name(), e.automation_id(), e.class_name());
}

// Chat names: what follows the chat-row prefix in the rows' automation ids.
std::set<std::string> chat_names(const std::vector<WindowRead>& windows) {
  std::set<std::string> names;
  for (const auto& w : windows) {
    for (const auto& entry : w.entries) {
      if (is_element(lm::SESSION_ITEM, entry.element)) {
        names.insert(entry.element.automation_id().substr(lm::SESSION_ITEM.value().size()));
      }
    }
  }
  names.erase("");
  return names;
}

// A chat named like a landmark (a chat called "搜索") keeps the landmark readable.
bool landmark_name(const std::string& s) {
  for (const lm::Landmark* landmark : lm::ALL) {
    if (landmark->match != lm::Match::name) continue;
    for (std::string_view value : landmark->values) {
      if (value == s) return true;
    }
  }
  return false;
}

// WeChat's own marks in a chat or contact row's Name (a greeting's, a
// pending request's): its text, not the person's, and what the doctor
// looks for there.
bool is_row_mark(const lm::Landmark& landmark) {
  return landmark.match == lm::Match::name_contains &&
         (landmark.within == &lm::SESSION_LIST || landmark.within == &lm::CONTACT_LIST);
}

// Placeholders for private text, the row marks in it kept as they are.
std::string placeholders_but_marks(std::string_view s) {
  std::size_t first = std::string_view::npos;
  std::string_view mark;
  for (const lm::Landmark* landmark : lm::ALL) {
    if (!is_row_mark(*landmark)) continue;
    for (std::string_view value : landmark->values) {
      const std::size_t at = s.find(value);
      if (at < first) {
        first = at;
        mark = value;
      }
    }
  }
  if (first == std::string_view::npos) return placeholder_text(s);
  return placeholder_text(s.substr(0, first)) + std::string(mark) + placeholders_but_marks(s.substr(first + mark.size()));
}

ordered_json patterns_of(const uia::Element& e) {
  ordered_json out = ordered_json::array();
  if (e.selection_item()) out.push_back("SelectionItem");
  if (e.value_pattern()) out.push_back("Value");
  if (e.toggle_pattern()) out.push_back("Toggle");
  return out;
}

class TreeWriter {
 public:
  TreeWriter(const RecordOptions& options, const std::set<std::string>& chats) : options_(options), chats_(chats) {}

  std::string text(const std::string& s, bool is_private) const {
    if (options_.keep_text || s.empty()) return s;
    return is_private || (chats_.count(s) && !landmark_name(s)) ? placeholders_but_marks(s) : s;
  }

  // The window's tree from its pre-order read; counts the elements.
  ordered_json tree(const WindowRead& w, int& elements) const {
    ordered_json root;
    std::vector<ordered_json*> chain;
    std::vector<bool> private_below;
    for (const auto& entry : w.entries) {
      const uia::Element& e = entry.element;
      const auto depth = static_cast<std::size_t>(entry.depth);
      chain.resize(depth);
      private_below.resize(depth);
      const bool inherited = depth > 0 && private_below[depth - 1];
      const bool row = is_element(lm::SESSION_ITEM, e);
      const bool own = inherited || row || is_element(lm::MEMBER_CELL, e);
      std::string id = e.automation_id();
      if (row && !options_.keep_text) {
        const std::size_t cut = lm::SESSION_ITEM.value().size();
        id = id.substr(0, cut) + placeholder_text(id.substr(cut));
      }
      ordered_json node;
      node["type"] = e.control_type_name();
      node["name"] = text(e.name(), own);
      node["automation_id"] = id;
      node["class_name"] = e.class_name();
      const platform::Rect r = e.bounding_rectangle();
      node["rect"] = rect_json(r);
      node["enabled"] = e.is_enabled();
      node["offscreen"] = offscreen(r, w.rect);
      node["patterns"] = patterns_of(e);
      ++elements;
      ordered_json* placed = nullptr;
      if (depth == 0) {
        root = std::move(node);
        placed = &root;
      } else {
        ordered_json& parent = *chain[depth - 1];
        parent["children"].push_back(std::move(node));
        placed = &parent["children"].back();
      }
      chain.push_back(placed);
      private_below.push_back(own || is_element(lm::MESSAGE_LIST, e) || is_element(lm::CONTACT_LIST, e));
    }
    return root;
  }

 private:
  const RecordOptions& options_;
  const std::set<std::string>& chats_;
};

WindowRead read_window(platform::WindowHandle handle, bool main) {
  auto& desktop = platform::desktop();
  WindowRead w;
  w.handle = handle;
  w.main = main;
  w.title = desktop.window_text(handle);
  w.class_name = desktop.class_name(handle);
  w.rect = desktop.window_rect(handle);
  const uia::Element element = uia::from_handle(handle);
  if (!element) throw uia::ElementNotAvailable("window has no UI Automation element");
  w.entries = element.read_subtree(uia::kAllProperties, kTreeDepth, true);
  return w;
}

}  // namespace

Recording record_wechat(platform::WindowHandle main, const RecordOptions& options) {
  // Read first: the main window may close while it is recorded.
  std::string image;
  std::vector<WindowRead> windows;
  try {
    image = _get_process_image_name(platform::desktop().window_process_id(main));
    windows.push_back(read_window(main, true));
  } catch (const platform::DesktopError&) {
    throw WeChatNotFoundError("微信主窗口已关闭");
  } catch (const uia::ElementNotAvailable&) {
    throw WeChatNotFoundError("微信主窗口已关闭");
  }
  if (options.all_windows) {
    std::vector<WindowRead> others;
    for (platform::WindowHandle h : wechat_process_windows()) {
      if (h == main || !uia::from_handle(h)) continue;
      // A window that closes before it is read is not recorded; one that
      // closes while it is read keeps what was read of it.
      try {
        others.push_back(read_window(h, false));
      } catch (const uia::ElementNotAvailable&) {
      } catch (const platform::DesktopError&) {
      }
    }
    // Enumeration order follows the z-order, which a replay does not keep.
    std::sort(others.begin(), others.end(), [](const WindowRead& a, const WindowRead& b) {
      return std::tie(a.title, a.class_name, a.rect.left, a.rect.top, a.rect.right, a.rect.bottom) <
             std::tie(b.title, b.class_name, b.rect.left, b.rect.top, b.rect.right, b.rect.bottom);
    });
    for (auto& w : others) windows.push_back(std::move(w));
  }

  const std::set<std::string> chats = options.keep_text ? std::set<std::string>{} : chat_names(windows);
  const TreeWriter writer(options, chats);
  Recording out;
  ordered_json recorded_windows = ordered_json::array();
  for (const auto& w : windows) {
    ordered_json window;
    window["title"] = writer.text(w.title, false);
    window["class"] = w.class_name;
    window["rect"] = rect_json(w.rect);
    window["main"] = w.main;
    window["tree"] = writer.tree(w, out.elements);
    recorded_windows.push_back(std::move(window));
  }
  out.windows = static_cast<int>(windows.size());

  // The install folder can name the Windows user; only the file name is kept.
  if (!options.keep_text) {
    const auto cut = image.find_last_of("\\/");
    if (cut != std::string::npos) image = image.substr(cut + 1);
  }
  out.scene = {{"wechat", {{"image_path", image}, {"recorded", {{"windows", recorded_windows}}}}}};
  return out;
}

}  // namespace vexel
