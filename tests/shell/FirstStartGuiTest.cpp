// The program's own start-up with a file given on the command line, as a new user meets
// it: the model must be drawn in both shading modes and the window must carry the
// program's own class. Runs StartApplication itself, once per process (ctest runs each test alone).
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/glut.H>
#include <FL/x.H>
#include <X11/Xutil.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/GuiUserInterface.h"
#include "app/MainWindow.h"
#include "app/OpenGLRenderingWindow.h"
#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "app/seam/ViewHooks.h"
#include "tests/support/MainMenuKept.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/ViewPixels.h"
#include "view/ViewCallbacks.h"
#include "view/ViewFrame.h"

namespace {

void WriteAsciiPly(const std::string& path, const MeshData& mesh) {
  std::ofstream out(path);
  out << "ply\nformat ascii 1.0\nelement vertex " << mesh.vertices.size()
      << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << mesh.triangles.size()
      << "\nproperty list uchar int vertex_indices\nend_header\n";
  for (const Float3& v : mesh.vertices) out << v.x << ' ' << v.y << ' ' << v.z << '\n';
  for (const Int3& t : mesh.triangles) out << "3 " << t.v0 << ' ' << t.v1 << ' ' << t.v2 << '\n';
}

class FirstStart : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    menu_ = std::make_unique<MainMenuKept>();
    gModelPath = TestTempFile("first start.ply");
    WriteAsciiPly(gModelPath, MakeIcosphere(3, 1.0f));
    static std::string name = "orvane-scanner";
    static char* argv[] = {name.data(), gModelPath.data(), nullptr};
    // The recorder of the test main keeps the messages; the widgets answer for themselves.
    InstallMainWindowHooks();
    StartApplication(2, argv, argv[1]);
    while (!gMainWindow->shown()) Fl::wait();
    Fl::check();
  }
  // The start's model, what opening it marked in the menu and its main window go with the
  // suite (the other tests build a main window of their own).
  static void TearDownTestSuite() {
    MakeViewContextCurrent();
    ResetSystem(true);
    gModelChanged = false;
    menu_.reset();
    gMainWindow->hide();
    Fl::check();
  }
  void SetUp() override { InstallMainWindowHooks(); }

  // A frame drawn by the view window itself, read from its back buffer (the frame before
  // it takes up the toggles).
  static std::vector<unsigned char> DrawnFrame() {
    glutSetWindow(gGlutWindowId);
    MakeViewContextCurrent();
    DisplayScene();
    DisplayScene();
    return ViewBackBuffer();
  }
  // How far a point on the model near the view's centre (clear of the origin axes) stands
  // out from the background beside it.
  static int CentreContrast(const std::vector<unsigned char>& rgb) {
    auto at = [&](int x, int y) { return &rgb[(static_cast<size_t>(y) * gViewWidth + x) * 3]; };
    const unsigned char* centre = at(gViewWidth / 2 + 30, gViewHeight / 2 + 30);
    const unsigned char* side = at(gViewWidth - 20, gViewHeight / 2 + 30);
    int sum = 0;
    for (int c = 0; c < 3; ++c) sum += std::abs(centre[c] - side[c]);
    return sum;
  }

  static std::string gModelPath;
  static std::unique_ptr<MainMenuKept> menu_;
};
std::string FirstStart::gModelPath;
std::unique_ptr<MainMenuKept> FirstStart::menu_;

TEST_F(FirstStart, ModelGivenAtStartIsDrawnFlatAndShaded) {
  ASSERT_EQ(gVertexCount, 642);
  ASSERT_EQ(gTriangleCount, 1280);
  gViewToggleButtons[kToggleShading]->value(0);
  EXPECT_GT(CentreContrast(DrawnFrame()), 60);
  // "Shading" draws from the buffers, which the start-up made before the GL check ran.
  gViewToggleButtons[kToggleShading]->value(1);
  EXPECT_GT(CentreContrast(DrawnFrame()), 60);
  gViewToggleButtons[kToggleShading]->value(0);
}

TEST_F(FirstStart, MainWindowCarriesTheProgramsOwnClass) {
  XClassHint hint{};
  ASSERT_NE(XGetClassHint(fl_display, fl_xid(gMainWindow), &hint), 0);
  const std::string instance = hint.res_name, className = hint.res_class;
  XFree(hint.res_name);
  XFree(hint.res_class);
  EXPECT_EQ(instance, "orvane-scanner");
  EXPECT_EQ(className, "Orvane-scanner");
}

}  // namespace
