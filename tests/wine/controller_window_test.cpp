// The controller window of the Windows executable under Wine, used from
// outside as an operator uses it (win32_window_driver.exe types and
// presses): it opens with its Chinese title and labels, takes the device
// name and code, "开启" brings up the supervisor and the worker against the
// test control plane and the status line says so, "停止" ends both. Its
// picture is kept in the build's artifacts.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "agent_control/controller_layout.h"
#include "common/json.h"
#include "platform/form_window.h"
#include "support/control_plane.h"
#include "wine_programs.h"

namespace {

using testsupport::TestControlPlane;
using namespace wine_test;
namespace ids = platform::form_ids;
namespace layout = agent_control::layout;

const fs::path kAgentExe = KESU_WINDOWS_AGENT_EXE;
const fs::path kDriverExe = KESU_WINDOWS_DRIVER_EXE;
const std::string kTitle = layout::WINDOW_TITLE;

// The window's controls, read through the driver: control id -> text.
class WindowDriver {
 public:
  explicit WindowDriver(fs::path dir) : dir_(std::move(dir)) {}

  int operator()(std::vector<std::string> args) {
    return run_wine(kDriverExe.string(), args, dir_ / "driver.out", 60).value_or(-1);
  }
  std::map<int, std::string> texts() {
    std::map<int, std::string> found;
    if ((*this)({"texts", kTitle, windows_path(dir_ / "texts.txt")}) != 0) return found;
    std::istringstream lines(read_file(dir_ / "texts.txt"));
    for (std::string line; std::getline(lines, line);) {
      const auto tab = line.find('\t');
      const auto second = line.find('\t', tab + 1);
      if (tab == std::string::npos || second == std::string::npos) continue;
      found[std::stoi(line.substr(0, tab))] = line.substr(second + 1);
    }
    return found;
  }
  std::string status() { return texts()[ids::STATUS]; }
  int copies_of_the_agent() {
    if ((*this)({"count", "kesu-agent.exe", windows_path(dir_ / "count.txt")}) != 0) return -1;
    return std::stoi(read_file(dir_ / "count.txt"));
  }
  std::string output() const { return read_file(dir_ / "driver.out"); }

 private:
  fs::path dir_;
};

TEST(ControllerWindowUnderWine, StartsAndStopsTheAgentFromItsButtons) {
  if (!std::getenv("WINEPREFIX")) GTEST_SKIP() << "run through scripts/with-wine";
  TempFolder dir("kesu-wine-window");
  const fs::path state = dir.path() / "state";
  TestControlPlane cp;
  cp.set_enrolment("agent-window", "tok-window-3");
  WindowDriver driver(dir.path());

  // No window manager runs on the virtual display: Wine then draws the
  // title bar itself, so that the picture shows the title too.
  run_wine("reg", {"add", "HKCU\\Software\\Wine\\X11 Driver", "/v", "Managed", "/d", "N", "/f"},
           dir.path() / "reg.out");
  // Wine's caption face has no Chinese glyphs; a Chinese Windows' has.
  run_wine("reg", {"add", "HKCU\\Software\\Wine\\Fonts\\Replacements", "/v", "Tahoma", "/d",
                   "WenQuanYi Micro Hei", "/f"},
           dir.path() / "reg.out");
  const std::string server = cp.base_url() + "/";
  const auto window = start_wine(kAgentExe.string(), {"--state-dir", windows_path(state), "--server", server},
                                 dir.path() / "window.out");
  ASSERT_EQ(driver({"wait", kTitle, "60"}), 0) << read_file(dir.path() / "window.out");

  auto texts = driver.texts();
  EXPECT_EQ(texts[0], kTitle);
  EXPECT_EQ(texts[ids::LABEL], layout::DEVICE_NAME_LABEL);
  EXPECT_EQ(texts[ids::LABEL + 1], layout::REGISTRATION_CODE_LABEL);
  EXPECT_EQ(texts[ids::NOTE], layout::version_label());
  for (int button = 0; button < layout::BUTTON_COUNT; ++button) {
    EXPECT_EQ(texts[ids::BUTTON + button], layout::BUTTON_LABELS[button]);
  }
  EXPECT_EQ(texts[ids::STATUS], "已停止");

  ASSERT_EQ(driver({"set", kTitle, std::to_string(ids::ENTRY), "办公室 PC 7"}), 0) << driver.output();
  ASSERT_EQ(driver({"set", kTitle, std::to_string(ids::ENTRY + 1), "CODE-WIN-1"}), 0) << driver.output();
  ASSERT_EQ(driver({"press", kTitle, std::to_string(ids::BUTTON + layout::START)}), 0) << driver.output();

  ASSERT_TRUE(wait_until([&] { return cp.count(TestControlPlane::CLAIM) > 0; }, 90))
      << read_file(state / "logs" / "agent.log");
  const auto registration = cp.requests_to(TestControlPlane::REGISTER);
  ASSERT_EQ(registration.size(), 1u);
  EXPECT_EQ(*registration[0].json, (jsonx::json{{"registration_code", "CODE-WIN-1"},
                                                {"agent_name", "办公室 PC 7"},
                                                {"version", agent_control::AGENT_VERSION}}));
  // The window saved what it started with: the server from its command
  // line, the name, and the code only in protected form.
  const std::string config = read_file(state / "controller.json");
  const auto saved = jsonx::json::parse(config);
  EXPECT_EQ(saved["server"], server);
  EXPECT_EQ(saved["name"], "办公室 PC 7");
  EXPECT_EQ(config.find("CODE-WIN-1"), std::string::npos) << config;

  std::string status;
  EXPECT_TRUE(wait_until([&] { return (status = driver.status()).rfind("运行中（监督进程 ", 0) == 0; }, 30)) << status;
  const std::string pid = read_file(state / "supervisor.pid");
  EXPECT_EQ(status, "运行中（监督进程 " + pid + "）");
  // The window, the supervisor and the worker.
  EXPECT_EQ(driver.copies_of_the_agent(), 3);

  const fs::path picture = fs::path(KESU_TEST_ARTIFACT_DIR) / "controller_window_wine.png";
  fs::create_directories(picture.parent_path());
  EXPECT_EQ(driver({"shot", kTitle, windows_path(picture)}), 0) << driver.output();
  std::cout << "screenshot: " << picture.string() << std::endl;

  ASSERT_EQ(driver({"press", kTitle, std::to_string(ids::BUTTON + layout::STOP)}), 0) << driver.output();
  EXPECT_TRUE(wait_until([&] { return driver.status() == "已停止"; }, 30)) << driver.status();
  EXPECT_TRUE(wait_until([&] { return driver.copies_of_the_agent() == 1; }, 30)) << "the supervisor's tree lives on";

  // Closing the window ends window mode with 0.
  ASSERT_EQ(driver({"close", kTitle}), 0) << driver.output();
  EXPECT_EQ(platform::processes().wait(window, 60), std::optional<int>(0)) << read_file(dir.path() / "window.out");
}

}  // namespace
