#pragma once
// Serves the dashboard's three static files from a folder of the
// repository, read anew on every request so that an edit shows on reload.
#include <filesystem>

namespace httplib {
class Server;
}

namespace devplane {

void install_dashboard(httplib::Server& server, const std::filesystem::path& folder);

}  // namespace devplane
