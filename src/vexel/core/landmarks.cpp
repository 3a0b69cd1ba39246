#include "vexel/core/landmarks.h"

#include "common/text.h"

namespace vexel::landmarks {

bool Landmark::matches(uia::ControlType element_type, std::string_view name, std::string_view automation_id,
                       std::string_view class_name) const {
  if (type != uia::ControlType::Unknown && element_type != type) return false;
  for (std::string_view wanted : values) {
    switch (match) {
      case Match::automation_id:
        if (automation_id == wanted) return true;
        break;
      case Match::automation_id_prefix:
        if (text::starts_with(automation_id, wanted)) return true;
        break;
      case Match::automation_id_suffix:
        if (text::ends_with(automation_id, wanted)) return true;
        break;
      case Match::class_name:
        if (class_name == wanted) return true;
        break;
      case Match::class_name_contains:
        if (text::contains(class_name, wanted)) return true;
        break;
      case Match::name:
        if (name == wanted) return true;
        break;
      case Match::name_contains:
        if (text::contains(name, wanted)) return true;
        break;
    }
  }
  return false;
}

}  // namespace vexel::landmarks
