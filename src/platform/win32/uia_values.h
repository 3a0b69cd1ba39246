#pragma once
// Property ids and the values UI Automation hands back in VARIANTs, read
// the same way whether they come from a COM cache or a node request.
#include <functional>
#include <string>
#include <vector>

#include "platform/uia.h"
#include "platform/win32/uia_headers.h"
#include "platform/win32/uia_ids.h"

namespace platform::win32 {


// The ids a batched read of `properties` asks for, in a fixed order.
std::vector<PROPERTYID> property_ids(uia::Properties properties);

// Reads one property's VARIANT (the caller clears it); false when the
// value could not be read.
using PropertyReader = std::function<HRESULT(PROPERTYID id, VARIANT* value)>;
// The values of `properties` through `read`. A property the element does
// not support reads as its empty value; IsSelected stays absent then.
uia::CachedProperties read_properties(uia::Properties properties, const PropertyReader& read);

// VARIANT contents; a value of another type (the "not supported" value
// among them) gives the empty one.
std::string variant_text(const VARIANT& value);
int variant_int(const VARIANT& value);
std::optional<bool> variant_bool(const VARIANT& value);
// A rectangle as UI Automation gives it: left, top, width, height.
platform::Rect variant_rect(const VARIANT& value);
std::vector<int> variant_ints(const VARIANT& value);
std::vector<int> safearray_ints(SAFEARRAY* array);

// Owner of one VARIANT.
class Variant {
 public:
  Variant() { VariantInit(&value_); }
  ~Variant() { VariantClear(&value_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
  VARIANT* out() {
    VariantClear(&value_);
    return &value_;
  }
  const VARIANT& get() const { return value_; }

 private:
  VARIANT value_;
};

}  // namespace platform::win32
