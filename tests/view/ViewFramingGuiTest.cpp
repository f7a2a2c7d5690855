// Where an opened model shows in the program's view: framed wherever its box lies, turned about
// its own centre, framed again by Reset View; and the tools that map the screen to the model
// (picking, the pick-and-delete rectangle) acting on what is under the cursor.
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <GL/glu.h>
#include <FL/Enumerations.H>
#include <FL/Fl_Light_Button.H>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/OpenCommands.h"
#include "app/RecentFiles.h"
#include "app/SettingsValues.h"
#include "app/model/Model.h"
#include "app/model/RenderFlags.h"
#include "editing/PickDelete.h"
#include "editing/RepairCommands.h"
#include "editing/Transforms.h"
#include "formats/ModelFiles.h"
#include "processing/Reconstruction.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/ScriptedFileDialog.h"
#include "tests/support/TestPaths.h"
#include "tests/support/ViewPixels.h"
#include "view/GlContext.h"
#include "view/ModelBuffers.h"
#include "view/ViewCamera.h"
#include "view/ViewFrame.h"
#include "view/ViewKeyboard.h"

namespace {

class ViewFraming : public testing::Test {
 protected:
  void SetUp() override {
    EnsureMainWindowAndView();
    ASSERT_TRUE(gVboSupported);
    CloseWhatTheTestOpened();
  }
  void TearDown() override {
    SetVertexPicking(false);
    MakeViewContextCurrent();
    CloseWhatTheTestOpened();
  }
};

struct Point2 {
  double x = 0.0, y = 0.0;
};

// Where a model point shows in the frame drawn last: window x, and y from the bottom.
Point2 Projected(const Float3& p) {
  GLdouble projection[16], modelView[16];
  GLint viewport[4];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  for (int i = 0; i < 16; ++i) modelView[i] = gSceneModelView.m[i];
  Point2 w;
  double z = 0.0;
  gluProject(p.x, p.y, p.z, modelView, projection, viewport, &w.x, &w.y, &z);
  return w;
}

Float3 BoxCentre() {
  return Float3{(gBoundingBoxMin.x + gBoundingBoxMax.x) / 2.0f, (gBoundingBoxMin.y + gBoundingBoxMax.y) / 2.0f,
                (gBoundingBoxMin.z + gBoundingBoxMax.z) / 2.0f};
}

// The model's box as it shows: the box of its eight corners' projections.
struct ShownBox {
  double left = 1e300, right = -1e300, bottom = 1e300, top = -1e300;
};
ShownBox ShownModelBox() {
  ShownBox b;
  for (int i = 0; i < 8; ++i) {
    const Point2 p = Projected(Float3{i & 1 ? gBoundingBoxMax.x : gBoundingBoxMin.x,
                                      i & 2 ? gBoundingBoxMax.y : gBoundingBoxMin.y,
                                      i & 4 ? gBoundingBoxMax.z : gBoundingBoxMin.z});
    b.left = std::min(b.left, p.x);
    b.right = std::max(b.right, p.x);
    b.bottom = std::min(b.bottom, p.y);
    b.top = std::max(b.top, p.y);
  }
  return b;
}

// Distance in pixels of where p shows from the middle of the view.
double FromTheMiddle(const Float3& p) {
  const Point2 w = Projected(p);
  return std::hypot(w.x - gViewWidth / 2.0, w.y - gViewHeight / 2.0);
}

// A disc of n points, 1.6 wide, about (cx, cy, cz), spread evenly (a sunflower's pattern).
std::string DiscFile(const std::string& name, double cx, double cy, double cz, int n = 3000) {
  const std::string path = TestTempFile(name);
  std::ofstream out(path);
  const double golden = M_PI * (3.0 - std::sqrt(5.0));
  for (int i = 0; i < n; ++i) {
    const double r = 0.8 * std::sqrt((i + 0.5) / n), a = golden * i;
    out << cx + r * std::cos(a) << " " << cy + r * std::sin(a) << " " << cz << "\n";
  }
  return path;
}

// n points filling a cube 1.6 wide about (cx, cy, cz) evenly (an additive recurrence of irrational steps).
std::string CubeCloudFile(const std::string& name, double cx, double cy, double cz, int n) {
  const std::string path = TestTempFile(name);
  std::ofstream out(path);
  out.precision(9);
  const double step[3] = {0.8191725133961645, 0.6710436067037893, 0.5497004779019703}, centre[3] = {cx, cy, cz};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k)
      out << centre[k] + 1.6 * (std::fmod(0.5 + step[k] * i, 1.0) - 0.5) << (k < 2 ? " " : "\n");
  return path;
}

