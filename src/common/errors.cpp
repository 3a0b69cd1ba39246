#include "common/errors.h"

#include <nlohmann/json.hpp>

namespace errors {

std::string kind_name(const std::exception& e) {
  if (auto* named = dynamic_cast<const NamedError*>(&e)) return named->kind();
  if (dynamic_cast<const std::invalid_argument*>(&e)) return "ValueError";
  if (dynamic_cast<const nlohmann::json::parse_error*>(&e)) return "ValueError";
  if (dynamic_cast<const nlohmann::json::type_error*>(&e)) return "TypeError";
  if (dynamic_cast<const nlohmann::json::exception*>(&e)) return "ValueError";
  if (dynamic_cast<const std::out_of_range*>(&e)) return "IndexError";
  if (dynamic_cast<const std::runtime_error*>(&e)) return "RuntimeError";
  if (dynamic_cast<const std::logic_error*>(&e)) return "RuntimeError";
  return "Exception";
}

std::string kind_name(std::exception_ptr e) {
  try {
    if (e) std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return kind_name(ex);
  } catch (...) {
  }
  return "Exception";
}

}  // namespace errors
