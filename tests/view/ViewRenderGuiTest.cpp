// Frames drawn by DisplayScene in a real GLUT view under Xvfb, read back and checked
// for properties (no golden images).
#include <gtest/gtest.h>

#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>
#include <string>
#include <vector>

#include <vtkPolyData.h>

#include <opencv2/core.hpp>

#include <FL/Fl_Group.H>

#include "app/MainWindow.h"
#include "app/Settings.h"
#include "app/widgets/SliderWidgets.h"
#include "app/model/Model.h"
#include "app/model/VtkConversions.h"
#include "app/seam/UserInterface.h"
#include "processing/MeshProcessing.h"
#include "processing/ProcessingFrame.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/UiRecorder.h"
#include "tests/view/ViewTestSupport.h"
#include "view/ImageTextures.h"
#include "view/Lighting.h"
#include "view/ModelBuffers.h"
#include "app/model/RenderFlags.h"
#include "view/Shaders.h"
#include "view/TextureState.h"
#include "view/ViewCamera.h"
#include "view/ViewFrame.h"

namespace {

// Fixture for the render tests: each test opens the shared GLUT window and starts from
// ResetViewForTest. The red-over-blue gradient makes every background pixel a known colour, so
// model pixels can be told apart by colour or by comparison with Empty().
class ViewRender : public testing::Test {
 protected:
  void SetUp() override {
    OpenViewTestWindow();
    ResetViewForTest();
    // A quiet frame: no texts, no axes; each test switches on what it looks at.
    SetViewToggle(kToggleInfo, false);
    SetViewToggle(kToggle3DAxis, false);
    gAxisSize = 0.0f;
    // Red at the top, blue at the bottom.
    gBackgroundColorTop[0] = 1.0f;
    gBackgroundColorTop[1] = gBackgroundColorTop[2] = 0.0f;
    gBackgroundColorBottom[0] = gBackgroundColorBottom[1] = 0.0f;
    gBackgroundColorBottom[2] = 1.0f;
  }
  void TearDown() override {
    ResetViewForTest();
    HideViewTestWindow();
  }

