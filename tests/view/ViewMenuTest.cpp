// The View and Rendering menu items the view serves, clicked as the menu bar would.
#include <gtest/gtest.h>

#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Item.H>

#include <algorithm>
#include <vector>

#include "app/MainMenu.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "platform/FileDialog.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/UiRecorder.h"
#include "tests/view/ViewTestSupport.h"
#include "app/model/RenderFlags.h"
#include "view/Shaders.h"
#include "view/TextureState.h"
#include "view/ViewCamera.h"

namespace {

Fl_Menu_Item* Item(const char* path) {
  Fl_Menu_Item* item = FindMenuItem(gMainMenuItems, path);
  EXPECT_NE(item, nullptr) << path;
  return item;
}

// Flips or sets the item as the toolkit does, then runs the menu bar's callback.
void Click(const char* path) {
  Fl_Menu_Item* item = Item(path);
  if (item->flags & FL_MENU_RADIO)
    item->setonly();
  else if (item->flags & FL_MENU_TOGGLE)
    item->value() ? item->clear() : item->set();
  Fl_Menu_Bar bar(0, 0, 100, 25);
  bar.menu(gMainMenuItems);
  bar.value(item);
  if (item->callback_)
    item->do_callback(&bar);
  else
    MenuBarCallback(&bar, nullptr);
}

class ViewMenu : public testing::Test {
 protected:
  // The marks of the static table are put back after each test, and what a test installed
  // goes also when it stopped at a failed assertion.
  void SetUp() override {
    ResetViewForTest();
    saved_.assign(gMainMenuItems, gMainMenuItems + gMainMenuItems[0].size());
  }
  void TearDown() override {
    gFileDialogOverride = nullptr;
    DeleteModelArray(gTexCoords);
    std::copy(saved_.begin(), saved_.end(), gMainMenuItems);
    ResetViewForTest();
  }
  std::vector<Fl_Menu_Item> saved_;
  WithoutOpenGL2 headless_;
};

TEST_F(ViewMenu, PresetsResetAndProjection) {
  gViewCamera.rotX = 30.0f;
  Click("View/Top");
  EXPECT_EQ(CurrentViewPreset(), ViewPreset::Top);
  EXPECT_EQ(gViewCamera.rotX, 0.0f);
  Click("View/Left");
  EXPECT_EQ(CurrentViewPreset(), ViewPreset::Left);
  gViewCamera.zoomOffset = 4.0f;
  Click("View/Reset View");
  EXPECT_EQ(CurrentViewPreset(), ViewPreset::Default);
  EXPECT_EQ(gViewCamera.rotY, 15.0f);
  EXPECT_EQ(gViewCamera.zoomOffset, 0.0f);
  // The item starts marked (perspective); unchecking it switches to parallel.
  Click("View/Perspective/Parallel View");
  EXPECT_EQ(gViewCamera.parallel, 1);
  Click("View/Perspective/Parallel View");
  EXPECT_EQ(gViewCamera.parallel, 0);
}

TEST_F(ViewMenu, BothAnimationItemsFlipTheAnimationAndGiveTheTurnBack) {
  gViewCamera.rotY = 25.0f;
  Click("Rendering/Render/Animation");
  EXPECT_EQ(GetViewToggle(kToggleAnimate), 1);
  EXPECT_EQ(gViewCamera.animating, 1);
  gViewCamera.animAngle = 40.0f;
  Click("Rendering/Scene Animation/Animation");
  EXPECT_EQ(gViewCamera.animating, 0);
  EXPECT_EQ(gViewCamera.rotY, 40.0f);
  Click("Rendering/Scene Animation/Animation Direction - Right/Left");
  EXPECT_EQ(gViewCamera.animDirection, -1.0f);
}

TEST_F(ViewMenu, TransparencyAsksTheAlphaAndColorsOffHidesTheColours) {
  LoadIntoModel(MakeTetrahedron());
  Ui().lineAnswers = {"0.3"};
  Click("Rendering/Render/Transparency");
  ASSERT_NE(gVertexColors, nullptr);
  EXPECT_FLOAT_EQ(gVertexColors[1].a, 0.3f);
  EXPECT_EQ(gRenderFlags.transparentMode, 1);
  Click("Rendering/Render/Transparency");
  EXPECT_EQ(gRenderFlags.transparentMode, 0);
  // "Colors" is marked at start: the click unchecks it and hides the colours.
  Item("Rendering/Render/Colors")->set();
  Click("Rendering/Render/Colors");
  EXPECT_EQ(gColorsShown, 0);
  Item("Rendering/Render/Colors")->set();
  Click("Rendering/Render/Colors");
  Click("Rendering/Render/Colors");
  EXPECT_EQ(gColorsShown, 1);
}

TEST_F(ViewMenu, ShaderItemsRunTheirCommands) {
  // Headless there is no OpenGL 2.0: the item reaches the shader command and its message.
  LoadIntoModel(MakeUnitCube());
  Click("Rendering/Shaders/Gold");
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, "OpenGL version of THIS PC does not support GLShaders. OpenGL >= 2.0 is required.");
  gRenderFlags.transparentMode = 1;
  Click("Rendering/Shaders/Disable Shaders");
  EXPECT_EQ(gRenderFlags.transparentMode, 0);
}

// "Apply Default UV Texture" puts the picture on the model's own texture coordinates: a model without
// them is told so at once, before any file is asked for; with them the command asks for the picture.
TEST_F(ViewMenu, DefaultUvTextureWithoutTextureCoordinatesSaysWhy) {
  static int asked = 0;
  asked = 0;
  gFileDialogOverride = [](const FileDialogRequest&) {
    ++asked;
    return FileDialogResult{};  // cancelled
  };
  LoadIntoModel(MakeUnitCube());
  ASSERT_EQ(gTexCoords, nullptr);
  Click("Rendering/&Texturing/Apply Default UV Texture");
  EXPECT_EQ(asked, 0);
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text.rfind("This model has no texture coordinates of its own", 0), 0u);
  EXPECT_EQ(gUseImportedTexCoords, 0);
  EXPECT_EQ(gModelTexture, 0u);

  Ui().Clear();
  gTexCoords = NewModelArray<Float2>(gVertexCount);
  Click("Rendering/&Texturing/Apply Default UV Texture");
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(Ui().messages.empty());
}

}  // namespace
