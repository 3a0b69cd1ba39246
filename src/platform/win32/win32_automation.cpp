// UI Automation over the Windows UI Automation client (IUIAutomation),
// raw view. Every thread that uses it joins the multithreaded apartment, so
// elements can be handed between the product's threads.
#include "platform/win32/win32_automation.h"

#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <cstdio>
#include <mutex>

#if defined(_MSC_VER)
#include <UIAutomation.h>
#elif __has_include(<wine/windows/uiautomationclient.h>)
// MinGW's headers carry the ids but not the client interfaces; Wine's
// development headers do (their core header must come first).
#include <wine/windows/uiautomationcore.h>
#include <wine/windows/uiautomationclient.h>
#else
#include <uiautomation.h>
#endif

#include "platform/win32/utf16.h"

namespace platform::win32 {
namespace {

// Ids and interface ids as documented; kept here so no import library has
// to supply them.
constexpr CLSID kClsidAutomation = {0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
constexpr IID kIidAutomation = {0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
constexpr IID kIidSelectionItem = {0xa8efa66a, 0x0fda, 0x421a, {0x91, 0x94, 0x38, 0x02, 0x1f, 0x35, 0x78, 0xea}};
constexpr IID kIidValue = {0xa94cd8b1, 0x0844, 0x4cd6, {0x9d, 0x2d, 0x64, 0x05, 0x37, 0xab, 0x39, 0xe9}};
constexpr IID kIidToggle = {0x94cf8058, 0x9b8d, 0x4ab9, {0x8b, 0xfd, 0x4c, 0xd0, 0xa3, 0x3c, 0x8c, 0x70}};
constexpr PATTERNID kSelectionItemPattern = 10010;
constexpr PATTERNID kValuePattern = 10002;
constexpr PATTERNID kTogglePattern = 10015;
// TreeScope values as documented (header sets spell the names differently).
constexpr TreeScope kScopeElementAndChildren = static_cast<TreeScope>(0x1 | 0x2);
constexpr TreeScope kScopeSubtree = static_cast<TreeScope>(0x7);
constexpr PROPERTYID kRuntimeIdProperty = 30000;
constexpr PROPERTYID kBoundingRectangleProperty = 30001;
constexpr PROPERTYID kControlTypeProperty = 30003;
constexpr PROPERTYID kNameProperty = 30005;
constexpr PROPERTYID kIsEnabledProperty = 30010;
constexpr PROPERTYID kAutomationIdProperty = 30011;
constexpr PROPERTYID kClassNameProperty = 30012;

// The ints of a one-dimensional SAFEARRAY of VT_I4 (a RuntimeId); the
// caller keeps ownership of the array.
std::vector<int> int_array(SAFEARRAY* array) {
  std::vector<int> out;
  LONG low = 0, high = -1;
  SafeArrayGetLBound(array, 1, &low);
  SafeArrayGetUBound(array, 1, &high);
  int* data = nullptr;
  if (high >= low && SUCCEEDED(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)))) {
    out.assign(data, data + (high - low + 1));
    SafeArrayUnaccessData(array);
  }
  return out;
}

// Failures that mean the element (or its process) has gone.
constexpr HRESULT kElementNotAvailable = static_cast<HRESULT>(0x80040201);
constexpr HRESULT kDisconnected = static_cast<HRESULT>(0x80010108);
constexpr HRESULT kServerUnavailable = static_cast<HRESULT>(0x800706BA);
constexpr HRESULT kCallFailed = static_cast<HRESULT>(0x800706BE);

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

template <typename T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* p) : p_(p) {}
  ComRef(const ComRef& other) : p_(other.p_) {
    if (p_) p_->AddRef();
  }
  ComRef& operator=(ComRef other) {
    std::swap(p_, other.p_);
    return *this;
  }
  ~ComRef() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T** out() {
    *this = ComRef();
    return &p_;
  }
  void** out_void() { return reinterpret_cast<void**>(out()); }

 private:
  T* p_ = nullptr;
};

// Joins the thread to the multithreaded apartment for its lifetime.
void ensure_com() {
  struct Apartment {
    HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ~Apartment() {
      if (SUCCEEDED(result)) CoUninitialize();
    }
  };
  thread_local Apartment apartment;
}

