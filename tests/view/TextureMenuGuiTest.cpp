// Rendering > Texturing with a picture chosen in its chooser: the projector's window opens only
// for a picture that now lies on the model, and "Load/Unload Image As Background" is ticked
// while a background picture is shown, whatever became of the click that ticked it.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_Window.H>

#include <cstring>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/MainMenu.h"
#include "app/OpenCommands.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "app/seam/ViewHooks.h"
#include "imaging/ImageTools.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/FileContents.h"
#include "tests/support/MainWindowKept.h"
#include "tests/support/ScriptedFileDialog.h"
#include "tests/support/TestPaths.h"
#include "view/ScreenCapture.h"
#include "view/TextureState.h"
#include "view/ViewFrame.h"
#include "view/ViewTextures.h"

namespace {

constexpr const char* kProjectorTitle = "Translate Projector/Light Source";

Fl_Window* ShownTitled(const char* title) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && std::strcmp(w->label(), title) == 0) return w;
  return nullptr;
}

std::string GoodPicture() {
  const std::string path = TestTempFile("texture.png");
  cv::imwrite(path, cv::Mat(32, 48, CV_8UC3, cv::Scalar(20, 140, 220)));
  return path;
}

// A file named as a picture that holds none: the picture reader refuses it.
std::string RefusedPicture() {
  const std::string path = TestTempFile("not a picture.png");
  WriteWholeFile(path, "this is text, not a picture\n");
  return path;
}

// What a refusal of the picture at path says.
std::string NamedRefusal(const std::string& path) {
  return "The picture could not be read: " + path + "\n\n" + kCannotReadPictureText;
}

class TextureMenu : public testing::Test {
 protected:
  void SetUp() override {
    EnsureMainWindowAndView();
    gFileDialogOverride = AnswerDialog;
    gDialogAnswer.clear();
    Ui().Clear();
  }
  void TearDown() override {
    while (Fl_Window* w = ShownTitled(kProjectorTitle)) {
      w->hide();
      Fl::delete_widget(w);
    }
    UnloadBackgroundTexture();
    UnloadModelTexture();  // the projection too, which a new model does not end
    gFileDialogOverride = nullptr;
    gDialogAnswer.clear();
    MakeViewContextCurrent();
    ResetSystem(true);
    gModelChanged = false;
    Fl::check();
  }
  MainWindowKept window_{EnsureMainWindow};
};

TEST_F(TextureMenu, TheProjectorWindowOpensOnlyForAPictureThatWasRead) {
  const std::string tetra = TestTempFile("projected onto.off");
  WriteWholeFile(tetra, "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n");
  OpenFileFromShell(tetra.c_str());
  ASSERT_EQ(gTriangleCount, 4);
  const struct {
    const char* road;
    std::string answer;
  } refusals[] = {{"a picture refused", RefusedPicture()}, {"the chooser cancelled", ""}};
  for (const auto& row : refusals) {
    SCOPED_TRACE(row.road);
    Ui().Clear();
    gDialogAnswer = row.answer;
    PickMenu("Rendering/&Texturing/Apply Texture Projection");
    Fl::check();
    EXPECT_EQ(ShownTitled(kProjectorTitle), nullptr);
    EXPECT_EQ(gModelTexture, 0u);
    // A refusal says so, naming the file; a cancel says nothing.
    EXPECT_EQ(Ui().HasMessage("Warning", kCannotReadPictureText), !row.answer.empty());
    EXPECT_EQ(Ui().HasMessage("Warning", NamedRefusal(row.answer)), !row.answer.empty());
  }
  gDialogAnswer = GoodPicture();
  PickMenu("Rendering/&Texturing/Apply Texture Projection");
  Fl::check();
  EXPECT_NE(gModelTexture, 0u);
  EXPECT_NE(ShownTitled(kProjectorTitle), nullptr);
}

TEST_F(TextureMenu, TheBackgroundItemIsTickedWhileABackgroundPictureIsShown) {
  Fl_Menu_Item* item = FindMenuItem(gMainMenuItems, kBackgroundMenuPath);
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->value(), 0);
  // A click ticks the item before it asks for the picture: a refusal or a cancel takes the tick back.
  for (const std::string& answer : {RefusedPicture(), std::string()}) {
    SCOPED_TRACE(answer.empty() ? "cancelled" : answer);
    Ui().Clear();
    gDialogAnswer = answer;
    PickMenu(kBackgroundMenuPath);
    EXPECT_EQ(gBackgroundTexture, 0u);
    EXPECT_EQ(item->value(), 0);
    EXPECT_EQ(Ui().HasMessage("Warning", kCannotReadPictureText), !answer.empty());
    EXPECT_EQ(Ui().HasMessage("Warning", NamedRefusal(answer)), !answer.empty());
  }
  gDialogAnswer = GoodPicture();
  PickMenu(kBackgroundMenuPath);
  EXPECT_NE(gBackgroundTexture, 0u);
  EXPECT_NE(item->value(), 0);
  PickMenu(kBackgroundMenuPath);  // unticked: unloaded
  EXPECT_EQ(gBackgroundTexture, 0u);
  EXPECT_EQ(item->value(), 0);
  // The other roads to a background and away from it tick and clear it too.
  PickMenu("2D/Set Current Screen As Background");
  EXPECT_NE(gBackgroundTexture, 0u);
  EXPECT_NE(item->value(), 0);
  ResetBackgroundColors();
  EXPECT_EQ(gBackgroundTexture, 0u);
  EXPECT_EQ(item->value(), 0);
}

}  // namespace
