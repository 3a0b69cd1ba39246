#pragma once
// libxml2's HTML parser, reached through this table. Where the build names
// the library's file (Linux), it is loaded at the first call, so a process
// that never reads HTML (an idle worker) never maps it nor the ICU it
// brings; elsewhere it is linked in.
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

namespace vexel {

struct HtmlParserLibrary {
  decltype(&htmlReadMemory) read_memory;
  decltype(&xmlFreeDoc) free_doc;
};

// Throws std::runtime_error with the loader's reason when the library cannot
// be loaded; a later call tries again.
const HtmlParserLibrary& html_parser_library();

}  // namespace vexel
