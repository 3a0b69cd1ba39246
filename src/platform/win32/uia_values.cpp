#include "platform/win32/uia_values.h"

#include "platform/win32/uia_failures.h"
#include "platform/win32/utf16.h"

namespace platform::win32 {

std::vector<PROPERTYID> property_ids(uia::Properties properties) {
  const struct {
    uia::Property property;
    PROPERTYID id;
  } table[] = {{uia::kName, property_id::kName},
               {uia::kAutomationId, property_id::kAutomationId},
               {uia::kClassName, property_id::kClassName},
               {uia::kControlType, property_id::kControlType},
               {uia::kBoundingRectangle, property_id::kBoundingRectangle},
               {uia::kIsEnabled, property_id::kIsEnabled},
               {uia::kRuntimeId, property_id::kRuntimeId},
               {uia::kIsOffscreen, property_id::kIsOffscreen},
               {uia::kIsSelected, property_id::kSelectionItemIsSelected}};
  std::vector<PROPERTYID> ids;
  for (const auto& entry : table) {
    if (properties & entry.property) ids.push_back(entry.id);
  }
  return ids;
}

uia::CachedProperties read_properties(uia::Properties properties, const PropertyReader& read) {
  uia::CachedProperties out;
  out.fetched = properties;
  for (PROPERTYID id : property_ids(properties)) {
    Variant value;
    const HRESULT result = read(id, value.out());
    // A selection state the client cannot read is no selection state.
    if (FAILED(result) && id == property_id::kSelectionItemIsSelected && not_implemented(result)) continue;
    check_uia_call(result, "cached property");
    const VARIANT& v = value.get();
    switch (id) {
      case property_id::kName: out.name = variant_text(v); break;
      case property_id::kAutomationId: out.automation_id = variant_text(v); break;
      case property_id::kClassName: out.class_name = variant_text(v); break;
      case property_id::kControlType: out.control_type = static_cast<uia::ControlType>(variant_int(v)); break;
      case property_id::kBoundingRectangle: out.bounding_rectangle = variant_rect(v); break;
      case property_id::kIsEnabled: out.is_enabled = variant_bool(v).value_or(false); break;
      case property_id::kRuntimeId: out.runtime_id = variant_ints(v); break;
      case property_id::kIsOffscreen: out.is_offscreen = variant_bool(v).value_or(false); break;
      case property_id::kSelectionItemIsSelected: out.is_selected = variant_bool(v); break;
      default: break;
    }
  }
  return out;
}

std::string variant_text(const VARIANT& value) {
  if (value.vt != VT_BSTR || !value.bstrVal) return "";
  return to_utf8(std::wstring_view(value.bstrVal, SysStringLen(value.bstrVal)));
}

int variant_int(const VARIANT& value) {
  if (value.vt == VT_I4) return value.lVal;
  if (value.vt == VT_INT) return value.intVal;
  return 0;
}

std::optional<bool> variant_bool(const VARIANT& value) {
  if (value.vt != VT_BOOL) return std::nullopt;
  return value.boolVal != VARIANT_FALSE;
}

std::vector<int> safearray_ints(SAFEARRAY* array) {
  std::vector<int> out;
  if (!array || SafeArrayGetDim(array) != 1) return out;
  LONG low = 0, high = -1;
  SafeArrayGetLBound(array, 1, &low);
  SafeArrayGetUBound(array, 1, &high);
  int* data = nullptr;
  if (high >= low && SUCCEEDED(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)))) {
    out.assign(data, data + (high - low + 1));
    SafeArrayUnaccessData(array);
  }
  return out;
}

std::vector<int> variant_ints(const VARIANT& value) {
  if (value.vt != (VT_ARRAY | VT_I4)) return {};
  return safearray_ints(value.parray);
}

platform::Rect variant_rect(const VARIANT& value) {
  if (value.vt != (VT_ARRAY | VT_R8) || !value.parray || SafeArrayGetDim(value.parray) != 1) return {};
  LONG low = 0, high = -1;
  SafeArrayGetLBound(value.parray, 1, &low);
  SafeArrayGetUBound(value.parray, 1, &high);
  if (high - low + 1 < 4) return {};
  double* data = nullptr;
  if (FAILED(SafeArrayAccessData(value.parray, reinterpret_cast<void**>(&data)))) return {};
  const int left = static_cast<int>(data[0]), top = static_cast<int>(data[1]);
  const platform::Rect rect{left, top, left + static_cast<int>(data[2]), top + static_cast<int>(data[3])};
  SafeArrayUnaccessData(value.parray);
  return rect;
}

}  // namespace platform::win32
