#include "dashboard_files.h"

#include <httplib.h>

#include <fstream>
#include <sstream>

namespace devplane {

namespace {

struct StaticFile {
  const char* path;
  const char* file;
  const char* content_type;
};

// Only these are served: nothing else of the folder (or above it) is reachable.
constexpr StaticFile kFiles[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/dashboard.css", "dashboard.css", "text/css; charset=utf-8"},
    {"/dashboard.js", "dashboard.js", "text/javascript; charset=utf-8"},
};

// The page loads only its own script and style and talks only to this
// server, so text from WeChat shown in it can never run as code.
constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self' blob:; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

}  // namespace

void install_dashboard(httplib::Server& server, const std::filesystem::path& folder) {
  for (const StaticFile& entry : kFiles) {
    server.Get(entry.path, [folder, entry](const httplib::Request&, httplib::Response& response) {
      std::ifstream in(folder / entry.file, std::ios::binary);
      if (!in) {
        response.status = 404;
        response.set_content("dashboard file missing", "text/plain");
        return;
      }
      std::stringstream content;
      content << in.rdbuf();
      response.set_header("Content-Security-Policy", kContentSecurityPolicy);
      response.set_header("X-Content-Type-Options", "nosniff");
      response.set_header("Referrer-Policy", "no-referrer");
      response.set_header("Cache-Control", "no-store");
      response.set_content(content.str(), entry.content_type);
    });
  }
}

}  // namespace devplane
