// The virtual scanner's core without a display: the capture schedule of a cycle, the
// setups, the geometry readouts, the import and its fit into -4 .. 4 (PLY, OBJ, other
// extensions, failures), the scaling rotations, and a cycle's end on synthetic frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "scan/PhaseMaps.h"
#include "scan/PhaseTo3D.h"
#include "scan/ScanGrid.h"
#include "scan/ScanState.h"
#include "scan/VirtualScanner.h"
#include "tests/support/FileContents.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

// Fixture that starts and ends every test with no model held and the scanner back at its default
// placement, so no test sees another's model, setup or camera view through the shared globals.
class VirtualScannerCore : public testing::Test {
 protected:
  void SetUp() override {
    FreeVirtualScanModel();
    ResetVirtualScannerPlacement();
    // The import reports the loaded model's size through this sink; the tests compare gOriginal
    // with strings such as "W=50.00 \nH=50.00 \nD=25.00".
    gVirtualOriginalSink = [](const std::string& text) { gOriginal = text; };
    gOriginal.clear();
  }
  void TearDown() override {
    FreeVirtualScanModel();
    ResetVirtualScannerPlacement();
    gVirtualOriginalSink = nullptr;
  }
  // Static so the sink's lambda, which captures nothing, can still write it; SetUp clears it
  // before each test.
  static inline std::string gOriginal;
};

// ---- the schedule ---------------------------------------------------------------------------

TEST_F(VirtualScannerCore, ScheduleBindsCapturesAndEndsAtMultiplesOfTheDelay) {
  // G is the pass counter and F the delay in passes between steps; the rest is the step expected
  // at that pass.
  struct Row {
    int G, F;
    int bind, frame;
    bool away, ends;
  };
  // The sentinel for "leave the currently bound texture as it is", returned at every pass that is
  // not a multiple of F.
  const int keep = VirtualCycleStep::kKeepTexture;
  // At a multiple, k = G / F picks the step. For example, G = 20 and F = 4 give k = 5, which binds
  // pattern 1, captures frame 5 and moves the model away. k = 10 ends the cycle, and G = 41 is
  // past that. F = 0 acts as F = 1, and a negative G keeps the texture.
  const Row rows[] = {
      {0, 4, keep, 0, false, false},  {3, 4, keep, 0, false, false}, {4, 4, 2, 1, false, false},
      {8, 4, 3, 2, false, false},     {12, 4, 4, 3, false, false},   {16, 4, 0, 4, false, false},
      {20, 4, 1, 5, true, false},     {24, 4, 2, 6, false, false},   {28, 4, 3, 7, false, false},
      {32, 4, 4, 8, false, false},    {36, 4, 1, 9, false, false},   {40, 4, keep, 0, false, true},
      {41, 4, keep, 0, false, false}, {1, 1, 2, 1, false, false},    {10, 1, keep, 0, false, true},
      {5, 0, 1, 5, true, false},      {-1, 4, keep, 0, false, false},
  };
  // The G/F pair is streamed with each check so a failing row can be named.
  for (const Row& r : rows) {
    const VirtualCycleStep s = VirtualCycleStepAt(r.G, r.F);
    EXPECT_EQ(s.bindPattern, r.bind) << r.G << "/" << r.F;
    EXPECT_EQ(s.captureFrame, r.frame) << r.G << "/" << r.F;
    EXPECT_EQ(s.moveModelAway, r.away) << r.G << "/" << r.F;
    EXPECT_EQ(s.cycleEnds, r.ends) << r.G << "/" << r.F;
  }
}