// A binary PLY of a side x side grid 1.6 wide about (cx, cy, cz), bent so that its barycentre is not its
// box's centre.
std::string GridPlyFile(const std::string& name, double cx, double cy, double cz, int side) {
  const std::string path = TestTempFile(name);
  std::ofstream out(path, std::ios::binary);
  out << "ply\nformat binary_little_endian 1.0\nelement vertex " << side * side
      << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << 2 * (side - 1) * (side - 1)
      << "\nproperty list uchar int vertex_indices\nend_header\n";
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) {
      const double x = -0.8 + 1.6 * i / (side - 1), y = -0.8 + 1.6 * j / (side - 1);
      const float p[3] = {static_cast<float>(cx + x), static_cast<float>(cy + y), static_cast<float>(cz + 0.4 * x * x)};
      out.write(reinterpret_cast<const char*>(p), sizeof p);
    }
  for (int j = 0; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i) {
      const int a = j * side + i, b = a + 1, c = a + side, d = c + 1;
      const int triangles[2][3] = {{a, b, d}, {a, d, c}};
      for (const auto& t : triangles) {
        out.put(3);
        out.write(reinterpret_cast<const char*>(t), sizeof t);
      }
    }
  return path;
}

// 17 points 1.6 wide along x, at y 0.6 .. 1.0.
std::string SeventeenPointsFile() {
  const std::string path = TestTempFile("seventeen.xyz");
  std::ofstream out(path);
  for (int i = 0; i < 17; ++i) out << -0.8 + 0.1 * i << " " << 0.6 + 0.4 * ((i * 7) % 17) / 16.0 << " 0\n";
  return path;
}

// A plate 1.6 wide about (5, 5, 0) with a bump right of its middle, so that its barycentre is not its box's
// centre: Import moves the barycentre to the origin.
std::string PlateFile() {
  const std::string path = TestTempFile("plate.off");
  std::ofstream out(path);
  const int n = 20;
  out << "OFF\n" << (n + 1) * (n + 1) << " " << 2 * n * n << " 0\n";
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      const double x = -0.8 + 1.6 * i / n, y = -0.8 + 1.6 * j / n;
      out << 5.0 + x << " " << 5.0 + y << " " << 0.5 * std::exp(-((x - 0.4) * (x - 0.4) + y * y) * 8.0) << "\n";
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      out << "3 " << a << " " << b << " " << d << "\n3 " << a << " " << d << " " << c << "\n";
    }
  return path;
}

// The pixels of frame that differ from the background frame, in the middle of the view (the texts and the
// corner axes left out): how many, and the rectangle they fill.
struct DrawnArea {
  int count = 0, left = 1 << 30, right = -1, bottom = 1 << 30, top = -1;
};
DrawnArea Drawn(const std::vector<unsigned char>& frame, const std::vector<unsigned char>& background) {
  DrawnArea a;
  for (int y = 100; y < gViewHeight - 20; ++y)
    for (int x = 100; x < gViewWidth - 100; ++x) {
      const size_t i = (static_cast<size_t>(y) * gViewWidth + x) * 3;
      if (std::abs(frame[i] - background[i]) + std::abs(frame[i + 1] - background[i + 1]) +
              std::abs(frame[i + 2] - background[i + 2]) <= 30)
        continue;
      ++a.count;
      a.left = std::min(a.left, x);
      a.right = std::max(a.right, x);
      a.bottom = std::min(a.bottom, y);
      a.top = std::max(a.top, y);
    }
  return a;
}

