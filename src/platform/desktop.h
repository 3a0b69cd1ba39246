#pragma once
// Win32 operations used above the platform boundary, in the code's own terms.
namespace platform {

class Desktop {
 public:
  virtual ~Desktop() = default;
};

}  // namespace platform