// Plays whole cycles as the view does (a capture reads the previous pass's picture) and
// checks what each frame shows: patterns 1-4, none, then 1-4 on the plane alone.
TEST_F(VirtualScannerCore, EveryFrameShowsThePatternBoundAtThePreviousMultiple) {
  // What one pass drew: the bound pattern and whether the model was still in the scene.
  struct Picture {
    int pattern;
    bool modelPresent;
  };
  // F = 1 puts the move-away pass right before the next capture, which is the case the presence
  // check below singles out.
  for (int F : {1, 2, 4, 7}) {
    int G = 0, bound = 1;  // the previous cycle ended on pattern 1
    bool modelAway = false;
    Picture previous{bound, true};
    // Slot 0 stays unused, because a captureFrame of 0 means no capture. Pattern -5 marks a slot
    // that was never filled.
    std::vector<Picture> frames(10, Picture{-5, false});
    int passes = 0, cyclesEnded = 0;
    while (cyclesEnded < 2) {
      const VirtualCycleStep s = VirtualCycleStepAt(G, F);
      // The capture stores the previous pass's picture before this pass's bind changes it, as the
      // view does.
      if (s.captureFrame) frames[s.captureFrame] = previous;
      if (s.bindPattern != VirtualCycleStep::kKeepTexture) bound = s.bindPattern;
      // The picture is taken before moveModelAway applies, so the pass that moves the model still
      // draws it.
      const Picture drawn{bound, !modelAway};
      if (s.moveModelAway) modelAway = true;
      // Ending a cycle brings the model back. G is set to -1 so the increment below starts the
      // next cycle at pass 0.
      if (s.cycleEnds) {
        modelAway = false;
        G = -1;
        ++cyclesEnded;
        // A cycle runs passes 0 to 10F inclusive, for example 41 passes when F = 4.
        if (cyclesEnded == 1) { EXPECT_EQ(passes + 1, 10 * F + 1) << "F " << F; }
      }
      ++G;
      ++passes;
      previous = drawn;
    }
    // Frame k shows the pattern bound at multiple k - 1. Frame 1 shows the 1 left by the previous
    // cycle, frame 5 shows the 0 bound at k = 4, and frames 6 to 9 show 1 to 4 again.
    const int expected[10] = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4};
    for (int k = 1; k <= 9; ++k) {
      EXPECT_EQ(frames[k].pattern, expected[k]) << "F " << F << " frame " << k;
      // With F = 1 the first reference frame comes from the pass that still drew the model.
      const bool present = k <= 5 || (F == 1 && k == 6);
      EXPECT_EQ(frames[k].modelPresent, present) << "F " << F << " frame " << k;
    }
  }
}

// ---- setups and geometry ---------------------------------------------------------------------

TEST_F(VirtualScannerCore, SetupTableSetsOneFlagAndMovesCameraAndProjector) {
  // One row per menu label, giving the setup flag it should raise, the horizontal and collimating
  // switches, and the expected camera and projector positions.
  struct Row {
    const char* label;
    int setup;
    int horizontal, collimating;
    Float3 camera, projector;
  };
  const Row rows[] = {
      {"   1 - Aligned Camera (Perspective)", 1, 0, 0, {0, 0, 200}, {-60, 0, 200}},
      {"   2 - Aligned Camera (Perspective)", 2, 0, 0, {0, 0, 200}, {-60, 0, 200}},
      {"   3 - Aligned Projector (Perspective)", 3, 0, 0, {-60, 0, 200}, {0, 0, 200}},
      {"   4 - Aligned Camera (Collimating)", 4, 0, 1, {0, 0, 200}, {-60, 0, 200}},
      {"   5 - Aligned Laser (Collimating)", 5, 0, 1, {-60, 0, 200}, {0, 0, 200}},
      {"   Horizontal Patterns - Aligned Camera (Perspective)", 1, 1, 0, {0, 0, 200}, {0, -60, 200}},
  };
  for (const Row& r : rows) {
    // Start from the state another row left behind: every other flag must be cleared.
    gSetupType = SetupType{1, 1, 1, 1, 1};
    gVirtualScanner.horizontalPatterns = 1;
    gScanState.collimatingSetup = 1;
    ASSERT_TRUE(SelectVirtualSetupByLabel(r.label)) << r.label;
    const int flags[5] = {gSetupType.setup1, gSetupType.setup2, gSetupType.setup3, gSetupType.setup4,
                          gSetupType.setup5};
    // Exactly one flag is 1: the one whose number matches the row.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(flags[i], i + 1 == r.setup ? 1 : 0) << r.label << " setup " << i + 1;
    EXPECT_EQ(gVirtualScanner.horizontalPatterns, r.horizontal) << r.label;
    EXPECT_EQ(gScanState.collimatingSetup, r.collimating) << r.label;
    const Float3& c = gVirtualScanner.cameraPosition;
    const Float3& p = gVirtualScanner.projectorPosition;
    EXPECT_TRUE(c.x == r.camera.x && c.y == r.camera.y && c.z == r.camera.z) << r.label;
    EXPECT_TRUE(p.x == r.projector.x && p.y == r.projector.y && p.z == r.projector.z) << r.label;
  }
  // Labels that do not match exactly must change nothing. That includes the one without the
  // leading spaces, an empty label and nullptr.
  const SetupType before = gSetupType;
  for (const char* other : {"Phase-to-Coordinates Conv. Algorithms", "1 - Aligned Camera (Perspective)", ""})
    EXPECT_FALSE(SelectVirtualSetupByLabel(other)) << other;
  EXPECT_FALSE(SelectVirtualSetupByLabel(nullptr));
  EXPECT_EQ(gSetupType.setup1, before.setup1);
  // The projector's y is still the -60 left by the horizontal row, which shows the rejected labels
  // did not move it.
  EXPECT_EQ(gVirtualScanner.projectorPosition.y, -60.0f);
}

