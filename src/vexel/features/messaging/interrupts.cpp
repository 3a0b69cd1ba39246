#include "vexel/features/messaging/interrupts.h"

#include <chrono>
#include <exception>
#include <future>
#include <memory>

#include "platform/platform.h"
#include "platform/processes.h"
#include "vexel/utils/background_thread.h"

namespace vexel {

namespace {

constexpr auto WATCH_STEP = std::chrono::milliseconds(50);
constexpr double INTERRUPT_WAIT_SECONDS = 1.0;

}  // namespace

void catch_interrupts_for_blocking_start() {
  // Catching again would clear an interrupt that came before the start.
  if (!interrupt_requested()) platform::processes().catch_interrupts();
}

bool interrupt_requested() {
  try {
    return platform::processes().interrupted();
  } catch (const std::exception&) {
    return false;
  }
}

void wait_for_interrupt() {
  // Woken by the interrupt itself; the limit only bounds each wait.
  while (!platform::processes().wait_for_interrupt(INTERRUPT_WAIT_SECONDS)) {
  }
}

StopOutcome stop_unless_interrupted_again(std::function<bool()> stop) {
  platform::processes().catch_stop_requests();
  auto outcome = std::make_shared<std::promise<bool>>();
  std::future<bool> stopped = outcome->get_future();
  BackgroundThread stopping;
  stopping.start([outcome, stop = std::move(stop)] {
    try {
      outcome->set_value(stop());
    } catch (const std::exception&) {
      outcome->set_value(false);
    }
  });
  while (stopped.wait_for(WATCH_STEP) != std::future_status::ready) {
    if (interrupt_requested()) return StopOutcome::interrupted_again;  // `stopping` lets the thread go on
  }
  stopping.join();
  return stopped.get() ? StopOutcome::stopped : StopOutcome::not_stopped;
}

}  // namespace vexel
