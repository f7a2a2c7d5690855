// The umbrella family (Laplacian, weighted angle, Laplacian-HC, Taubin) and Fujiwara / border smoothing,
// and the properties every smoothing method must have: it reduces noise and never writes NaN.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "editing/AverageSmoothing.h"
#include "editing/BelyaevSmoothing.h"
#include "editing/FaceNormalSmoothing.h"
#include "editing/FujiwaraSmoothing.h"
#include "editing/LaplacianSmoothing.h"
#include "editing/MeanMedianFilters.h"
#include "editing/SusanSmoothing.h"
#include "app/model/Normals.h"
#include "tests/editing/SmoothingFixtures.h"

namespace {

// A 5 x 5 grid lifted into a bump so that smoothing has something to move; border = outer ring.
MeshData MakeBumpyGrid() {
  // Lifts the 5 x 5 unit grid into a bump. For example, the vertex at (1, 1) gets z = 0.3 sin 1.3
  // cos 0.9 + 0.05, which is about 0.23. Vertices with x = 0 get z = 0.
  MeshData m = MakeGrid(5, 5, 1.0f);
  for (Float3& p : m.vertices) p.z = 0.3f * std::sin(p.x * 1.3f) * std::cos(p.y * 0.9f) + 0.05f * p.x * p.y;
  return m;
}

// Exact comparisons, which match the whole-number coordinates of the 5 x 5 unit grid that these
// tests use.
bool OnGridBorder(const Float3& p) { return p.x == 0.0f || p.y == 0.0f || p.x == 4.0f || p.y == 4.0f; }

// Uses the current model's adjacency table but takes positions from the given array. This lets a
// test compute expected results from the start positions after the model has moved.
Float3 CentroidOfNeighbours(const std::vector<Float3>& positions, int i) {
  const VertexAdjacency& a = gVertexAdjacency[i];
  Float3 s;
  for (int k = 0; k < a.neighbourVertexCount; ++k) {
    const Float3& q = positions[a.neighbourVertices[k]];
    s = Float3{s.x + q.x, s.y + q.y, s.z + q.z};
  }
  const float n = static_cast<float>(a.neighbourVertexCount);
  return Float3{s.x / n, s.y / n, s.z / n};
}

// Every method as one Apply would run it, on the current model (the tables current).
struct Method {
  std::string name;
  std::function<void(bool excludeBorder)> run;
};

// Refreshes the face normals from the current positions and then updates the vertex normals, for
// the methods that read normals between steps.
void RecomputeNormals() {
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
}

std::vector<Method> AllMethods() {
  // Called before each step, so every step receives the current smoothing record.
  auto mesh = [] { return CurrentSmoothingMesh(); };
  return {
      {"Laplacian", [=](bool b) { for (int i = 0; i < 2; ++i) ASSERT_TRUE(LaplacianSmoothStep(mesh(), b)); }},
      {"WeightedAngle", [=](bool b) { for (int i = 0; i < 5; ++i) ASSERT_TRUE(WeightedAngleSmoothStep(mesh(), 0.01f, b)); }},
      {"LaplacianHC",
       [=](bool b) {
         // The positions before the first step serve as the reference for all five HC steps.
         const std::vector<Float3> o = ModelPositions();
         for (int i = 0; i < 5; ++i) ASSERT_TRUE(LaplacianHCSmoothStep(mesh(), o.data(), 0.1f, 0.5f, b));
       }},
      {"Taubin", [=](bool b) { for (int i = 0; i < 10; ++i) ASSERT_TRUE(TaubinSmoothStep(mesh(), 0.5f, -0.53f, b)); }},
      {"Fujiwara", [=](bool b) { for (int i = 0; i < 3; ++i) ASSERT_TRUE(FujiwaraSmoothStep(mesh(), 0.02f, b)); }},
      {"Border", [=](bool b) { for (int i = 0; i < 3; ++i) ASSERT_TRUE(BorderSmoothStep(mesh(), 0.02f, b)); }},
      {"Mean",
       [=](bool b) {
         // The normals are recomputed before every step, because the previous step moved the
         // vertices they were taken from.
         for (int i = 0; i < 3; ++i) {
           RecomputeNormals();
           ASSERT_TRUE(MeanFilterStep(mesh(), gFaceNormals, b));
         }
       }},
      {"Median",
       [=](bool b) {
         for (int i = 0; i < 3; ++i) {
           RecomputeNormals();
           ASSERT_TRUE(MedianFilterStep(mesh(), gFaceNormals, b));
         }
       }},
      {"Belyaev",
       [=](bool b) {
         // Each of the two rounds runs five normal-averaging passes and three fitting passes, then
         // refreshes the normals from the moved vertices.
         for (int i = 0; i < 2; ++i) {
           for (int j = 0; j < 5; ++j) ASSERT_TRUE(BelyaevNormalAveraging(mesh(), gFaceNormals, BelyaevThreshold(30)));
           for (int j = 0; j < 3; ++j) ASSERT_TRUE(BelyaevMeshFitting(mesh(), gFaceNormals, b));
           RecomputeNormals();
         }
       }},
      {"Average",
       [=](bool b) {
         // A work buffer sized to the vertex count, shared by both optimisation passes.
         std::vector<Float3> averages(gVertexCount);
         for (int i = 0; i < 2; ++i) ASSERT_TRUE(ClosestPointOptimisationPass(mesh(), 7, 0.5, b, averages.data()));
       }},
      {"Susan",
       [=](bool b) {
         // The vertex normals are computed once and then used by all three Susan steps.
         RecomputeNormals();
         for (int i = 0; i < 3; ++i) ASSERT_TRUE(SusanSmoothStep(mesh(), gVertexNormals, 10, 10, b));
       }},
  };
}

using UmbrellaSmoothing = SmoothingTest;
using SmoothingMethods = SmoothingTest;

}  // namespace

