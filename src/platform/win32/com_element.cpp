#include "platform/win32/com_element.h"

#include <string>
#include <vector>

#include "platform/notices.h"
#include "platform/win32/uia_failures.h"
#include "platform/win32/uia_session.h"
#include "platform/win32/uia_values.h"
#include "platform/win32/utf16.h"

namespace platform::win32 {
namespace {

constexpr IID kIidSelectionItem = {0xa8efa66a, 0x0fda, 0x421a, {0x91, 0x94, 0x38, 0x02, 0x1f, 0x35, 0x78, 0xea}};
constexpr IID kIidValue = {0xa94cd8b1, 0x0844, 0x4cd6, {0x9d, 0x2d, 0x64, 0x05, 0x37, 0xab, 0x39, 0xe9}};
constexpr IID kIidToggle = {0x94cf8058, 0x9b8d, 0x4ab9, {0x8b, 0xfd, 0x4c, 0xd0, 0xa3, 0x3c, 0x8c, 0x70}};
constexpr PATTERNID kSelectionItemPattern = pattern_id::kSelectionItem;
constexpr PATTERNID kValuePattern = pattern_id::kValue;
constexpr PATTERNID kTogglePattern = pattern_id::kToggle;
// TreeScope values as documented (header sets spell the names differently).
constexpr TreeScope kScopeElement = static_cast<TreeScope>(0x1);
constexpr TreeScope kScopeChildren = static_cast<TreeScope>(0x2);
constexpr TreeScope kScopeElementAndChildren = static_cast<TreeScope>(0x1 | 0x2);
constexpr TreeScope kScopeSubtree = static_cast<TreeScope>(0x7);

// The documented layouts of the two pattern interfaces that some header
// sets declare only by name.
struct SelectionItemCalls : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Select() = 0;
  virtual HRESULT STDMETHODCALLTYPE AddToSelection() = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveFromSelection() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentIsSelected(BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentSelectionContainer(IUIAutomationElement** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CachedIsSelected(BOOL* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CachedSelectionContainer(IUIAutomationElement** result) = 0;
};

struct ToggleCalls : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Toggle() = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentToggleState(int* result) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CachedToggleState(int* result) = 0;
};

std::string take_bstr(BSTR text) {
  if (!text) return "";
  std::string out = to_utf8(std::wstring_view(text, SysStringLen(text)));
  SysFreeString(text);
  return out;
}

// One client call, counted; the thread joins the apartment first.
template <typename Call>
HRESULT call(Call&& c) {
  join_apartment();
  UiaSession::count_round_trip();
  return c();
}

// A cache request for `properties` over the raw view.
ComRef<IUIAutomationCacheRequest> cache_request(uia::Properties properties, TreeScope scope) {
  UiaSession& session = UiaSession::instance();
  ComRef<IUIAutomationCacheRequest> request;
  check_uia_call(session.client()->CreateCacheRequest(request.out()), "CreateCacheRequest");
  for (PROPERTYID id : property_ids(properties)) check_uia_call(request->AddProperty(id), "AddProperty");
  check_uia_call(request->put_TreeFilter(session.raw_view_condition()), "TreeFilter");
  check_uia_call(request->put_TreeScope(scope), "TreeScope");
  // Full references, so the elements still take input and pattern calls.
  check_uia_call(request->put_AutomationElementMode(AutomationElementMode_Full), "AutomationElementMode");
  return request;
}

uia::CachedProperties cached_values(IUIAutomationElement* element, uia::Properties properties) {
  return read_properties(properties,
                         [element](PROPERTYID id, VARIANT* value) { return element->GetCachedPropertyValue(id, value); });
}

std::vector<ComRef<IUIAutomationElement>> elements_of(IUIAutomationElementArray* array) {
  std::vector<ComRef<IUIAutomationElement>> out;
  if (!array) return out;
  int count = 0;
  check_uia_call(array->get_Length(&count), "element array");
  for (int i = 0; i < count; ++i) {
    ComRef<IUIAutomationElement> element;
    if (SUCCEEDED(array->GetElement(i, element.out())) && element) out.push_back(element);
  }
  return out;
}

class ComElement : public uia::ElementRef {
 public:
  explicit ComElement(ComRef<IUIAutomationElement> element) : element_(std::move(element)) {}

  std::string name() const override {
    BSTR text = nullptr;
    check_uia_call(call([&] { return element_->get_CurrentName(&text); }), "Name");
    return take_bstr(text);
  }
  std::string automation_id() const override {
    BSTR text = nullptr;
    check_uia_call(call([&] { return element_->get_CurrentAutomationId(&text); }), "AutomationId");
    return take_bstr(text);
  }
  std::string class_name() const override {
    BSTR text = nullptr;
    check_uia_call(call([&] { return element_->get_CurrentClassName(&text); }), "ClassName");
    return take_bstr(text);
  }
  uia::ControlType control_type() const override {
    CONTROLTYPEID type = 0;
    check_uia_call(call([&] { return element_->get_CurrentControlType(&type); }), "ControlType");
    return static_cast<uia::ControlType>(type);
  }
  Rect bounding_rectangle() const override {
    RECT r{};
    check_uia_call(call([&] { return element_->get_CurrentBoundingRectangle(&r); }), "BoundingRectangle");
    return {r.left, r.top, r.right, r.bottom};
  }
  ProcessId process_id() const override {
    int pid = 0;
    check_uia_call(call([&] { return element_->get_CurrentProcessId(&pid); }), "ProcessId");
    return pid;
  }
  WindowHandle native_window_handle() const override {
    UIA_HWND handle = nullptr;
    check_uia_call(call([&] { return element_->get_CurrentNativeWindowHandle(&handle); }), "NativeWindowHandle");
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(handle));
  }
  bool is_enabled() const override {
    BOOL enabled = FALSE;
    check_uia_call(call([&] { return element_->get_CurrentIsEnabled(&enabled); }), "IsEnabled");
    return enabled != FALSE;
  }
  bool is_offscreen() const override {
    BOOL offscreen = FALSE;
    check_uia_call(call([&] { return element_->get_CurrentIsOffscreen(&offscreen); }), "IsOffscreen");
    return offscreen != FALSE;
  }
  std::vector<int> runtime_id() const override {
    SAFEARRAY* array = nullptr;
    check_uia_call(call([&] { return element_->GetRuntimeId(&array); }), "RuntimeId");
    std::vector<int> out = safearray_ints(array);
    if (array) SafeArrayDestroy(array);
    return out;
  }

  std::vector<std::shared_ptr<uia::ElementRef>> children() const override {
    std::vector<std::shared_ptr<uia::ElementRef>> out;
    IUIAutomationTreeWalker* walker = UiaSession::instance().raw_walker();
    if (!walker) {
      for (const auto& child : children_found(0)) out.push_back(std::make_shared<ComElement>(child));
      return out;
    }
    ComRef<IUIAutomationElement> child;
    check_uia_call(call([&] { return walker->GetFirstChildElement(element_.get(), child.out()); }), "children");
    while (child) {
      out.push_back(std::make_shared<ComElement>(child));
      ComRef<IUIAutomationElement> next;
      check_uia_call(call([&] { return walker->GetNextSiblingElement(child.get(), next.out()); }), "children");
      child = next;
    }
    return out;
  }
  std::shared_ptr<uia::ElementRef> parent() const override {
    IUIAutomationTreeWalker* walker = UiaSession::instance().raw_walker();
    if (!walker) throw uia::NotImplemented("UI Automation client has no raw view walker for the parent");
    ComRef<IUIAutomationElement> parent;
    check_uia_call(call([&] { return walker->GetParentElement(element_.get(), parent.out()); }), "parent");
    if (!parent) return nullptr;
    return std::make_shared<ComElement>(parent);
  }
  bool same_element(const uia::ElementRef& other) const override {
    auto* com = dynamic_cast<const ComElement*>(&other);
    if (!com) return false;
    BOOL same = FALSE;
    const HRESULT result =
        call([&] { return UiaSession::instance().client()->CompareElements(element_.get(), com->element_.get(), &same); });
    if (not_implemented(result)) return runtime_id() == other.runtime_id();
    check_uia_call(result, "CompareElements");
    return same != FALSE;
  }
  void set_focus() override { check_uia_call(call([&] { return element_->SetFocus(); }), "SetFocus"); }
  bool supports(uia::PatternKind pattern) const override {
    ComRef<IUnknown> found;
    const HRESULT result = call([&] { return element_->GetCurrentPattern(pattern_id(pattern), found.out()); });
    if (not_implemented(result)) {
      notice_once("uia.patterns", "UI Automation: GetCurrentPattern " + hresult_text(result) +
                                      "; elements are taken as offering no control patterns");
      return false;
    }
    check_uia_call(result, "GetCurrentPattern");
    return static_cast<bool>(found);
  }
  bool is_selected() const override {
    auto pattern = get<SelectionItemCalls>(kSelectionItemPattern, kIidSelectionItem, "SelectionItem");
    BOOL selected = FALSE;
    check_uia_call(call([&] { return pattern->get_CurrentIsSelected(&selected); }), "IsSelected");
    return selected != FALSE;
  }
  void select() override {
    auto pattern = get<SelectionItemCalls>(kSelectionItemPattern, kIidSelectionItem, "SelectionItem");
    check_uia_call(call([&] { return pattern->Select(); }), "Select");
  }
  std::string value() const override {
    auto pattern = get<IUIAutomationValuePattern>(kValuePattern, kIidValue, "Value");
    BSTR text = nullptr;
    check_uia_call(call([&] { return pattern->get_CurrentValue(&text); }), "Value");
    return take_bstr(text);
  }
  uia::ToggleState toggle_state() const override {
    auto pattern = get<ToggleCalls>(kTogglePattern, kIidToggle, "Toggle");
    int state = 0;
    check_uia_call(call([&] { return pattern->get_CurrentToggleState(&state); }), "ToggleState");
    return static_cast<uia::ToggleState>(state);
  }

  // One BuildUpdatedCache over the raw view fetches the subtree and the
  // named properties into this process; the walk over it reads only the
  // cache. UI Automation has no depth limit for a cache request: anything
  // deeper than `max_depth` is fetched and left out. A client without
  // GetCachedChildren is read level by level instead, one
  // FindAllBuildCache(TreeScope_Children) per element.
  std::vector<uia::CachedNode> read_subtree(uia::Properties properties, int max_depth,
                                            bool include_self) const override {
    if (!UiaSession::batched_reads()) {
      return elements_one_at_a_time(*this, max_depth, include_self, std::make_shared<ComElement>(element_));
    }
    if (cached_children_missing_.load()) return read_level_by_level(properties, max_depth, include_self);
    ComRef<IUIAutomationElement> cached;
    try {
      auto request = cache_request(properties, max_depth <= 1 ? kScopeElementAndChildren : kScopeSubtree);
      check_uia_call(call([&] { return element_->BuildUpdatedCache(request.get(), cached.out()); }),
                     "BuildUpdatedCache");
      ComRef<IUIAutomationElementArray> first;
      check_uia_call(cached->GetCachedChildren(first.out()), "GetCachedChildren");
    } catch (const uia::NotImplemented& e) {
      cached_children_missing_.store(true);
      notice_once("uia.cached_children", std::string("UI Automation: ") + e.what() +
                                             "; subtrees are read level by level with FindAllBuildCache");
      return read_level_by_level(properties, max_depth, include_self);
    }
    std::vector<uia::CachedNode> out;
    if (include_self) out.push_back({std::make_shared<ComElement>(cached), 0, cached_values(cached.get(), properties)});
    collect_cached(cached.get(), 0, max_depth, properties, out);
    return out;
  }

 private:
  static PATTERNID pattern_id(uia::PatternKind pattern) {
    switch (pattern) {
      case uia::PatternKind::SelectionItem: return kSelectionItemPattern;
      case uia::PatternKind::Value: return kValuePattern;
      case uia::PatternKind::Toggle: return kTogglePattern;
    }
    return 0;
  }

  // The children through FindAllBuildCache, with `properties` cached.
  std::vector<ComRef<IUIAutomationElement>> children_found(uia::Properties properties) const {
    return children_found_of(element_.get(), properties);
  }
  static std::vector<ComRef<IUIAutomationElement>> children_found_of(IUIAutomationElement* element,
                                                                     uia::Properties properties) {
    auto request = cache_request(properties, kScopeElement);
    ComRef<IUIAutomationElementArray> found;
    check_uia_call(call([&] {
                     return element->FindAllBuildCache(kScopeChildren, UiaSession::instance().true_condition(),
                                                       request.get(), found.out());
                   }),
                   "FindAllBuildCache");
    return elements_of(found.get());
  }

  std::vector<uia::CachedNode> read_level_by_level(uia::Properties properties, int max_depth, bool include_self) const {
    std::vector<uia::CachedNode> out;
    if (include_self) {
      auto request = cache_request(properties, kScopeElement);
      ComRef<IUIAutomationElement> cached;
      check_uia_call(call([&] { return element_->BuildUpdatedCache(request.get(), cached.out()); }), "BuildUpdatedCache");
      out.push_back({std::make_shared<ComElement>(cached), 0, cached_values(cached.get(), properties)});
    }
    found_below(element_.get(), 0, max_depth, properties, out);
    return out;
  }
  static void found_below(IUIAutomationElement* element, int depth, int max_depth, uia::Properties properties,
                          std::vector<uia::CachedNode>& out) {
    if (depth >= max_depth) return;
    std::vector<ComRef<IUIAutomationElement>> children;
    try {
      children = children_found_of(element, properties);
    } catch (const uia::ElementNotAvailable&) {
      return;  // gone during the read: its branch ends
    }
    for (const auto& child : children) {
      if (add_cached(child, depth + 1, properties, out)) found_below(child.get(), depth + 1, max_depth, properties, out);
    }
  }

  // Adds `child` with its cached values; an element whose values cannot be
  // read (it went away during the fetch) comes without them, and false says
  // its branch ends there.
  static bool add_cached(const ComRef<IUIAutomationElement>& child, int depth, uia::Properties properties,
                         std::vector<uia::CachedNode>& out) {
    uia::CachedProperties values;
    try {
      values = cached_values(child.get(), properties);
    } catch (const uia::ElementNotAvailable&) {
      out.push_back({std::make_shared<ComElement>(child), depth, {}});
      return false;
    }
    out.push_back({std::make_shared<ComElement>(child), depth, std::move(values)});
    return true;
  }

  // Pre-order over the cached children.
  static void collect_cached(IUIAutomationElement* element, int depth, int max_depth, uia::Properties properties,
                             std::vector<uia::CachedNode>& out) {
    if (depth >= max_depth) return;
    ComRef<IUIAutomationElementArray> children;
    if (FAILED(element->GetCachedChildren(children.out())) || !children) return;
    for (const auto& child : elements_of(children.get())) {
      if (add_cached(child, depth + 1, properties, out)) collect_cached(child.get(), depth + 1, max_depth, properties, out);
    }
  }

  template <typename T>
  ComRef<T> get(PATTERNID id, const IID& iid, const char* what) const {
    ComRef<T> pattern;
    check_uia_call(call([&] { return element_->GetCurrentPatternAs(id, iid, pattern.out_void()); }), what);
    if (!pattern) throw uia::Error(std::string(what) + " pattern is not supported");
    return pattern;
  }

  ComRef<IUIAutomationElement> element_;
  static inline std::atomic<bool> cached_children_missing_{false};
};

}  // namespace

std::shared_ptr<uia::ElementRef> make_com_element(ComRef<IUIAutomationElement> element) {
  if (!element) return nullptr;
  return std::make_shared<ComElement>(std::move(element));
}

bool com_client_reads_properties(IUIAutomationElement* element, std::string& missing) {
  BSTR text = nullptr;
  HRESULT result = call([&] { return element->get_CurrentAutomationId(&text); });
  if (text) SysFreeString(text);
  if (not_implemented(result)) {
    missing = "IUIAutomationElement::get_CurrentAutomationId";
    return false;
  }
  text = nullptr;
  result = call([&] { return element->get_CurrentClassName(&text); });
  if (text) SysFreeString(text);
  if (not_implemented(result)) {
    missing = "IUIAutomationElement::get_CurrentClassName";
    return false;
  }
  SAFEARRAY* id = nullptr;
  result = call([&] { return element->GetRuntimeId(&id); });
  if (id) SafeArrayDestroy(id);
  if (not_implemented(result)) {
    missing = "IUIAutomationElement::GetRuntimeId";
    return false;
  }
  return true;
}

}  // namespace platform::win32
