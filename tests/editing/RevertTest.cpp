// Tools > Backup > "Revert" (and the tool dialogs' "Reset") after commands that change the model's
// counts: each command is called the way its menu item or dialog calls it, with the dialog's defaults.
#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "app/model/Backup.h"
#include "app/model/Geometry.h"
#include "app/model/Normals.h"
#include "app/model/VtkConversions.h"
#include "editing/RepairCommands.h"
#include "editing/ToolDialogs.h"
#include "formats/AppendModel.h"
#include "processing/MeshProcessing.h"
#include "processing/PclWorkers.h"
#include "processing/ProcessingCommands.h"
#include "processing/ProcessingFrame.h"
#include "tests/editing/EditingFixtures.h"
#include "tests/support/TestPaths.h"

namespace {

// Holds the model's global arrays copied by value, so later commands that rewrite or reallocate
// the globals leave this reference untouched. Vertices are copied by vertex count, while triangles
// and face normals are copied by triangle count. Colours are copied only when the model has them,
// so an empty colour vector records a model without colours. ExpectModelIs compares against
// exactly these fields.
struct Snapshot {
  std::vector<Float3> vertices, faceNormals;
  std::vector<Int3> triangles;
  std::vector<ColorRGBA> colors;
  Float3 boxMin, boxMax;

