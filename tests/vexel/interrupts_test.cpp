// Stopping on Ctrl+C: the stop runs while a second interrupt is watched
// for, which cuts it short.
#include "vexel/features/messaging/interrupts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/platform.h"
#include "support/fake_processes.h"

namespace vexel {
namespace {

// The process's interrupt flag, set by the test as Ctrl+C would.
struct Interrupts : fake::FakeProcesses {
  std::atomic<bool> flag{false};
  std::atomic<int> asked{0};
  void catch_interrupts() override { flag = false; }
  bool interrupted() override {
    ++asked;
    return flag;
  }
};

TEST(StopUnlessInterruptedAgain, TheStopAnswersUnlessAnotherInterruptComesFirst) {
  Interrupts processes;
  platform::ScopedPlatform installed({nullptr, nullptr, nullptr, &processes, nullptr});
  processes.flag = true;  // the interrupt that asked for the stop
  // The stop lasts until the watcher has looked for another interrupt a
  // few times: the one that asked for it must not count again.
  EXPECT_EQ(stop_unless_interrupted_again([&processes, from = processes.asked.load()] {
              while (processes.asked < from + 3) std::this_thread::yield();
              return true;
            }),
            StopOutcome::stopped)
      << "it does not count twice";
  processes.flag = true;
  EXPECT_EQ(stop_unless_interrupted_again([] { return false; }), StopOutcome::not_stopped);

  auto release = std::make_shared<std::promise<void>>();
  auto ended = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  std::future<void> stop_ended = ended->get_future();
  auto outcome = std::async(std::launch::async, [&processes, released, ended] {
    return stop_unless_interrupted_again([&processes, released, ended] {
      processes.flag = true;  // Ctrl+C again while the stop waits for a send
      released.wait();
      ended->set_value();
      return true;
    });
  });
  const bool returned = outcome.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  release->set_value();
  ASSERT_TRUE(returned) << "the second interrupt did not cut the stop short";
  EXPECT_EQ(outcome.get(), StopOutcome::interrupted_again);
  stop_ended.wait();  // it went on by itself
}

}  // namespace
}  // namespace vexel