[[noreturn]] void fail(HRESULT hr, const char* what) {
  if (hr == kElementNotAvailable || hr == kDisconnected || hr == kServerUnavailable || hr == kCallFailed) {
    throw uia::ElementNotAvailable(std::string("element is not available (") + what + ")");
  }
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  throw uia::Error(std::string(what) + " failed: " + code);
}

void check(HRESULT hr, const char* what) {
  if (FAILED(hr)) fail(hr, what);
}

std::string take_bstr(BSTR text) {
  if (!text) return "";
  std::string out = to_utf8(std::wstring_view(text, SysStringLen(text)));
  SysFreeString(text);
  return out;
}

class Session {
 public:
  IUIAutomation* automation() {
    init();
    return automation_.get();
  }
  IUIAutomationTreeWalker* walker() {
    init();
    return walker_.get();
  }

 private:
  void init() {
    ensure_com();
    std::call_once(once_, [this] {
      check(CoCreateInstance(kClsidAutomation, nullptr, CLSCTX_INPROC_SERVER, kIidAutomation,
                             automation_.out_void()),
            "CoCreateInstance(CUIAutomation)");
      check(automation_->get_RawViewWalker(walker_.out()), "RawViewWalker");
    });
  }
  std::once_flag once_;
  ComRef<IUIAutomation> automation_;
  ComRef<IUIAutomationTreeWalker> walker_;
};

Session& session() {
  static Session instance;
  return instance;
}

class Win32Element : public uia::ElementRef {
 public:
  explicit Win32Element(ComRef<IUIAutomationElement> element) : element_(std::move(element)) {}

  std::string name() const override {
    ensure_com();
    BSTR text = nullptr;
    check(element_->get_CurrentName(&text), "Name");
    return take_bstr(text);
  }
  std::string automation_id() const override {
    ensure_com();
    BSTR text = nullptr;
    check(element_->get_CurrentAutomationId(&text), "AutomationId");
    return take_bstr(text);
  }
  std::string class_name() const override {
    ensure_com();
    BSTR text = nullptr;
    check(element_->get_CurrentClassName(&text), "ClassName");
    return take_bstr(text);
  }
  uia::ControlType control_type() const override {
    ensure_com();
    CONTROLTYPEID type = 0;
    check(element_->get_CurrentControlType(&type), "ControlType");
    return static_cast<uia::ControlType>(type);
  }
  Rect bounding_rectangle() const override {
    ensure_com();
    RECT r{};
    check(element_->get_CurrentBoundingRectangle(&r), "BoundingRectangle");
    return {r.left, r.top, r.right, r.bottom};
  }
  ProcessId process_id() const override {
    ensure_com();
    int pid = 0;
    check(element_->get_CurrentProcessId(&pid), "ProcessId");
    return pid;
  }
  WindowHandle native_window_handle() const override {
    ensure_com();
    UIA_HWND handle = nullptr;
    check(element_->get_CurrentNativeWindowHandle(&handle), "NativeWindowHandle");
    return static_cast<WindowHandle>(reinterpret_cast<std::uintptr_t>(handle));
  }
  bool is_enabled() const override {
    ensure_com();
    BOOL enabled = FALSE;
    check(element_->get_CurrentIsEnabled(&enabled), "IsEnabled");
    return enabled != FALSE;
  }
  bool is_offscreen() const override {
    ensure_com();
    BOOL offscreen = FALSE;
    check(element_->get_CurrentIsOffscreen(&offscreen), "IsOffscreen");
    return offscreen != FALSE;
  }
  std::vector<int> runtime_id() const override {
    ensure_com();
    SAFEARRAY* array = nullptr;
    check(element_->GetRuntimeId(&array), "RuntimeId");
    if (!array) return {};
    std::vector<int> out = int_array(array);
    SafeArrayDestroy(array);
    return out;
  }