// ---- every method ------------------------------------------------------------------------------------

TEST_F(SmoothingMethods, EachReducesNoiseOnANoisySphere) {
  for (const Method& method : AllMethods()) {
    SCOPED_TRACE(method.name);
    // Each method starts from the same freshly loaded noisy sphere, so the results are comparable.
    LoadForSmoothing(MakeNoisySphere(3, 0.03f));
    const double before = MeanDistanceToFittedSphere();
    method.run(false);
    const double after = MeanDistanceToFittedSphere();
    // Every method must remove more than 10% of the noise.
    EXPECT_LT(after, before * 0.9) << "before " << before;
  }
}

TEST_F(SmoothingMethods, ExcludeBorderHoldsTheBorderAndChangesNothingOnAClosedMesh) {
  for (const Method& method : AllMethods()) {
    SCOPED_TRACE(method.name);
    if (method.name == "Fujiwara" || method.name == "Border") continue;  // their check button means otherwise
    LoadForSmoothing(MakeBumpyGrid());
    const std::vector<Float3> start = ModelPositions();
    method.run(true);
    bool interiorMoved = false;
    for (int i = 0; i < gVertexCount; ++i) {
      // Border vertices must keep every coordinate bit for bit.
      if (OnGridBorder(start[i]))
        EXPECT_TRUE(gVertices[i].x == start[i].x && gVertices[i].y == start[i].y && gVertices[i].z == start[i].z)
            << "border vertex " << i;
      else
        interiorMoved = interiorMoved || Distance(gVertices[i], start[i]) > 0.0f;
    }
    // Some interior vertex must move, so that a method which moves nothing cannot pass the border
    // check.
    EXPECT_TRUE(interiorMoved);

    // A closed sphere has no border, so running with and without Exclude Border must give
    // identical positions.
    LoadForSmoothing(MakeNoisySphere(2, 0.05f));
    method.run(false);
    const std::vector<Float3> without = ModelPositions();
    LoadForSmoothing(MakeNoisySphere(2, 0.05f));
    method.run(true);
    EXPECT_EQ(MaxDistance(ModelPositions(), without), 0.0f);
  }
}

