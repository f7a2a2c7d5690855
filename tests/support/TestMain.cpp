// GoogleTest main of every test binary: a private home folder with an empty data
// folder and the recording user interface before each test.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ShellHelpers.h"
#include "app/model/Model.h"
#include "formats/ImportHelper.h"
#include "imaging/PictureHelper.h"
#include "tests/support/UiRecorder.h"
#include "tests/support/TestPaths.h"
#include "tests/support/TestHooks.h"

namespace {

// Path of the mkdtemp folder; it stays empty until main sets it, so TestHome and TestTempFile only
// make sense once main has run.
std::string gTestHome;

class RecorderListener : public testing::EmptyTestEventListener {
  // Before each test, this empties the recorder's logs and scripts, installs its hooks again in
  // case a test replaced them, and resets gFailAllocationAfter to -1.
  void OnTestStart(const testing::TestInfo&) override {
    Ui().Clear();
    InstallUiRecorder();
    gFailAllocationAfter = -1;
  }
};

}  // namespace

const std::string& TestHome() { return gTestHome; }

std::string TestDataFolder() { return gDataFolder; }

std::string TestTempFile(const std::string& name) { return gTestHome + "/" + name; }

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array; a null
  // return ends the run with code 2.
  char pattern[] = "/tmp/orvane-test-XXXXXX";
  const char* home = mkdtemp(pattern);
  if (!home) {
    std::perror("mkdtemp");
    return 2;
  }
  gTestHome = home;
  setenv("HOME", home, 1);
  unsetenv("XDG_DOCUMENTS_DIR");
  unsetenv("XDG_CONFIG_HOME");
  std::filesystem::create_directories(gTestHome + "/Documents/ORVANE SCANNER");
  gDataFolder = gTestHome + "/Documents/ORVANE SCANNER/";
  gImportHelperPath = ORVANE_IMPORT_HELPER;
  gPictureHelperPath = ORVANE_PICTURE_HELPER;
  testing::UnitTest::GetInstance()->listeners().Append(new RecorderListener);
  InstallUiRecorder();
  InstallProcessHooks();
  int result = RUN_ALL_TESTS();
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing, so the exit code stays the
  // tests' result.
  std::filesystem::remove_all(gTestHome, ignored);
  return result;
}
