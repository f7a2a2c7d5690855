// Tables and formats of the view without a display: palette, colour chooser
// conversions, material presets, box texture coordinates, labels, grid, shader files.
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <tuple>

#include "app/Settings.h"
#include "platform/ShellHelpers.h"
#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"
#include "tests/view/ViewTestSupport.h"
#include "view/Lighting.h"
#include "view/ModelBuffers.h"
#include "view/ModelDrawing.h"
#include "view/ObjectPalette.h"
#include "view/Overlays.h"
#include "app/model/RenderFlags.h"
#include "view/Shaders.h"
#include "view/ViewCallbacks.h"

namespace {

// Each test runs with headless_ alive from start to end, and ResetViewForTest runs on both sides
// so that counts, toggles and arrays set by one test do not carry into the next. The shader tests
// below expect shaders to be refused while it is held.
class ViewData : public testing::Test {
 protected:
  void SetUp() override { ResetViewForTest(); }
  void TearDown() override { ResetViewForTest(); }
  WithoutOpenGL2 headless_;
};

TEST_F(ViewData, PaletteEntriesAndLookup) {
  ColorRGBA* palette = CreateObjectPalette();
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(palette[0].r, 0.6f);
  EXPECT_EQ(palette[0].a, 1.0f);
  const float first[5][3] = {{0.65f, 0.9169f, 0.5724f},
                             {0.5478f, 0.4358f, 0.6962f},
                             {0.4464f, 0.5705f, 0.8145f},
                             {0.3281f, 0.6827f, 0.9961f},
                             {0.0041f, 0.8467f, 0.6334f}};
  for (int i = 1; i <= 5; ++i) {
    EXPECT_EQ(palette[i].r, first[i - 1][0]) << i;
    EXPECT_EQ(palette[i].g, first[i - 1][1]) << i;
    EXPECT_EQ(palette[i].b, first[i - 1][2]) << i;
  }
  std::set<std::tuple<float, float, float>> distinct;
  for (int i = 1; i < kObjectPaletteSize; ++i) {
    const ColorRGBA& c = palette[i];
    EXPECT_EQ(c.a, 1.0f);
    for (float v : {c.r, c.g, c.b}) {
      EXPECT_GE(v, 0.0021f) << i;
      EXPECT_LE(v, 0.9961f) << i;
      // Each component must have four decimal places at most: 0.9169 times 10000 is 9169, so
      // within 0.01 of a whole number.
      EXPECT_NEAR(v * 10000.0f, static_cast<float>(static_cast<int>(v * 10000.0f + 0.5f)), 1e-2) << i;
    }
    distinct.insert({c.r, c.g, c.b});
  }
  // The loop runs from entry 1, so entry 0, the 0.6 grey, is not counted among the 99 distinct
  // triples.
  EXPECT_EQ(distinct.size(), 99u);
  // Object 99 still takes a palette entry; object 100 gets random components.
  gObjectPalette = palette;
  EXPECT_EQ(ObjectColor(99).r, palette[99].r);
  // Seeding makes the random colour repeatable. Only its range and alpha are checked.
  std::srand(1);
  const ColorRGBA random = ObjectColor(100);
  EXPECT_GE(random.r, 0.0f);
  EXPECT_LE(random.r, 0.9999f);
  EXPECT_EQ(random.a, 1.0f);
  gObjectPalette = nullptr;
  // The palette comes back from new[], and the caller owns it.
  delete[] palette;
}

TEST_F(ViewData, PaletteOutOfMemoryIsReportTwoAndEndsTheProgram) {
  // With the counter at 0 the palette's allocation fails. The failure is reported as #2 and ends
  // in a ShutdownRequested throw. The counter goes back to -1 so that later allocations behave
  // normally.
  gFailAllocationAfter = 0;
  EXPECT_THROW(CreateObjectPalette(), ShutdownRequested);
  EXPECT_TRUE(Ui().HasMessage("Memory Allocation Error - #2", "RAM memory is not enough"));
  gFailAllocationAfter = -1;
}

int gChooserCalls = 0;
unsigned char gChooserStart[3];
// Stands in for the colour dialog. It records the start colour it was handed, answers orange (255,
// 128, 0) and returns 1 as an OK would.
int ScriptedChooser(const char* title, unsigned char* r, unsigned char* g, unsigned char* b) {
  ++gChooserCalls;
  EXPECT_STREQ(title, "New color:");
  gChooserStart[0] = *r;
  gChooserStart[1] = *g;
  gChooserStart[2] = *b;
  *r = 255;
  *g = 128;
  *b = 0;
  return 1;
}
// A cancel: it returns 0 and writes nothing.
int CancellingChooser(const char*, unsigned char*, unsigned char*, unsigned char*) { return 0; }

TEST_F(ViewData, PickColorStartsFromTheCallersColourAndReturnsZeroToOne) {
  const float black[3] = {0, 0, 0};
  EXPECT_EQ(StartColorForChooser(black), static_cast<unsigned>(FL_BLACK));
  const float grey[3] = {192.7f, 192.2f, 192.0f};
  // Components are cut, not rounded: 192.7 becomes 192 (0xc0), and the three bytes are packed into
  // the high bytes as an FLTK RGB colour.
  EXPECT_EQ(StartColorForChooser(grey), 0xc0c0c000u);
  // The global chooser is swapped for the scripted one and put back at the end.
  auto* saved = gColorChooser;
  gColorChooser = ScriptedChooser;
  float out[3] = {-1, -1, -1};
  // The 0 to 255 answer is scaled to 0 to 1: 255 gives 1.0, 128 gives 128/255 = 0.50196, and 0
  // gives 0.
  EXPECT_EQ(PickColor(grey, out), 1);
  EXPECT_EQ(gChooserStart[0], 192);
  EXPECT_EQ(gChooserStart[2], 192);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_NEAR(out[1], 0.50196f, 1e-5);
  EXPECT_FLOAT_EQ(out[2], 0.0f);
  unsigned char r, g, b;
  // The chosen colour is also left in FLTK colour index 16.
  Fl::get_color(16, r, g, b);
  EXPECT_EQ(r, 255);
  EXPECT_EQ(g, 128);
  EXPECT_EQ(PickColor(black, out), 1);
  EXPECT_EQ(gChooserStart[0], 0);
  // Cancel leaves the caller's colour alone.
  gColorChooser = CancellingChooser;
  float untouched[3] = {0.1f, 0.2f, 0.3f};
  // A cancel returns 0, and the output array keeps its old values.
  EXPECT_EQ(PickColor(grey, untouched), 0);
  EXPECT_EQ(untouched[1], 0.2f);
  gColorChooser = saved;
}

TEST_F(ViewData, MaterialPresetsAsTheMenuGivesThem) {
  EXPECT_STREQ(kMaterialPresets[0].label, "0.   My Mat");
  EXPECT_STREQ(kMaterialPresets[10].label, "10.  Polished Gold");
  EXPECT_STREQ(kMaterialPresets[20].label, "20.  Black_Rubber");
  EXPECT_STREQ(kMaterialPresets[21].label, "22.  NoNe");  // there is no 21
  // The default material is the same object as preset 1, not a copy. A change to either shows in
  // both.
  EXPECT_EQ(&kDefaultMaterial, &kMaterialPresets[1].preset);
  struct Row {
    int index;
    float ambient0, diffuse1, specular2, alpha, shininess;
  } rows[] = {
      {1, 0.0f, 0.6f, 0.4f, 1.0f, 32.0f},           {2, 0.25f, 0.4f, 0.5774597f, 1.0f, 25.800003f},
      {3, 0.329412f, 0.568627f, 0.807843f, 1, 27.8974f}, {7, 0.19125f, 0.27048f, 0.086014f, 1, 12.8f},
      {11, 0.105882f, 0.470588f, 0.521569f, 1, 9.84615f}, {14, 0.0215f, 0.61424f, 0.633f, 0.55f, 76.8f},
      {16, 0.25f, 0.829f, 0.296648f, 0.922f, 11.264f},  {18, 0.1f, 0.74151f, 0.306678f, 0.8f, 12.8f},
      {20, 0.02f, 0.01f, 0.4f, 1, 10},                  {21, 0, 0, 0, 0, 0},
  };
  // Alpha is stored in slot 3 of ambient, diffuse and specular alike. Row 21, "NoNe", is zero
  // throughout.
  for (const Row& r : rows) {
    const MaterialPreset& p = kMaterialPresets[r.index].preset;
    EXPECT_EQ(p.ambient[0], r.ambient0) << r.index;
    EXPECT_EQ(p.diffuse[1], r.diffuse1) << r.index;
    EXPECT_EQ(p.specular[2], r.specular2) << r.index;
    EXPECT_EQ(p.ambient[3], r.alpha) << r.index;
    EXPECT_EQ(p.diffuse[3], r.alpha) << r.index;
    EXPECT_EQ(p.specular[3], r.alpha) << r.index;
    EXPECT_EQ(p.shininess, r.shininess) << r.index;
  }
}

TEST_F(ViewData, BoxTextureCoordinatesMapTheBoundingBoxToZeroOne) {
  // A flat grid: the z size is 0, so z maps to 0 instead of dividing by zero.
  LoadIntoModel(MakeGrid(3, 3, 2.0f));
  AllocateGeneratedTexCoords();
  ComputeBoxTexCoords();
  for (int i = 0; i < gVertexCount; ++i) {
    const Float3& t = gGeneratedTexCoords[i];
    // The grid's box is 4 wide in x and y, so each coordinate is its offset from the minimum
    // divided by 4, giving 0 to 1.
    EXPECT_FLOAT_EQ(t.x, (gVertices[i].x - gBoundingBoxMin.x) / 4.0f);
    EXPECT_FLOAT_EQ(t.y, (gVertices[i].y - gBoundingBoxMin.y) / 4.0f);
    EXPECT_EQ(t.z, 0.0f);
  }
  // Vertices no triangle uses keep their old values; bad indices are skipped.
  gGeneratedTexCoords[4] = Float3{7, 7, 7};
  // Index 99 lies beyond the vertices. Every triangle now uses only vertices 0 and 1, so vertex 4
  // is reached by none and is not rewritten.
  for (int i = 0; i < gTriangleCount; ++i) gTriangles[i] = Int3{0, 1, 99};
  ComputeBoxTexCoords();
  EXPECT_EQ(gGeneratedTexCoords[4].x, 7.0f);
}

TEST_F(ViewData, LabelTexts) {
  EXPECT_EQ(PointLabelText(1.0f, -2.5f, 0.0f), "(1.00, -2.50, 0.00)");
  // Two decimals. -0.004 keeps its sign as "-0.00", and 12.345 rounds up to 12.35.
  EXPECT_EQ(PointLabelText(-0.004f, 12.345f, 100.0f), "(-0.00, 12.35, 100.00)");
  // Box x in [10, 12], y in [-12, -10], z in [0, 3]: sizes and midpoints of the box itself.
  BoxDimensionLabel labels[3];
  // Length is the x size, 12 - 10 = 2, placed at x 10 and at the y midpoint -11. Width, the y
  // size, sits at x 12. Depth, 3, sits at the x midpoint 11, at y -10 and at z 0.
  BoxDimensionLabels(Float3{10, -12, 0}, Float3{12, -10, 3}, labels);
  EXPECT_STREQ(labels[0].format, "Length=%.2f");
  EXPECT_FLOAT_EQ(labels[0].value, 2.0f);
  EXPECT_FLOAT_EQ(labels[0].x, 10.0f);
  EXPECT_FLOAT_EQ(labels[0].y, -11.0f);
  EXPECT_STREQ(labels[1].format, "Width=%.2f");
  EXPECT_FLOAT_EQ(labels[1].value, 2.0f);
  EXPECT_FLOAT_EQ(labels[1].x, 12.0f);
  EXPECT_STREQ(labels[2].format, "Depth=%.2f");
  EXPECT_FLOAT_EQ(labels[2].value, 3.0f);
  EXPECT_FLOAT_EQ(labels[2].x, 11.0f);
  EXPECT_FLOAT_EQ(labels[2].y, -10.0f);
  EXPECT_FLOAT_EQ(labels[2].z, 0.0f);
  // The origin axes of a model of extent 300 and size 1 reach 4 units.
  EXPECT_FLOAT_EQ(OriginAxisReach(300.0f / 30.0f * 1.0f), 4.0f);
}

TEST_F(ViewData, GridSpansTheLargerCornerAndKeepsTheLastLine) {
  float offsets[64];
  float half = 0.0f;
  int n = GridLineOffsets(Float3{-1, -2, -1}, Float3{3, 1, 1}, 10.0f, 4.0f, offsets, 64, &half);
  EXPECT_FLOAT_EQ(half, 30.0f);
  ASSERT_EQ(n, 5);
  EXPECT_FLOAT_EQ(offsets[0], -30.0f);
  EXPECT_FLOAT_EQ(offsets[2], 0.0f);
  EXPECT_FLOAT_EQ(offsets[4], 30.0f);
  // A size that does not divide evenly: 30.01 cells give 31 lines, none beyond half.
  n = GridLineOffsets(Float3{-1, -1, -1}, Float3{1, 1, 1}, 10.0f, 30.01f, offsets, 64, &half);
  EXPECT_EQ(n, 31);
  EXPECT_LE(offsets[n - 1], half);
  // An empty box or a cell count of 0 yields no lines.
  EXPECT_EQ(GridLineOffsets(Float3{}, Float3{}, 10.0f, 4.0f, offsets, 64, &half), 0);
  EXPECT_EQ(GridLineOffsets(Float3{-1, -1, -1}, Float3{1, 1, 1}, 10.0f, 0.0f, offsets, 64, &half), 0);
}

TEST_F(ViewData, NormalLineListsFollowTheToggles) {
  LoadIntoModel(MakeUnitCube());
  SetViewToggle(kToggleFaceNormals, true);
  OnFaceNormalsToggle();
  ASSERT_NE(gFaceNormalLines, nullptr);
  // Each face line takes two points, so 24 points are 12 lines.
  EXPECT_EQ(FaceNormalLinePoints(), 24);
  // Line from the centroid along the unit normal, |size| / length long.
  const float length = std::sqrt(3.0f) / gFaceNormalLength;
  const Float3& a = gFaceNormalLines[0];
  const Float3& b = gFaceNormalLines[1];
  EXPECT_NEAR(std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z)),
              length, 1e-5);
  // Turning the toggle off frees the list: the pointer becomes null and the point count 0.
  SetViewToggle(kToggleFaceNormals, false);
  OnFaceNormalsToggle();
  EXPECT_EQ(gFaceNormalLines, nullptr);
  EXPECT_EQ(FaceNormalLinePoints(), 0);
  // A degenerate triangle gets a zero-length line; the others are unaffected.
  gVertices[gTriangles[0].v1] = gVertices[gTriangles[0].v0];
  gVertices[gTriangles[0].v2] = gVertices[gTriangles[0].v0];
  gFaceNormals[0] = Float3{};
  SetViewToggle(kToggleFaceNormals, true);
  OnFaceNormalsToggle();
  EXPECT_EQ(gFaceNormalLines[0].x, gFaceNormalLines[1].x);
  EXPECT_EQ(gFaceNormalLines[0].z, gFaceNormalLines[1].z);
  EXPECT_TRUE(std::isfinite(gFaceNormalLines[3].x));
  // Vertex normals: a point cloud gets none.
  SetViewToggle(kToggleVertexNormals, true);
  OnVertexNormalsToggle();
  // There are two points per vertex line, so 16 points are 8 lines.
  EXPECT_EQ(VertexNormalLinePoints(), 16);
  SetViewToggle(kToggleVertexNormals, false);
  OnVertexNormalsToggle();
  // With no triangles the mesh is a point cloud, and the vertex normal list stays null even with
  // the toggle on.
  gTriangleCount = 0;
  SetViewToggle(kToggleVertexNormals, true);
  OnVertexNormalsToggle();
  EXPECT_EQ(gVertexNormalLines, nullptr);
}