// Default placement gives a 60 baseline and a 200 distance. The view angle is twice atan of a
// half-width of 6 over that distance, and the near plane is 200 / 6.
TEST_F(VirtualScannerCore, GeometryReadoutsFollowThePlacement) {
  VirtualScannerState s;
  VirtualGeometry g = ComputeVirtualGeometry(s);
  EXPECT_FLOAT_EQ(g.D, 60.0f);
  EXPECT_FLOAT_EQ(g.L, 200.0f);
  EXPECT_NEAR(g.cameraAngle, 2.0 * std::atan(6.0 / 200.0) * 180.0 / M_PI, 1e-4);
  EXPECT_FLOAT_EQ(g.cameraNear, 200.0f / 6.0f);
  EXPECT_FLOAT_EQ(g.cameraFar, g.cameraNear + 10000.0f);
  EXPECT_FLOAT_EQ(g.aspect, 1.0f);
  // With horizontal patterns the baseline comes from the projector's y offset (25). The
  // projector's angle uses its own distance of 100.
  s.projectorPosition = Float3{-60, -25, 100};
  s.horizontalPatterns = 1;
  s.frameWidth = 640;
  s.frameHeight = 480;
  g = ComputeVirtualGeometry(s);
  EXPECT_FLOAT_EQ(g.D, 25.0f);
  EXPECT_NEAR(g.projectorAngle, 2.0 * std::atan(6.0 / 100.0) * 180.0 / M_PI, 1e-4);
  EXPECT_FLOAT_EQ(g.aspect, 640.0f / 480.0f);
  // A square frame gives a plane width of 12, and 640 × 480 gives 16, which is 12 × 640 / 480.
  EXPECT_FLOAT_EQ(VirtualPlaneWidth(640, 480), 16.0f);
  EXPECT_FLOAT_EQ(VirtualPlaneWidth(512, 512), 12.0f);
}

// ---- import and fit ----------------------------------------------------------------------------

void WritePly(const std::string& path, const MeshData& mesh, Float3 shift, float scale) {
  // Writes an ASCII PLY with 3-index faces. Each vertex is scaled and shifted, with z also halved,
  // so a unit sphere becomes an ellipsoid of half-extents 25, 25 and 12.5 at scale 25.
  std::ofstream f(path);
  f << "ply\nformat ascii 1.0\nelement vertex " << mesh.vertices.size()
    << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << mesh.triangles.size()
    << "\nproperty list uchar int vertex_indices\nend_header\n";
  for (const Float3& v : mesh.vertices)
    f << v.x * scale + shift.x << " " << v.y * scale + shift.y << " " << v.z * 0.5f * scale + shift.z << "\n";
  for (const Int3& t : mesh.triangles) f << "3 " << t.v0 << " " << t.v1 << " " << t.v2 << "\n";
}