  // Renders one frame with model drawing switched off and then puts the caller's drawModel value
  // back. The result is the background-only reference that CountDifferent and the per-pixel checks
  // compare against.
  Frame Empty() {
    const int drawModel = gRenderFlags.drawModel;
    gRenderFlags.drawModel = 0;
    Frame f = RenderFrame();
    gRenderFlags.drawModel = drawModel;
    return f;
  }
};

// Checks each channel separately against its own absolute tolerance. For example, (250, 3, 8) is
// near (255, 0, 0) with the default of 10, but (240, 0, 0) is not.
bool Near(const Rgb& c, int r, int g, int b, int tolerance = 10) {
  return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}

// Row 0 of a Frame is the bottom of the view, so the top colour is expected at row height - 1.
// Halfway up, a linear blend of 255 red and 255 blue gives about (128, 0, 128), which is why the
// tolerance there is 12.
TEST_F(ViewRender, BackgroundGradientRunsFromTopToBottomColour) {
  const Frame f = RenderFrame();
  const int x = f.width / 2;
  EXPECT_TRUE(Near(f.At(x, f.height - 1), 255, 0, 0)) << f.At(x, f.height - 1).r;
  EXPECT_TRUE(Near(f.At(x, 0), 0, 0, 255)) << f.At(x, 0).b;
  const Rgb middle = f.At(x, f.height / 2);
  EXPECT_TRUE(Near(middle, 128, 0, 128, 12)) << middle.r << " " << middle.b;
}

// At least one pixel in twenty must differ from the empty frame, so at 640x480 that is more than
// 15360 pixels. The corner check compares with the same corner of the empty frame rather than with
// a fixed colour.
TEST_F(ViewRender, ShadedCubeCoversTheCentreInBothShadingPaths) {
  ShowMeshInView(MakeUnitCube());
  const Frame background = Empty();
  for (bool smooth : {false, true}) {
    SetViewToggle(kToggleShading, smooth);
    const Frame f = RenderFrame();
    const Rgb centre = f.At(f.width / 2, f.height / 2);
    // Lit grey, not the purple of the gradient behind it.
    EXPECT_GT(centre.g, 60) << (smooth ? "smooth" : "flat");
    EXPECT_LT(std::abs(centre.r - centre.g), 30);
    EXPECT_GT(f.CountDifferent(background), f.width * f.height / 20);
    // The corners stay background: the eye stands far enough away.
    EXPECT_TRUE(Near(f.At(0, f.height - 1), background.At(0, f.height - 1).r, background.At(0, f.height - 1).g,
                     background.At(0, f.height - 1).b));
  }
  // The loop ends with Shading on, so the flat-shading flag is expected to be cleared by then.
  EXPECT_EQ(gRenderFlags.flatShading, 0);
}

// Zooming in makes the filled icosahedron cover many pixels, so its outline of thin lines must
// stay under half that count.
TEST_F(ViewRender, WireframeCoversFarFewerPixelsThanTheFilledMesh) {
  ShowMeshInView(MakeIcosphere(0, 1.0f));
  gViewCamera.zoomOffset = -2.0f;
  const Frame background = Empty();
  const int filled = RenderFrame().CountDifferent(background);
  SetViewToggle(kToggleWireframe, true);
  const int lines = RenderFrame().CountDifferent(background);
  EXPECT_GT(lines, 0);
  EXPECT_LT(lines * 2, filled);
  // Hidden lines off removes the back edges: fewer line pixels still.
  SetViewToggle(kToggleHiddenLines, false);
  const int frontLines = RenderFrame().CountDifferent(background);
  EXPECT_GT(frontLines, 0);
  EXPECT_LT(frontLines, lines);
}

// A pixel counts as drawn when its channels differ from the background by 60 or more in total.
// Each drawn pixel must lie within 4 pixels in x and in y of some projected vertex, measured from
// the pixel centre at x + 0.5.
TEST_F(ViewRender, PointsModeDrawsOnlyNearTheVertexProjections) {
  ShowMeshInView(MakeIcosphere(1, 1.0f));
  SetViewToggle(kTogglePoints, true);
  gPointSize = 3.0f;
  const Frame background = Empty();
  const Frame f = RenderFrame();
  // Where the vertices land on screen.
  GLdouble projection[16], modelView[16];
  GLint viewport[4];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  for (int i = 0; i < 16; ++i) modelView[i] = gSceneModelView.m[i];
  std::vector<std::pair<double, double>> spots;
  for (int i = 0; i < gVertexCount; ++i) {
    double x, y, z;
    gluProject(gVertices[i].x, gVertices[i].y, gVertices[i].z, modelView, projection, viewport, &x, &y, &z);
    spots.push_back({x, y});
  }
  int drawn = 0, stray = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const Rgb a = f.At(x, y), b = background.At(x, y);
      if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 60) continue;
      ++drawn;
      bool near = false;
      for (const auto& s : spots)
        if (std::fabs(s.first - (x + 0.5)) < 4.0 && std::fabs(s.second - (y + 0.5)) < 4.0) near = true;
      if (!near) ++stray;
    }
  EXPECT_GT(drawn, gVertexCount / 2);
  EXPECT_EQ(stray, 0);
  // Point size is restored only at the end of the test, so it stays changed if a check above
  // aborts the test.
  gPointSize = 1.5f;
}