TEST_F(ViewData, ReadTextFileReadsWholeFilesOnly) {
  // A null path, a missing file and an empty file each give nullptr. Otherwise the whole text
  // comes back in a new[] buffer that the caller deletes.
  EXPECT_EQ(ReadTextFile(nullptr), nullptr);
  EXPECT_EQ(ReadTextFile(TestTempFile("missing.vert").c_str()), nullptr);
  const std::string empty = TestTempFile("empty.frag");
  std::ofstream(empty).close();
  EXPECT_EQ(ReadTextFile(empty.c_str()), nullptr);
  const std::string path = TestTempFile("shader.vert");
  std::string text = "#version 120\nvoid main() { gl_Position = ftransform(); }\n";
  text += std::string(10000, ' ');  // longer than one read
  std::ofstream(path) << text;
  char* read = ReadTextFile(path.c_str());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(std::string(read), text);
  delete[] read;
}

TEST_F(ViewData, ShaderTableAsTheMenuGivesIt) {
  const char* stems[11] = {"transparent", "colors", "colors2", "dots",  "glass",        "kill",
                           "default",     "toon",   "woodtexture", "gold", "shiny_surface"};
  // The table order is the order the menu shows.
  for (int i = 0; i < 11; ++i) EXPECT_STREQ(kShaderPresets[i].stem, stems[i]);
  EXPECT_STREQ(kShaderPresets[10].menuLabel, "Shiny Surface");
  EXPECT_STREQ(kShaderPresets[10].dialogLabel, "Shiny");
  EXPECT_FALSE(kShaderPresets[7].createsColors);  // Toon
  EXPECT_EQ(kShaderPresets[0].additiveBlend, 1);
  EXPECT_EQ(kShaderPresets[4].transparentMode, 1);  // Glass
  // An additiveBlend of 1 sets the flag, while -1 leaves it as it was.
  EXPECT_EQ(kShaderPresets[6].additiveBlend, -1);   // Default leaves it
}

