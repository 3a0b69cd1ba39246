#pragma once
// WeChat's windows written down as a scene the simulator loads (the
// scenario's `recorded` member): every element with its control type, Name,
// AutomationId, ClassName, rectangle, enabled and offscreen state and the
// patterns it offers, and each window's title, class and rectangle. Each
// window's elements are read in one batched request.
#include "common/json.h"
#include "platform/desktop_types.h"

namespace vexel {

struct RecordOptions {
  // Every visible window of WeChat's process, not only the main window.
  bool all_windows = false;
  // Chat names and message texts as they are; otherwise placeholders.
  bool keep_text = false;
};

struct Recording {
  // A scenario document: {"wechat": {"image_path": ..., "recorded": {...}}}.
  jsonx::ordered_json scene;
  int windows = 0;
  int elements = 0;
};

// Records the main window `main` (and, with all_windows, WeChat's other
// windows after it, in a fixed order). Throws uia::Error when a window
// cannot be read.
Recording record_wechat(platform::WindowHandle main, const RecordOptions& options);

}  // namespace vexel