// Zero-length edges and coincident corners, a corner on its triangle's centroid, an isolated triangle, a
// flat fan (all normals parallel, so Susan's angle width is zero), a stray vertex in no triangle.
TEST_F(SmoothingMethods, NoneWritesNaNOnDegenerateInput) {
  // Vertices 3 and 4 repeat 0 and 1, vertices 5 to 7 coincide, 8 to 10 are collinear, and vertex
  // 11 is in no triangle.
  MeshData m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0},  // 3, 4 repeat 0, 1
                {5, 5, 5}, {5, 5, 5}, {5, 5, 5},                         // all corners in one place
                {2, 0, 0}, {3, 0, 0}, {1, 0, 0},                         // collinear, corner 8 on centroid
                {9, 9, 9}};                                             // in no triangle
  // Triangle {0, 3, 1} has the zero-length edge 0 to 3. {8, 9, 10} and {8, 10, 9} are the same
  // collinear triangle with opposite winding, and its centroid (2 + 3 + 1) / 3 = 2 lies on corner
  // 8.
  m.triangles = {{0, 1, 2}, {3, 4, 2}, {0, 3, 1}, {5, 6, 7}, {8, 9, 10}, {8, 10, 9}};
  MeshData flat = MakeGrid(4, 4, 1.0f);
  MeshData zeroScale = MakeGrid(3, 3, 0.0f);  // every vertex in one place: Susan's distance width is zero
  for (const MeshData* mesh : {&m, &flat, &zeroScale}) {
    for (const Method& method : AllMethods()) {
      SCOPED_TRACE(method.name);
      // Both settings run, since the border handling takes other paths.
      for (bool excludeBorder : {false, true}) {
        // Loaded without the duplicate merge of the adjacency build, so the zero-length edges stay.
        LoadIntoModel(*mesh);
        // The vertex table is built directly and marked current. EnsureAdjacencyTables then builds
        // only what is still stale, keeping the repeated vertices apart.
        AllocateVertexAdjacency(gVertexCount);
        FillVertexAdjacency(gVertices, gTriangles, gVertexCount, gTriangleCount, gVertexAdjacency);
        gVertexAdjacencyStale = 0;
        EnsureAdjacencyTables();
        // The count is unchanged, which confirms that no vertices were merged.
        ASSERT_EQ(gVertexCount, static_cast<int>(mesh->vertices.size()));
        method.run(excludeBorder);
        EXPECT_TRUE(AllFinite(gVertices, gVertexCount));
        EXPECT_TRUE(AllFinite(gFaceNormals, gTriangleCount));
      }
    }
  }
}

TEST_F(SmoothingMethods, AStepWithoutWorkMemoryLeavesTheModelAsItWas) {
  for (const Method& method : AllMethods()) {
    SCOPED_TRACE(method.name);
    if (method.name == "Average") continue;  // reports "#11" itself; tested with the optimisation
    LoadForSmoothing(MakeNoisySphere(2, 0.05f));
    const std::vector<Float3> start = ModelPositions();
    // Makes the step's work allocation fail. The value -1, restored right after the calls,
    // switches this off as TearDown does.
    gFailAllocationAfter = 0;
    const SmoothingMesh mesh = CurrentSmoothingMesh();
    bool ok = true;
    if (method.name == "Laplacian") ok = LaplacianSmoothStep(mesh, false);
    if (method.name == "WeightedAngle") ok = WeightedAngleSmoothStep(mesh, 0.1f, false);
    if (method.name == "LaplacianHC") ok = LaplacianHCSmoothStep(mesh, nullptr, 0.5f, 0.5f, false);
    if (method.name == "Taubin") ok = TaubinSmoothStep(mesh, 0.5f, -0.53f, false);
    if (method.name == "Fujiwara") ok = FujiwaraSmoothStep(mesh, 0.5f, false);
    if (method.name == "Border") ok = BorderSmoothStep(mesh, 0.5f, false);
    if (method.name == "Mean") ok = MeanFilterStep(mesh, gFaceNormals, false);
    if (method.name == "Median") ok = MedianFilterStep(mesh, gFaceNormals, false);
    if (method.name == "Belyaev") ok = BelyaevMeshFitting(mesh, gFaceNormals, false);
    if (method.name == "Susan") ok = SusanSmoothStep(mesh, gVertexNormals, 10, 10, false);
    gFailAllocationAfter = -1;
    // A step that gets no work memory reports false and leaves every position exactly as it was.
    EXPECT_FALSE(ok);
    EXPECT_EQ(MaxDistance(ModelPositions(), start), 0.0f);
  }
}