TEST_F(ViewData, WithoutOpenGL2TheShadersAreRefusedWithTheirMessage) {
  LoadIntoModel(MakeUnitCube());
  // Under the headless guard the toon shader is refused with exactly one error message. No program
  // is made and no vertex colours are created.
  EnableToonShader();
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].text, "OpenGL version of THIS PC does not support GLShaders. OpenGL >= 2.0 is required.");
  EXPECT_EQ(Ui().messages[0].caption, "Error");
  EXPECT_EQ(Ui().messages[0].icon, MessageIcon::Error);
  EXPECT_EQ(gShaderProgram, 0u);
  EXPECT_EQ(gVertexColors, nullptr);
}

TEST_F(ViewData, LargeMeshSuggestionAboveOneMillionTriangles) {
  // The limit is strict: exactly one million asks nothing, one more asks once. The count is reset
  // to 0 at the end, since no triangle arrays back it.
  gTriangleCount = 1000000;
  SuggestShadersForLargeMesh();
  EXPECT_TRUE(Ui().questions.empty());
  EXPECT_TRUE(Ui().viewToggles.empty());
  gTriangleCount = 1000001;
  // Answering No loads no shader and shows no message.
  Ui().defaultYesNo = false;
  SuggestShadersForLargeMesh();
  ASSERT_EQ(Ui().questions.size(), 1u);
  EXPECT_EQ(Ui().questions[0], kLargeMeshQuestion);
  EXPECT_EQ(GetViewToggle(kToggleShading), 1);
  EXPECT_EQ(gShaderProgram, 0u);
  EXPECT_TRUE(Ui().messages.empty());  // No: nothing loaded
  gTriangleCount = 0;
}