// With a detail step of 3, vertices 0, 3, 6, and so on must show a point. A skipped vertex is
// checked only when it lies 6 or more pixels from every drawn vertex, so a neighbouring 3-pixel
// point cannot cover it.
TEST_F(ViewRender, PointDetailStepDrawsEveryStepthVertexOnly) {
  ShowMeshInView(MakeIcosphere(1, 1.0f));
  SetViewToggle(kTogglePoints, true);
  gPointSize = 3.0f;
  // The main window's point-detail slider at 3 (its callback sets the value the view reads).
  gPointDetail = 3;
  const Frame background = Empty();
  const Frame f = RenderFrame();
  GLdouble projection[16], modelView[16];
  GLint viewport[4];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  for (int i = 0; i < 16; ++i) modelView[i] = gSceneModelView.m[i];
  std::vector<std::pair<double, double>> spots(gVertexCount);
  for (int i = 0; i < gVertexCount; ++i) {
    double z;
    gluProject(gVertices[i].x, gVertices[i].y, gVertices[i].z, modelView, projection, viewport, &spots[i].first,
               &spots[i].second, &z);
  }
  // The projected coordinates are truncated to whole pixels before sampling both frames.
  auto drawnAt = [&](const std::pair<double, double>& s) {
    const Rgb a = f.At(static_cast<int>(s.first), static_cast<int>(s.second));
    const Rgb b = background.At(static_cast<int>(s.first), static_cast<int>(s.second));
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) >= 60;
  };
  int drawnSteps = 0, checkedOthers = 0;
  for (int i = 0; i < gVertexCount; ++i) {
    if (i % 3 == 0) {
      drawnSteps += drawnAt(spots[i]);
      continue;
    }
    // A skipped vertex far from every drawn one shows the background.
    bool isolated = true;
    for (int j = 0; j < gVertexCount; j += 3)
      if (std::hypot(spots[i].first - spots[j].first, spots[i].second - spots[j].second) < 6.0) isolated = false;
    if (!isolated) continue;
    ++checkedOthers;
    EXPECT_FALSE(drawnAt(spots[i])) << "vertex " << i;
  }
  EXPECT_GE(drawnSteps, 10);
  EXPECT_GE(checkedOthers, 5);
  gPointSize = 1.5f;
  gPointDetail = 1;
}

// Black dots with light ones over them (0.8 grey in the mesh pass).
TEST_F(ViewRender, DotsMarkTheVerticesInBlackAndWhite) {
  ShowMeshInView(MakeIcosphere(1, 1.0f));
  gBackgroundColorTop[0] = 0.0f;
  gBackgroundColorTop[1] = 0.5f;  // green behind
  gBackgroundColorBottom[2] = 0.0f;
  gBackgroundColorBottom[1] = 0.5f;
  auto count = [](const Frame& f, bool white) {
    int n = 0;
    for (int y = 0; y < f.height; ++y)
      for (int x = 0; x < f.width; ++x) {
        const Rgb c = f.At(x, y);
        if (white ? (c.r > 190 && c.g > 190 && c.b > 190) : (c.r < 20 && c.g < 20 && c.b < 20)) ++n;
      }
    return n;
  };
  const Frame plain = RenderFrame();
  SetViewToggle(kToggleDots, true);
  const Frame dots = RenderFrame();
  EXPECT_GT(count(dots, false), count(plain, false) + 20);
  EXPECT_GT(count(dots, true), count(plain, true) + 20);
}

// Green vertex colours must beat red and blue by 60 at the centre, in both the flat and the smooth
// path.
TEST_F(ViewRender, ColouredModelShowsItsColoursWithColorsOn) {
  ShowMeshInView(MakeUnitCube());
  AllocateColorArray();
  for (int i = 0; i < gVertexCount; ++i) gVertexColors[i] = ColorRGBA{0.1f, 0.9f, 0.1f, 1.0f};
  EnableVertexColors(gVertexCount);
  for (bool smooth : {false, true}) {
    SetViewToggle(kToggleShading, smooth);
    const Rgb centre = RenderFrame().At(gViewWidth / 2, gViewHeight / 2);
    EXPECT_GT(centre.g, centre.r + 60) << (smooth ? "smooth" : "flat");
    EXPECT_GT(centre.g, centre.b + 60);
  }
  // "Colors" off, as the menu item does it: colours hidden and the default material again
  // (colour tracking has changed the material).
  gColorsShown = 0;
  MakeViewContextCurrent();
  ApplyMaterial(&kDefaultMaterial);
  const Rgb grey = RenderFrame().At(gViewWidth / 2, gViewHeight / 2);
  EXPECT_LT(std::abs(grey.g - grey.r), 30);
}

