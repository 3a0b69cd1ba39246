// A small UI Automation client of wechat-sim.exe for the Linux side's
// tests, using only what Wine's UI Automation has for real: the core node
// calls (UiaNodeFromHandle, UiaGetPropertyValue, UiaNavigate, UiaFind),
// SendInput and the real clipboard. It runs the steps of a JSON file
// (argv[1]) one after another and prints one JSON line per step.
//
// Steps: {"do": "find_main"} waits for WeChat's main window (class and
// title) and gives its process's image; "rows" reads the chat list;
// "wait_row" (automation_id, occurrence, name, seconds) waits for a row to
// show a Name; "click_row" (automation_id, occurrence) clicks a row's
// centre; "paste" (text) puts a text on the clipboard and presses Ctrl+V;
// "double_click_row" likewise; "type" (text) types it with Unicode key
// events; "key" (vk) presses a key; "windows" lists WeChat's top-level
// windows; "show" (title, command) is ShowWindow and "move" (title, x, y)
// SetWindowPos on one of them; "close" (title) posts WM_CLOSE to a
// window; "wait" (seconds) pauses; "walk" reads
// every element of WeChat's windows one at a time.
#include <windows.h>
#include <ole2.h>
#include <oleauto.h>

#include <wine/windows/uiautomationcore.h>
#include <wine/windows/uiautomationclient.h>
#include <wine/windows/uiautomationcoreapi.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/json.h"
#include "platform/win32/utf16.h"
#include "platform/win32/uia_ids.h"

namespace {

using namespace platform::win32::property_id;

using jsonx::json;
using platform::win32::to_utf16;
using platform::win32::to_utf8;

// The class alone does not pick out the main window: wechat_window pairs it with other titles, and
// walk takes every visible window that has it. Only class and title together mean the main window.
constexpr const wchar_t* kMainClass = L"Qt51514QWindowIcon";
constexpr const wchar_t* kMainTitle = L"微信";
// UI Automation's UIA_E_ELEMENTNOTAVAILABLE. walk_window counts it as a vanished element and lists
// every other failure code as an error.
constexpr HRESULT kNotAvailable = static_cast<HRESULT>(0x80040201);

// The core calls, looked up in the DLL (MinGW has no import library).
struct Core {
  // load casts whatever address it finds to these types without a check, so parameters and calling
  // convention must match the DLL's exports exactly.
  HRESULT(WINAPI* node_from_handle)(HWND, HUIANODE*);
  HRESULT(WINAPI* get_property_value)(HUIANODE, PROPERTYID, VARIANT*);
  HRESULT(WINAPI* navigate)(HUIANODE, NavigateDirection, UiaCondition*, UiaCacheRequest*, SAFEARRAY**, BSTR*);
  HRESULT(WINAPI* find)(HUIANODE, UiaFindParams*, UiaCacheRequest*, SAFEARRAY**, SAFEARRAY**, SAFEARRAY**);
  HRESULT(WINAPI* node_from_variant)(VARIANT*, HUIANODE*);
  BOOL(WINAPI* node_release)(HUIANODE);
};

// Throws when the export is absent, so a Core that core() hands out holds no null pointer and its
// callers need not test for one.
template <typename F>
void load(HMODULE module, const char* name, F& f) {
  f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  if (!f) throw std::runtime_error(std::string("uiautomationcore.dll has no ") + name);
}

// The DLL is loaded on the first call and never freed, which keeps the pointers valid until the
// process ends. If loading throws, the static stays uninitialised and the next call tries again.
const Core& core() {
  static const Core loaded = [] {
    HMODULE module = LoadLibraryW(L"uiautomationcore.dll");
    if (!module) throw std::runtime_error("uiautomationcore.dll is missing");
    Core c{};
    load(module, "UiaNodeFromHandle", c.node_from_handle);
    load(module, "UiaGetPropertyValue", c.get_property_value);
    load(module, "UiaNavigate", c.navigate);
    load(module, "UiaFind", c.find);
    load(module, "UiaHUiaNodeFromVariant", c.node_from_variant);
    load(module, "UiaNodeRelease", c.node_release);
    return c;
  }();
  return loaded;
}

// The text is always ten characters, such as 0x80040201, so it fits the buffer with its
// terminator.
std::string hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lx", static_cast<unsigned long>(hr));
  return text;
}