TEST_F(ViewData, DefaultVertexColorsAreGreyAndShown) {
  LoadIntoModel(MakeTetrahedron());
  CreateDefaultVertexColors();
  ASSERT_NE(gVertexColors, nullptr);
  for (int i = 0; i < gVertexCount; ++i) {
    EXPECT_EQ(gVertexColors[i].r, 0.6f);
    EXPECT_EQ(gVertexColors[i].a, 1.0f);
  }
  // Creating the colours also turns their display on and ticks the Colors menu item.
  EXPECT_EQ(gColorsShown, 1);
  ASSERT_FALSE(Ui().menuChecks.empty());
  EXPECT_EQ(Ui().menuChecks.back(), std::make_pair(std::string("Rendering/Render/Colors"), true));
  // Existing colours are kept.
  gVertexColors[0].r = 0.1f;
  CreateDefaultVertexColors();
  EXPECT_EQ(gVertexColors[0].r, 0.1f);
  // Out of memory: report #2 and the end of the program.
  DeleteModelArray(gVertexColors);
  gFailAllocationAfter = 0;
  EXPECT_THROW(CreateDefaultVertexColors(), ShutdownRequested);
  EXPECT_TRUE(Ui().HasMessage("Memory Allocation Error - #2"));
  gFailAllocationAfter = -1;
}

}  // namespace

