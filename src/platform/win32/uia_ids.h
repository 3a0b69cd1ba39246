#pragma once
// UI Automation's property and pattern ids as documented (UIA_*PropertyId,
// UIA_*PatternId), in one place for the client, the simulated WeChat's
// Windows host and their tests; header sets spell their names differently.
namespace platform::win32 {

namespace property_id {
inline constexpr int kRuntimeId = 30000;
inline constexpr int kBoundingRectangle = 30001;
inline constexpr int kProcessId = 30002;
inline constexpr int kControlType = 30003;
inline constexpr int kName = 30005;
inline constexpr int kHasKeyboardFocus = 30008;
inline constexpr int kIsKeyboardFocusable = 30009;
inline constexpr int kIsEnabled = 30010;
inline constexpr int kAutomationId = 30011;
inline constexpr int kClassName = 30012;
inline constexpr int kNativeWindowHandle = 30020;
inline constexpr int kIsOffscreen = 30022;
inline constexpr int kIsSelectionItemPatternAvailable = 30036;
inline constexpr int kIsTogglePatternAvailable = 30041;
inline constexpr int kIsValuePatternAvailable = 30043;
inline constexpr int kValueValue = 30045;
inline constexpr int kValueIsReadOnly = 30046;
inline constexpr int kSelectionItemIsSelected = 30079;
inline constexpr int kToggleToggleState = 30086;
}  // namespace property_id

namespace pattern_id {
inline constexpr int kValue = 10002;
inline constexpr int kSelectionItem = 10010;
inline constexpr int kToggle = 10015;
}  // namespace pattern_id

}  // namespace platform::win32
