#pragma once
// The simulated desktop drawn as a picture (SVG), for people: what a
// screenshot of the same moment on Windows would show.
//
// Windows are drawn back to front from their element trees: WeChat's
// navigation bar, search box, chat list rows with their text and
// selection, the chat pane with its message items, the input with its
// text, popups, the group panel, the picker and dialogs. Windows without
// elements of their own (other programs) are labelled frames. The
// foreground window is outlined, the focused element marked, and the
// pointer and the last button press drawn. A band above the screen holds
// the caption and what a screenshot cannot show: the foreground window,
// the focused element and the hidden windows.
//
// Deterministic: the same scene and caption give the same bytes. Text uses
// a CJK font family, so Chinese shows wherever a CJK font is installed.
#include <string>

#include "platform/sim/sim_desktop.h"

namespace sim {

// The screen of the simulated desktop (the taskbar lies along its bottom).
inline constexpr platform::Rect kScreen{0, 0, 1920, 1080};

// Takes the desktop's lock; applies nothing that is due.
std::string desktop_svg(Desktop& desktop, const std::string& caption = "");

// "12.400 s  click (412, 300) on ListItemControl \"Alice\"": the caption of the
// picture taken after a step, `seconds` into the desktop's timeline.
std::string step_caption(double seconds, const std::string& step);

}  // namespace sim