// A quiet frame of the model: no info texts, axes or cube, which are not the model's.
std::vector<unsigned char> QuietFrame() {
  const bool info = GetViewToggle(kToggleInfo), axes = GetViewToggle(kToggle3DAxis);
  const float axisSize = gAxisSize;
  SetViewToggle(kToggleInfo, false);
  SetViewToggle(kToggle3DAxis, false);
  gAxisSize = 0.0f;
  std::vector<unsigned char> frame = DrawnViewFrame();
  SetViewToggle(kToggleInfo, info);
  SetViewToggle(kToggle3DAxis, axes);
  gAxisSize = axisSize;
  return frame;
}

std::vector<unsigned char> EmptyFrame() {
  const int drawModel = gRenderFlags.drawModel;
  gRenderFlags.drawModel = 0;
  std::vector<unsigned char> frame = QuietFrame();
  gRenderFlags.drawModel = drawModel;
  return frame;
}

}  // namespace

TEST_F(ViewFraming, AnOpenedModelIsFramedWhereverItsBoxLies) {
  const std::string centred = DiscFile("disc_origin.xyz", 0.0, 0.0, 0.0);
  const std::string plate = PlateFile();
  enum class Middle { Origin, BoxCentre };
  struct Case {
    const char* name;
    std::string path;
    bool barycentre;  // Import; false: Import without Barycenter
    Middle middle;    // what shows in the middle of the view
    bool likeTheCentredDisc;
    bool thenComputeBarycenter = false;
  } cases[] = {
      {"a disc about the origin", centred, true, Middle::Origin, false},
      {"the disc about (5, 5, 0)", DiscFile("disc_5_5_0.xyz", 5.0, 5.0, 0.0), true, Middle::BoxCentre, true},
      {"17 points at y 0.6 .. 1.0", SeventeenPointsFile(), true, Middle::BoxCentre, false},
      {"the disc about (50, -30, 20)", DiscFile("disc_far.xyz", 50.0, -30.0, 20.0), true, Middle::BoxCentre, true},
      {"a mesh about (5, 5, 0) opened without Barycenter", plate, false, Middle::BoxCentre, false},
      // Import moved its barycentre to the origin: the view looks at the origin, as it always did.
      {"the mesh opened by Import", plate, true, Middle::Origin, false},
      // Far from the origin, many points: the barycentre moved to the origin is theirs, where the view looks.
      {"1,000,000 vertices about (1000, 2000, 500) opened by Import",
       GridPlyFile("grid_far.ply", 1000.0, 2000.0, 500.0, 1000), true, Middle::Origin, false},
      {"300,000 points about (1000, 2000, 500), then Compute Barycenter",
       CubeCloudFile("cloud_far.xyz", 1000.0, 2000.0, 500.0, 300000), true, Middle::Origin, false, true},
  };
  std::vector<unsigned char> background, centredDisc;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseWhatTheTestOpened();
    if (c.barycentre)
      OpenFileFromShell(c.path.c_str());
    else
      ASSERT_EQ(OpenModelFile(c.path.c_str(), false), 1);
    ASSERT_GT(gVertexCount, 0);
    if (c.thenComputeBarycenter) PickMenu("Rendering/Translate, Rotate, Scale/Compute Barycenter");
    // A fresh window's first frame, Info and its axes on as the program starts.
    DrawnViewFrame();
    const Float3 middle = c.middle == Middle::Origin ? Float3{} : BoxCentre();
    EXPECT_LT(FromTheMiddle(middle), 1.0);
    const ShownBox box = ShownModelBox();
    EXPECT_GE(box.left, 0.0);
    EXPECT_LE(box.right, gViewWidth);
    EXPECT_GE(box.bottom, 0.0);
    EXPECT_LE(box.top, gViewHeight);
    // Framed as a model of its size is, not a dot far off.
    EXPECT_GT(box.right - box.left, gViewWidth / 4.0);

    const std::vector<unsigned char> frame = QuietFrame();
    if (background.empty()) background = EmptyFrame();
    if (c.path == centred) centredDisc = frame;
    if (c.likeTheCentredDisc) {
      // The same disc elsewhere shows as the one about the origin does (its points may fall on pixels next to
      // those: their coordinates differ in the last digits).
      const DrawnArea there = Drawn(frame, background), here = Drawn(centredDisc, background);
      ASSERT_GT(here.count, 2000);
      EXPECT_NEAR(there.count, here.count, here.count / 50);
      EXPECT_NEAR(there.left, here.left, 2);
      EXPECT_NEAR(there.right, here.right, 2);
      EXPECT_NEAR(there.bottom, here.bottom, 2);
      EXPECT_NEAR(there.top, here.top, 2);
    }
  }
}

