// wechat-sim.exe's UI Automation providers called in-process, as a client
// on Windows calls them: what Wine's client cannot reach (the patterns) is
// shown here against the same scene.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "element_provider.h"
#include "platform/clock.h"
#include "platform/sim/world.h"
#include "platform/win32/utf16.h"
#include "walk_fault.h"
#include "platform/win32/uia_ids.h"

namespace {

using namespace platform::win32::property_id;

using wechat_sim::ElementProvider;


// Providers are COM objects with a reference count, so Held must drop its one reference and not
// delete the object.
struct Release {
  void operator()(ElementProvider* p) const { p->Release(); }
};
using Held = std::unique_ptr<ElementProvider, Release>;

// A provider handed out through a fragment interface, as ours.
Held held(IRawElementProviderFragment* fragment) { return Held(static_cast<ElementProvider*>(fragment)); }

// One simulated desktop per test, on a virtual clock. Tests reach elements through root() and
// find() as a client would, and compare the answers with the scene's own nodes from world().
class Scene {
 public:
  Scene() : world_(clock_, scenario()), context_(std::make_shared<wechat_sim::ProviderContext>(world_.desktop())) {
    world_.desktop().foreground_lock = false;
  }
  static sim::DesktopScenario scenario() {
    sim::WeChatScenario wechat;
    // Two sessions share the name Tom on purpose: their rows have the same automation id, so tests
    // tell them apart by occurrence. Occurrence 0 is the greeting and occurrence 1 the row with
    // the picture.
    wechat.session("测试群", "测试群 Bob: 早上好").session("Tom", "Tom 以上是打招呼的消息").session("Tom", "Tom [图片]");
    sim::DesktopScenario out;
    out.wechat = wechat;
    return out;
  }
  sim::World& world() { return world_; }
  wechat_sim::ProviderContext& context() { return *context_; }
  // The main window's root element.
  Held root() {
    // The desktop's lock is held while the window is looked up and its root is handed to the
    // provider. The window must still exist, as the result of the lookup is dereferenced directly.
    auto lock = world_.desktop().lock();
    return Held(ElementProvider::create(context_, nullptr, world_.desktop().window(world_.wechat()->main_window())->root));
  }
  // The first element below `from` (pre-order) with the automation id,
  // found with Navigate alone.
  Held find(ElementProvider& from, const std::string& automation_id, int occurrence = 0) {
    // `occurrence` is captured by reference, so one count runs through the whole recursion: a
    // match deep in one branch uses up an occurrence for the branches after it.
    std::function<Held(ElementProvider&)> visit = [&](ElementProvider& at) -> Held {
      IRawElementProviderFragment* child = nullptr;
      at.Navigate(NavigateDirection_FirstChild, &child);
      for (Held current = held(child); current;) {
        // The element is tested before its children, which gives the pre-order. Returning
        // `current` moves the reference out to the caller.
        if (text(*current, kAutomationId) == automation_id && occurrence-- == 0) return current;
        if (Held below = visit(*current)) return below;
        IRawElementProviderFragment* next = nullptr;
        current->Navigate(NavigateDirection_NextSibling, &next);
        // The next sibling has been fetched already, so assigning it may now release the element
        // it was reached from. A null sibling ends the loop.
        current = held(next);
      }
      return nullptr;
    };
    return visit(from);
  }
  static std::string text(ElementProvider& element, PROPERTYID property) {
    VARIANT value;
    if (FAILED(element.GetPropertyValue(property, &value)) || value.vt != VT_BSTR) return "<none>";
    std::string out = platform::win32::to_utf8(value.bstrVal);
    VariantClear(&value);
    return out;
  }
  // The caller gets the variant as it is. The tests here ask only for numbers and booleans this
  // way, which hold nothing to free.
  static VARIANT property(ElementProvider& element, PROPERTYID property) {
    VARIANT value;
    EXPECT_EQ(element.GetPropertyValue(property, &value), S_OK);
    return value;
  }