// Largest absolute coordinate over all held vertices. It returns 0 when no model is held.
float LargestAbsCoordinate() {
  float m = 0.0f;
  for (int i = 0; i < gVirtualScanner.modelVertexCount; ++i) {
    const Float3& v = gVirtualScanner.modelVertices[i];
    m = std::max({m, std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
  }
  return m;
}

// The upper-case extension still goes to the PLY reader. The shift of (100, -40, 7) must be
// removed by centring.
TEST_F(VirtualScannerCore, ImportedPlyIsCentredAndFittedIntoPlusMinusFour) {
  const std::string path = TestTempFile("ellipsoid.PLY");
  WritePly(path, MakeIcosphere(2, 1.0f), Float3{100, -40, 7}, 25.0f);
  ASSERT_EQ(ImportVirtualScanModelFile(path), VirtualImportResult::Read);
  const VirtualScannerState& s = gVirtualScanner;
  // A level-2 icosphere has 10 × 4² + 2 = 162 vertices and 20 × 16 = 320 triangles.
  EXPECT_EQ(s.modelVertexCount, 162);
  EXPECT_EQ(s.modelTriangleCount, 320);
  // The largest half-extent, 25 in x and y, maps to exactly 4 after the fit.
  EXPECT_NEAR(LargestAbsCoordinate(), 4.0f, 1e-4f);
  // The loaded box keeps the size as loaded (a sphere of radius 25 squashed to 12.5 in Z).
  EXPECT_NEAR(s.loadedBoxMax.x - s.loadedBoxMin.x, 50.0f, 1e-3f);
  EXPECT_NEAR(s.loadedBoxMax.z - s.loadedBoxMin.z, 25.0f, 1e-3f);
  // The loaded box is centred: its min and max sum to zero even though the file was shifted by 100
  // in x.
  EXPECT_NEAR(s.loadedBoxMax.x + s.loadedBoxMin.x, 0.0f, 1e-3f);
  EXPECT_EQ(gOriginal, "W=50.00 \nH=50.00 \nD=25.00");
  // Face and vertex normals of the fitted model point outwards.
  for (int i = 0; i < s.modelVertexCount; ++i) {
    const Float3& v = s.modelVertices[i];
    const Float3& n = s.modelVertexNormals[i];
    EXPECT_GT(v.x * n.x + v.y * n.y + v.z * n.z, 0.0f);
  }
}

// The four vertices span 2 in x, 2 in y and 1 in z, which the size string below reports. The faces
// use the v/vt form.
TEST_F(VirtualScannerCore, ObjWithMoreTextureCoordinatesThanVerticesImports) {
  // Four vertices, two triangles, and many more "vt" lines than vertices: the reader
  // writes every one of them into the scratch array.
  const std::string path = TestTempFile("quad.obj");
  {
    std::ofstream f(path);
    f << "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 1\n";
    for (int i = 0; i < 40; ++i) f << "vt " << i * 0.01 << " 0.5\n";
    f << "f 1/1 2/2 3/3\nf 1/4 3/5 4/6\n";
  }
  ASSERT_EQ(ImportVirtualScanModelFile(path), VirtualImportResult::Read);
  EXPECT_EQ(gVirtualScanner.modelVertexCount, 4);
  EXPECT_EQ(gVirtualScanner.modelTriangleCount, 2);
  EXPECT_NEAR(LargestAbsCoordinate(), 4.0f, 1e-4f);
  EXPECT_EQ(gOriginal, "W=2.00 \nH=2.00 \nD=1.00");
}

// A face that crosses itself is fanned, and said, as File > Import says it.
TEST_F(VirtualScannerCore, AFaceThatCrossesItselfIsTold) {
  // In each file, the four-vertex face visits (0,0), (1,1), (1,0) and (0,1), so its edges cross.
  // It is fanned into two triangles, which with the plain triangle gives 3. The PLY indices are
  // zero-based and the OBJ ones one-based.
  const std::pair<const char*, std::string> files[] = {
      {"bowtie.obj", "v 0 0 0\nv 1 1 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3 4\nf 1 3 5\n"},
      {"bowtie.ply",
       "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
       "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
       "0 0 0\n1 1 0\n1 0 0\n0 1 0\n0 0 1\n4 0 1 2 3\n3 0 2 4\n"},
  };
  for (const auto& [name, text] : files) {
    SCOPED_TRACE(name);
    const std::string path = TestTempFile(name);
    ASSERT_TRUE(WriteWholeFile(path, text));
    Ui().Clear();
    ASSERT_EQ(ImportVirtualScanModelFile(path), VirtualImportResult::Read);
    EXPECT_EQ(gVirtualScanner.modelTriangleCount, 3);
    // The crossing is reported as exactly one warning, with nothing else shown.
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_TRUE(Ui().HasMessage("Warning", "1 face of the file crosses itself")) << Ui().messages[0].text;
  }
}

// An unread extension with no model held does nothing. The test never writes model.stl or
// notread.xyz.
TEST_F(VirtualScannerCore, OtherExtensionsRefitTheHeldModelOrDoNothing) {
  EXPECT_EQ(ImportVirtualScanModelFile(TestTempFile("model.stl")), VirtualImportResult::Nothing);
  const std::string path = TestTempFile("cube.ply");
  WritePly(path, MakeUnitCube(), Float3{0, 0, 0}, 10.0f);
  ASSERT_EQ(ImportVirtualScanModelFile(path), VirtualImportResult::Read);
  // Scaling by 0.25 takes the fitted cube from 4 down to 1. Importing an unread extension
  // afterwards refits the held model back to 4.
  ApplyVirtualModelScalingValues(0.25f, 0, 0, 0);
  EXPECT_NEAR(LargestAbsCoordinate(), 1.0f, 1e-4f);
  EXPECT_EQ(ImportVirtualScanModelFile(TestTempFile("notread.xyz")), VirtualImportResult::Refitted);
  EXPECT_NEAR(LargestAbsCoordinate(), 4.0f, 1e-4f);
}

// A tetrahedron is held first, so each failed import can be checked to leave its four vertices and
// first coordinate untouched.
TEST_F(VirtualScannerCore, ABadFileIsToldAndKeepsTheModelHeld) {
  const std::string good = TestTempFile("good.ply");
  WritePly(good, MakeTetrahedron(), Float3{0, 0, 0}, 1.0f);
  ASSERT_EQ(ImportVirtualScanModelFile(good), VirtualImportResult::Read);
  const Float3 first = gVirtualScanner.modelVertices[0];

  const std::string badPly = TestTempFile("bad.ply");
  ASSERT_TRUE(WriteWholeFile(
      badPly, "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
              "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 9\n"));
  const std::string badObj = TestTempFile("bad.obj");
  ASSERT_TRUE(WriteWholeFile(badObj, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n"));
  // An index past the vertex range (9 of 0..3), an OBJ index past its three vertices (7), and a
  // missing file, which gets the generic message.
  const std::pair<std::string, const char*> bad[] = {
      {badPly, "face 0 names vertex 9, but the file's vertices are numbered 0 to 3"},
      {badObj, "line 4 names vertex 7 in a face"},
      {TestTempFile("missing.ply"), "File data doesn't match or incompatible"},
  };
  for (const auto& [path, said] : bad) {
    Ui().Clear();
    EXPECT_EQ(ImportVirtualScanModelFile(path), VirtualImportResult::Failed) << path;
    EXPECT_TRUE(Ui().HasMessage("Error", said)) << path;
    ASSERT_EQ(gVirtualScanner.modelVertexCount, 4) << path;
    EXPECT_EQ(gVirtualScanner.modelVertices[0].x, first.x) << path;
  }

  // A reader that names what it refuses is the one message: no second, vaguer one after it.
  const std::string wordObj = TestTempFile("word.obj");
  ASSERT_TRUE(WriteWholeFile(wordObj, "v 0 0 0\nv 1 zero 0\nv 0 1 0\nf 1 2 3\n"));
  const std::string fractionPly = TestTempFile("fraction.ply");
  ASSERT_TRUE(WriteWholeFile(
      fractionPly, "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                   "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1.7 2\n"));
  const struct {
    std::string path;
    const char* named;  // the line and the value the reader found
  } namedFaults[] = {
      {wordObj, "line 2 holds \"zero\", which is not a number"},
      {fractionPly, "line 13 holds \"1.7\", which is not a vertex index"},
  };
  // A reader that names the bad line gives exactly one error, and it is not the generic one.
  for (const auto& c : namedFaults) {
    Ui().Clear();
    EXPECT_EQ(ImportVirtualScanModelFile(c.path), VirtualImportResult::Failed) << c.path;
    ASSERT_EQ(Ui().messages.size(), 1u) << c.path;
    EXPECT_EQ(Ui().messages[0].text.find("File data doesn't match"), std::string::npos) << Ui().messages[0].text;
    EXPECT_NE(Ui().messages[0].text.find(c.named), std::string::npos) << Ui().messages[0].text;
    EXPECT_EQ(gVirtualScanner.modelVertexCount, 4) << c.path;
  }
}

// ---- scaling ---------------------------------------------------------------------------------

TEST_F(VirtualScannerCore, ScalingRotationsTurnAboutEachAxis) {
  // Angles are in degrees. Each row turns one point about the axes given.
  struct Row {
    Float3 in;
    float ax, ay, az;
    Float3 out;
  };
  // For the last row, 90 degrees about X takes (0,1,0) to (0,0,-1), and 90 about Y then takes that
  // to (1,0,0), matching the single-axis rows above.
  const Row rows[] = {
      {{0, 1, 0}, 90, 0, 0, {0, 0, -1}},  {{0, 0, 1}, 90, 0, 0, {0, 1, 0}},
      {{1, 0, 0}, 0, 90, 0, {0, 0, 1}},   {{0, 0, 1}, 0, 90, 0, {-1, 0, 0}},
      {{1, 0, 0}, 0, 0, 90, {0, -1, 0}},  {{0, 1, 0}, 0, 0, 90, {1, 0, 0}},
      {{1, 2, 3}, 0, 0, 0, {1, 2, 3}},    {{1, 0, 0}, 0, 0, 180, {-1, 0, 0}},
      // X first, then Y, then Z.
      {{0, 1, 0}, 90, 90, 0, {1, 0, 0}},
  };
  for (const Row& r : rows) {
    Float3 p = r.in;
    RotateVirtualPoints(&p, 1, r.ax, r.ay, r.az);
    EXPECT_NEAR(p.x, r.out.x, 1e-5f) << r.ax << " " << r.ay << " " << r.az;
    EXPECT_NEAR(p.y, r.out.y, 1e-5f) << r.ax << " " << r.ay << " " << r.az;
    EXPECT_NEAR(p.z, r.out.z, 1e-5f) << r.ax << " " << r.ay << " " << r.az;
  }
}

TEST_F(VirtualScannerCore, ScalingDoublesTheModelAndKeepsOriginal) {
  // With no model held, scaling returns false.
  EXPECT_FALSE(ApplyVirtualModelScalingValues(2.0f, 0, 0, 0));
  const std::string path = TestTempFile("sphere.ply");
  WritePly(path, MakeIcosphere(1, 1.0f), Float3{0, 0, 0}, 3.0f);
  ASSERT_EQ(ImportVirtualScanModelFile(path), VirtualImportResult::Read);
  const std::string original = gOriginal;
  // Scale 2 with a 30-degree turn about Z. The fitted radius 4 in XY becomes 8, and z is unchanged
  // by a turn about Z.
  ASSERT_TRUE(ApplyVirtualModelScalingValues(2.0f, 0, 0, 30));
  EXPECT_LE(LargestAbsCoordinate(), 8.0001f);
  for (int i = 0; i < gVirtualScanner.modelVertexCount; ++i) {
    const Float3& v = gVirtualScanner.modelVertices[i];
    // Radius 4 before (the sphere was squashed in Z only by the fixture writer, so test in XY).
    if (std::fabs(v.z) < 1e-4f) { EXPECT_NEAR(std::hypot(v.x, v.y), 8.0f, 1e-3f); }
  }
  // Scaling does not report a new original size; the text from the import stands.
  EXPECT_EQ(gOriginal, original);
  // Face normals follow the turned model.
  const Int3& t = gVirtualScanner.modelTriangles[0];
  // Centroid of the first triangle. A positive dot product with its face normal shows the normals
  // were turned with the vertices.
  const Float3 c{(gVirtualScanner.modelVertices[t.v0].x + gVirtualScanner.modelVertices[t.v1].x +
                  gVirtualScanner.modelVertices[t.v2].x) / 3,
                 (gVirtualScanner.modelVertices[t.v0].y + gVirtualScanner.modelVertices[t.v1].y +
                  gVirtualScanner.modelVertices[t.v2].y) / 3,
                 (gVirtualScanner.modelVertices[t.v0].z + gVirtualScanner.modelVertices[t.v1].z +
                  gVirtualScanner.modelVertices[t.v2].z) / 3};
  const Float3& n = gVirtualScanner.modelFaceNormals[0];
  EXPECT_GT(c.x * n.x + c.y * n.y + c.z * n.z, 0.0f);
}

// ---- the end of a cycle and the conversion -----------------------------------------------------

TEST_F(VirtualScannerCore, FrameFileNamesAreNumberedFromZero) {
  // The file number is 1000000 + index − 1, so frame 1 is o_1000000 and frame 9 is o_1000008.
  EXPECT_EQ(VirtualFrameFileName("/d/", 1), "/d/CapturedImages/o_1000000.bmp");
  EXPECT_EQ(VirtualFrameFileName("/d/", 9), "/d/CapturedImages/o_1000008.bmp");
}

// The nine frames of a cycle: a ramp of 1/16 cycle per column, the object shifted by a
// quarter cycle; the reference frames unlit (a flat grey) left of darkColumns.
void MakeCycleFrames(cv::Mat frames[kVirtualFrameCount], int w, int h, int darkColumns = 0) {
  // k = 0..3 are the object frames with shifts 0..3 quarter-periods, k = 4 is a flat 200, and k =
  // 5..8 are the reference frames with the same shifts. Unlike the schedule's 1-based frames,
  // these are 0-based.
  for (int k = 0; k < kVirtualFrameCount; ++k) {
    frames[k].create(h, w, CV_8UC3);
    const int pattern = k < 4 ? k : (k == 4 ? -1 : k - 5);
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const double shift = pattern * M_PI / 2.0;
        // The object adds 0.25 cycle to the phase. At column 4 with pattern 0 the phase is 2π(4/16
        // + 0.25) = π, giving 127 + 100·cos π = 27.
        const double phase = 2.0 * M_PI * (c / 16.0 + (k < 5 ? 0.25 : 0.0));
        double v = pattern < 0 ? 200.0 : 127.0 + 100.0 * std::cos(phase + shift);
        if (k > 4 && c < darkColumns) v = 30.0;
        frames[k].at<cv::Vec3b>(r, c) = cv::Vec3b(cv::saturate_cast<uchar>(v), cv::saturate_cast<uchar>(v),
                                                  cv::saturate_cast<uchar>(v));
      }
  }
}

// Interior pixels, 2 in from each edge, that both maps unwrapped must differ by the quarter-cycle
// shift, which reads as 0.25. The sign is not checked.
TEST_F(VirtualScannerCore, CycleEndWrapsAndUnwrapsObjectAndReference) {
  const int w = 64, h = 48;
  ASSERT_EQ(AllocateObjectPhaseMaps(w, h), 1);
  AllocateReferencePhaseMaps(w, h);
  AllocateDisplayPhaseMaps(w, h);
  AllocateWrappedReferenceCopy(w, h);
  cv::Mat frames[kVirtualFrameCount];
  MakeCycleFrames(frames, w, h);
  ASSERT_TRUE(WrapAndUnwrapVirtualFrames(frames, 0.01f, UnwrapMethod::QualityGuided));
  int marked = 0;
  for (int r = 2; r < h - 2; ++r)
    for (int c = 2; c < w - 2; ++c) {
      if (gObjectMaps.markerMap.at<float>(r, c) != kUnwrappedMarker) continue;
      ++marked;
      const float delta = gObjectMaps.phase.at<float>(r, c) - gReferenceMaps.phase.at<float>(r, c);
      ASSERT_NEAR(std::fabs(delta), 0.25f, 0.02f) << r << "," << c;
    }
  // More than half of the interior pixels must have been unwrapped.
  EXPECT_GT(marked, (w - 4) * (h - 4) / 2);
  // Frames of another size convert nothing.
  frames[3] = cv::Mat(10, 10, CV_8UC3, cv::Scalar::all(0));
  EXPECT_FALSE(WrapAndUnwrapVirtualFrames(frames, 0.01f, UnwrapMethod::QualityGuided));
  ReleaseScanPhaseMaps();
}

// Where the reference plane is unlit the object is still unwrapped; with every method
// those pixels make no points, as the reference was not unwrapped there.
TEST_F(VirtualScannerCore, PointsComeOnlyFromPixelsUnwrappedInTheReferenceToo) {
  // The first 20 columns are dark in the reference frames only.
  const int w = 160, h = 136, dark = 20;  // "Flood-Fill" needs a 128 x 128 block
  cv::Mat frames[kVirtualFrameCount];
  MakeCycleFrames(frames, w, h, dark);
  for (UnwrapMethod method :
       {UnwrapMethod::QualityGuided, UnwrapMethod::FloodFill, UnwrapMethod::MultiLevel, UnwrapMethod::Linear}) {
    SCOPED_TRACE(static_cast<int>(method));
    // Each method gets a fresh grid and fresh phase maps, so one method's markers cannot leak into
    // the next.
    gScanImageWidth = w;
    gScanImageHeight = h;
    ASSERT_EQ(AllocateScanGrid(), 1);
    ReleaseScanPhaseMaps();
    AllocateObjectPhaseMaps(w, h);
    AllocateReferencePhaseMaps(w, h);
    AllocateDisplayPhaseMaps(w, h);
    AllocateWrappedReferenceCopy(w, h);
    ASSERT_TRUE(WrapAndUnwrapVirtualFrames(frames, 0.01f, method));
    // Counts object pixels unwrapped under the dark reference columns before conversion.
    int objectInDark = 0;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < dark; ++c) objectInDark += gObjectMaps.markerMap.at<float>(r, c) == kUnwrappedMarker;
    const VirtualScanSetup setup;
    const ReferenceSetup& p = setup.reference;
    // Converts using the default virtual setup's reference parameters. The return value is the
    // number of points made.
    const int count = PhaseToPointsWithReference(gScanVertices, gVertexColors, p.P, p.D, 0.0f, p.L, p.W, p.H, p.X,
                                                 p.Y, p.Z, 1, false);
    EXPECT_GT(count, (w - dark) * h / 3);
    // After conversion no dark-column pixel is still marked, even where the object was unwrapped
    // before.
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < dark; ++c) {
        ASSERT_NE(gObjectMaps.markerMap.at<float>(r, c), kUnwrappedMarker) << r << "," << c;
      }
    }
    // The nonzero markers afterwards are exactly the pixels that produced points.
    EXPECT_EQ(cv::countNonZero(gObjectMaps.markerMap), count);
    if (method == UnwrapMethod::QualityGuided) {
      EXPECT_GT(objectInDark, dark * h / 2);  // the fixture's point
    }
  }
  ReleaseScanPhaseMaps();
  // Restores the system and the global image size that this test changed.
  ResetSystem(true);
  gScanImageWidth = gScanImageHeight = 40000;
}

TEST_F(VirtualScannerCore, OverviewViewsMakeNoPoints) {
  gScanState.renderingOn = 1;
  gPointCloudRendering = 1;
  // Views 2 to 4 make no points, even with rendering and point-cloud rendering switched on.
  for (int view : {2, 3, 4}) {
    gVirtualScanner.cameraView = view;
    EXPECT_EQ(ComputeVirtualScanPoints(VirtualScanSetup()), 0) << view;
  }
  // Puts back the view and switches this test changed.
  gVirtualScanner.cameraView = 1;
  gScanState.renderingOn = 0;
  gPointCloudRendering = 0;
}

TEST_F(VirtualScannerCore, StartStopNeedsTheScannersOwnFrames) {
  // With all pattern images released the scanner's view does not exist.
  ReleaseAllPatternImages();
  EXPECT_FALSE(VirtualScannerViewExists());
  // A generated float pattern in the first slot is not the scanner's view.
  gFringePatterns[0] = cv::Mat(8, 8, CV_32FC1, cv::Scalar(0.5));
  EXPECT_FALSE(VirtualScannerViewExists());
  // Only after the scanner's own object frames are allocated does the view count as existing.
  AllocateVirtualObjectFrames(8, 8);
  EXPECT_TRUE(VirtualScannerViewExists());
  ReleaseAllPatternImages();
}

}  // namespace