// Only negative codes throw; success codes other than S_OK, such as S_FALSE, pass.
void check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw std::runtime_error(std::string(what) + " failed: " + hex(hr));
}

// A plain copy of one found element. Copying an Element copies the node handle without taking
// another reference, so of all copies exactly one may be released, normally through release() on
// the vector that holds it.
struct Element {
  HUIANODE node = nullptr;
  std::string name;
  std::string automation_id;
  int control_type = 0;
  RECT rect{};
  bool offscreen = false;
};

// A property that is missing or not text becomes "", the same as an empty one. walk_window needs
// to tell them apart and therefore looks at the variant's type itself before calling this.
std::string text_of(const VARIANT& v) { return v.vt == VT_BSTR && v.bstrVal ? to_utf8(v.bstrVal) : ""; }

// UI Automation gives left, top, width and height as doubles, while RECT wants edges: {10, 20,
// 200, 60} becomes {10, 20, 210, 80}. A value of another type, or an array that cannot be
// accessed, gives an all-zero rectangle.
RECT rect_of(const VARIANT& v) {
  RECT r{};
  if (v.vt != (VT_ARRAY | VT_R8)) return r;
  double* d = nullptr;
  if (FAILED(SafeArrayAccessData(v.parray, reinterpret_cast<void**>(&d)))) return r;
  r = {static_cast<LONG>(d[0]), static_cast<LONG>(d[1]), static_cast<LONG>(d[0] + d[2]), static_cast<LONG>(d[1] + d[3])};
  SafeArrayUnaccessData(v.parray);
  return r;
}

// The order here fixes the columns elements_of reads: Name is column 1 and IsOffscreen column 5,
// after the node in column 0. A property added here also needs a larger array and longer loops
// there.
PROPERTYID kCached[] = {kName, kAutomationId, kControlType, kBoundingRectangle, kIsOffscreen};

// The request keeps pointers to the condition and to kCached, so the caller's condition must
// outlive it; find holds both as locals for the length of the call. Full mode asks for live nodes,
// which rows() needs to search on from the list it found.
UiaCacheRequest cache_request(UiaCondition& all) {
  UiaCacheRequest request{};
  request.pViewCondition = &all;
  request.Scope = TreeScope_Element;
  request.pProperties = kCached;
  request.cProperties = static_cast<int>(std::size(kCached));
  request.automationElementMode = AutomationElementMode_Full;
  return request;
}

// The elements of a request array with the cached properties above.
std::vector<Element> elements_of(SAFEARRAY* request) {
  std::vector<Element> out;
  if (!request) return out;
  // With these starting values the loop runs zero times if the bounds cannot be read.
  LONG low = 0, high = -1;
  SafeArrayGetLBound(request, 1, &low);
  SafeArrayGetUBound(request, 1, &high);
  for (LONG i = low; i <= high; ++i) {
    Element e;
    VARIANT v[6];
    for (LONG j = 0; j < 6; ++j) {
      VariantInit(&v[j]);
      LONG index[2] = {i, j};
      SafeArrayGetElement(request, index, &v[j]);
    }
    core().node_from_variant(&v[0], &e.node);
    e.name = text_of(v[1]);
    e.automation_id = text_of(v[2]);
    e.control_type = v[3].vt == VT_I4 ? v[3].lVal : 0;
    e.rect = rect_of(v[4]);
    e.offscreen = v[5].vt == VT_BOOL && v[5].boolVal != VARIANT_FALSE;
    // Texts and rectangle have been copied out by now, so the property columns can go. Column 0 is
    // left alone because its node lives on in e.node until release().
    for (int j = 1; j < 6; ++j) VariantClear(&v[j]);
    out.push_back(e);
  }
  // The array is consumed here, so a caller must not touch or destroy it afterwards.
  SafeArrayDestroy(request);
  return out;
}

