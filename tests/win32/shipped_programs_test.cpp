// The programs that ship for Windows, as built: each embeds the manifest
// that makes it per-monitor DPI aware. Without it Windows scales the
// program's coordinates at 125 % and more, and its clicks miss the
// rectangles UI Automation reports.
#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "desktop_programs.h"

namespace {

// The build lists the shipped programs' file names, comma-separated; they
// are built beside this program.
std::vector<std::string> shipped_programs() {
  std::vector<std::string> names;
  std::istringstream list(KESU_SHIPPED_PROGRAMS);
  for (std::string name; std::getline(list, name, ',');) names.push_back(name);
  return names;
}

// Resource 1 of type RT_MANIFEST (24), as the loader reads it; "" when absent.
std::string embedded_manifest(const std::filesystem::path& program) {
  HMODULE image = LoadLibraryExW(program.wstring().c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!image) return "";
  std::string text;
  if (HRSRC found = FindResourceW(image, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
    if (HGLOBAL loaded = LoadResource(image, found)) {
      text.assign(static_cast<const char*>(LockResource(loaded)), SizeofResource(image, found));
    }
  }
  FreeLibrary(image);
  return text;
}

TEST(ShippedPrograms, EachEmbedsThePerMonitorDpiAwareManifest) {
  const std::vector<std::string> programs = shipped_programs();
  ASSERT_FALSE(programs.empty());
  const auto folder = win32_test::helper_exe().parent_path();
  for (const std::string& name : programs) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::filesystem::exists(folder / name));
    const std::string manifest = embedded_manifest(folder / name);
    EXPECT_NE(manifest.find(">PerMonitorV2, PerMonitor</dpiAwareness>"), std::string::npos) << manifest;
    // Windows 10 before version 1607 reads only the older element.
    EXPECT_NE(manifest.find(">true/pm</dpiAware>"), std::string::npos) << manifest;
  }
}

}  // namespace
