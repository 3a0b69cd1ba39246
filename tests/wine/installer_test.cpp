// The installer as a fleet roll-out uses it, under Wine: a silent install
// with the control plane's address, the installed program started the way
// the logon entry starts it enrols against the test control plane, the
// Start-menu entry opens the window on the same state, and the silent
// uninstall leaves no process, no program file and no logon entry, but the
// state folder unless asked.
#include <gtest/gtest.h>

#include <cstdlib>

#include "agent_control/controller_layout.h"
#include "platform/form_window.h"
#include "support/control_plane.h"
#include "wine_programs.h"

namespace {

using testsupport::TestControlPlane;
using namespace wine_test;

const fs::path kSetupExe = KESU_WINDOWS_SETUP_EXE;
const fs::path kDriverExe = KESU_WINDOWS_DRIVER_EXE;
const std::string kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("WINEPREFIX")) GTEST_SKIP() << "run through scripts/with-wine";
    // Wine would copy each Start-menu entry into this machine's own menus.
    const char* overrides = std::getenv("WINEDLLOVERRIDES");
    setenv("WINEDLLOVERRIDES", ((overrides ? std::string(overrides) + ";" : "") + "winemenubuilder.exe=d").c_str(), 1);
  }

  // The prefix's folder of the Windows user (Wine names it after this user).
  fs::path profile() const { return fs::path(std::getenv("WINEPREFIX")) / "drive_c" / "users" / user_name(); }
  static std::string user_name() {
    const char* name = std::getenv("USER");
    return name && *name ? name : "root";
  }
  fs::path program_folder() const { return profile() / "AppData" / "Local" / "Programs" / "Kesu-Agent"; }
  fs::path state_folder() const { return profile() / "AppData" / "Local" / "Kesu-Agent"; }
  fs::path start_menu_entry() const {
    return profile() / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "Kesu Agent" /
           "Kesu Agent.lnk";
  }
  std::string windows_program_folder() const {
    return "C:\\users\\" + user_name() + "\\AppData\\Local\\Programs\\Kesu-Agent";
  }

  int wine(const std::string& program, const std::vector<std::string>& args, double seconds = 120) {
    return run_wine(program, args, dir.path() / "wine.out", seconds).value_or(-1);
  }
  // The logon entry's command line; absent when there is none.
  std::optional<std::string> logon_entry() {
    if (wine("reg", {"query", kRunKey, "/v", "Kesu-Agent"}) != 0) return std::nullopt;
    const std::string out = read_file(dir.path() / "wine.out");
    const auto type = out.find("REG_SZ");
    if (type == std::string::npos) return std::nullopt;
    std::string value = out.substr(out.find_first_not_of(' ', type + 6));
    return value.substr(0, value.find_first_of("\r\n"));
  }
  int copies_of_the_agent() {
    const fs::path count = dir.path() / "count.txt";
    if (wine(kDriverExe.string(), {"count", "kesu-agent.exe", windows_path(count)}) != 0) return -1;
    return std::stoi(read_file(count));
  }
  // The uninstaller hands over to a copy of itself in the temporary folder
  // (so that it can remove its own file) and returns at once.
  void uninstall(std::vector<std::string> args) {
    args.insert(args.begin(), "/S");
    ASSERT_EQ(wine(windows_program_folder() + "\\uninstall.exe", args), 0) << read_file(dir.path() / "wine.out");
    ASSERT_TRUE(wait_until([&] { return !fs::exists(program_folder()); }, 90)) << "the program folder stays";
  }

  TempFolder dir{"kesu-wine-installer"};
  TestControlPlane cp;
};

TEST_F(Installer, SilentRollOutEnrolsAtLogonAndUninstallLeavesOnlyTheState) {
  const std::string server = cp.base_url() + "/";
  cp.set_enrolment("agent-installed", "tok-installed-5");
  ASSERT_EQ(wine(kSetupExe.string(), {"/S", "/SERVER=" + server}), 0) << read_file(dir.path() / "wine.out");

  for (const char* file : {"kesu-agent.exe", "vexel.exe", "uninstall.exe", "OPERATORS.md"}) {
    EXPECT_TRUE(fs::exists(program_folder() / file)) << file;
  }
  EXPECT_TRUE(fs::exists(start_menu_entry()));
  const std::string installed = windows_program_folder() + "\\kesu-agent.exe";
  EXPECT_EQ(logon_entry(), "\"" + installed + "\" --start --server \"" + server + "\"");

  // What the operator saved in the window earlier, with an address of the
  // past: the logon entry's --server takes its place.
  fs::create_directories(state_folder());
  std::ofstream(state_folder() / "controller.json")
      << R"({"server": "http://127.0.0.1:9/", "name": "前台电脑", "registration_code": "REG-SETUP"})";
  ASSERT_EQ(wine(installed, {"--start", "--server", server}), 0) << read_file(dir.path() / "wine.out");
  ASSERT_TRUE(wait_until([&] { return cp.count(TestControlPlane::CLAIM) > 0; }, 90))
      << read_file(state_folder() / "agent.log");
  const auto registration = cp.requests_to(TestControlPlane::REGISTER);
  ASSERT_EQ(registration.size(), 1u);
  EXPECT_EQ(registration[0].json->at("agent_name"), "前台电脑");
  EXPECT_EQ(registration[0].json->at("registration_code"), "REG-SETUP");
  // The packaged program keeps its state under the user's local application data.
  EXPECT_TRUE(fs::exists(state_folder() / "agent.db"));
  EXPECT_TRUE(fs::exists(state_folder() / "logs" / "agent.log"));

  // The Start-menu entry opens the window, which finds the running agent.
  const std::string title = agent_control::layout::WINDOW_TITLE;
  wine("start", {"C:\\users\\" + user_name() +
                     "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Kesu Agent\\Kesu Agent.lnk"});
  ASSERT_EQ(wine(kDriverExe.string(), {"wait", title, "60"}), 0);
  EXPECT_EQ(copies_of_the_agent(), 3);

  uninstall({});
  EXPECT_TRUE(wait_until([&] { return copies_of_the_agent() == 0; }, 30)) << "an agent process outlived the uninstall";
  EXPECT_EQ(logon_entry(), std::nullopt);
  EXPECT_FALSE(fs::exists(start_menu_entry()));
  EXPECT_TRUE(fs::exists(state_folder() / "agent.db"));
  cp.clear_recorded();
  platform::clock().sleep(2);
  EXPECT_EQ(cp.count(TestControlPlane::CLAIM), 0u);

  // Without start at logon, and an uninstall asked to take the state too.
  ASSERT_EQ(wine(kSetupExe.string(), {"/S", "/SERVER=" + server, "/LOGON=0"}), 0);
  EXPECT_TRUE(fs::exists(program_folder() / "kesu-agent.exe"));
  EXPECT_EQ(logon_entry(), std::nullopt);
  uninstall({"/REMOVESTATE"});
  EXPECT_TRUE(wait_until([&] { return !fs::exists(state_folder()); }, 30));
}

TEST_F(Installer, SilentInstallWithoutAUsableAddressInstallsNothing) {
  for (const std::string& bad : {std::string(), std::string("/SERVER=ftp://cp.example/"),
                                 std::string("/SERVER=http://")}) {
    SCOPED_TRACE(bad);
    std::vector<std::string> args{"/S"};
    if (!bad.empty()) args.push_back(bad);
    EXPECT_EQ(wine(kSetupExe.string(), args), 2);
    EXPECT_FALSE(fs::exists(program_folder()));
  }
}

}  // namespace