// A max_depth of -1 searches the whole subtree and 1 only the direct children; `from` itself is
// never among the results. The caller owns the returned nodes and passes the vector to release().
std::vector<Element> find(HUIANODE from, int max_depth, bool first, UiaCondition* condition) {
  UiaCondition all{ConditionType_True};
  UiaCacheRequest request = cache_request(all);
  UiaFindParams params{max_depth, first ? TRUE : FALSE, TRUE, condition};
  SAFEARRAY *found = nullptr, *offsets = nullptr, *trees = nullptr;
  check(core().find(from, &params, &request, &found, &offsets, &trees), "UiaFind");
  if (offsets) SafeArrayDestroy(offsets);
  if (trees) SafeArrayDestroy(trees);
  return elements_of(found);
}

// Clearing the vector keeps a handle from being released twice. It also ends the life of any
// pointer that row() gave into it.
void release(std::vector<Element>& elements) {
  for (auto& e : elements) {
    if (e.node) core().node_release(e.node);
  }
  elements.clear();
}

// A hidden main window counts as absent, so find_main goes on waiting until it is shown, and
// rows() refuses to read it.
HWND main_window() {
  HWND window = FindWindowW(kMainClass, kMainTitle);
  return window && IsWindowVisible(window) ? window : nullptr;
}

// Gives "" when the process cannot be opened or its path cannot be read. `size` goes in as the
// buffer's capacity and comes back as the path's length without the terminator, which is what the
// string is built from.
std::string image_of(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return "";
  wchar_t path[MAX_PATH];
  DWORD size = MAX_PATH;
  const bool read = QueryFullProcessImageNameW(process, 0, path, &size);
  CloseHandle(process);
  return read ? to_utf8(std::wstring(path, size)) : "";
}

json rect_json(const RECT& r) { return json::array({r.left, r.top, r.right, r.bottom}); }

// The chat list's rows: the List "session_list", then its children.
std::vector<Element> rows() {
  HWND window = main_window();
  if (!window) throw std::runtime_error("WeChat's main window is not there");
  HUIANODE root = nullptr;
  check(core().node_from_handle(window, &root), "UiaNodeFromHandle");
  // Wine's UiaFind has no property conditions: the list is picked out here.
  UiaCondition all{ConditionType_True};
  auto everything = find(root, -1, false, &all);
  core().node_release(root);
  std::vector<Element> lists;
  for (auto& e : everything) {
    if (e.automation_id == "session_list" && lists.empty()) {
      // The first match keeps its node, now owned by `lists`; every other element, a second
      // session_list included, gives its node back at once.
      lists.push_back(e);
    } else if (e.node) {
      core().node_release(e.node);
    }
  }
  if (lists.empty()) throw std::runtime_error("no session_list");
  auto out = find(lists[0].node, 1, false, &all);
  release(lists);
  return out;
}

json rows_json(const std::vector<Element>& elements) {
  json out = json::array();
  for (const auto& e : elements) {
    out.push_back({{"automation_id", e.automation_id}, {"name", e.name}, {"rect", rect_json(e.rect)},
                   {"offscreen", e.offscreen}});
  }
  return out;
}

// The `occurrence`-th row (from 0) with this automation id.
const Element* row(const std::vector<Element>& elements, const std::string& automation_id, int occurrence) {
  // The count goes down only on a matching id, because && stops before the decrement otherwise.
  // For ids A, Tom, Tom and occurrence 1, the first Tom lowers it to 0 and the second is returned.
  // The pointer is into `elements` and is valid only as long as that vector is unchanged.
  for (const auto& e : elements) {
    if (e.automation_id == automation_id && occurrence-- == 0) return &e;
  }
  return nullptr;
}

// One SendInput call for the whole sequence keeps other input from slipping in between its events,
// for instance between Ctrl going down and V.
void send_keys(const std::vector<INPUT>& inputs) {
  SendInput(static_cast<UINT>(inputs.size()), const_cast<INPUT*>(inputs.data()), sizeof(INPUT));
}