// A command that drops the model's colours leaves a model drawn in the material, in each drawing
// path: the colours drawn before it are neither the material now nor the colour a shader is given.
TEST_F(ViewRender, AModelWhoseColoursACommandDroppedIsDrawnInTheMaterial) {
  InstallShaders();
  struct Command {
    const char* name;
    bool (*run)();
  };
  const Command commands[] = {
      {"quadric decimation", [] { return DecimateModel(0, 0, 1, DecimationParameters()); }},
      {"a rebuild without colours",
       [] {
         vtkSmartPointer<vtkPolyData> data;
         return ConvertArraysToPolyData(gVertices, gTriangles, nullptr, gVertexCount, gTriangleCount, data) &&
                ReplaceModelByRebuild(data, RebuildOptions());
       }},
  };
  enum Path { kFlat, kSmooth, kShader };
  for (const Command& command : commands)
    for (Path path : {kFlat, kSmooth, kShader}) {
      SCOPED_TRACE(std::string(command.name) + (path == kFlat ? ", flat" : path == kSmooth ? ", smooth" : ", shader"));
      ShowMeshInView(MakeIcosphere(3, 1.0f));
      SetViewToggle(kToggleShading, path != kFlat);
      // Shaders are switched off first so a program from the previous shader case does not carry
      // into the flat or smooth case.
      DisableShaders();
      if (path == kShader) EnableDefaultShader();
      const Rgb plain = RenderFrame().At(gViewWidth / 2, gViewHeight / 2);
      EXPECT_LT(std::abs(plain.r - plain.b), 20);

      // An existing colour array is reused; one is allocated only when the model has none.
      if (!gVertexColors) AllocateColorArray();
      for (int i = 0; i < gVertexCount; ++i) gVertexColors[i] = ColorRGBA{0.6f, 0.1f, 0.7f, 1.0f};
      EnableVertexColors(gVertexCount);
      const Rgb purple = RenderFrame().At(gViewWidth / 2, gViewHeight / 2);
      EXPECT_GT(purple.b, purple.g + 60);

      ASSERT_TRUE(command.run());
      EXPECT_EQ(gVertexColors, nullptr);
      const Rgb after = RenderFrame().At(gViewWidth / 2, gViewHeight / 2);
      EXPECT_LT(std::abs(after.r - plain.r), 25) << after.r << " " << after.g << " " << after.b;
      EXPECT_LT(std::abs(after.g - plain.g), 25);
      EXPECT_LT(std::abs(after.b - plain.b), 25);
    }
  DisableShaders();
}

// Counts cyan pixels: green and blue above 120, red below 60, and green and blue within 60 of each
// other. On the black background set by the test, none are expected before the bounding box is on.
int CountCyan(const Frame& f) {
  int n = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const Rgb c = f.At(x, y);
      if (c.g > 120 && c.b > 120 && c.r < 60 && std::abs(c.g - c.b) < 60) ++n;
    }
  return n;
}

TEST_F(ViewRender, BoundingBoxLinesArePresentWithBBoxOn) {
  ShowMeshInView(MakeIcosphere(1, 1.0f));
  gBackgroundColorTop[0] = 0.0f;
  gBackgroundColorBottom[2] = 0.0f;  // black behind
  EXPECT_EQ(CountCyan(RenderFrame()), 0);
  SetViewToggle(kToggleBBox, true);
  EXPECT_GT(CountCyan(RenderFrame()), 100);
}

// Besides requiring more than 50 red pixels, the test expects the centre not to be red, so the red
// must be an outline rather than a fill.
TEST_F(ViewRender, SilhouetteDrawsARedOutlineAroundTheModel) {
  ShowMeshInView(MakeIcosphere(2, 1.0f));
  gBackgroundColorTop[0] = 0.0f;
  gBackgroundColorBottom[2] = 0.0f;
  gRenderFlags.showSilhouette = 1;
  const Frame f = RenderFrame();
  int red = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const Rgb c = f.At(x, y);
      if (c.r > 200 && c.g < 40 && c.b < 40) ++red;
    }
  EXPECT_GT(red, 50);
  const Rgb centre = f.At(f.width / 2, f.height / 2);
  EXPECT_FALSE(centre.r > 200 && centre.g < 40);
}

