#pragma once
// Child processes and process queries.
namespace platform {

class Processes {
 public:
  virtual ~Processes() = default;
};

}  // namespace platform