// For Unicode typing vk is 0 and `scan` carries the UTF-16 unit, with KEYEVENTF_UNICODE in the
// flags; for ordinary keys the last two stay 0.
INPUT key(WORD vk, bool up, WORD scan = 0, DWORD flags = 0) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags | (up ? KEYEVENTF_KEYUP : 0);
  return input;
}

void put_clipboard_text(const std::string& text) {
  const std::wstring wide = to_utf16(text);
  // The clipboard wants movable memory, and CF_UNICODETEXT ends at a null character, hence the
  // extra unit.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
  auto* data = static_cast<wchar_t*>(GlobalLock(memory));
  std::copy(wide.begin(), wide.end(), data);
  data[wide.size()] = 0;
  GlobalUnlock(memory);
  bool opened = false;
  // Another process may hold the clipboard for a moment, so opening it is tried up to 50 times, 20
  // ms apart: about a second in all.
  for (int attempt = 0; attempt < 50 && !(opened = OpenClipboard(nullptr)); ++attempt) Sleep(20);
  if (!opened) throw std::runtime_error("the clipboard stays held");
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
}

// Every element of one window, one read and one step at a time; a vanished
// element ends its branch and the walk goes on.
json walk_window(HWND window) {
  json result{{"title", ""}, {"names", json::array()}, {"vanished", 0}, {"errors", json::array()}};
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  result["title"] = to_utf8(title);
  HUIANODE root = nullptr;
  // A window that is gone by now gives a result with no names and no errors rather than ending the
  // whole walk.
  if (FAILED(core().node_from_handle(window, &root))) return result;
  UiaCondition all{ConditionType_True};
  PROPERTYID none[] = {kName};
  // The cached Name is not used: step reads only the node in column 0, and visit asks for each
  // Name in a call of its own, so that every element costs a separate read.
  UiaCacheRequest request{&all, TreeScope_Element, none, 1, nullptr, 0, AutomationElementMode_Full};
  const auto failed = [&](HRESULT hr) {
    if (hr == kNotAvailable) {
      result["vanished"] = result["vanished"].get<int>() + 1;
    } else {
      result["errors"].push_back(hex(hr));
    }
  };
  // Success with `to` still null means there is no neighbour in that direction, which is how the
  // sibling loop in visit ends. A node put into `to` belongs to the caller.
  const auto step = [&](HUIANODE from, NavigateDirection direction, HUIANODE& to) {
    to = nullptr;
    SAFEARRAY* found = nullptr;
    BSTR tree = nullptr;
    const HRESULT hr = core().navigate(from, direction, &all, &request, &found, &tree);
    if (tree) SysFreeString(tree);
    if (FAILED(hr)) return hr;
    if (found) {
      VARIANT v;
      VariantInit(&v);
      LONG index[2] = {0, 0};
      SafeArrayGetElement(found, index, &v);
      core().node_from_variant(&v, &to);
      SafeArrayDestroy(found);
    }
    return hr;
  };
  // A std::function, so that the lambda can call itself by name. It does not release the node it
  // is given: the sibling loop does that for children, and walk_window for the root.
  std::function<void(HUIANODE)> visit = [&](HUIANODE node) {
    VARIANT name;
    VariantInit(&name);
    const HRESULT hr = core().get_property_value(node, kName, &name);
    if (FAILED(hr)) return failed(hr);
    // Every element there has a Name; Wine's core turns a provider's
    // UIA_E_ELEMENTNOTAVAILABLE into a missing value (and a failed step
    // into no element), so a Name that is not text is a vanished element.
    if (name.vt != VT_BSTR) {
      VariantClear(&name);
      return failed(kNotAvailable);
    }
    result["names"].push_back(text_of(name));
    VariantClear(&name);
    HUIANODE child = nullptr;
    if (HRESULT moved = step(node, NavigateDirection_FirstChild, child); FAILED(moved)) return failed(moved);
    while (child) {
      visit(child);
      // The next sibling is asked for while the child is still held, since the step starts from
      // it. The child is then released before the result is checked, so a failed step does not
      // leak it.
      HUIANODE next = nullptr;
      const HRESULT moved = step(child, NavigateDirection_NextSibling, next);
      core().node_release(child);
      child = next;
      if (FAILED(moved)) return failed(moved);
    }
  };
  visit(root);
  core().node_release(root);
  return result;
}

