#pragma once
// The items a listen session has already handled, by item key. Kept
// bounded so that memory stays flat over days of listening: a key is
// forgotten only once its item has been missing from FORGET_AFTER_READS
// reads of the list in a row, so an item that is still in the list (and so
// may be in the tail again) is never forgotten and never reported twice.
// An item that left the list and comes back is re-created by the client
// with a new RuntimeId, a new key either way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vexel {

class SeenItems {
 public:
  static constexpr std::uint64_t FORGET_AFTER_READS = 20;

  bool contains(const std::string& key) const { return last_read_.count(key) != 0; }
  // Remembers the key as seen in the current read.
  void insert(const std::string& key) { last_read_[key] = reads_; }
  // Closes one read of the list that showed `keys_in_list` (the whole list,
  // not only the tail): their keys stay, keys missing for too long go. A
  // read that showed nothing (a closed window, a list being rebuilt)
  // forgets nothing.
  void end_read(const std::vector<std::string>& keys_in_list);
  std::size_t size() const { return last_read_.size(); }

 private:
  // Key -> number of the last read that showed it.
  std::unordered_map<std::string, std::uint64_t> last_read_;
  std::uint64_t reads_ = 0;
};

}  // namespace vexel
