#pragma once
// One element of a simulated window served to UI Automation: a fragment
// (the window's root element also the fragment root) over a
// sim::SimElement, so every read, Select and SetFocus takes the same path,
// with the same faults, as the simulated desktop's own automation. An
// element whose node has gone answers UIA_E_ELEMENTNOTAVAILABLE from every
// call. Calls arrive on COM's threads; the desktop's lock guards the scene.
#include <atomic>
#include <functional>
#include <memory>

#include "platform/sim/sim_automation.h"
#include "uia_provider_interfaces.h"

namespace wechat_sim {

// What the providers of one host share.
struct ProviderContext {
  explicit ProviderContext(sim::Desktop& desktop) : desktop(desktop) {}
  sim::Desktop& desktop;
  // Runs, under the desktop's lock, after each property read of an element
  // of the simulated window `window`; may change the scene. Set and cleared
  // under that lock.
  std::function<void(platform::WindowHandle window)> after_read;
};

class ElementProvider final : public IRawElementProviderSimple,
                              public IRawElementProviderFragment,
                              public IRawElementProviderFragmentRoot,
                              public ISelectionItemProvider,
                              public IValueProvider,
                              public IToggleProvider {
 public:
  // A provider holding one reference. `window` is the real window that
  // shows the node's tree.
  static ElementProvider* create(std::shared_ptr<const ProviderContext> context, HWND window,
                                 std::shared_ptr<sim::Node> node);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IRawElementProviderSimple
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override;
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** out) override;
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* out) override;
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override;

  // IRawElementProviderFragment
  HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction, IRawElementProviderFragment** out) override;
  HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** out) override;
  HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* out) override;
  HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** out) override;
  HRESULT STDMETHODCALLTYPE SetFocus() override;
  HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** out) override;

  // IRawElementProviderFragmentRoot (the window's root element only)
  HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** out) override;
  HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** out) override;

  // ISelectionItemProvider
  HRESULT STDMETHODCALLTYPE Select() override;
  HRESULT STDMETHODCALLTYPE AddToSelection() override;
  HRESULT STDMETHODCALLTYPE RemoveFromSelection() override;
  HRESULT STDMETHODCALLTYPE get_IsSelected(BOOL* selected) override;
  HRESULT STDMETHODCALLTYPE get_SelectionContainer(IRawElementProviderSimple** container) override;

  // IValueProvider
  HRESULT STDMETHODCALLTYPE SetValue(LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE get_Value(BSTR* value) override;
  HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* read_only) override;

  // IToggleProvider
  HRESULT STDMETHODCALLTYPE Toggle() override;
  HRESULT STDMETHODCALLTYPE get_ToggleState(int* state) override;

 private:
  ElementProvider(std::shared_ptr<const ProviderContext> context, HWND window, std::shared_ptr<sim::Node> node);
  ~ElementProvider() = default;

  // The provider of another element of the same window (null for the
  // desktop root, which is not part of it).
  ElementProvider* provider_for(const std::shared_ptr<uia::ElementRef>& element) const;
  ElementProvider* provider_for(std::shared_ptr<sim::Node> node) const;
  // Writes the property's value (VT_EMPTY when the element has none).
  void read_property(PROPERTYID property, VARIANT& out);
  bool offers(uia::PatternKind pattern) const;

  std::shared_ptr<const ProviderContext> context_;
  HWND window_;
  mutable sim::SimElement element_;
  // The window's root element: also the fragment root.
  bool root_;
  std::atomic<ULONG> references_{1};
};

}  // namespace wechat_sim
