// The program's tool windows stay above the main window when the user clicks back into the
// main window (its view or toggle bar) to work on the model while they are open. Only on the
// display of work_area_wm_gui_test, where openbox manages the windows: without a manager the
// X server keeps no window above another.
#ifdef ORVANE_PRIVATE_WM

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/MainWindow.h"
#include "app/model/Model.h"
#include "editing/RepairCommands.h"
#include "processing/PatchDialogs.h"
#include "processing/PclCommands.h"
#include "scan/ScanningModuleWindow.h"
#include "scan/VirtualScannerWindow.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/PrivateDesktop.h"
#include "tests/support/TestPaths.h"
#include "view/ClipPlanes.h"
#include "view/Colorize.h"
#include "view/Lighting.h"
#include "view/ScreenCapture.h"
#include "view/Shaders.h"
#include "view/ViewCamera.h"
#include "view/ViewTextures.h"

namespace {

using desktop::ActivateAndWait;
using desktop::ListProperty;
using desktop::Root;
using desktop::ShownTitled;

// Position in the manager's stacking list, bottom first; -1 when it does not manage the window.
long StackIndex(Window client) {
  const std::vector<unsigned long> stack = ListProperty(Root(), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  const auto at = std::find(stack.begin(), stack.end(), client);
  return at == stack.end() ? -1 : static_cast<long>(at - stack.begin());
}

void CloseTitled(const char* title) {
  if (Fl_Window* w = ShownTitled(title)) w->do_callback();
  Fl::check();
}

class ToolWindowsUnderOpenbox : public testing::Test {
 protected:
  void SetUp() override {
    if (!desktop::PrivateDesktop::Ready()) GTEST_SKIP() << "Xvfb with openbox could not be started";
    EnsureMainWindow();
    ASSERT_TRUE(desktop::PumpUntil([] { return desktop::Settled(fl_xid(gMainWindow)); }));
    gFileDialogOverride = AnswerDialog;
    gDialogAnswer.clear();
  }
  void TearDown() override {
    gFileDialogOverride = nullptr;
    FreeModelArrays();
    Fl::check();
  }
};

TEST_F(ToolWindowsUnderOpenbox, StayAboveTheMainWindowWhenItIsClicked) {
  // A coloured model, so that every command opens its window.
  LoadIntoModel(MakeUnitCube());
  gVertexColors = NewModelArray<ColorRGBA>(gVertexCount);
  ASSERT_NE(gVertexColors, nullptr);
  std::fill(gVertexColors, gVertexColors + gVertexCount, ColorRGBA{0.5f, 0.5f, 0.5f, 1.0f});

  struct Row {
    const char* title;
    std::function<void()> open;
    std::vector<const char*> close;  // the windows the row leaves open, last opened first
  };
  const Row rows[] = {
      {"Structured Light 3D Scanning Module", [] { ShowScanningModule(); }, {"Structured Light 3D Scanning Module"}},
      {"Real-time Virtual 3D Scanner", [] { ShowVirtualScanner(); }, {"Real-time Virtual 3D Scanner"}},
      {"Scaling",
       [] {
         ShowVirtualScanner();
         ShowVirtualScalingDialog();
       },
       {"Scaling", "Real-time Virtual 3D Scanner"}},
      {"OpenGL Shaders", [] { ShowShadersDialog(); }, {"OpenGL Shaders"}},
      {"Controls", [] { ShowViewControlsDialog(); }, {"Controls"}},
      {"View Cross-sections", [] { ShowSectioningDialog(nullptr, nullptr); }, {"View Cross-sections"}},
      {"Colorize Mesh", [] { ShowColorizeMeshDialog(nullptr, nullptr); }, {"Colorize Mesh"}},
      {"Color Intensity", [] { ShowColorIntensityDialog(nullptr, nullptr); }, {"Color Intensity"}},
      {"Lighting", [] { ShowLightingDialog(); }, {"Lighting"}},
      {"Select Background Gradient Colors", [] { ShowBackgroundColorDialog(nullptr, nullptr); },
       {"Select Background Gradient Colors"}},
      // A picture is chosen: the window opens for a picture put on the model (the view's GL
      // state set up, so that the texture is made).
      {"Translate Projector/Light Source",
       [] {
         EnsureMainWindowAndView();
         gDialogAnswer = TestTempFile("projected.png");
         cv::imwrite(gDialogAnswer, cv::Mat(16, 16, CV_8UC3, cv::Scalar(90, 160, 30)));
         ApplyTextureProjection();
         gDialogAnswer.clear();
       },
       {"Translate Projector/Light Source"}},
      {"Mesh/PointCloud Filters", [] { ShowCleaningFiltersDialog(nullptr, nullptr); }, {"Mesh/PointCloud Filters"}},
      {"Overlap Removal", [] { ShowOverlapRemovalDialog(); }, {"Overlap Removal"}},
      {"Pick And Delete Vertices", [] { ShowPickDeleteVerticesDialog(); }, {"Pick And Delete Vertices"}},
  };
  const Window main = fl_xid(gMainWindow);
  for (const Row& row : rows) {
    row.open();
    Fl_Window* tool = ShownTitled(row.title);
    ASSERT_NE(tool, nullptr) << row.title;
    const Window client = fl_xid(tool);
    ASSERT_TRUE(desktop::PumpUntil([&] { return desktop::Settled(client) && StackIndex(client) >= 0; }))
        << row.title;
    // The tool window active first, so that the main window's activation is seen to happen.
    ASSERT_TRUE(ActivateAndWait(client)) << row.title;
    ASSERT_TRUE(ActivateAndWait(main)) << row.title;
    XSync(fl_display, False);
    EXPECT_GT(StackIndex(client), StackIndex(main)) << row.title << " went behind the main window";
    for (const char* title : row.close) CloseTitled(title);
    EXPECT_EQ(ShownTitled(row.title), nullptr) << row.title;
  }
}

}  // namespace

#endif  // ORVANE_PRIVATE_WM