  std::vector<std::shared_ptr<uia::ElementRef>> children() const override {
    ensure_com();
    std::vector<std::shared_ptr<uia::ElementRef>> out;
    ComRef<IUIAutomationElement> child;
    check(session().walker()->GetFirstChildElement(element_.get(), child.out()), "children");
    while (child) {
      out.push_back(std::make_shared<Win32Element>(child));
      ComRef<IUIAutomationElement> next;
      check(session().walker()->GetNextSiblingElement(child.get(), next.out()), "children");
      child = next;
    }
    return out;
  }
  std::shared_ptr<uia::ElementRef> parent() const override {
    ensure_com();
    ComRef<IUIAutomationElement> parent;
    check(session().walker()->GetParentElement(element_.get(), parent.out()), "parent");
    if (!parent) return nullptr;
    return std::make_shared<Win32Element>(parent);
  }
  bool same_element(const uia::ElementRef& other) const override {
    auto* win = dynamic_cast<const Win32Element*>(&other);
    if (!win) return false;
    ensure_com();
    BOOL same = FALSE;
    check(session().automation()->CompareElements(element_.get(), win->element_.get(), &same), "CompareElements");
    return same != FALSE;
  }
  void set_focus() override {
    ensure_com();
    check(element_->SetFocus(), "SetFocus");
  }
  bool supports(uia::PatternKind pattern) const override {
    ensure_com();
    ComRef<IUnknown> found;
    check(element_->GetCurrentPattern(pattern_id(pattern), found.out()), "GetCurrentPattern");
    return static_cast<bool>(found);
  }
  bool is_selected() const override {
    auto pattern = get<SelectionItemCalls>(kSelectionItemPattern, kIidSelectionItem, "SelectionItem");
    BOOL selected = FALSE;
    check(pattern->get_CurrentIsSelected(&selected), "IsSelected");
    return selected != FALSE;
  }
  void select() override {
    auto pattern = get<SelectionItemCalls>(kSelectionItemPattern, kIidSelectionItem, "SelectionItem");
    check(pattern->Select(), "Select");
  }
  std::string value() const override {
    auto pattern = get<IUIAutomationValuePattern>(kValuePattern, kIidValue, "Value");
    BSTR text = nullptr;
    check(pattern->get_CurrentValue(&text), "Value");
    return take_bstr(text);
  }
  uia::ToggleState toggle_state() const override {
    auto pattern = get<ToggleCalls>(kTogglePattern, kIidToggle, "Toggle");
    int state = 0;
    check(pattern->get_CurrentToggleState(&state), "ToggleState");
    return static_cast<uia::ToggleState>(state);
  }

  // One BuildUpdatedCache over the raw view fetches the subtree and the
  // named properties into this process; the walk over it below reads only
  // the cache (GetCachedChildren, get_Cached*), so it crosses no process.
  // UI Automation has no depth limit for a cache request: anything deeper
  // than `max_depth` is fetched and left out here.
  std::vector<uia::CachedNode> read_subtree(uia::Properties properties, int max_depth,
                                            bool include_self) const override {
    ensure_com();
    IUIAutomation* automation = session().automation();
    ComRef<IUIAutomationCacheRequest> request;
    check(automation->CreateCacheRequest(request.out()), "CreateCacheRequest");
    const struct {
      uia::Property property;
      PROPERTYID id;
    } wanted[] = {{uia::kName, kNameProperty},
                  {uia::kAutomationId, kAutomationIdProperty},
                  {uia::kClassName, kClassNameProperty},
                  {uia::kControlType, kControlTypeProperty},
                  {uia::kBoundingRectangle, kBoundingRectangleProperty},
                  {uia::kIsEnabled, kIsEnabledProperty},
                  {uia::kRuntimeId, kRuntimeIdProperty}};
    for (const auto& entry : wanted) {
      if (properties & entry.property) check(request->AddProperty(entry.id), "AddProperty");
    }
    ComRef<IUIAutomationCondition> raw_view;
    check(automation->get_RawViewCondition(raw_view.out()), "RawViewCondition");
    check(request->put_TreeFilter(raw_view.get()), "TreeFilter");
    check(request->put_TreeScope(max_depth <= 1 ? kScopeElementAndChildren : kScopeSubtree), "TreeScope");
    // Full references, so the elements still take input and pattern calls.
    check(request->put_AutomationElementMode(AutomationElementMode_Full), "AutomationElementMode");
    ComRef<IUIAutomationElement> cached;
    check(element_->BuildUpdatedCache(request.get(), cached.out()), "BuildUpdatedCache");

    std::vector<uia::CachedNode> out;
    if (include_self) out.push_back({std::make_shared<Win32Element>(cached), 0, cached_properties(cached.get(), properties)});
    collect_cached(cached.get(), 0, max_depth, properties, out);
    return out;
  }

 private:
  static PATTERNID pattern_id(uia::PatternKind pattern) {
    switch (pattern) {
      case uia::PatternKind::SelectionItem:
        return kSelectionItemPattern;
      case uia::PatternKind::Value:
        return kValuePattern;
      case uia::PatternKind::Toggle:
        return kTogglePattern;
    }
    return 0;
  }

