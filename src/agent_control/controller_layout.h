#pragma once
// What the controller window shows and how it is laid out, whichever
// toolkit draws it: the title, the labels, the button row and the spacing
// (pixels at 96 dots per inch).
#include <string>

#include "agent_control/constants.h"

namespace agent_control::layout {

inline constexpr const char* WINDOW_TITLE = "Kesu Agent 控制器";
inline constexpr const char* DEVICE_NAME_LABEL = "设备名称";
inline constexpr const char* REGISTRATION_CODE_LABEL = "注册码（首次注册需要）";
inline std::string version_label() { return std::string("版本：") + AGENT_VERSION; }

// The buttons, left to right.
enum Button { SAVE, START, STOP, EXIT, BUTTON_COUNT };
inline constexpr const char* BUTTON_LABELS[BUTTON_COUNT] = {"保存设置", "开启", "停止", "退出"};

// Width of the two entries, in characters of the entry's font.
inline constexpr int ENTRY_WIDTH_CHARS = 42;
// Each character of the registration code shows as this.
inline constexpr char MASK_CHARACTER = '*';

inline constexpr int OUTER_MARGIN = 16;
inline constexpr int FIELD_ROW_PADDING = 4;
inline constexpr int VERSION_TOP_PADDING = 8;
inline constexpr int STATUS_PADDING = 4;
inline constexpr int BUTTON_ROW_TOP_PADDING = 6;
inline constexpr int BUTTON_GAP = 6;
inline constexpr int LABEL_TO_ENTRY_GAP = 8;

// How often an open window looks for a later start's request to come forward.
inline constexpr double RAISE_CHECK_SECONDS = 0.25;

}  // namespace agent_control::layout