// The view frames a model about its box's centre when the box does not hold the origin: the same model
// moved away shows as it does about the origin, with what is drawn over it.
TEST_F(ViewRender, AModelAwayFromTheOriginShowsAsItDoesAboutIt) {
  gBackgroundColorTop[0] = 0.0f;
  gBackgroundColorBottom[2] = 0.0f;
  struct Case {
    const char* name;
    void (*show)();
  } cases[] = {
      {"the mesh", [] {}},
      {"its points", [] { SetViewToggle(kTogglePoints, true); }},
      {"the parallel projection", [] { gViewCamera.parallel = 1; }},
      {"the grid", [] { SetViewToggle(kToggleGrids, true); }},
      {"the bounding box", [] { SetViewToggle(kToggleBBox, true); }},
      {"the silhouette", [] { gRenderFlags.showSilhouette = 1; }},
      {"a texture projected onto it",
       [] {
         // The texture is an 8-pixel checker. Blocks where (x/8 + y/8) is even are red, since the
         // Mat is BGR, and the others are green; for example x = 8, y = 0 gives 1, which is green.
         cv::Mat squares(64, 64, CV_8UC3, cv::Scalar(0, 0, 255));
         for (int y = 0; y < 64; ++y)
           for (int x = 0; x < 64; ++x)
             if ((x / 8 + y / 8) % 2) squares.at<cv::Vec3b>(y, x) = cv::Vec3b(0, 255, 0);
         gModelTexture = CreateTextureFromImage(squares);
         gViewCamera.projectiveTexture = 1;
       }},
  };
  const MeshData about = MakeIcosphere(2, 1.0f);
  MeshData away = about;
  for (Float3& v : away.vertices) v = Float3{v.x + 5.0f, v.y - 30.0f, v.z + 20.0f};
  Frame plain;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frames[2];
    for (int i = 0; i < 2; ++i) {
      ShowMeshInView(i == 0 ? about : away);
      c.show();
      frames[i] = RenderFrame();
      SetViewToggle(kTogglePoints, false);
      SetViewToggle(kToggleGrids, false);
      SetViewToggle(kToggleBBox, false);
      gRenderFlags.showSilhouette = 0;
      DeleteTexture(&gModelTexture);
      gViewCamera.projectiveTexture = 0;
    }
    // Each case must differ from the first case, the plain mesh, by more than 50 pixels. The
    // shifted frame must match the centred one to within a twentieth of the drawn pixels, so 4000
    // drawn pixels allow fewer than 200 differences.
    const int drawn = frames[0].CountDifferent(Empty());
    ASSERT_GT(drawn, 300);  // the silhouette is an outline
    if (plain.rgb.empty())
      plain = frames[0];
    else
      EXPECT_GT(frames[0].CountDifferent(plain), 50);  // it shows
    // Edges may fall on the next pixel: the coordinates differ in their last digits.
    EXPECT_LT(frames[1].CountDifferent(frames[0]), drawn / 20);
  }
}

// Only the middle half of the frame in each direction is searched, so the dark pixels counted lie
// on the sphere's surface rather than the background.
TEST_F(ViewRender, MeshEdgesDarkenTheSurface) {
  ShowMeshInView(MakeIcosphere(2, 1.0f));
  SetViewToggle(kToggleShading, true);
  auto dark = [](const Frame& f) {
    int n = 0;
    for (int y = f.height / 4; y < 3 * f.height / 4; ++y)
      for (int x = f.width / 4; x < 3 * f.width / 4; ++x) {
        const Rgb c = f.At(x, y);
        if (c.r < 45 && c.g < 45 && c.b < 45) ++n;
      }
    return n;
  };
  const int plain = dark(RenderFrame());
  SetViewToggle(kToggleMesh, true);
  EXPECT_GT(dark(RenderFrame()), plain + 100);
}