 private:
  // The order of these members matters: the world is built on the clock and the context on the
  // world's desktop, and they are destroyed in reverse.
  platform::VirtualClock clock_;
  sim::World world_;
  std::shared_ptr<wechat_sim::ProviderContext> context_;
};

TEST(WeChatSimProvider, ServesTheScenesElementsThroughNavigationAndProperties) {
  Scene scene;
  Held root = scene.root();
  EXPECT_EQ(Scene::text(*root, kName), "微信");
  EXPECT_EQ(Scene::text(*root, kClassName), "mmui::MainWindow");
  EXPECT_EQ(Scene::property(*root, kControlType).lVal, 50032);
  // The root is the fragment root; the host window's provider gives its id.
  IRawElementProviderFragmentRoot* as_root = nullptr;
  EXPECT_EQ(root->QueryInterface(wechat_sim::kIidRawElementProviderFragmentRoot, reinterpret_cast<void**>(&as_root)), S_OK);
  // A successful QueryInterface adds a reference, which a raw pointer does not give back by
  // itself.
  as_root->Release();
  SAFEARRAY* root_id = nullptr;
  EXPECT_EQ(root->GetRuntimeId(&root_id), S_OK);
  EXPECT_EQ(root_id, nullptr);

  Held list = scene.find(*root, "session_list");
  ASSERT_TRUE(list);
  // Searched from the list and not from the root, so finding the row also shows that it lies below
  // session_list.
  Held tom = scene.find(*list, "session_item_Tom", 1);
  ASSERT_TRUE(tom);
  EXPECT_EQ(Scene::text(*tom, kName), "Tom [图片]");
  EXPECT_EQ(Scene::property(*tom, kControlType).lVal, 50007);
  EXPECT_EQ(Scene::property(*tom, kIsSelectionItemPatternAvailable).boolVal, VARIANT_TRUE);
  UiaRect r{};
  EXPECT_EQ(tom->get_BoundingRectangle(&r), S_OK);
  // The scene's own node supplies the expected numbers, so the test does not depend on a fixed
  // layout.
  sim::Node* node = scene.world().wechat()->row_node("Tom", 1);
  EXPECT_EQ(r.left, node->rect.left);
  EXPECT_EQ(r.top, node->rect.top);
  EXPECT_EQ(r.width, node->rect.width());
  // {UiaAppendRuntimeId, node id}.
  SAFEARRAY* id = nullptr;
  ASSERT_EQ(tom->GetRuntimeId(&id), S_OK);
  // Index 1 is the node's own id; index 0 holds the UiaAppendRuntimeId marker.
  LONG at = 1, value = 0;
  SafeArrayGetElement(id, &at, &value);
  EXPECT_EQ(value, node->id());
  SafeArrayDestroy(id);

  IRawElementProviderFragment* parent = nullptr;
  ASSERT_EQ(tom->Navigate(NavigateDirection_Parent, &parent), S_OK);
  // The temporary Held takes over the parent's reference and drops it at the end of the statement;
  // text() has returned a copy by then.
  EXPECT_EQ(Scene::text(*held(parent), kAutomationId), "session_list");
  IRawElementProviderFragmentRoot* fragment_root = nullptr;
  ASSERT_EQ(tom->get_FragmentRoot(&fragment_root), S_OK);
  EXPECT_EQ(Scene::text(*static_cast<ElementProvider*>(fragment_root), kClassName), "mmui::MainWindow");
  fragment_root->Release();
  // The point of a row is that row.
  IRawElementProviderFragment* at_point = nullptr;
  // Five units in from the row's top left corner, so the point lies inside the row and not on an
  // edge it may share with a neighbour.
  ASSERT_EQ(root->ElementProviderFromPoint(node->rect.left + 5, node->rect.top + 5, &at_point), S_OK);
  ASSERT_NE(at_point, nullptr);
  EXPECT_EQ(Scene::text(*held(at_point), kName), "Tom [图片]");
}

TEST(WeChatSimProvider, SelectSetFocusAndValueTakeTheScenesOwnPath) {
  Scene scene;
  Held root = scene.root();
  Held tom = scene.find(*root, "session_item_Tom", 1);
  ASSERT_TRUE(tom);
  IUnknown* pattern = nullptr;
  ASSERT_EQ(tom->GetPatternProvider(wechat_sim::kSelectionItemPattern, &pattern), S_OK);
  ASSERT_NE(pattern, nullptr);
  auto* selection = static_cast<wechat_sim::ISelectionItemProvider*>(pattern);
  EXPECT_EQ(selection->Select(), S_OK);
  pattern->Release();

  // The scene reacted as to its own Select: the row's chat is open.
  const auto selected = scene.world().transcript().of("selected");
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0]["chat"], "Tom");
  EXPECT_EQ(selected[0]["occurrence"], 1);
  BOOL is_selected = FALSE;
  EXPECT_EQ(tom->get_IsSelected(&is_selected), S_OK);
  EXPECT_TRUE(is_selected);
  EXPECT_EQ(Scene::property(*tom, kSelectionItemIsSelected).boolVal, VARIANT_TRUE);
  // Adding a row that is already selected succeeds, while taking it out of the selection is
  // refused.
  EXPECT_EQ(tom->AddToSelection(), S_OK);
  EXPECT_EQ(tom->RemoveFromSelection(), wechat_sim::kInvalidOperation);

  Held input = scene.find(*root, "chat_input_field");
  ASSERT_TRUE(input);
  EXPECT_EQ(input->SetFocus(), S_OK);
  // Both sides are pointers to scene nodes, so this asks for the very same node and not merely one
  // with an equal id.
  EXPECT_EQ(scene.world().desktop().focused_node(), scene.world().wechat()->main_root()->find_by_id("chat_input_field"));
  // Text comes only as input; setting it is refused, not pretended.
  EXPECT_EQ(input->SetValue(L"x"), wechat_sim::kInvalidOperation);
  EXPECT_EQ(Scene::text(*input, kValueValue), "");
  // No pattern the element lacks.
  IUnknown* toggle = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(tom->GetPatternProvider(wechat_sim::kTogglePattern, &toggle), S_OK);
  EXPECT_EQ(toggle, nullptr);
  void* as_value = nullptr;
  // The C++ class has the value methods for every element, but QueryInterface must offer the
  // interface only where the element supports it, and a row does not.
  EXPECT_EQ(tom->QueryInterface(wechat_sim::kIidValueProvider, &as_value), E_NOINTERFACE);
}

