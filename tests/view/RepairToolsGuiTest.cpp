// The editing tools that live in the view: rectangle picking and deleting, and the cutting planes
// (Ctrl + click, Ctrl + Up / Down), driven through the view's mouse and key events.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/glut.H>

#include <algorithm>
#include <vector>

#include "app/MainWindow.h"
#include "app/Settings.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "editing/CuttingPlanes.h"
#include "editing/PickDelete.h"
#include "editing/RepairCommands.h"
#include "tests/support/MeshFixtures.h"
#include "tests/view/ViewTestSupport.h"
#include "app/model/RenderFlags.h"
#include "view/ViewCamera.h"
#include "view/ViewKeyboard.h"

namespace {

class RepairTools : public testing::Test {
 protected:
  void SetUp() override {
    OpenViewTestWindow();
    ResetViewForTest();
    SetViewToggle(kToggleInfo, false);
    SetViewToggle(kToggle3DAxis, false);
    gAxisSize = 0.0f;
    gViewCamera.rotY = 0.0f;
  }
  void TearDown() override {
    SetTrianglePicking(false);
    CloseCuttingPlanesDialog();
    gCuttingPlanesDialogBuilt = 0;
    gCuttingPointPicked = 0;
    gCuttingPlaneAngle = 0.15;
    ResetViewForTest();
    HideViewTestWindow();
  }
};

Fl_Window* TestWindow() { return glut_window->top_window(); }

void SendMouse(int event, int x, int y, int button, int state) {
  Fl::e_x = x;
  Fl::e_y = y;
  Fl::e_x_root = TestWindow()->x() + x;
  Fl::e_y_root = TestWindow()->y() + y;
  Fl::e_keysym = FL_Button + button;
  Fl::e_state = state;
  Fl::handle(event, TestWindow());
}

int RedPixels(const Frame& f) {
  int n = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const Rgb c = f.At(x, y);
      if (c.r > 180 && c.g < 80 && c.b < 80) ++n;
    }
  return n;
}

}  // namespace

TEST_F(RepairTools, AltDragPicksTrianglesAndApplyDeletesThem) {
  ShowMeshInView(MakeGrid(21, 21, 1.0f));
  const int before = gTriangleCount;
  SetTrianglePicking(true);
  SendMouse(FL_PUSH, 120, 80, FL_LEFT_MOUSE, FL_ALT | FL_BUTTON1);
  SendMouse(FL_DRAG, 200, 160, FL_LEFT_MOUSE, FL_ALT | FL_BUTTON1);
  const Frame dragging = RenderFrame();
  EXPECT_GT(gPickedTriangleCount, 0);
  EXPECT_LT(gPickedTriangleCount, before);
  EXPECT_GT(RedPixels(dragging), 100);  // the outlines and the rectangle
  SendMouse(FL_RELEASE, 200, 160, FL_LEFT_MOUSE, 0);
  const int picked = gPickedTriangleCount;
  // A reverse drag over the same rectangle picks the same triangles.
  SendMouse(FL_PUSH, 200, 160, FL_LEFT_MOUSE, FL_ALT | FL_BUTTON1);
  SendMouse(FL_DRAG, 120, 80, FL_LEFT_MOUSE, FL_ALT | FL_BUTTON1);
  RenderFrame();
  SendMouse(FL_RELEASE, 120, 80, FL_LEFT_MOUSE, 0);
  EXPECT_EQ(gPickedTriangleCount, picked);
  DeletePickedTrianglesCommand();
  EXPECT_EQ(gTriangleCount, before - picked);
  EXPECT_EQ(gPickedTriangleCount, 0);
  for (int t = 0; t < gTriangleCount; ++t) ASSERT_LT(gTriangles[t].v2, gVertexCount);
}

TEST_F(RepairTools, ADragEndsWithItsButtonEvenWhenAltWentUpFirst) {
  ShowMeshInView(MakeGrid(21, 21, 1.0f));
  SetTrianglePicking(true);
  SendMouse(FL_PUSH, 120, 80, FL_LEFT_MOUSE, FL_ALT | FL_BUTTON1);
  SendMouse(FL_DRAG, 200, 160, FL_LEFT_MOUSE, FL_ALT | FL_BUTTON1);
  RenderFrame();
  const std::vector<int> picked(gPickedTriangles, gPickedTriangles + gPickedTriangleCount);
  ASSERT_FALSE(picked.empty());
  // The user lets go of Alt, then of the button.
  Fl::e_keysym = FL_Alt_L;
  Fl::e_state = FL_BUTTON1;
  Fl::handle(FL_KEYUP, TestWindow());
  SendMouse(FL_RELEASE, 200, 160, FL_LEFT_MOUSE, 0);
  EXPECT_EQ(gSelectionRectangle.dragging, 0);
  // A plain drag then turns the view and leaves the selection as it was.
  const float turnedBefore = gViewCamera.rotY;
  SendMouse(FL_PUSH, 60, 60, FL_LEFT_MOUSE, FL_BUTTON1);
  SendMouse(FL_DRAG, 260, 220, FL_LEFT_MOUSE, FL_BUTTON1);
  RenderFrame();
  SendMouse(FL_RELEASE, 260, 220, FL_LEFT_MOUSE, 0);
  RenderFrame();
  EXPECT_NE(gViewCamera.rotY, turnedBefore);
  EXPECT_EQ(std::vector<int>(gPickedTriangles, gPickedTriangles + gPickedTriangleCount), picked);
}

