#pragma once
// UI Automation over the Windows UI Automation client: the COM client where
// it reads elements, else the core's node functions (uia_session.h).
#include "platform/uia.h"

namespace platform::win32 {

class Win32Automation : public uia::Automation {
 public:
  uia::Element element_from_handle(WindowHandle handle) override;
  uia::Element root() override;
  uia::Element focused_element() override;
};

// Calls made to the UI Automation client so far, for measurements.
long long automation_round_trips();
// For measurements: with batched reads off, a subtree or list read gives
// the elements alone and each property is read from the element when asked,
// one call at a time, as the code did before it read lists whole.
void set_batched_reads(bool on);

}  // namespace platform::win32
