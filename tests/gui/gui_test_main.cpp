// The window tests share one toolkit instance, started before the first test
// and ended after the last.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include <iostream>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) {
    std::cerr << "gui_tests: the toolkit could not start (no usable X display)" << std::endl;
    return 1;
  }
  wxTheApp->SetExitOnFrameDelete(false);
  wxInitAllImageHandlers();
  const int status = RUN_ALL_TESTS();
  wxEntryCleanup();
  return status;
}
