// The program's own start-up over a settings file that a crash while saving left with a zeroed
// block: the settings and recent files of the zeroed lines took their defaults without a word. Each
// bad line still keeps its default and every other line is read, and once the window is up a
// warning says where the zeros stand; the next save writes the file whole. Runs StartApplication
// itself, once per process (ctest runs each test alone).
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/GuiUserInterface.h"
#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "app/Settings.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "tests/support/MainWindowKept.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "view/ViewFrame.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

class SettingsAtStart : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    kept_ = std::make_unique<MainWindowKept>();
    // A file as the program saves it, ten recent files first; the zeros from inside the ninth
    // recent file to the end of "face normal length" take the lines between.
    std::string text;
    for (int slot = 0; slot < kRecentFileCount; ++slot) text += "/home/u/scan " + std::to_string(slot) + ".ply\n";
    text += "vertex normal length : 20\nface normal length : 21\ndot size : 7\npoint size : 9\ngrid size : 12\n"
            "Set Default StartUp Window Size : 100\nSet Default StartUp Window Theme : 3\n";
    zerosFrom_ = text.find("scan 8") + 2;
    zerosTo_ = text.find("dot size") - 1;
    text.replace(zerosFrom_, zerosTo_ + 1 - zerosFrom_, zerosTo_ + 1 - zerosFrom_, '\0');
    path_ = TestDataFolder() + "settings.ini";
    std::ofstream(path_, std::ios::binary) << text;
    static std::string name = "orvane-scanner";
    static char* argv[] = {name.data(), nullptr};
    InstallMainWindowHooks();
    StartApplication(1, argv, nullptr);
    while (!gMainWindow->shown()) Fl::wait();
    Fl::check();
    // The recorder is cleared before each test.
    startMessages_ = Ui().messages;
  }
  static void TearDownTestSuite() {
    MakeViewContextCurrent();
    ResetSystem(true);
    gMainWindow->hide();
    Fl::check();
    kept_.reset();
    std::remove(path_.c_str());
  }
  void SetUp() override { InstallMainWindowHooks(); }

  static std::unique_ptr<MainWindowKept> kept_;
  static std::vector<RecordedMessage> startMessages_;
  static std::string path_;
  static size_t zerosFrom_, zerosTo_;
};
std::unique_ptr<MainWindowKept> SettingsAtStart::kept_;
std::vector<RecordedMessage> SettingsAtStart::startMessages_;
std::string SettingsAtStart::path_;
size_t SettingsAtStart::zerosFrom_, SettingsAtStart::zerosTo_;

TEST_F(SettingsAtStart, ZerosInTheSettingsFileAreToldOnceAndTheOtherLinesAreRead) {
  ASSERT_EQ(startMessages_.size(), 1u);
  EXPECT_EQ(startMessages_[0].caption, "Warning");
  EXPECT_EQ(startMessages_[0].text,
            "The settings file \"" + path_ + "\" holds zeros from byte offset " + std::to_string(zerosFrom_) +
                " (line 9) to " + std::to_string(zerosTo_) +
                ", where part of it was lost (a crash or a copy that did not finish leaves zeros in place of what "
                "was written): the settings and recent files there were not read and take their defaults. The next "
                "save of the settings writes the file whole.");
  for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(gRecentFiles[slot], "/home/u/scan " + std::to_string(slot) + ".ply");
  // The zeroed lines keep their defaults: the ninth slot its sample, the tenth too, as the
  // line read there is a setting.
  EXPECT_EQ(gRecentFiles[8], DefaultRecentFile(8));
  EXPECT_EQ(gRecentFiles[9], DefaultRecentFile(9));
  EXPECT_FLOAT_EQ(gVertexNormalLength, 48.0f);
  EXPECT_FLOAT_EQ(gFaceNormalLength, 48.0f);
  EXPECT_FLOAT_EQ(gDotSize, 5.5f);  // after the zeros on their line
  EXPECT_FLOAT_EQ(gPointSize, 9.0f);
  EXPECT_FLOAT_EQ(gGridSize, 12.0f);
}

TEST_F(SettingsAtStart, TheNextSaveWritesTheFileWhole) {
  SaveSettings();
  const std::string saved = ReadFile(path_);
  EXPECT_EQ(saved, SettingsFileText());
  EXPECT_EQ(saved.find('\0'), std::string::npos);
  EXPECT_NE(saved.find("point size : 9\n"), std::string::npos);
  EXPECT_EQ(SettingsFileLoss(path_.c_str()), "");
  EXPECT_TRUE(Ui().messages.empty());
}

}  // namespace