TEST_F(ViewFraming, ACloudTurnsAboutItsCentreAndResetViewFramesItAgain) {
  const std::string path = DiscFile("disc_5_5_0.xyz", 5.0, 5.0, 0.0);
  OpenFileFromShell(path.c_str());
  ASSERT_EQ(gVertexCount, 3000);
  // The points stay where the file has them.
  const double golden = M_PI * (3.0 - std::sqrt(5.0)), r = 0.8 * std::sqrt(0.5 / 3000), a = golden * 1;
  EXPECT_NEAR(gVertices[0].x, 5.0 + r, 1e-5);
  EXPECT_NEAR(gVertices[1].y, 5.0 + 0.8 * std::sqrt(1.5 / 3000) * std::sin(a), 1e-5);
  DrawnViewFrame();
  const Float3 centre = BoxCentre();
  ASSERT_LT(FromTheMiddle(centre), 1.0);
  // A left drag turns it about its centre, which stays in the middle.
  HandleMouseButton(0, 0, 300, 300, 0);
  HandleMouseMotion(420, 360);
  HandleMouseButton(0, 1, 420, 360, 0);
  DrawnViewFrame();
  EXPECT_NE(gViewCamera.rotX, 0.0f);
  EXPECT_LT(FromTheMiddle(centre), 1.0);
  // Panned and zoomed away, then Reset View from the View menu and from the popup menu.
  for (const std::function<void()>& reset : std::vector<std::function<void()>>{
           [] { PickMenu("View/Reset View"); }, [] { OnPopupResetView(98); }}) {
    gViewCamera.panX = 40.0f;
    gViewCamera.zoomOffset = 30.0f;
    DrawnViewFrame();
    EXPECT_GT(FromTheMiddle(centre), gViewWidth / 2.0);
    reset();
    DrawnViewFrame();
    EXPECT_LT(FromTheMiddle(centre), 1.0);
  }
  // Moved by Translate it moves in the view, as a mesh does; Reset View frames it where it went.
  TranslateModel(1.0, 0.0, 0.0, ModelPart::All);
  DrawnViewFrame();
  const Float3 moved = BoxCentre();
  EXPECT_GT(FromTheMiddle(moved), 20.0);
  EXPECT_LT(FromTheMiddle(centre), 1.0);
  PickMenu("View/Reset View");
  DrawnViewFrame();
  EXPECT_LT(FromTheMiddle(moved), 1.0);
  // "Compute Barycenter" moves it onto the origin, and the view looks there.
  CenterAtBarycenter();
  DrawnViewFrame();
  EXPECT_LT(FromTheMiddle(Float3{}), 1.0);
}

