#include "vexel/utils/html_parser_library.h"

#ifdef KESU_LIBXML2_MODULE
#include <string>

#include "platform/loadable_module.h"
#endif

namespace vexel {

#ifdef KESU_LIBXML2_MODULE

namespace {

template <typename Function>
Function library_function(const char* name) {
  return reinterpret_cast<Function>(platform::load_module_function(KESU_LIBXML2_MODULE, name));
}

}  // namespace

const HtmlParserLibrary& html_parser_library() {
  // A throwing initialiser leaves the static unset, so the next call retries.
  static const HtmlParserLibrary library{
      library_function<decltype(&htmlReadMemory)>("htmlReadMemory"),
      library_function<decltype(&xmlFreeDoc)>("xmlFreeDoc")};
  return library;
}

#else

const HtmlParserLibrary& html_parser_library() {
  static const HtmlParserLibrary library{&htmlReadMemory, &xmlFreeDoc};
  return library;
}

#endif

}  // namespace vexel
