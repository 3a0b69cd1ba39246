// The native form draws its texts in a face that has every glyph they
// need: the controller's Chinese labels never come out as boxes, whatever
// the system's message font lacks.
#include <gtest/gtest.h>

#include "agent_control/controller_layout.h"
#include "agent_control/controller_model.h"
#include "platform/win32/form_font.h"
#include "platform/win32/utf16.h"

namespace {

namespace layout = agent_control::layout;
using platform::win32::to_utf16;

TEST(FormFont, CoversEveryTextOfTheControllerWindow) {
  std::vector<std::wstring> texts{to_utf16(layout::WINDOW_TITLE), to_utf16(layout::DEVICE_NAME_LABEL),
                                  to_utf16(layout::REGISTRATION_CODE_LABEL), to_utf16(layout::version_label()),
                                  to_utf16(agent_control::STATUS_RESTARTING), to_utf16(agent_control::running_status(4120))};
  for (const char* label : layout::BUTTON_LABELS) texts.push_back(to_utf16(label));

  const LOGFONTW description = platform::win32::form_font(texts, 96);
  HFONT font = CreateFontIndirectW(&description);
  ASSERT_NE(font, nullptr);
  for (const auto& text : texts) {
    EXPECT_TRUE(platform::win32::font_covers(font, text))
        << platform::win32::to_utf8(description.lfFaceName) << " lacks glyphs of " << platform::win32::to_utf8(text);
  }
  DeleteObject(font);
  // Nine points at 96 dots per inch.
  EXPECT_EQ(description.lfHeight, -12);
}

TEST(FormFont, AFaceWithoutChineseGlyphsIsToldApart) {
  LOGFONTW latin{};
  latin.lfHeight = -12;
  wcscpy(latin.lfFaceName, L"Tahoma");
  HFONT font = CreateFontIndirectW(&latin);
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(platform::win32::font_covers(font, L"Kesu Agent"));
  EXPECT_FALSE(platform::win32::font_covers(font, to_utf16(layout::DEVICE_NAME_LABEL)));
  DeleteObject(font);
}

}  // namespace