// ---- Laplacian, weighted angle, HC, Taubin -------------------------------------------------------------

TEST_F(UmbrellaSmoothing, LaplacianMovesInnerVerticesToTheirNeighboursCentroid) {
  // The step is run on the bumpy grid with Exclude Border set.
  const SmoothingMesh mesh = LoadForSmoothing(MakeBumpyGrid());
  const std::vector<Float3> start = ModelPositions();
  ASSERT_TRUE(LaplacianSmoothStep(mesh, true));
  for (int i = 0; i < gVertexCount; ++i) {
    // The expected value of every interior vertex is the centroid of its neighbours' start
    // positions. The step must therefore read the old positions of all neighbours, not ones
    // already moved in the same pass.
    const Float3 expected = OnGridBorder(start[i]) ? start[i] : CentroidOfNeighbours(start, i);
    EXPECT_NEAR(gVertices[i].x, expected.x, 1e-6f);
    EXPECT_NEAR(gVertices[i].y, expected.y, 1e-6f);
    EXPECT_NEAR(gVertices[i].z, expected.z, 1e-6f);
  }
}

TEST_F(UmbrellaSmoothing, ExcludeBorderHoldsAfterTheVertexTableIsRebuiltAlone) {
  LoadForSmoothing(MakeBumpyGrid());
  // A command that rebuilds only the vertex table (the triangle neighbours stay current).
  gVertexAdjacencyStale = 1;
  EnsureAdjacencyTables();
  // The triangle neighbours were not rebuilt.
  ASSERT_EQ(gTriangleNeighboursStale, 0);
  const std::vector<Float3> start = ModelPositions();
  ASSERT_TRUE(LaplacianSmoothStep(CurrentSmoothingMesh(), true));
  for (int i = 0; i < gVertexCount; ++i)
    if (OnGridBorder(start[i])) {
      EXPECT_EQ(Distance(gVertices[i], start[i]), 0.0f) << i;
    }
}

