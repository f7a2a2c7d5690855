// The view inside the real main window, set up as the program starts it: the shell's
// GLUT window draws the model through the view's callbacks and the toggles under it
// drive the drawing.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <FL/Fl_Check_Button.H>
#include <FL/glut.H>

#include "app/Application.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/MainWindow.h"
#include "app/model/Model.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/UiRecorder.h"
#include "view/IdleStep.h"
#include "view/ModelBuffers.h"
#include "app/model/RenderFlags.h"
#include "view/ViewCallbacks.h"
#include "view/ViewCamera.h"
#include "view/ViewFrame.h"

namespace {

class MainWindowView : public testing::Test {
 protected:
  void SetUp() override {
    static bool started = false;
    EnsureMainWindow();
    if (!started) {
      started = true;
      // The rest of RunApplication's start-up of the view.
      InitGLState();
      CreatePopupMenus();
      CheckOpenGLVersion();
    }
    ASSERT_TRUE(gVboSupported);
  }
  void TearDown() override {
    MakeViewContextCurrent();
    ResetSystem(true);
  }

  // One frame drawn by the view window itself, read from its back buffer.
  std::vector<unsigned char> DrawnFrame() {
    auto* view = static_cast<Fl_Glut_Window*>(glut_window);
    glutSetWindow(gGlutWindowId);
    view->make_current();
    DisplayScene();
    glFinish();
    std::vector<unsigned char> rgb(static_cast<size_t>(gViewWidth) * gViewHeight * 3);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, gViewWidth, gViewHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
  }
  const unsigned char* At(const std::vector<unsigned char>& rgb, int x, int y) {
    return &rgb[(static_cast<size_t>(y) * gViewWidth + x) * 3];
  }
};

TEST_F(MainWindowView, TheProgramsViewShowsTheModelShaded) {
  EXPECT_EQ(gViewWidth, gMainWindow->w());
  EXPECT_EQ(gViewHeight, gMainWindow->h() - 45);
  LoadIntoModel(MakeUnitCube());
  MakeViewContextCurrent();
  CreateModelBuffers();
  gRenderFlags.drawModel = 1;
  // The toolkit draws the view through its display callback.
  glut_window->redraw();
  Fl::flush();
  const auto flat = DrawnFrame();
  const unsigned char* centre = At(flat, gViewWidth / 2, gViewHeight / 2);
  const unsigned char* corner = At(flat, 5, gViewHeight - 5);
  EXPECT_GT(std::abs(centre[1] - corner[1]) + std::abs(centre[2] - corner[2]), 60);
  EXPECT_STREQ(gStatusText, "Flat shading is running.");
  // The "Shading" check button under the view switches to buffer drawing.
  gViewToggleButtons[kToggleShading]->value(1);
  const auto smooth = DrawnFrame();
  EXPECT_EQ(gRenderFlags.flatShading, 0);
  EXPECT_STREQ(gStatusText, "Smooth shading is running.");
  EXPECT_GT(std::abs(At(smooth, gViewWidth / 2, gViewHeight / 2)[1] - corner[1]), 30);
  gViewToggleButtons[kToggleShading]->value(0);
}

TEST_F(MainWindowView, ToggleButtonsRunTheViewsCallbacks) {
  LoadIntoModel(MakeUnitCube());
  Fl_Check_Button* vnorm = gViewToggleButtons[kToggleVertexNormals];
  vnorm->value(1);
  vnorm->do_callback();
  EXPECT_NE(gVertexNormalLines, nullptr);
  vnorm->value(0);
  vnorm->do_callback();
  EXPECT_EQ(gVertexNormalLines, nullptr);
  gViewCamera.rotY = 50.0f;
  Fl_Check_Button* animate = gViewToggleButtons[kToggleAnimate];
  animate->value(1);
  animate->do_callback();
  EXPECT_EQ(gViewCamera.animating, 1);
  EXPECT_EQ(gViewCamera.animAngle, 50.0f);
  animate->value(0);
  animate->do_callback();
  EXPECT_EQ(gViewCamera.animating, 0);
  // The right button carries the popup menu.
  EXPECT_NE(static_cast<Fl_Glut_Window*>(glut_window)->menu[GLUT_RIGHT_BUTTON], 0);
}

TEST_F(MainWindowView, EmptySceneRedrawsAtAPaceNotInABusyLoop) {
  // An idle callback runs whenever the event loop has nothing else to do: one core at 100 %.
  EXPECT_EQ(Fl::idle, nullptr);
  // The paced step still advances the animations and redraws, one step per frame period.
  int steps = 0;
  for (int waits = 0; waits < 50 && steps < 3; ++waits) {
    const double before = gIdleClock.currentMs;
    Fl::wait(1.0);
    if (gIdleClock.currentMs != before) ++steps;
  }
  EXPECT_EQ(steps, 3);
}

}  // namespace