TEST_F(ViewFraming, AModelMadeFromTheCurrentOneStaysWhereItWasAndAnotherOneIsFramed) {
  const std::string path = DiscFile("disc_5_5_0.xyz", 5.0, 5.0, 0.0);
  OpenFileFromShell(path.c_str());
  DrawnViewFrame();
  const Float3 framed = BoxCentre();
  ASSERT_LT(FromTheMiddle(framed), 1.0);
  // Moved a little, then triangulated: the mesh made from the cloud does not jump to its own centre.
  TranslateModel(0.3, 0.0, 0.0, ModelPart::All);
  ASSERT_EQ(TriangulateModel2D(), 1);
  ASSERT_GT(gTriangleCount, 0);
  DrawnViewFrame();
  EXPECT_LT(FromTheMiddle(framed), 1.0);
  EXPECT_GT(FromTheMiddle(BoxCentre()), 20.0);
  // A picture opened in its place, without Barycenter (a mesh about the origin), is framed.
  const std::string picture = TestTempFile("picture.png");
  ASSERT_TRUE(cv::imwrite(picture, cv::Mat(60, 80, CV_8UC3, cv::Scalar(40, 200, 90))));
  ASSERT_EQ(OpenModelFile(picture.c_str(), false), 1);
  DrawnViewFrame();
  EXPECT_LT(FromTheMiddle(Float3{}), 1.0);
  const ShownBox box = ShownModelBox();
  EXPECT_GE(box.left, 0.0);
  EXPECT_LE(box.right, gViewWidth);
}

TEST_F(ViewFraming, PickingAndDeletingOnAnOffOriginCloudActOnThePointsUnderTheCursor) {
  // A square of 17 x 17 points 0.1 apart about (5, 5, 0), seen from the front.
  const std::string path = TestTempFile("square_5_5_0.xyz");
  {
    std::ofstream out(path);
    for (int j = 0; j < 17; ++j)
      for (int i = 0; i < 17; ++i) out << 4.2 + 0.1 * i << " " << 4.2 + 0.1 * j << " 0\n";
  }
  OpenFileFromShell(path.c_str());
  ASSERT_EQ(gVertexCount, 289);
  ASSERT_TRUE(GetViewToggle(kTogglePoints));
  SetViewPreset(ViewPreset::Front);
  DrawnViewFrame();
  // Ctrl + click on a point picks that point (window y from the top).
  for (int v : {0, 144, 150, 288}) {
    const Float3 p = gVertices[v];
    const Point2 w = Projected(p);
    const Float3 picked = PickModelPoint(static_cast<int>(w.x), gViewHeight - 1 - static_cast<int>(w.y));
    EXPECT_NEAR(picked.x, p.x, 0.02f) << v;
    EXPECT_NEAR(picked.y, p.y, 0.02f) << v;
    EXPECT_NEAR(picked.z, p.z, 0.02f) << v;
  }
  // Alt + drag from the left edge of the view to between the columns at x 4.9 and 5.0, the whole height.
  SetVertexPicking(true);
  const int edge = static_cast<int>(Projected(Float3{4.95f, 5.0f, 0.0f}).x);
  HandleMouseButton(0, 0, 0, 1, FL_ALT);
  HandleMouseMotion(edge, gViewHeight - 2);
  DrawnViewFrame();
  HandleMouseButton(0, 1, edge, gViewHeight - 2, FL_ALT);
  EXPECT_EQ(gPickedVertexCount, 8 * 17);
  DeletePickedVerticesCommand();
  ASSERT_EQ(gVertexCount, 289 - 8 * 17);
  for (int v = 0; v < gVertexCount; ++v) ASSERT_GT(gVertices[v].x, 4.95f) << v;
}

namespace {

Fl_Window* ShownWindowTitled(const char* title) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && std::strcmp(w->label(), title) == 0) return w;
  return nullptr;
}

// A square of 17 x 17 points 0.1 apart about (cx, cy, 0).
std::string SquareFile(const std::string& name, double cx, double cy) {
  const std::string path = TestTempFile(name);
  std::ofstream out(path);
  for (int j = 0; j < 17; ++j)
    for (int i = 0; i < 17; ++i) out << cx - 0.8 + 0.1 * i << " " << cy - 0.8 + 0.1 * j << " 0\n";
  return path;
}

