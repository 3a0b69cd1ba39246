#pragma once
// Simulated processes: ids, image paths and readable memory.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"

namespace sim {

struct Process {
  platform::ProcessId pid = 0;
  std::string image_path;
  bool alive = true;
  // Faults: the process cannot be opened for its memory, or refuses to
  // allocate in it.
  bool refuses_open = false;
  bool refuses_allocation = false;
  // Memory blocks by base address.
  std::map<std::uint64_t, platform::Bytes> memory;
  // Runs when the process ends (killed or quitting).
  std::vector<std::function<void()>> on_exit;
};

class ProcessTable {
 public:
  platform::ProcessId start(const std::string& image_path);
  // Ends the process: it disappears from the table and its exit hooks run.
  bool end(platform::ProcessId pid);
  Process* find(platform::ProcessId pid);
  std::vector<platform::ProcessId> running() const;
  std::string image_path(platform::ProcessId pid) const;

  // Memory of one process.
  std::uint64_t allocate(platform::ProcessId pid, std::size_t size);
  bool free(platform::ProcessId pid, std::uint64_t address);
  std::optional<platform::Bytes> read(platform::ProcessId pid, std::uint64_t address, std::size_t size) const;
  bool write(platform::ProcessId pid, std::uint64_t address, const platform::Bytes& data);

 private:
  std::map<platform::ProcessId, Process> processes_;
  platform::ProcessId next_pid_ = 1200;
  std::uint64_t next_address_ = 0x7ff6'1000'0000ULL;
};

}  // namespace sim
