#include "element_provider.h"

#include <new>

#include "platform/win32/uia_ids.h"
#include "platform/win32/utf16.h"
#include "uia_core_api.h"

namespace wechat_sim {
namespace {

using namespace platform::win32::property_id;
// UiaAppendRuntimeId: the element's id is appended to its host window's.
constexpr int kAppendRuntimeId = 3;

// Runs one provider call, turning the scene's failures into the HRESULTs a
// UI Automation client expects.
template <typename Call>
HRESULT answer(Call&& call) noexcept {
  try {
    return call();
  } catch (const uia::ElementNotAvailable&) {
    return kElementNotAvailable;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

void set_text(VARIANT& out, const std::string& utf8) {
  out.vt = VT_BSTR;
  out.bstrVal = SysAllocString(platform::win32::to_utf16(utf8).c_str());
}

void set_int(VARIANT& out, int value) {
  out.vt = VT_I4;
  out.lVal = value;
}

void set_bool(VARIANT& out, bool value) {
  out.vt = VT_BOOL;
  out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

}  // namespace

ElementProvider* ElementProvider::create(std::shared_ptr<const ProviderContext> context, HWND window,
                                         std::shared_ptr<sim::Node> node) {
  return new ElementProvider(std::move(context), window, std::move(node));
}

ElementProvider::ElementProvider(std::shared_ptr<const ProviderContext> context, HWND window,
                                 std::shared_ptr<sim::Node> node)
    : context_(std::move(context)), window_(window), element_(context_->desktop, node), root_(false) {
  auto lock = context_->desktop.lock();
  root_ = node && node->parent() == nullptr;
}

ElementProvider* ElementProvider::provider_for(std::shared_ptr<sim::Node> node) const {
  return create(context_, window_, std::move(node));
}

ElementProvider* ElementProvider::provider_for(const std::shared_ptr<uia::ElementRef>& element) const {
  auto sim_element = std::dynamic_pointer_cast<sim::SimElement>(element);
  if (!sim_element || sim_element->is_root()) return nullptr;
  return provider_for(sim_element->node());
}

bool ElementProvider::offers(uia::PatternKind pattern) const { return element_.supports(pattern); }

// --- IUnknown ---

HRESULT ElementProvider::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == kIidRawElementProviderSimple) {
    *out = static_cast<IRawElementProviderSimple*>(this);
  } else if (iid == kIidRawElementProviderFragment) {
    *out = static_cast<IRawElementProviderFragment*>(this);
  } else if (iid == kIidRawElementProviderFragmentRoot && root_) {
    *out = static_cast<IRawElementProviderFragmentRoot*>(this);
  } else {
    // A pattern interface only where the element offers the pattern (and
    // never from an element that has gone).
    const auto offered = [&](uia::PatternKind pattern) {
      try {
        return offers(pattern);
      } catch (...) {
        return false;
      }
    };
    if (iid == kIidSelectionItemProvider && offered(uia::PatternKind::SelectionItem)) {
      *out = static_cast<ISelectionItemProvider*>(this);
    } else if (iid == kIidValueProvider && offered(uia::PatternKind::Value)) {
      *out = static_cast<IValueProvider*>(this);
    } else if (iid == kIidToggleProvider && offered(uia::PatternKind::Toggle)) {
      *out = static_cast<IToggleProvider*>(this);
    }
  }
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG ElementProvider::AddRef() { return ++references_; }

ULONG ElementProvider::Release() {
  const ULONG left = --references_;
  if (left == 0) delete this;
  return left;
}

// --- IRawElementProviderSimple ---

HRESULT ElementProvider::get_ProviderOptions(ProviderOptions* options) {
  if (!options) return E_POINTER;
  *options = static_cast<ProviderOptions>(ProviderOptions_ServerSideProvider | ProviderOptions_UseComThreading);
  return S_OK;
}

HRESULT ElementProvider::GetPatternProvider(PATTERNID pattern, IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return answer([&] {
    IUnknown* found = nullptr;
    if (pattern == kSelectionItemPattern && offers(uia::PatternKind::SelectionItem)) {
      found = static_cast<ISelectionItemProvider*>(this);
    } else if (pattern == kValuePattern && offers(uia::PatternKind::Value)) {
      found = static_cast<IValueProvider*>(this);
    } else if (pattern == kTogglePattern && offers(uia::PatternKind::Toggle)) {
      found = static_cast<IToggleProvider*>(this);
    } else {
      element_.node();  // a vanished element says so
    }
    if (found) {
      AddRef();
      *out = found;
    }
    return S_OK;
  });
}

void ElementProvider::read_property(PROPERTYID property, VARIANT& out) {
  switch (property) {
    case kName: return set_text(out, element_.name());
    case kAutomationId: return set_text(out, element_.automation_id());
    case kClassName: return set_text(out, element_.class_name());
    case kControlType: return set_int(out, static_cast<int>(element_.control_type()));
    case kIsEnabled: return set_bool(out, element_.is_enabled());
    case kIsOffscreen: return set_bool(out, element_.is_offscreen());
    // The real process, whatever the scene numbers it.
    case kProcessId: element_.node(); return set_int(out, static_cast<int>(GetCurrentProcessId()));
    case kIsKeyboardFocusable: {
      auto node = element_.node();
      auto lock = context_->desktop.lock();
      return set_bool(out, node->focusable);
    }
    case kHasKeyboardFocus: {
      auto node = element_.node();
      auto lock = context_->desktop.lock();
      return set_bool(out, context_->desktop.focused_node() == node.get());
    }
    case kIsSelectionItemPatternAvailable: return set_bool(out, offers(uia::PatternKind::SelectionItem));
    case kIsValuePatternAvailable: return set_bool(out, offers(uia::PatternKind::Value));
    case kIsTogglePatternAvailable: return set_bool(out, offers(uia::PatternKind::Toggle));
    case kSelectionItemIsSelected:
      if (offers(uia::PatternKind::SelectionItem)) set_bool(out, element_.is_selected());
      return;
    case kValueValue:
      if (offers(uia::PatternKind::Value)) set_text(out, element_.value());
      return;
    case kValueIsReadOnly:
      if (offers(uia::PatternKind::Value)) set_bool(out, element_.control_type() != uia::ControlType::Edit);
      return;
    case kToggleToggleState:
      if (offers(uia::PatternKind::Toggle)) set_int(out, static_cast<int>(element_.toggle_state()));
      return;
    default:
      // Not served here (the host window's provider may have it); a
      // vanished element still says so.
      element_.node();
      return;
  }
}

HRESULT ElementProvider::GetPropertyValue(PROPERTYID property, VARIANT* out) {
  if (!out) return E_POINTER;
  VariantInit(out);
  return answer([&] {
    try {
      read_property(property, *out);
    } catch (...) {
      VariantClear(out);
      throw;
    }
    auto lock = context_->desktop.lock();
    if (context_->after_read) context_->after_read(element_.node()->window());
    return S_OK;
  });
}

HRESULT ElementProvider::get_HostRawElementProvider(IRawElementProviderSimple** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return answer([&] {
    element_.node();
    const auto& api = UiaCoreApi::get();
    if (!root_ || !window_ || !api.host_provider_from_hwnd) return S_OK;
    return api.host_provider_from_hwnd(window_, out);
  });
}

// --- IRawElementProviderFragment ---

HRESULT ElementProvider::Navigate(NavigateDirection direction, IRawElementProviderFragment** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return answer([&] {
    ElementProvider* found = nullptr;
    switch (direction) {
      case NavigateDirection_Parent:
        if (!root_) found = provider_for(element_.parent());
        else element_.node();
        break;
      case NavigateDirection_FirstChild:
      case NavigateDirection_LastChild: {
        const auto children = element_.children();
        if (!children.empty()) {
          found = provider_for(direction == NavigateDirection_FirstChild ? children.front() : children.back());
        }
        break;
      }
      case NavigateDirection_NextSibling:
      case NavigateDirection_PreviousSibling: {
        const auto self = element_.node();
        if (root_) break;
        const auto parent = element_.parent();
        if (!parent) break;
        const auto siblings = parent->children();
        for (std::size_t i = 0; i < siblings.size(); ++i) {
          auto sibling = std::dynamic_pointer_cast<sim::SimElement>(siblings[i]);
          if (!sibling || sibling->node() != self) continue;
          if (direction == NavigateDirection_NextSibling && i + 1 < siblings.size()) {
            found = provider_for(siblings[i + 1]);
          } else if (direction == NavigateDirection_PreviousSibling && i > 0) {
            found = provider_for(siblings[i - 1]);
          }
          break;
        }
        break;
      }
    }
    if (found) *out = found;
    return S_OK;
  });
}

HRESULT ElementProvider::GetRuntimeId(SAFEARRAY** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return answer([&] {
    const auto node = element_.node();
    // The root's id is its window's, which the host provider gives.
    if (root_) return S_OK;
    SAFEARRAY* ids = SafeArrayCreateVector(VT_I4, 0, 2);
    if (!ids) return E_OUTOFMEMORY;
    const LONG values[2] = {kAppendRuntimeId, static_cast<LONG>(node->id())};
    for (LONG i = 0; i < 2; ++i) SafeArrayPutElement(ids, &i, const_cast<LONG*>(&values[i]));
    *out = ids;
    return S_OK;
  });
}

HRESULT ElementProvider::get_BoundingRectangle(UiaRect* out) {
  if (!out) return E_POINTER;
  *out = {};
  return answer([&] {
    const platform::Rect r = element_.bounding_rectangle();
    *out = {static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.width()),
            static_cast<double>(r.height())};
    return S_OK;
  });
}

HRESULT ElementProvider::GetEmbeddedFragmentRoots(SAFEARRAY** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return answer([&] {
    element_.node();
    return S_OK;
  });
}

HRESULT ElementProvider::SetFocus() {
  return answer([&] {
    element_.set_focus();
    return S_OK;
  });
}

HRESULT ElementProvider::get_FragmentRoot(IRawElementProviderFragmentRoot** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return answer([&] {
    auto node = element_.node();
    if (root_) {
      AddRef();
      *out = this;
      return S_OK;
    }
    auto lock = context_->desktop.lock();
    sim::Node* top = node.get();
    while (top->parent()) top = top->parent();
    *out = provider_for(top->shared_from_this());
    return S_OK;
  });
}

// --- IRawElementProviderFragmentRoot ---

HRESULT ElementProvider::ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return answer([&] {
    auto node = element_.node();
    auto lock = context_->desktop.lock();
    // The element the simulated pointer would reach there, when it is in
    // this window; none means the root itself.
    sim::Node* hit = context_->desktop.hit_test(static_cast<int>(x), static_cast<int>(y));
    if (hit && hit != node.get() && hit->window() == node->window()) *out = provider_for(hit->shared_from_this());
    return S_OK;
  });
}

HRESULT ElementProvider::GetFocus(IRawElementProviderFragment** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  return answer([&] {
    auto node = element_.node();
    auto lock = context_->desktop.lock();
    sim::Node* focused = context_->desktop.focused_node();
    if (focused && focused != node.get() && focused->window() == node->window()) {
      *out = provider_for(focused->shared_from_this());
    }
    return S_OK;
  });
}

// --- ISelectionItemProvider ---

HRESULT ElementProvider::Select() {
  return answer([&] {
    element_.select();
    return S_OK;
  });
}

// Rows are selected one at a time: adding to or removing from a selection
// is only the state the element already has.
HRESULT ElementProvider::AddToSelection() {
  return answer([&] { return element_.is_selected() ? S_OK : kInvalidOperation; });
}

HRESULT ElementProvider::RemoveFromSelection() {
  return answer([&] { return element_.is_selected() ? kInvalidOperation : S_OK; });
}

HRESULT ElementProvider::get_IsSelected(BOOL* selected) {
  if (!selected) return E_POINTER;
  *selected = FALSE;
  return answer([&] {
    *selected = element_.is_selected() ? TRUE : FALSE;
    return S_OK;
  });
}

HRESULT ElementProvider::get_SelectionContainer(IRawElementProviderSimple** container) {
  if (!container) return E_POINTER;
  *container = nullptr;
  return answer([&] {
    if (!offers(uia::PatternKind::SelectionItem)) return kInvalidOperation;
    if (!root_) *container = provider_for(element_.parent());
    return S_OK;
  });
}

// --- IValueProvider ---

// The scene takes text only as typed or pasted input.
HRESULT ElementProvider::SetValue(LPCWSTR) {
  return answer([&] {
    element_.value();
    return kInvalidOperation;
  });
}

HRESULT ElementProvider::get_Value(BSTR* value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  return answer([&] {
    *value = SysAllocString(platform::win32::to_utf16(element_.value()).c_str());
    return S_OK;
  });
}

HRESULT ElementProvider::get_IsReadOnly(BOOL* read_only) {
  if (!read_only) return E_POINTER;
  *read_only = TRUE;
  return answer([&] {
    element_.value();
    *read_only = element_.control_type() == uia::ControlType::Edit ? FALSE : TRUE;
    return S_OK;
  });
}

// --- IToggleProvider ---

// The scene's toggles switch by their keys (Space), not through the pattern.
HRESULT ElementProvider::Toggle() {
  return answer([&] {
    element_.toggle_state();
    return kInvalidOperation;
  });
}

HRESULT ElementProvider::get_ToggleState(int* state) {
  if (!state) return E_POINTER;
  *state = 0;
  return answer([&] {
    *state = static_cast<int>(element_.toggle_state());
    return S_OK;
  });
}

}  // namespace wechat_sim
