/*
 * Takes named session locks and checks who is refused, when a lock comes free and where its file
 * lies. Acquiring gives an object that holds the lock until it is destroyed, or null when someone
 * else has it. The tests point XDG_RUNTIME_DIR at a fresh folder, so they do not meet locks of a
 * running program; one removes the variable again to reach the fallback folder. The last test uses
 * a real second process as the holder.
 */
#include "platform/session_lock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/processes.h"

namespace fs = std::filesystem;

namespace {

class RuntimeDir {
 public:
  RuntimeDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("kesu-lock-test-" + std::to_string(rd()));
    fs::create_directories(path_);
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_ = old;
    ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
  }
  // Puts the variable back, or removes it if it was not set, and only then deletes the folder it
  // named.
  ~RuntimeDir() {
    if (old_) {
      ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
    } else {
      ::unsetenv("XDG_RUNTIME_DIR");
    }
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  std::optional<std::string> old_;
};

}  // namespace

TEST(SessionLock, OneHolderAtATimeAndFreedWhenReleased) {
  RuntimeDir runtime;
  auto first = platform::acquire_session_lock("Local\\Kesu-Agent-UI-Worker");
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(fs::exists(runtime.path() / "Local_Kesu-Agent-UI-Worker.lock"));
  // The refusal holds within one process as well, not just between processes.
  EXPECT_EQ(platform::acquire_session_lock("Local\\Kesu-Agent-UI-Worker"), nullptr);
  // Other names are independent locks.
  EXPECT_NE(platform::acquire_session_lock("Local\\Something-Else"), nullptr);
  first.reset();
  // Free again at once after the reset; the file left behind does not count as a held lock.
  EXPECT_NE(platform::acquire_session_lock("Local\\Kesu-Agent-UI-Worker"), nullptr);
}

TEST(SessionLock, NamesNeverEscapeTheLockFolder) {
  RuntimeDir runtime;
  // Path separators and dots must not act as a path, and even an empty name has to give a usable
  // lock.
  for (const std::string name : {"../../etc/evil", "/abs/path", "..", ""}) {
    auto lock = platform::acquire_session_lock(name);
    ASSERT_NE(lock, nullptr) << name;
  }
  for (const auto& entry : fs::directory_iterator(runtime.path())) {
    EXPECT_TRUE(entry.is_regular_file()) << entry.path();
  }
  EXPECT_FALSE(fs::exists(runtime.path().parent_path() / "evil.lock"));
}

TEST(SessionLock, FallsBackToAPrivateFolderWithoutRuntimeDir) {
  RuntimeDir runtime;
  ::unsetenv("XDG_RUNTIME_DIR");
  // The fallback folder is shared with everything this user runs, so a random name avoids a lock
  // already held there.
  const std::string name = "kesu-lock-test-" + std::to_string(std::random_device{}());
  auto lock = platform::acquire_session_lock(name);
  ASSERT_NE(lock, nullptr);
  const fs::path folder = "/tmp/kesu-agent-" + std::to_string(::getuid());
  EXPECT_TRUE(fs::exists(folder / (name + ".lock")));
  // Exactly 0700: in a folder open to others, another user could hold or replace the lock files.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(platform::acquire_session_lock(name), nullptr);
  lock.reset();
  // The fixture removes only its own folder, so this file has to be deleted by hand.
  fs::remove(folder / (name + ".lock"));
}

TEST(SessionLock, AnotherProcessHoldsItUntilItDies) {
  RuntimeDir runtime;
  const std::string lock_file = (runtime.path() / "Local_Kesu-Agent-UI-Worker.lock").string();
  auto& processes = platform::native_processes();
  // flock waits for the lock (it must not give up while a probe below holds
  // it for a moment) and then keeps it.
  const auto holder = processes.spawn({{"flock", lock_file, "sleep", "30"}});
  bool held_elsewhere = false;
  for (int i = 0; i < 500 && !held_elsewhere; ++i) {
    auto probe = platform::acquire_session_lock("Local\\Kesu-Agent-UI-Worker");
    held_elsewhere = probe == nullptr;
    if (!held_elsewhere) {
      // Released before the sleep, so that flock gets its chance to take the lock between two
      // probes.
      probe.reset();
      platform::native_clock().sleep(0.01);
    }
  }
  EXPECT_TRUE(held_elsewhere);
  // The sleep inherits the locked descriptor from flock. Ending flock alone would leave the lock
  // held until the sleep is over.
  processes.kill_tree(holder);
  processes.wait(holder, 10);
  EXPECT_NE(platform::acquire_session_lock("Local\\Kesu-Agent-UI-Worker"), nullptr);
}
