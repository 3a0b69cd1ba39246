#pragma once
// The process's UI Automation client, made once: the COM client
// (IUIAutomation, the fast way on Windows) and the UI Automation core's node
// functions, which a client lacking calls falls back to. Which of the two
// reads elements is decided by the client's own answers, not by platform or
// build: when the COM client says a basic property read is not implemented,
// every element is read through the node functions from then on.
#include <atomic>
#include <memory>
#include <vector>
#include <mutex>
#include <string>

#include "platform/uia.h"
#include "platform/win32/com_ref.h"
#include "platform/win32/uia_headers.h"

namespace platform::win32 {

// The core's node functions, loaded from uiautomationcore.dll. Only these
// are ever called: some clients ship the others as stubs that end the
// calling process (pattern calls, SetFocus, element from point).
struct UiaCore {
  HRESULT(WINAPI* node_from_handle)(HWND, HUIANODE*) = nullptr;
  HRESULT(WINAPI* node_from_focus)(UiaCacheRequest*, SAFEARRAY**, BSTR*) = nullptr;
  HRESULT(WINAPI* root_node)(HUIANODE*) = nullptr;
  HRESULT(WINAPI* property_value)(HUIANODE, PROPERTYID, VARIANT*) = nullptr;
  HRESULT(WINAPI* runtime_id)(HUIANODE, SAFEARRAY**) = nullptr;
  HRESULT(WINAPI* navigate)(HUIANODE, NavigateDirection, UiaCondition*, UiaCacheRequest*, SAFEARRAY**,
                            BSTR*) = nullptr;
  HRESULT(WINAPI* find)(HUIANODE, UiaFindParams*, UiaCacheRequest*, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**) = nullptr;
  HRESULT(WINAPI* node_from_variant)(VARIANT*, HUIANODE*) = nullptr;
  BOOL(WINAPI* node_release)(HUIANODE) = nullptr;

  bool loaded() const { return node_from_handle && find && property_value && node_from_variant && node_release; }
};

class UiaSession {
 public:
  enum class Mode { undecided, com, nodes };

  static UiaSession& instance();

  // Joins the calling thread to the multithreaded apartment first; null
  // when no COM client could be made.
  IUIAutomation* client();
  // The raw view's walker; null when the client lacks it.
  IUIAutomationTreeWalker* raw_walker();
  IUIAutomationCondition* true_condition();
  IUIAutomationCondition* raw_view_condition();
  // Throws uia::Error when the node functions cannot be loaded.
  const UiaCore& core();

  Mode mode() const { return mode_.load(); }
  // The first decision stands; `why` goes to the log once.
  void decide(Mode mode, const std::string& why);

  // Client calls made so far (each crosses into the other program).
  static void count_round_trip() { round_trips_.fetch_add(1, std::memory_order_relaxed); }
  static long long round_trips() { return round_trips_.load(); }
  // Measurements only (win32_automation.h).
  static void set_batched_reads(bool on) { batched_reads_.store(on); }
  static bool batched_reads() { return batched_reads_.load(); }

  // Time limits set on a client that takes them.
  static constexpr unsigned kConnectionTimeoutMs = 2000;
  static constexpr unsigned kTransactionTimeoutMs = 10000;

 private:
  UiaSession() = default;
  void init();

  std::once_flag once_;
  std::once_flag core_once_;
  ComRef<IUIAutomation> client_;
  ComRef<IUIAutomationTreeWalker> walker_;
  ComRef<IUIAutomationCondition> true_condition_;
  ComRef<IUIAutomationCondition> raw_view_condition_;
  UiaCore core_;
  std::atomic<Mode> mode_{Mode::undecided};
  static inline std::atomic<long long> round_trips_{0};
  static inline std::atomic<bool> batched_reads_{true};
};

// A subtree read without batching: the elements of `element`'s subtree in
// pre-order with nothing read, through its children (see set_batched_reads).
std::vector<uia::CachedNode> elements_one_at_a_time(const uia::ElementRef& element, int max_depth, bool include_self,
                                                    const std::shared_ptr<uia::ElementRef>& self);

// Joins the calling thread to the multithreaded apartment for its lifetime;
// the apartment itself is kept for the whole process, so interfaces
// released after a thread's CoUninitialize (at exit) stay valid.
void join_apartment();

}  // namespace platform::win32