// Bright means all channels are over 150. The box from (0, 0) to (150, 30) covers the bottom rows
// where the info text is drawn.
TEST_F(ViewRender, InfoTextCornerAxesAndOriginAxesAppear) {
  ShowMeshInView(MakeUnitCube());
  gBackgroundColorTop[0] = 0.0f;
  gBackgroundColorBottom[2] = 0.0f;
  auto bright = [](const Frame& f, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const Rgb c = f.At(x, y);
        if (c.r > 150 && c.g > 150 && c.b > 150) ++n;
      }
    return n;
  };
  const Frame quiet = RenderFrame();
  EXPECT_EQ(bright(quiet, 0, 0, 150, 30), 0);
  // Info: the status line at row 5 and the frame rate at row 20 in light grey text.
  SetViewToggle(kToggleInfo, true);
  const Frame info = RenderFrame();
  EXPECT_GT(bright(info, 0, 0, 150, 30), 20);
  // The status text names flat shading because the Shading toggle stays off in this test.
  EXPECT_STREQ(gStatusText, "Flat shading is running.");
  // The info cube at the bottom right.
  EXPECT_GT(bright(info, gViewWidth - 60, 5, gViewWidth, 65), 10);
  SetViewToggle(kToggleInfo, false);
  // Corner axes around (35, 65): coloured arrows.
  SetViewToggle(kToggle3DAxis, true);
  const Frame axes = RenderFrame();
  // Any channel above 60 counts as coloured. On the black background, only the corner axes can
  // light up the region x 0 to 80, rows 30 to 110.
  int coloured = 0;
  for (int y = 30; y < 110; ++y)
    for (int x = 0; x < 80; ++x) {
      const Rgb c = axes.At(x, y);
      if (c.r > 60 || c.g > 60 || c.b > 60) ++coloured;
    }
  EXPECT_GT(coloured, 30);
}

TEST_F(ViewRender, ViewPresetsTurnTheModelView) {
  ShowMeshInView(MakeUnitCube());
  SetViewPreset(ViewPreset::Top);
  RenderFrame();
  // +90 degrees about X: y goes to z.
  EXPECT_NEAR(gSceneModelView.m[6], 1.0f, 1e-5);
  EXPECT_NEAR(gSceneModelView.m[9], -1.0f, 1e-5);
  SetViewPreset(ViewPreset::Back);
  RenderFrame();
  // Both m[0] and m[10] at -1 mean a half turn about Y.
  EXPECT_NEAR(gSceneModelView.m[0], -1.0f, 1e-5);
  EXPECT_NEAR(gSceneModelView.m[10], -1.0f, 1e-5);
  // Pan and turn are applied after the preset.
  SetViewPreset(ViewPreset::Front);
  gViewCamera.panX = 0.25f;
  RenderFrame();
  // m[12] is the x translation, which must equal panX exactly because Front adds no turn of its
  // own.
  EXPECT_NEAR(gSceneModelView.m[12], 0.25f, 1e-6);
}

TEST_F(ViewRender, PickingFindsTheModelSurfaceAndNothingBesideIt) {
  ShowMeshInView(MakeUnitCube());
  SetViewPreset(ViewPreset::Front);
  RenderFrame();
  // Front face of the cube at z = 0.5 under the centre of the view.
  const Float3 p = PickModelPoint(gViewWidth / 2, gViewHeight / 2);
  EXPECT_NEAR(p.z, 0.5f, 0.02f);
  EXPECT_NEAR(p.x, 0.0f, 0.05f);
  // A pixel near the corner, where the cube does not cover the view, is expected to unproject to
  // (0, 0, 0).
  const Float3 none = UnprojectWindowPoint(2, 2);
  EXPECT_EQ(none.x, 0.0f);
  EXPECT_EQ(none.y, 0.0f);
  EXPECT_EQ(none.z, 0.0f);
}

}  // namespace