// The top-level windows of WeChat's process (the main window's), front to back.
std::vector<HWND> wechat_process_windows() {
  // Unlike main_window(), this takes a hidden main window too, so "windows" can report on WeChat
  // while it is not shown.
  HWND main = FindWindowW(kMainClass, kMainTitle);
  if (!main) throw std::runtime_error("WeChat's main window is not there");
  DWORD wechat = 0;
  GetWindowThreadProcessId(main, &wechat);
  std::vector<HWND> windows;
  // The callback has no captures, as a plain function pointer requires, and gets the vector
  // through the LPARAM. Returning TRUE keeps the enumeration going.
  EnumWindows(
      [](HWND window, LPARAM found) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  std::vector<HWND> out;
  for (HWND window : windows) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == wechat) out.push_back(window);
  }
  return out;
}

// Returned as a wstring so that walk's comparison with kMainClass compares the text and not two
// pointers.
std::wstring class_of(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

json wechat_windows() {
  json out = json::array();
  for (HWND window : wechat_process_windows()) {
    wchar_t title[256] = {};
    GetWindowTextW(window, title, 256);
    RECT r{};
    GetWindowRect(window, &r);
    out.push_back({{"title", to_utf8(title)}, {"class", to_utf8(class_of(window))}, {"rect", rect_json(r)},
                   {"visible", IsWindowVisible(window) != FALSE}, {"minimized", IsIconic(window) != FALSE},
                   {"foreground", GetForegroundWindow() == window}});
  }
  return out;
}

json walk() {
  json out = json::array();
  for (HWND window : wechat_process_windows()) {
    if (class_of(window) == kMainClass && IsWindowVisible(window)) out.push_back(walk_window(window));
  }
  return out;
}

// The title must match in full. Visibility is not asked for, so "show" can bring back a hidden
// window.
HWND wechat_window(const std::string& title) {
  HWND window = FindWindowW(kMainClass, to_utf16(title).c_str());
  if (!window) throw std::runtime_error("no WeChat window titled " + title);
  return window;
}

// The condition is tested at least once, even for 0 seconds, and the deadline is looked at only
// after a failed test, so a slow test can overrun it. An exception from `done` ends the wait at
// once.
template <typename Done>
bool wait_until(double seconds, Done done) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
  while (!done()) {
    if (GetTickCount64() > deadline) return false;
    Sleep(50);
  }
  return true;
}