TEST_F(RepairTools, PreviewOutlinesEveryPickedTriangleEvenOnTheFarSide) {
  // A drag over a closed model picks the far side too, and Apply deletes it: the red preview must show it.
  ShowMeshInView(MakeIcosphere(3, 1.0f));
  SetViewPreset(ViewPreset::Front);
  SetTrianglePicking(true);
  const int cx = gViewWidth / 2, cy = gViewHeight / 2, half = 30;
  SendMouse(FL_PUSH, cx - half, cy - half, FL_LEFT_MOUSE, FL_ALT | FL_BUTTON1);
  SendMouse(FL_DRAG, cx + half, cy + half, FL_LEFT_MOUSE, FL_ALT | FL_BUTTON1);
  RenderFrame();
  SendMouse(FL_RELEASE, cx + half, cy + half, FL_LEFT_MOUSE, FL_ALT);
  ASSERT_EQ(gSelectionRectangle.dragging, 0);
  // Seen from the front (+z), the far side's triangles have their centres at z < 0.
  std::vector<int> far;
  int nearCount = 0;
  for (int i = 0; i < gPickedTriangleCount; ++i) {
    const Int3& t = gTriangles[gPickedTriangles[i]];
    if (gVertices[t.v0].z + gVertices[t.v1].z + gVertices[t.v2].z < 0.0f)
      far.push_back(gPickedTriangles[i]);
    else
      ++nearCount;
  }
  ASSERT_GT(nearCount, 10);
  ASSERT_GT(far.size(), 10u);
  const int all = RedPixels(RenderFrame());
  // Only the far side in the list: its outlines lie behind the near surface and are drawn all the same.
  std::copy(far.begin(), far.end(), gPickedTriangles);
  gPickedTriangleCount = static_cast<int>(far.size());
  const int farOnly = RedPixels(RenderFrame());
  EXPECT_GT(farOnly, 200);
  EXPECT_GT(all, farOnly);
}

TEST_F(RepairTools, CtrlClickPlacesTheCuttingPlanesAndCtrlArrowsTurnThem) {
  // About the origin and away from it: the planes hinge on the middle of the view.
  for (const Float3& at : {Float3{}, Float3{5.0f, 5.0f, 3.0f}}) {
    SCOPED_TRACE(at.x);
    MeshData sphere = MakeIcosphere(2, 1.0f);
    for (Float3& v : sphere.vertices) v = Float3{v.x + at.x, v.y + at.y, v.z + at.z};
    ShowMeshInView(sphere);
    SetViewPreset(ViewPreset::Front);
    gCuttingPointPicked = 0;
    gCuttingPlaneAngle = 0.15;
    const int x = gViewWidth / 2 + 12, y = gViewHeight / 2;
    // Before the dialog exists the press only records the point.
    RenderFrame();
    HandleMouseButton(0, 0, x, y, FL_CTRL);
    HandleMouseButton(0, 1, x, y, 0);
    EXPECT_EQ(gCuttingPointPicked, 0);
    // The planes hold the z-axis: seen from the front they are edges, from the top they are areas.
    SetViewPreset(ViewPreset::Top);
    const Frame without = RenderFrame();
    ShowCuttingPlanesDialog();
    SetViewPreset(ViewPreset::Front);
    RenderFrame();  // the press reads the depth of the last frame
    HandleMouseButton(0, 0, x, y, FL_CTRL);
    HandleMouseButton(0, 1, x, y, 0);
    EXPECT_EQ(gCuttingPointPicked, 1);
    // A point on the front of the sphere, right of the centre, which the planes hinge on.
    EXPECT_GT(gCuttingPlanePoint.x - at.x, 0.05f);
    EXPECT_GT(gCuttingPlanePoint.z - at.z, 0.5f);
    EXPECT_NEAR(gCuttingPlaneHinge.x, at.x, 1e-5f);
    EXPECT_NEAR(gCuttingPlaneHinge.y, at.y, 1e-5f);
    EXPECT_NEAR(gCuttingPlaneHinge.z, at.z, 1e-5f);
    SetViewPreset(ViewPreset::Top);
    const Frame with = RenderFrame();
    EXPECT_GT(with.CountDifferent(without), 20);
    HandleSpecialKey(FL_Up, FL_CTRL);
    HandleSpecialKey(FL_Up, FL_CTRL);
    HandleSpecialKey(FL_Down, FL_CTRL);
    EXPECT_NEAR(gCuttingPlaneAngle, 0.2, 1e-12);
    RenderFrame();  // the normals are those of the planes drawn
    EXPECT_GT(gCuttingPlaneNormal1.x * gCuttingPlaneNormal1.x + gCuttingPlaneNormal1.y * gCuttingPlaneNormal1.y,
              0.99f);
    // Apply keeps the wedge between the planes, above the middle: the picked point's side of the sphere.
    gCuttingPlaneAngle = 1.2;
    RenderFrame();
    ASSERT_TRUE(CutModelWithPlanes(gCuttingDepth, static_cast<float>(gCuttingPlaneAngle)));
    for (int v = 0; v < gVertexCount; ++v) {
      EXPECT_GT(gVertices[v].z, at.z - 1e-4f) << v;
      EXPECT_GT(gVertices[v].x, at.x - 1e-4f) << v;
    }
    CloseCuttingPlanesDialog();
    gCuttingPlanesDialogBuilt = 0;
  }
}