  static uia::CachedProperties cached_properties(IUIAutomationElement* element, uia::Properties properties) {
    uia::CachedProperties out;
    out.fetched = properties;
    BSTR text = nullptr;
    if (properties & uia::kName) {
      check(element->get_CachedName(&text), "CachedName");
      out.name = take_bstr(text);
    }
    if (properties & uia::kAutomationId) {
      check(element->get_CachedAutomationId(&text), "CachedAutomationId");
      out.automation_id = take_bstr(text);
    }
    if (properties & uia::kClassName) {
      check(element->get_CachedClassName(&text), "CachedClassName");
      out.class_name = take_bstr(text);
    }
    if (properties & uia::kControlType) {
      CONTROLTYPEID type = 0;
      check(element->get_CachedControlType(&type), "CachedControlType");
      out.control_type = static_cast<uia::ControlType>(type);
    }
    if (properties & uia::kBoundingRectangle) {
      RECT r{};
      check(element->get_CachedBoundingRectangle(&r), "CachedBoundingRectangle");
      out.bounding_rectangle = {r.left, r.top, r.right, r.bottom};
    }
    if (properties & uia::kIsEnabled) {
      BOOL enabled = FALSE;
      check(element->get_CachedIsEnabled(&enabled), "CachedIsEnabled");
      out.is_enabled = enabled != FALSE;
    }
    if (properties & uia::kRuntimeId) {
      VARIANT value;
      VariantInit(&value);
      check(element->GetCachedPropertyValue(kRuntimeIdProperty, &value), "CachedRuntimeId");
      if (value.vt == (VT_ARRAY | VT_I4) && value.parray) out.runtime_id = int_array(value.parray);
      VariantClear(&value);
    }
    return out;
  }

  // Pre-order over the cached children; an element whose cached values
  // cannot be read (it went away during the fetch) comes without values and
  // without its branch.
  static void collect_cached(IUIAutomationElement* element, int depth, int max_depth, uia::Properties properties,
                             std::vector<uia::CachedNode>& out) {
    if (depth >= max_depth) return;
    ComRef<IUIAutomationElementArray> children;
    if (FAILED(element->GetCachedChildren(children.out())) || !children) return;
    int count = 0;
    check(children->get_Length(&count), "CachedChildren");
    for (int i = 0; i < count; ++i) {
      ComRef<IUIAutomationElement> child;
      if (FAILED(children->GetElement(i, child.out())) || !child) continue;
      uia::CachedProperties values;
      try {
        values = cached_properties(child.get(), properties);
      } catch (const uia::Error&) {
        out.push_back({std::make_shared<Win32Element>(child), depth + 1, {}});
        continue;
      }
      out.push_back({std::make_shared<Win32Element>(child), depth + 1, std::move(values)});
      collect_cached(child.get(), depth + 1, max_depth, properties, out);
    }
  }

  template <typename T>
  ComRef<T> get(PATTERNID id, const IID& iid, const char* what) const {
    ensure_com();
    ComRef<T> pattern;
    check(element_->GetCurrentPatternAs(id, iid, pattern.out_void()), what);
    if (!pattern) throw uia::Error(std::string(what) + " pattern is not supported");
    return pattern;
  }

  ComRef<IUIAutomationElement> element_;
};

uia::Element wrap(ComRef<IUIAutomationElement> element) {
  if (!element) return {};
  return uia::Element(std::make_shared<Win32Element>(std::move(element)));
}

}  // namespace

uia::Element Win32Automation::element_from_handle(WindowHandle handle) {
  if (handle == 0) return {};
  ComRef<IUIAutomationElement> element;
  const HRESULT hr = session().automation()->ElementFromHandle(
      reinterpret_cast<UIA_HWND>(static_cast<std::uintptr_t>(handle)), element.out());
  if (FAILED(hr)) return {};
  return wrap(element);
}

uia::Element Win32Automation::root() {
  ComRef<IUIAutomationElement> element;
  check(session().automation()->GetRootElement(element.out()), "GetRootElement");
  return wrap(element);
}

uia::Element Win32Automation::focused_element() {
  ComRef<IUIAutomationElement> element;
  const HRESULT hr = session().automation()->GetFocusedElement(element.out());
  if (FAILED(hr)) return {};
  return wrap(element);
}

}  // namespace platform::win32
