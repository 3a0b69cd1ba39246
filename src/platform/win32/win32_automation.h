#pragma once
// UI Automation over the Windows UI Automation client.
#include "platform/uia.h"

namespace platform::win32 {

class Win32Automation : public uia::Automation {
 public:
  uia::Element element_from_handle(WindowHandle handle) override;
  uia::Element root() override;
  uia::Element focused_element() override;
};

}  // namespace platform::win32
