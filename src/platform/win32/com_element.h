#pragma once
// An element of the COM client (IUIAutomationElement), raw view. Where the
// client answers that a call is not implemented, the element takes another
// way to the same answer and says so once in the log.
#include <memory>

#include "platform/uia.h"
#include "platform/win32/com_ref.h"
#include "platform/win32/uia_headers.h"

namespace platform::win32 {

std::shared_ptr<uia::ElementRef> make_com_element(ComRef<IUIAutomationElement> element);

// Whether the client reads the basic properties of `element`; false when
// it answers "not implemented" for one of them (the node functions must be
// used then). `missing` names the call.
bool com_client_reads_properties(IUIAutomationElement* element, std::string& missing);

}  // namespace platform::win32
