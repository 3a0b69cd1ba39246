// UI Automation over the Windows UI Automation client. The COM client
// (IUIAutomation) is the fast way on Windows and is used wherever it reads
// elements; a client that answers "not implemented" for the basic property
// reads of the first element it is asked for has every element read through
// the UI Automation core's node functions instead, said once in the log.
#include "platform/win32/win32_automation.h"

#include "platform/win32/com_element.h"
#include "platform/win32/node_element.h"
#include "platform/win32/uia_failures.h"
#include "platform/win32/uia_session.h"

namespace platform::win32 {
namespace {

using Mode = UiaSession::Mode;

uia::Element wrap(std::shared_ptr<uia::ElementRef> ref) {
  if (!ref) return {};
  return uia::Element(std::move(ref));
}

// Settles the way of reading on the first element the COM client gives.
Mode settle(UiaSession& session, IUIAutomationElement* element) {
  if (session.mode() == Mode::undecided) {
    std::string missing;
    if (com_client_reads_properties(element, missing)) {
      session.decide(Mode::com, "");
    } else {
      session.decide(Mode::nodes, "UI Automation: the client does not implement " + missing +
                                      " (E_NOTIMPL); elements are read through the UI Automation core's node "
                                      "functions (UiaNodeFromHandle, UiaFind), which offer no control patterns");
    }
  }
  return session.mode();
}

HWND hwnd_of(WindowHandle handle) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle)); }

}  // namespace

uia::Element Win32Automation::element_from_handle(WindowHandle handle) {
  if (handle == 0) return {};
  UiaSession& session = UiaSession::instance();
  if (IUIAutomation* client = session.mode() != Mode::nodes ? session.client() : nullptr) {
    ComRef<IUIAutomationElement> element;
    UiaSession::count_round_trip();
    const HRESULT result = client->ElementFromHandle(hwnd_of(handle), element.out());
    if (FAILED(result) || !element) return {};
    if (settle(session, element.get()) == Mode::com) return wrap(make_com_element(element));
  }
  return wrap(node_element_from_handle(handle));
}

uia::Element Win32Automation::root() {
  UiaSession& session = UiaSession::instance();
  if (IUIAutomation* client = session.mode() != Mode::nodes ? session.client() : nullptr) {
    ComRef<IUIAutomationElement> element;
    UiaSession::count_round_trip();
    check_uia_call(client->GetRootElement(element.out()), "GetRootElement");
    if (settle(session, element.get()) == Mode::com) return wrap(make_com_element(element));
  }
  return wrap(node_desktop_root());
}

uia::Element Win32Automation::focused_element() {
  UiaSession& session = UiaSession::instance();
  if (IUIAutomation* client = session.mode() != Mode::nodes ? session.client() : nullptr) {
    ComRef<IUIAutomationElement> element;
    UiaSession::count_round_trip();
    const HRESULT result = client->GetFocusedElement(element.out());
    if (FAILED(result) || !element) return {};
    if (settle(session, element.get()) == Mode::com) return wrap(make_com_element(element));
  }
  return wrap(node_focused_element());
}

long long automation_round_trips() { return UiaSession::round_trips(); }

void set_batched_reads(bool on) { UiaSession::set_batched_reads(on); }

}  // namespace platform::win32
