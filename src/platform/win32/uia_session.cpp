#include "platform/win32/uia_session.h"

#include "platform/notices.h"
#include "platform/uia.h"
#include "platform/win32/uia_failures.h"

namespace platform::win32 {
namespace {

constexpr CLSID kClsidAutomation8 = {0xe22ad333, 0xb25f, 0x460c, {0x83, 0xd0, 0x05, 0x81, 0x10, 0x73, 0x95, 0xc9}};
constexpr CLSID kClsidAutomation = {0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
constexpr IID kIidAutomation = {0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
constexpr IID kIidAutomation2 = {0x34723aff, 0x0c9d, 0x49d0, {0x98, 0x96, 0x7a, 0xb5, 0x2d, 0xf8, 0xcd, 0x8a}};

// Keeps the multithreaded apartment for the rest of the process.
void hold_apartment_for_process() {
  static const bool held = [] {
    using Increment = HRESULT(WINAPI*)(void**);
    HMODULE combase = GetModuleHandleW(L"combase.dll");
    if (!combase) combase = GetModuleHandleW(L"ole32.dll");
    auto increment =
        combase ? reinterpret_cast<Increment>(reinterpret_cast<void*>(GetProcAddress(combase, "CoIncrementMTAUsage")))
                : nullptr;
    void* cookie = nullptr;
    return increment && SUCCEEDED(increment(&cookie));
  }();
  (void)held;
}

template <typename F>
void load(HMODULE module, F& out, const char* name) {
  out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

void join_apartment() {
  struct Apartment {
    HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    Apartment() { hold_apartment_for_process(); }
    ~Apartment() {
      if (SUCCEEDED(result)) CoUninitialize();
    }
  };
  thread_local Apartment apartment;
}

UiaSession& UiaSession::instance() {
  static UiaSession* session = new UiaSession();  // lives until the process ends
  return *session;
}

void UiaSession::init() {
  join_apartment();
  std::call_once(once_, [this] {
    HRESULT result = CoCreateInstance(kClsidAutomation8, nullptr, CLSCTX_INPROC_SERVER, kIidAutomation,
                                      client_.out_void());
    if (FAILED(result)) {
      result = CoCreateInstance(kClsidAutomation, nullptr, CLSCTX_INPROC_SERVER, kIidAutomation, client_.out_void());
    }
    if (FAILED(result) || !client_) {
      notice_once("uia.client", "UI Automation: no COM client (" + hresult_text(result) +
                                    "); elements are read through the UI Automation core's node functions");
      decide(Mode::nodes, "");
      return;
    }
    // A busy program then fails a call instead of holding the worker's
    // only thread until the watchdog ends it.
    ComRef<IUIAutomation2> limits;
    if (SUCCEEDED(client_->QueryInterface(kIidAutomation2, limits.out_void())) && limits) {
      const HRESULT connection = limits->put_ConnectionTimeout(kConnectionTimeoutMs);
      const HRESULT transaction = limits->put_TransactionTimeout(kTransactionTimeoutMs);
      if (FAILED(connection) || FAILED(transaction)) {
        notice_once("uia.timeouts", "UI Automation: the client takes no time limits (" +
                                        hresult_text(FAILED(connection) ? connection : transaction) +
                                        "); a busy WeChat is left to the worker's watchdog");
      }
    } else {
      notice_once("uia.timeouts", "UI Automation: the client has no IUIAutomation2; calls have no time limits");
    }
    const HRESULT walker = client_->get_RawViewWalker(walker_.out());
    if (FAILED(walker)) {
      walker_ = ComRef<IUIAutomationTreeWalker>();
      notice_once("uia.walker", "UI Automation: RawViewWalker " + hresult_text(walker) +
                                    "; children are read with FindAllBuildCache(TreeScope_Children)");
    }
    client_->CreateTrueCondition(true_condition_.out());
    client_->get_RawViewCondition(raw_view_condition_.out());
  });
}

IUIAutomation* UiaSession::client() {
  init();
  return client_.get();
}

IUIAutomationTreeWalker* UiaSession::raw_walker() {
  init();
  return walker_.get();
}

IUIAutomationCondition* UiaSession::true_condition() {
  init();
  return true_condition_.get();
}

IUIAutomationCondition* UiaSession::raw_view_condition() {
  init();
  return raw_view_condition_ ? raw_view_condition_.get() : true_condition_.get();
}

const UiaCore& UiaSession::core() {
  join_apartment();
  std::call_once(core_once_, [this] {
    HMODULE module = LoadLibraryW(L"uiautomationcore.dll");
    if (!module) return;
    load(module, core_.node_from_handle, "UiaNodeFromHandle");
    load(module, core_.node_from_focus, "UiaNodeFromFocus");
    load(module, core_.root_node, "UiaGetRootNode");
    load(module, core_.property_value, "UiaGetPropertyValue");
    load(module, core_.runtime_id, "UiaGetRuntimeId");
    load(module, core_.navigate, "UiaNavigate");
    load(module, core_.find, "UiaFind");
    load(module, core_.node_from_variant, "UiaHUiaNodeFromVariant");
    load(module, core_.node_release, "UiaNodeRelease");
  });
  if (!core_.loaded()) throw uia::Error("the UI Automation core's node functions are not available");
  return core_;
}

namespace {

void below(const std::shared_ptr<uia::ElementRef>& element, int depth, int max_depth, std::vector<uia::CachedNode>& out) {
  if (depth >= max_depth) return;
  std::vector<std::shared_ptr<uia::ElementRef>> children;
  try {
    children = element->children();
  } catch (const uia::ElementNotAvailable&) {
    return;
  }
  for (const auto& child : children) {
    out.push_back({child, depth + 1, {}});
    below(child, depth + 1, max_depth, out);
  }
}

}  // namespace

std::vector<uia::CachedNode> elements_one_at_a_time(const uia::ElementRef& element, int max_depth, bool include_self,
                                                    const std::shared_ptr<uia::ElementRef>& self) {
  std::vector<uia::CachedNode> out;
  if (include_self) out.push_back({self, 0, {}});
  for (const auto& child : element.children()) {
    out.push_back({child, 1, {}});
    below(child, 1, max_depth, out);
  }
  if (max_depth <= 0) out.resize(include_self ? 1 : 0);
  return out;
}

void UiaSession::decide(Mode mode, const std::string& why) {
  Mode expected = Mode::undecided;
  if (mode_.compare_exchange_strong(expected, mode) && !why.empty()) notice_once("uia.mode", why);
}

}  // namespace platform::win32
