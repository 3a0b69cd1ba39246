/*
 * Keeps processes in a map by id, each with its own memory blocks keyed by base address. Reads and
 * writes look for the block that contains the address and fail unless the whole range lies inside
 * it. Calls for an unknown process report failure through their result instead of throwing.
 */
#include "platform/sim/process_table.h"

namespace sim {

platform::ProcessId ProcessTable::start(const std::string& image_path) {
  const platform::ProcessId pid = next_pid_;
  next_pid_ += 4;
  Process& p = processes_[pid];
  p.pid = pid;
  p.image_path = image_path;
  return pid;
}

bool ProcessTable::end(platform::ProcessId pid) {
  auto it = processes_.find(pid);
  if (it == processes_.end()) return false;
  // Take the hooks out and erase the process first, so a hook already finds it gone and may itself
  // change the table.
  auto hooks = std::move(it->second.on_exit);
  processes_.erase(it);
  for (auto& hook : hooks) hook();
  return true;
}

Process* ProcessTable::find(platform::ProcessId pid) {
  auto it = processes_.find(pid);
  return it == processes_.end() ? nullptr : &it->second;
}

std::vector<platform::ProcessId> ProcessTable::running() const {
  std::vector<platform::ProcessId> out;
  for (const auto& [pid, p] : processes_) out.push_back(pid);
  return out;
}

std::string ProcessTable::image_path(platform::ProcessId pid) const {
  auto it = processes_.find(pid);
  return it == processes_.end() ? "" : it->second.image_path;
}

std::uint64_t ProcessTable::allocate(platform::ProcessId pid, std::size_t size) {
  Process* p = find(pid);
  if (!p || p->refuses_allocation || size == 0) return 0;
  // The counter is shared by all processes, so no two blocks get the same address. 256 bytes
  // advance it by 0x2000, one page for the data and one for the gap; 0x1001 bytes advance it by
  // 0x3000.
  const std::uint64_t address = next_address_;
  // Page-aligned blocks with a gap, so reads past a block's end fail.
  next_address_ += ((size + 0xFFF) / 0x1000 + 1) * 0x1000;
  p->memory[address] = platform::Bytes(size, 0);
  return address;
}

// Takes the exact base address; one inside a block frees nothing and gives false.
bool ProcessTable::free(platform::ProcessId pid, std::uint64_t address) {
  Process* p = find(pid);
  return p && p->memory.erase(address) != 0;
}

std::optional<platform::Bytes> ProcessTable::read(platform::ProcessId pid, std::uint64_t address,
                                                  std::size_t size) const {
  auto it = processes_.find(pid);
  if (it == processes_.end() || address == 0) return std::nullopt;
  const auto& memory = it->second.memory;
  // upper_bound finds the first block after the address, so the one before it is the only
  // candidate. In a 256-byte block, 16 bytes at offset 240 can be read, but not at 241.
  auto block = memory.upper_bound(address);
  if (block == memory.begin()) return std::nullopt;
  --block;
  const std::uint64_t offset = address - block->first;
  if (offset + size > block->second.size()) return std::nullopt;
  return platform::Bytes(block->second.begin() + static_cast<std::ptrdiff_t>(offset),
                         block->second.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

// Writes all the bytes or none: the range is checked before copying, and a block does not grow.
bool ProcessTable::write(platform::ProcessId pid, std::uint64_t address, const platform::Bytes& data) {
  Process* p = find(pid);
  if (!p || address == 0) return false;
  auto block = p->memory.upper_bound(address);
  if (block == p->memory.begin()) return false;
  --block;
  const std::uint64_t offset = address - block->first;
  if (offset + data.size() > block->second.size()) return false;
  std::copy(data.begin(), data.end(), block->second.begin() + static_cast<std::ptrdiff_t>(offset));
  return true;
}

}  // namespace sim