// Keys read with at() are required and throw when missing, while those read with value() have a
// default. Every exception leaves here and becomes the step's error line in main.
json run(const json& step) {
  const std::string what = step.at("do");
  json out{{"step", what}};
  if (what == "find_main") {
    const ULONGLONG started = GetTickCount64();
    const bool found = wait_until(step.value("seconds", 30.0), [] { return main_window() != nullptr; });
    out["found"] = found;
    out["waited"] = static_cast<double>(GetTickCount64() - started) / 1000.0;
    if (found) out["image"] = image_of(main_window());
  } else if (what == "rows") {
    auto elements = rows();
    out["rows"] = rows_json(elements);
    release(elements);
  } else if (what == "wait_row") {
    const std::string id = step.at("automation_id"), name = step.at("name");
    const int occurrence = step.value("occurrence", 0);
    json last;
    // Each poll reads the list afresh and keeps it in `last`, so a timeout still reports the rows
    // as they finally were. If rows() throws, as without a main window, the step fails instead of
    // polling on.
    out["seen"] = wait_until(step.value("seconds", 20.0), [&] {
      auto elements = rows();
      const Element* e = row(elements, id, occurrence);
      const bool seen = e && e->name == name;
      last = rows_json(elements);
      release(elements);
      return seen;
    });
    out["rows"] = last;
  } else if (what == "click_row" || what == "double_click_row") {
    auto elements = rows();
    const Element* e = row(elements, step.at("automation_id"), step.value("occurrence", 0));
    if (!e) throw std::runtime_error("no such row");
    // The centre is worked out before release(), which leaves `e` dangling. A row from 100 to 300
    // is clicked at x = 200.
    const POINT centre{(e->rect.left + e->rect.right) / 2, (e->rect.top + e->rect.bottom) / 2};
    release(elements);
    SetForegroundWindow(main_window());
    SetCursorPos(centre.x, centre.y);
    // A double click is two clicks in quick succession: the window tells.
    const UINT count = what == "double_click_row" ? 4 : 2;
    INPUT press[4] = {};
    for (UINT i = 0; i < count; ++i) {
      press[i].type = INPUT_MOUSE;
      // Even entries press and odd ones let go: two events make a click, four a double click.
      press[i].mi.dwFlags = i % 2 == 0 ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    }
    SendInput(count, press, sizeof(INPUT));
    out["at"] = json::array({centre.x, centre.y});
  } else if (what == "paste") {
    put_clipboard_text(step.at("text"));
    send_keys({key(VK_CONTROL, false), key('V', false), key('V', true), key(VK_CONTROL, true)});
  } else if (what == "type") {
    std::vector<INPUT> inputs;
    // Runs over UTF-16 units, not characters: one outside the basic plane is sent as two units,
    // each with its own down and up.
    for (wchar_t unit : to_utf16(step.at("text").get<std::string>())) {
      inputs.push_back(key(0, false, unit, KEYEVENTF_UNICODE));
      inputs.push_back(key(0, true, unit, KEYEVENTF_UNICODE));
    }
    send_keys(inputs);
  } else if (what == "key") {
    const WORD vk = step.at("vk");
    send_keys({key(vk, false), key(vk, true)});
  } else if (what == "wait") {
    Sleep(static_cast<DWORD>(step.at("seconds").get<double>() * 1000));
  } else if (what == "windows") {
    out["windows"] = wechat_windows();
  } else if (what == "show") {
    ShowWindow(wechat_window(step.at("title")), step.at("command").get<int>());
  } else if (what == "move") {
    // The flags make Windows ignore the null insert-after window and the zero width and height, so
    // only the position changes.
    SetWindowPos(wechat_window(step.at("title")), nullptr, step.at("x"), step.at("y"), 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (what == "close") {
    // Looks by title alone, whatever the class. The message is only posted, so the step ends
    // without waiting for the window to close.
    HWND window = FindWindowW(nullptr, to_utf16(step.at("title").get<std::string>()).c_str());
    if (!window) throw std::runtime_error("no window to close");
    PostMessageW(window, WM_CLOSE, 0, 0);
  } else if (what == "walk") {
    out["windows"] = walk();
  } else {
    throw std::runtime_error("unknown step " + what);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    // Exit code 2 means the arguments or the steps file were unusable, 1 that a step failed, and 0
    // that all of them ran.
    std::fprintf(stderr, "usage: wechat_sim_client STEPS.json\n");
    return 2;
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const auto steps = jsonx::parse(text.str());
  if (!steps || !steps->is_array()) {
    std::fprintf(stderr, "wechat_sim_client: %s holds no array of steps\n", argv[1]);
    return 2;
  }
  for (const auto& step : *steps) {
    json out;
    try {
      out = run(step);
    } catch (const std::exception& e) {
      out = {{"step", step.value("do", "")}, {"error", e.what()}};
    }
    const std::string line = jsonx::dump(out) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    // Flushed after each step, so a reader on a pipe sees the line when the step ends and not when
    // the buffer fills.
    std::fflush(stdout);
    // The first failed step ends the run, after its error line is printed; later steps are not
    // tried.
    if (out.contains("error")) return 1;
  }
  return 0;
}