  static Snapshot Take() {
    Snapshot s;
    s.vertices.assign(gVertices, gVertices + gVertexCount);
    s.faceNormals.assign(gFaceNormals, gFaceNormals + gTriangleCount);
    s.triangles.assign(gTriangles, gTriangles + gTriangleCount);
    if (gVertexColors) s.colors.assign(gVertexColors, gVertexColors + gVertexCount);
    s.boxMin = gBoundingBoxMin;
    s.boxMax = gBoundingBoxMax;
    return s;
  }
};

// The model equals the snapshot: counts first, then every coordinate, index, normal and colour.
void ExpectModelIs(const Snapshot& s) {
  // ASSERT rather than EXPECT, because the loops below index both the globals and the snapshot by
  // the current counts. A count mismatch must end the test before those loops read past the
  // shorter side.
  ASSERT_EQ(gVertexCount, static_cast<int>(s.vertices.size()));
  ASSERT_EQ(gTriangleCount, static_cast<int>(s.triangles.size()));
  ExpectValidModel();
  // After a Revert the base counts must equal the live counts as well as the snapshot's.
  EXPECT_EQ(gBaseVertexCount, gVertexCount);
  EXPECT_EQ(gBaseTriangleCount, gTriangleCount);
  // Mismatches are summed rather than reported one by one, so a wrong restore gives a single
  // failure with the number of differing entries. Positions use SamePosition's default tolerance,
  // and face normals use 1e-6.
  int differing = 0;
  for (int v = 0; v < gVertexCount; ++v) differing += !SamePosition(gVertices[v], s.vertices[v]);
  for (int t = 0; t < gTriangleCount; ++t) {
    const Int3& a = gTriangles[t];
    const Int3& b = s.triangles[t];
    differing += a.v0 != b.v0 || a.v1 != b.v1 || a.v2 != b.v2;
    differing += !SamePosition(gFaceNormals[t], s.faceNormals[t], 1e-6f);
  }
  EXPECT_EQ(differing, 0);
  // A restored model has colours exactly when the snapshot did. This is an ASSERT because the loop
  // below dereferences gVertexColors for every snapshot colour.
  ASSERT_EQ(gVertexColors != nullptr, !s.colors.empty());
  // The red channel carries the per-vertex value that GiveColours writes, so a colour array that
  // is shifted or taken from the wrong model shows up here.
  for (int v = 0; v < static_cast<int>(s.colors.size()); ++v)
    differing += gVertexColors[v].r != s.colors[v].r || gVertexColors[v].g != s.colors[v].g;
  EXPECT_EQ(differing, 0);
  EXPECT_TRUE(SamePosition(gBoundingBoxMin, s.boxMin));
  EXPECT_TRUE(SamePosition(gBoundingBoxMax, s.boxMax));
}

// Allocates the colour array and gives vertex v the red value v / count. For example, vertex 81 of
// 162 gets 0.5. No two vertices share a red value, so a reordered colour array is caught.
void GiveColours() {
  AllocateColorArray();
  for (int v = 0; v < gVertexCount; ++v)
    gVertexColors[v] = ColorRGBA{static_cast<float>(v) / gVertexCount, 0.5f, 0.25f, 1.0f};
}

// A coloured sphere of 162 vertices and 320 triangles.
MeshData Sphere() { return MakeIcosphere(2, 1.0f); }
// The sphere without its first triangle.
MeshData OpenSphere() {
  // Erasing the first triangle leaves a hole with three border edges. This gives the fill-holes
  // row a hole to fill, which changes the triangle count.
  MeshData sphere = Sphere();
  sphere.triangles.erase(sphere.triangles.begin());
  return sphere;
}

std::string AnswerOf(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

// Sums the area of every triangle and divides by the triangle count, so it needs a model with
// triangles; the sphere has 320. The remove-by-area row calls it when it runs, after its own mesh
// is loaded.
double MeanTriangleArea() {
  double sum = 0.0;
  for (int t = 0; t < gTriangleCount; ++t)
    sum += TriangleArea(gVertices[gTriangles[t].v0], gVertices[gTriangles[t].v1], gVertices[gTriangles[t].v2]);
  return sum / gTriangleCount;
}

// Writes an OFF file holding 4 vertices and 4 triangles at x from 5 to 6, apart from the unit
// sphere. The stream is closed when `out` leaves scope at the return, so the file is complete
// before AppendModelFile reads the path.
std::string AppendedTetrahedron() {
  const std::string path = TestTempFile("revert-append.off");
  std::ofstream out(path);
  out << "OFF\n4 4 0\n5 0 0\n6 0 0\n5 1 0\n5 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
  return path;
}

// The sphere's vertices alone: a point cloud.
MeshData SpherePoints() {
  // Keeps the same 162 vertices with no triangles, so the second Poisson row starts from a point
  // cloud.
  MeshData points = Sphere();
  points.triangles.clear();
  return points;
}

// Runs decimation inside RunBusyFrame with the gDecimatingMeshes flag and default
// DecimationParameters, the way its menu item does.
void Decimate() {
  RunBusyFrame(gDecimatingMeshes, [] { return DecimateModel(0, 0, 1, DecimationParameters()); });
}

// One parameter of the suite: a name used for the test name and for printing, a factory for the
// starting mesh, and a closure that calls the command the way its menu item or dialog does.
struct CommandRow {
  const char* name;
  MeshData (*mesh)();
  std::function<void()> run;
};

std::vector<CommandRow> CountChangingCommands() {
  // Wraps a menu callback: it queues one answer in Ui().lineAnswers and then calls the callback
  // with a null widget and data. The answer is a function, so a value such as the mean area is
  // computed when the row runs, on the row's loaded model, not when the list is built.
  auto prompt = [](std::function<std::string()> answer, void (*command)(Fl_Widget*, void*)) {
    return [answer, command] {
      Ui().lineAnswers = {answer()};
      command(nullptr, nullptr);
    };
  };
  // Every row must change the vertex or the triangle count of its mesh. The test asserts this
  // after each run, so a row that changes no count fails instead of passing trivially.
  return {
      {"decimation", Sphere, Decimate},
      {"Loop", Sphere, [] { SubdivideLoop(nullptr, nullptr); }},
      {"Butterfly", Sphere, [] { SubdivideButterfly(nullptr, nullptr); }},
      {"Linear", Sphere, [] { SubdivideLinear(nullptr, nullptr); }},
      {"Sqrt(3)", Sphere, [] { SubdivideSqrt3(nullptr, nullptr); }},
      {"CatmullClark", Sphere, [] { SubdivideCatmullClark(nullptr, nullptr); }},
      {"Loop (Modified)", Sphere, [] { SubdivideLoopModified(); }},
      {"Butterfly (Modified)", Sphere, [] { SubdivideButterflyModified(); }},
      {"9-Split", Sphere, [] { Subdivide9Split(); }},
      {"3-Split", Sphere, [] { Subdivide3Split(); }},
      {"Bi-tri", Sphere, [] { SubdivideBiTri(); }},
      {"remove by area", Sphere, prompt([] { return AnswerOf(MeanTriangleArea()); }, RemoveTrianglesByArea)},
      {"remove by edge length", Sphere, prompt([] { return std::string("0.3"); }, RemoveTrianglesByEdgeLength)},
      {"remove by face orientation", Sphere,
       prompt([] { return std::string("60.0"); }, RemoveTrianglesByFaceOrientation)},
      {"remove by edge angle", Sphere, prompt([] { return std::string("55.0"); }, RemoveTrianglesByEdgeAngle)},
      {"remove by index", Sphere, prompt([] { return std::string("5"); }, RemoveTriangleById)},
      {"fill holes", OpenSphere, [] { RunBusyFrame(gFillingHoles, [] { return FillModelHolesWorker(70); }); }},
      {"Poisson", Sphere,
       [] { RunPclCommand(&gGeneratingMeshes, [] { return PoissonReconstructModel(100, 8, 8, 8); }); }},
      {"Poisson of a point cloud", SpherePoints,
       [] { RunPclCommand(&gGeneratingMeshes, [] { return PoissonReconstructModel(100, 8, 8, 8); }); }},
      {"merge meshes", Sphere, [] { RunBusyFrame(gMergingMeshes, [] { return MergeModelMeshes(0.4, 1.0); }); }},
      {"Append", Sphere, [] { AppendModelFile(AppendedTetrahedron().c_str()); }},
  };
}

// Lets gtest print a row by its name in failure output instead of as raw bytes.
void PrintTo(const CommandRow& row, std::ostream* out) { *out << row.name; }

}  // namespace

class RevertAfter : public ModelTest, public testing::WithParamInterface<CommandRow> {};

// The backup is taken once, and each pass must restore it exactly, including colours, box and face
// normals.
TEST_P(RevertAfter, CommandThatChangesTheCountsRestoresTheBackup) {
  const CommandRow& row = GetParam();
  // The mesh factory is called per test instance, so each row starts from its own fresh mesh.
  LoadIntoModel(row.mesh());
  GiveColours();
  // The colours are given before the backup, so the backup holds colours and the restore of
  // colours is checked.
  CreateInternalBackup();
  const Snapshot backup = Snapshot::Take();
  // Twice: a Revert leaves the backup for the next one.
  for (int pass = 0; pass < 2; ++pass) {
    // Tags failures with pass 0 or 1. The second pass runs the command again on the model restored
    // by the first.
    SCOPED_TRACE(pass);
    row.run();
    ASSERT_TRUE(gVertexCount != static_cast<int>(backup.vertices.size()) ||
                gTriangleCount != static_cast<int>(backup.triangles.size()))
        << "the command changed no count";
    // The stale flags are cleared first, so the expectations below show that RevertToBackup itself
    // marked both adjacency tables stale.
    gVertexAdjacencyStale = 0;
    gTriangleNeighboursStale = 0;
    RevertToBackup();
    ExpectModelIs(backup);
    EXPECT_EQ(gVertexAdjacencyStale, 1);
    EXPECT_EQ(gTriangleNeighboursStale, 1);
  }
  // Neither pass of either command may raise a Warning message.
  EXPECT_FALSE(Ui().HasMessage("Warning"));
}

// Test names keep only the alphanumeric characters of a row name. For example, "Sqrt(3)" becomes
// "Sqrt3" and "Loop (Modified)" becomes "LoopModified", because gtest names allow only letters,
// digits and underscores. The resulting names must stay distinct.
INSTANTIATE_TEST_SUITE_P(Commands, RevertAfter, testing::ValuesIn(CountChangingCommands()),
                         [](const testing::TestParamInfo<CommandRow>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

using Revert = ModelTest;

TEST_F(Revert, TextureCoordinatesAndOffsetSurfaceFollowTheRestoredCount) {
  // A command to revert, plus whether the per-vertex coordinates must come back unchanged.
  struct Row {
    const char* name;
    std::function<void()> command;
    bool keepsCoordinates;  // an Append leaves the base part's coordinates where they were
  };
  for (const Row& row : {Row{"decimation", Decimate, false},
                         Row{"Append", [] { AppendModelFile(AppendedTetrahedron().c_str()); }, true}}) {
    SCOPED_TRACE(row.name);
    LoadIntoModel(Sphere());
    // The texture, generated-texture and offset arrays are sized to the sphere's vertex count
    // before the backup is made.
    gTexCoords = NewModelArray<Float2>(gVertexCount);
    gGeneratedTexCoords = NewModelArray<Float3>(gVertexCount);
    gOffsetVertices = NewModelArray<Float3>(gVertexCount);
    for (int v = 0; v < gVertexCount; ++v) {
      // Each vertex stores its own index in u and in y, so the check below can tell whether the
      // right values sit at the right vertex.
      gTexCoords[v] = Float2{static_cast<float>(v), 0.5f};
      gGeneratedTexCoords[v] = Float3{0.5f, static_cast<float>(v), 0.0f};
    }
    CreateInternalBackup();
    const Snapshot backup = Snapshot::Take();
    row.command();
    // The command must change the vertex count; otherwise the arrays would not need resizing on
    // Revert.
    ASSERT_NE(gVertexCount, static_cast<int>(backup.vertices.size()));
    RevertToBackup();
    ExpectModelIs(backup);
    // Every array covers the count (the sanitizer build checks each read).
    ASSERT_NE(gTexCoords, nullptr);
    ASSERT_NE(gGeneratedTexCoords, nullptr);
    ASSERT_NE(gOffsetVertices, nullptr);
    // Counts the vertices whose texture coordinates still hold their index and whose offset x is
    // finite.
    int kept = 0;
    for (int v = 0; v < gVertexCount; ++v)
      kept += gTexCoords[v].u == static_cast<float>(v) && gGeneratedTexCoords[v].y == static_cast<float>(v) &&
              std::isfinite(gOffsetVertices[v].x);
    // Only the Append row requires every vertex to be kept. For decimation the test asks only that
    // the arrays exist and can be read up to the restored count.
    if (row.keepsCoordinates) EXPECT_EQ(kept, gVertexCount);
  }
}

TEST_F(Revert, PointCloudBackupAndColoursOfTheBackup) {
  // Colours dropped by a command come back with the backup.
  LoadIntoModel(Sphere());
  GiveColours();
  CreateInternalBackup();
  const Snapshot backup = Snapshot::Take();
  // Decimating and then clearing the colours leaves a model with another count and no colours.
  Decimate();
  ClearVertexColors();
  RevertToBackup();
  ExpectModelIs(backup);
  // The restored colours are also marked as shown.
  EXPECT_EQ(gColorsShown, 1);
  // A backup without colours keeps colours given since at the same count and drops them with other counts.
  LoadIntoModel(Sphere());
  // This backup is taken before any colours exist.
  CreateInternalBackup();
  GiveColours();
  // The count is still 162, so the colours given after the backup survive the Revert.
  RevertToBackup();
  EXPECT_NE(gVertexColors, nullptr);
  // Decimation changes the count, so this Revert drops the colours that the backup lacks and
  // brings back the sphere's 162 vertices.
  Decimate();
  RevertToBackup();
  EXPECT_EQ(gVertexColors, nullptr);
  EXPECT_EQ(gVertexCount, 162);
}

TEST_F(Revert, OutOfMemoryKeepsTheModelAndAnImportDropsTheBackup) {
  LoadIntoModel(Sphere());
  CreateInternalBackup();
  Decimate();
  // The decimated model that a failed Revert must leave in place.
  const Snapshot decimated = Snapshot::Take();
  gFailAllocationAfter = 2;  // the face normals
  RevertToBackup();
  // The failure is reported as a message, and the program is not shut down.
  EXPECT_TRUE(Ui().HasMessage("Memory Allocation Error - #0"));
  EXPECT_TRUE(Ui().shutdowns.empty());
  ExpectModelIs(decimated);
  // The backup survives the failed attempt, so the next Revert restores the sphere's 162 vertices.
  RevertToBackup();
  EXPECT_EQ(gVertexCount, 162);

  // A file imported through VTK is another model: no backup of the one before it.
  vtkSmartPointer<vtkPolyData> tetrahedron;
  // Builds VTK poly data from the tetrahedron's 4 vertices and 4 triangles with no colours, then
  // replaces the model with it and resets the view, as an import does.
  const MeshData t = MakeTetrahedron();
  ASSERT_TRUE(ConvertArraysToPolyData(t.vertices.data(), t.triangles.data(), nullptr, 4, 4, tetrahedron));
  RebuildOptions import;
  import.resetView = true;
  ASSERT_TRUE(ReplaceModelByRebuild(tetrahedron, import));
  // After the import the backup of the earlier model is gone.
  EXPECT_EQ(gBackupVertices, nullptr);
}