namespace {

TEST_F(ViewData, MakeTransparentAsksTheAlphaForEveryVertex) {
  LoadIntoModel(MakeTetrahedron());
  Ui().lineAnswers = {"0.4"};
  gRenderFlags.additiveBlend = 1;
  // One prompt sets the alpha of every vertex. It also turns transparency on and additive blending
  // off.
  MakeTransparent();
  ASSERT_EQ(Ui().prompts.size(), 1u);
  EXPECT_EQ(Ui().prompts[0], "Enter the Value of Alpha (0 ~ 1):");
  for (int i = 0; i < gVertexCount; ++i) EXPECT_FLOAT_EQ(gVertexColors[i].a, 0.4f);
  EXPECT_EQ(gRenderFlags.transparentMode, 1);
  EXPECT_EQ(gRenderFlags.additiveBlend, 0);
  // The additive button blends with GL_ONE; an alpha above 1 changes nothing.
  Ui().lineAnswers = {"1.5"};
  // 1.5 is out of range, so the alphas stay 0.4, yet the additive flag is still set.
  MakeTransparentAdditive();
  EXPECT_FLOAT_EQ(gVertexColors[0].a, 0.4f);
  EXPECT_EQ(gRenderFlags.additiveBlend, 1);
  // Disabling shaders ends transparency but keeps the additive flag.
  DisableShaders();
  EXPECT_EQ(gRenderFlags.transparentMode, 0);
  EXPECT_EQ(gRenderFlags.additiveBlend, 1);  // kept for the next transparent drawing
}

}  // namespace