TEST_F(UmbrellaSmoothing, NeutralParametersChangeNothing) {
  struct Case {
    const char* name;
    std::function<bool(const SmoothingMesh&)> step;
  };
  const std::vector<Case> cases = {
      {"weighted angle, delta 0", [](const SmoothingMesh& m) { return WeightedAngleSmoothStep(m, 0.0f, false); }},
      {"Taubin, lambda 0 mu 0", [](const SmoothingMesh& m) { return TaubinSmoothStep(m, 0.0f, 0.0f, false); }},
      {"Fujiwara, delta 0", [](const SmoothingMesh& m) { return FujiwaraSmoothStep(m, 0.0f, true); }},
      {"border, delta 0", [](const SmoothingMesh& m) { return BorderSmoothStep(m, 0.0f, false); }},
      {"HC, beta 1 alpha 1 at the reference", [](const SmoothingMesh& m) {
         // With beta 1, a vertex goes to alpha o + (1 - alpha) x. With alpha 1 and the reference
         // equal to the current positions, every vertex stays put.
         return LaplacianHCSmoothStep(m, m.vertices, 1.0f, 1.0f, false);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SmoothingMesh mesh = LoadForSmoothing(MakeBumpyGrid());
    const std::vector<Float3> start = ModelPositions();
    ASSERT_TRUE(c.step(mesh));
    EXPECT_LE(MaxDistance(ModelPositions(), start), 1e-6f);
  }
}

// This compares one Laplacian step with one Taubin step from the same start positions.
TEST_F(UmbrellaSmoothing, TaubinWithLambdaOneAndMuZeroIsOneLaplacianStep) {
  const SmoothingMesh mesh = LoadForSmoothing(MakeNoisySphere(2, 0.05f));
  const std::vector<Float3> start = ModelPositions();
  ASSERT_TRUE(LaplacianSmoothStep(mesh, false));
  const std::vector<Float3> laplacian = ModelPositions();
  // The start positions are copied back into the same array in place, so the smoothing record
  // taken at load still refers to it.
  std::copy(start.begin(), start.end(), gVertices);
  ASSERT_TRUE(TaubinSmoothStep(mesh, 1.0f, 0.0f, false));
  EXPECT_LE(MaxDistance(ModelPositions(), laplacian), 1e-6f);
}

TEST_F(UmbrellaSmoothing, WeightedAngleMovesNoVertexFartherThanDelta) {
  // A negative delta is tested as well. The bound uses its absolute value, with a 0.01% slack for
  // float rounding.
  for (float delta : {0.5f, -0.5f, 0.01f}) {
    const SmoothingMesh mesh = LoadForSmoothing(MakeNoisySphere(2, 0.05f));
    const std::vector<Float3> start = ModelPositions();
    ASSERT_TRUE(WeightedAngleSmoothStep(mesh, delta, false));
    EXPECT_LE(MaxDistance(ModelPositions(), start), std::fabs(delta) * 1.0001f);
    // Some vertex must move, so a step that does nothing cannot pass.
    EXPECT_GT(MaxDistance(ModelPositions(), start), 0.0f);
  }
}

TEST_F(UmbrellaSmoothing, HCAlphaBlendsTowardsTheReferencePositions) {
  const SmoothingMesh mesh = LoadForSmoothing(MakeNoisySphere(2, 0.05f));
  std::vector<Float3> reference = ModelPositions();
  // The reference is lifted by 1 in z, so every blend towards it shows as a rise in z.
  for (Float3& p : reference) p.z += 1.0f;  // reference and current positions differ
  const std::vector<Float3> start = ModelPositions();
  // Beta 1: every vertex goes to alpha o + (1 - alpha) x.
  for (float alpha : {0.0f, 0.25f, 1.0f}) {
    // Each alpha starts from the same positions.
    std::copy(start.begin(), start.end(), gVertices);
    ASSERT_TRUE(LaplacianHCSmoothStep(mesh, reference.data(), alpha, 1.0f, false));
    // For example, alpha 0.25 raises every z by 0.25, alpha 0 leaves z unchanged, and alpha 1
    // raises it by the full 1.
    for (int i = 0; i < gVertexCount; ++i) EXPECT_NEAR(gVertices[i].z, start[i].z + alpha, 1e-5f) << alpha;
  }
  // Beta 0: p - b / n with b = p - (alpha o + (1 - alpha) x).
  std::copy(start.begin(), start.end(), gVertices);
  ASSERT_TRUE(LaplacianHCSmoothStep(mesh, reference.data(), 0.5f, 0.0f, false));
  // Samples every 17th vertex. With alpha 0.5 and the reference 1 higher, b_z = p_z - (start_z +
  // 0.5), and the result is p_z - b_z / n, with n the vertex's neighbour count.
  for (int i = 0; i < gVertexCount; i += 17) {
    const Float3 p = CentroidOfNeighbours(start, i);
    const float n = static_cast<float>(gVertexAdjacency[i].neighbourVertexCount);
    const float bz = p.z - (0.5f * reference[i].z + 0.5f * start[i].z);
    EXPECT_NEAR(gVertices[i].z, p.z - bz / n, 1e-5f);
  }
}

// ---- Fujiwara and border smoothing ---------------------------------------------------------------------

TEST_F(UmbrellaSmoothing, FujiwaraBorderVerticesSlideAlongTheBorderWithExcludeBorder) {
  // A flat grid: without the option its border vertices are pulled inwards; with it, a border vertex between
  // two collinear, equally long border edges stays, and the corners move along the border only.
  SmoothingMesh mesh = LoadForSmoothing(MakeGrid(5, 5, 1.0f));
  // Without the option, the middle of the bottom edge is pulled inwards, so its y leaves 0.
  ASSERT_TRUE(FujiwaraSmoothStep(mesh, 0.5f, false));
  EXPECT_GT(gVertices[2].y, 0.0f);  // middle of the bottom edge moved inwards
  mesh = LoadForSmoothing(MakeGrid(5, 5, 1.0f));
  ASSERT_TRUE(FujiwaraSmoothStep(mesh, 0.5f, true));
  // With the option, that vertex lies between two collinear border edges of length 1 and keeps (2,
  // 0) exactly.
  EXPECT_EQ(gVertices[2].x, 2.0f);
  EXPECT_EQ(gVertices[2].y, 0.0f);
  // Corner 0 moves only along its diagonal, so its x and y stay equal.
  EXPECT_FLOAT_EQ(gVertices[0].x, gVertices[0].y);  // the corner, between two border edges, along its diagonal
}

TEST_F(UmbrellaSmoothing, BorderSmoothingWithExcludeBorderMovesBorderVerticesOnly) {
  MeshData grid = MakeBumpyGrid();
  const SmoothingMesh mesh = LoadForSmoothing(grid);
  const std::vector<Float3> start = ModelPositions();
  // With Exclude Border, border smoothing moves only border vertices, and every interior vertex
  // keeps its position exactly.
  ASSERT_TRUE(BorderSmoothStep(mesh, 0.3f, true));
  bool borderMoved = false;
  for (int i = 0; i < gVertexCount; ++i) {
    if (OnGridBorder(start[i]))
      borderMoved = borderMoved || Distance(gVertices[i], start[i]) > 0.0f;
    else
      EXPECT_EQ(Distance(gVertices[i], start[i]), 0.0f) << i;
  }
  EXPECT_TRUE(borderMoved);
}

TEST_F(UmbrellaSmoothing, BorderSmoothingOnAClosedMeshMatchesFujiwara) {
  const SmoothingMesh mesh = LoadForSmoothing(MakeNoisySphere(2, 0.05f));
  const std::vector<Float3> start = ModelPositions();
  ASSERT_TRUE(FujiwaraSmoothStep(mesh, 0.4f, false));
  const std::vector<Float3> fujiwara = ModelPositions();
  // The second run starts from the same positions as the Fujiwara run.
  std::copy(start.begin(), start.end(), gVertices);
  ASSERT_TRUE(BorderSmoothStep(mesh, 0.4f, false));
  // A closed sphere has no border, so border smoothing must agree with Fujiwara within 1e-5.
  EXPECT_LE(MaxDistance(ModelPositions(), fujiwara), 1e-5f);
  // A negative delta pushes vertices apart: the sphere grows.
  std::copy(start.begin(), start.end(), gVertices);
  const double before = MeanDistanceToFittedSphere();
  // A small negative delta is required only to change the noise measure.
  ASSERT_TRUE(FujiwaraSmoothStep(mesh, -0.01f, false));
  EXPECT_NE(MeanDistanceToFittedSphere(), before);
}
