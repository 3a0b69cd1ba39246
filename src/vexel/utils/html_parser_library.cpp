/*
 * Fills a static table with libxml2's parse and free functions on the first call and hands out
 * that same table afterwards; threads arriving together wait for one initialisation.
 */
#include "vexel/utils/html_parser_library.h"

#ifdef KESU_LIBXML2_MODULE
#include "platform/loadable_module.h"
#endif

namespace vexel {

#ifdef KESU_LIBXML2_MODULE
namespace {

// The cast checks nothing, so name and pointer type must match.
template <typename Function>
Function library_function(const char* name) {
  return reinterpret_cast<Function>(platform::load_module_function(KESU_LIBXML2_MODULE, name));
}

}  // namespace
#endif

const HtmlParserLibrary& html_parser_library() {
#ifdef KESU_LIBXML2_MODULE
  // A throwing initialiser leaves the static unset, so the next call retries.
  static const HtmlParserLibrary library{library_function<decltype(&htmlReadMemory)>("htmlReadMemory"),
                                         library_function<decltype(&xmlFreeDoc)>("xmlFreeDoc")};
#else
  static const HtmlParserLibrary library{&htmlReadMemory, &xmlFreeDoc};
#endif
  return library;
}

}  // namespace vexel