// Alt+Shift drag from corner to corner of the front view, as a user picks everything in sight.
void DragPickRectangleOverTheView() {
  SetViewPreset(ViewPreset::Front);
  DrawnViewFrame();
  HandleMouseButton(0, 0, 0, 1, FL_ALT | FL_SHIFT);
  HandleMouseMotion(gViewWidth - 2, gViewHeight - 2);
  DrawnViewFrame();
  HandleMouseButton(0, 1, gViewWidth - 2, gViewHeight - 2, FL_ALT | FL_SHIFT);
}

}  // namespace

// "Remove Selected Points" switched on, then File > Import: its window still shows "Press to ON"
// lit, and a Shift+Alt+drag over the model opened selects its points, as the light says.
TEST_F(ViewFraming, PickingSwitchedOnStaysOnAcrossAnImport) {
  OpenFileFromShell(SquareFile("before_import.xyz", 5.0, 5.0).c_str());
  ASSERT_EQ(gVertexCount, 289);
  PickMenu("Rendering/Data Reduction/Remove Selected Points");
  Fl_Window* tool = ShownWindowTitled("Pick And Delete Vertices");
  ASSERT_NE(tool, nullptr);
  auto* light = FindWidget<Fl_Light_Button>(tool, "Press to ON");
  ASSERT_NE(light, nullptr);
  light->value(1);  // as a click switches it
  light->do_callback();
  ASSERT_EQ(gPickVerticesOn, 1);

  gFileDialogOverride = AnswerDialogPaths;
  gDialogPaths = {SquareFile("imported.xyz", -3.0, 2.0)};
  PickMenu("File/Import");
  ASSERT_EQ(gCurrentFilePath, gDialogPaths[0]);
  ASSERT_EQ(gVertexCount, 289);
  EXPECT_EQ(light->value(), 1);
  DragPickRectangleOverTheView();
  EXPECT_EQ(light->value() != 0, gPickVerticesOn != 0);
  EXPECT_EQ(gPickedVertexCount, 289);
  tool->do_callback();
  Fl::check();
}

// The same for "Remove Selected Triangles" across File > Import of a mesh.
TEST_F(ViewFraming, TrianglePickingSwitchedOnStaysOnAcrossAnImport) {
  auto gridFile = [](const std::string& name, double cx) {
    const std::string path = TestTempFile(name);
    std::ofstream out(path);
    out << "OFF\n25 32 0\n";
    for (int j = 0; j < 5; ++j)
      for (int i = 0; i < 5; ++i) out << cx - 1.0 + 0.5 * i << " " << -1.0 + 0.5 * j << " 0\n";
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) {
        const int a = j * 5 + i;
        out << "3 " << a << " " << a + 1 << " " << a + 6 << "\n3 " << a << " " << a + 6 << " " << a + 5 << "\n";
      }
    return path;
  };
  OpenFileFromShell(gridFile("grid_before.off", 4.0).c_str());
  ASSERT_EQ(gTriangleCount, 32);
  PickMenu("Rendering/Data Reduction/Remove Selected Triangles");
  Fl_Window* tool = ShownWindowTitled("Pick And Delete Triangles");
  ASSERT_NE(tool, nullptr);
  auto* light = FindWidget<Fl_Light_Button>(tool, "Press to ON");
  ASSERT_NE(light, nullptr);
  light->value(1);
  light->do_callback();
  ASSERT_EQ(gPickTrianglesOn, 1);

  gFileDialogOverride = AnswerDialogPaths;
  gDialogPaths = {gridFile("grid_imported.off", -2.0)};
  PickMenu("File/Import");
  ASSERT_EQ(gCurrentFilePath, gDialogPaths[0]);
  EXPECT_EQ(light->value(), 1);
  DragPickRectangleOverTheView();
  EXPECT_EQ(gPickedTriangleCount, 32);
  tool->do_callback();
  SetTrianglePicking(false);
  Fl::check();
}