TEST(WeChatSimProvider, AVanishedElementAnswersNotAvailableFromEveryCall) {
  Scene scene;
  Held root = scene.root();
  Held tom = scene.find(*root, "session_item_Tom", 1);
  ASSERT_TRUE(tom);
  // The provider is obtained first and its row removed afterwards, so `tom` outlives the element
  // it stands for, as happens to a client that holds on to an element.
  ASSERT_TRUE(scene.world().wechat()->remove_row("Tom", 1));

  VARIANT value;
  SAFEARRAY* array = nullptr;
  UiaRect rect;
  IRawElementProviderFragment* fragment = nullptr;
  IRawElementProviderFragmentRoot* fragment_root = nullptr;
  IRawElementProviderSimple* simple = nullptr;
  IUnknown* unknown = nullptr;
  BOOL flag = FALSE;
  BSTR text = nullptr;
  // The calls share their output variables, which works because each is expected to fail and so to
  // hand out nothing that would need releasing.
  const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
      {"GetPropertyValue(Name)", [&] { return tom->GetPropertyValue(kName, &value); }},
      {"GetPropertyValue(other)", [&] { return tom->GetPropertyValue(30100, &value); }},
      {"GetPatternProvider", [&] { return tom->GetPatternProvider(wechat_sim::kSelectionItemPattern, &unknown); }},
      {"get_HostRawElementProvider", [&] { return tom->get_HostRawElementProvider(&simple); }},
      {"Navigate(Parent)", [&] { return tom->Navigate(NavigateDirection_Parent, &fragment); }},
      {"Navigate(NextSibling)", [&] { return tom->Navigate(NavigateDirection_NextSibling, &fragment); }},
      {"Navigate(FirstChild)", [&] { return tom->Navigate(NavigateDirection_FirstChild, &fragment); }},
      {"GetRuntimeId", [&] { return tom->GetRuntimeId(&array); }},
      {"get_BoundingRectangle", [&] { return tom->get_BoundingRectangle(&rect); }},
      {"GetEmbeddedFragmentRoots", [&] { return tom->GetEmbeddedFragmentRoots(&array); }},
      {"SetFocus", [&] { return tom->SetFocus(); }},
      {"get_FragmentRoot", [&] { return tom->get_FragmentRoot(&fragment_root); }},
      {"Select", [&] { return tom->Select(); }},
      {"get_IsSelected", [&] { return tom->get_IsSelected(&flag); }},
      {"get_SelectionContainer", [&] { return tom->get_SelectionContainer(&simple); }},
      {"get_Value", [&] { return tom->get_Value(&text); }},
  };
  for (const auto& [name, call] : calls) {
    // The call's name is printed with a failure, since the loop would otherwise not tell which
    // entry it was.
    EXPECT_EQ(call(), wechat_sim::kElementNotAvailable) << name;
  }
  // The rest of the tree is still there.
  EXPECT_TRUE(scene.find(*root, "session_item_Tom", 0));
}

TEST(WeChatSimProvider, TheWalkFaultDestroysTheMainWindowAfterItsReads) {
  Scene scene;
  wechat_sim::WalkFault fault(scene.world(), 3);
  // The hook refers to the local `fault`, so no read may follow once that has gone out of scope.
  scene.context().after_read = [&](platform::WindowHandle window) { fault.after_read(window); };
  Held root = scene.root();
  // The third read must still answer in full: the fault acts after a read, so the window goes once
  // that answer is ready, and the fourth read is the first to fail.
  for (int read = 1; read <= 3; ++read) EXPECT_EQ(Scene::text(*root, kName), "微信") << read;
  VARIANT value;
  EXPECT_EQ(root->GetPropertyValue(kName, &value), wechat_sim::kElementNotAvailable);
  EXPECT_EQ(scene.world().desktop().window(scene.world().wechat()->main_window()), nullptr);
}

TEST(WeChatSimProvider, VanishAfterReadsIsAPositiveIntegerUnderWeChat) {
  // Without the setting there is no count at all, which is distinct from a count of 0; an explicit
  // 0 is refused below.
  EXPECT_EQ(wechat_sim::vanish_after_reads_of(jsonx::json::object()), std::nullopt);
  EXPECT_EQ(wechat_sim::vanish_after_reads_of({{"wechat", {{"vanish_after_reads", 40}}}}), 40);
  // One case for each way to be wrong: zero, a negative number, a number given as text, and a
  // fraction. Each must throw and not be rounded or converted.
  for (const auto& bad : {jsonx::json(0), jsonx::json(-1), jsonx::json("40"), jsonx::json(2.5)}) {
    EXPECT_THROW(wechat_sim::vanish_after_reads_of({{"wechat", {{"vanish_after_reads", bad}}}}), std::invalid_argument)
        << bad;
  }
}

}  // namespace
