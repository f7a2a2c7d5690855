// The commands that make large arrays, run on a large model with little more memory than the model
// holds: each tells that memory ran out (and keeps the model), or ends the program in the
// out-of-memory family's words; none dies of a signal or lets an exception escape.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Adjacency.h"
#include "app/model/Model.h"
#include "app/model/ParallelThreads.h"
#include "app/model/ScanPatch.h"
#include "app/model/VtkConversions.h"
#include "app/seam/UserInterface.h"
#include "editing/DuplicateRemoval.h"
#include "editing/FastMeshCleaning.h"
#include "editing/LaplacianSmoothing.h"
#include "editing/SmoothingMesh.h"
#include "editing/Subdivision.h"
#include "processing/MeshProcessing.h"
#include "processing/PclWorkers.h"
#include "processing/ProcessingFrame.h"
#include "processing/Reconstruction.h"
#include "tests/processing/ProcessingTestMeshes.h"
#include "tests/support/LittleMemory.h"
#include "tests/support/UiRecorder.h"

namespace {

constexpr unsigned long long kMegabyte = 1ull << 20;

// A wavy grid of columns x rows vertices: 500 x 500 holds 250,000 vertices and about 500,000
// triangles, some 18 MB of positions, triangles and normals.
void LoadWavyGrid(int columns, int rows) {
  MeshData grid = MakeGrid(columns, rows, 0.1f);
  for (Float3& p : grid.vertices) p.z = 0.2f * std::sin(p.x) * std::cos(p.y);
  LoadIntoModel(grid);
}

// The points of a sphere's surface, as a cloud.
void LoadCloud(int count) { LoadSpherePoints(count, 10.0f); }

// Two halves of a cloud as patches, the second moved a little; the model is their join.
void LoadTwoPatches(int count) {
  LoadCloud(count);
  std::vector<Float3> first(gVertices, gVertices + count / 2), second(gVertices + count / 2, gVertices + count);
  for (Float3& p : second) p.x += 0.05f;
  std::vector<Float3> all(first);
  all.insert(all.end(), second.begin(), second.end());
  LoadIntoModel(MeshData{all, {}});
  ReleasePatchList();
  gScanPatches = new ScanPatch[4];
  gPatchCount = 2;
  const std::vector<Float3>* halves[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    ConvertArraysToPolyData(halves[i]->data(), nullptr, nullptr, static_cast<int>(halves[i]->size()), 0,
                            gScanPatches[i].polyData);
    gScanPatches[i].normals->SetInputData(gScanPatches[i].polyData);
  }
}

int gBusy = 0;

// A command as its menu item runs it: inside its busy frame.
void InFrame(const std::function<bool()>& work) { RunBusyFrame(gBusy, work); }
void InPclFrame(const std::function<bool()>& work) { RunPclCommand(&gBusy, work); }

// A smoothing pass as the Apply frame runs it: the adjacency first, then the step, a failed step told.
void SmoothingPass(bool (*step)(const SmoothingMesh&)) {
  EnsureAdjacencyTables();
  if (!step(CurrentSmoothingMesh())) ReportOutOfMemory(1, false);
}

struct CommandRow {
  const char* name;
  std::function<void()> load;
  unsigned long long more;  // beyond what the process holds with the model loaded
  std::function<void()> run;
};

std::string RowName(const testing::TestParamInfo<CommandRow>& info) { return info.param.name; }
void PrintTo(const CommandRow& row, std::ostream* out) { *out << row.name; }

const std::function<void()> kGrid = [] { LoadWavyGrid(500, 500); };
const std::function<void()> kCloud = [] { LoadCloud(250000); };
const std::function<void()> kMiddleCloud = [] { LoadCloud(100000); };
const std::function<void()> kSmallCloud = [] { LoadCloud(40000); };

const CommandRow kCommands[] = {
    // The system's own subdivision schemes.
    {"SubdivideLoopModified", kGrid, 24 * kMegabyte, [] { RunSubdivision(SubdivisionScheme::LoopModified); }},
    {"SubdivideButterflyModified", kGrid, 24 * kMegabyte,
     [] { RunSubdivision(SubdivisionScheme::ButterflyModified); }},
    {"Subdivide9Split", kGrid, 24 * kMegabyte, [] { RunSubdivision(SubdivisionScheme::NineSplit); }},
    {"Subdivide3Split", kGrid, 24 * kMegabyte, [] { RunSubdivision(SubdivisionScheme::ThreeSplit); }},
    {"SubdivideBiTri", kGrid, 24 * kMegabyte, [] { RunSubdivision(SubdivisionScheme::BiTri); }},
    // The library's subdivision filters.
    {"SubdivideLinear", kGrid, 24 * kMegabyte, [] { InFrame([] { return SubdivideModelVTK(kSubdivideLinear); }); }},
    {"SubdivideLoop", kGrid, 24 * kMegabyte, [] { InFrame([] { return SubdivideModelVTK(kSubdivideLoop); }); }},
    {"SubdivideButterfly", kGrid, 24 * kMegabyte,
     [] { InFrame([] { return SubdivideModelVTK(kSubdivideButterfly); }); }},
    {"SubdivideSqrt3", kGrid, 24 * kMegabyte, [] { InFrame([] { return SubdivideModelVTK(kSubdivideSqrt3); }); }},
    {"SubdivideCatmullClark", kGrid, 24 * kMegabyte,
     [] { InFrame([] { return SubdivideModelVTK(kSubdivideCatmullClark); }); }},
    // Smoothing: the system's own passes and the library's filters.
    {"SmoothLaplacian", kGrid, 8 * kMegabyte,
     [] { SmoothingPass([](const SmoothingMesh& m) { return LaplacianSmoothStep(m, false); }); }},
    {"SmoothTaubin", kGrid, 8 * kMegabyte,
     [] { SmoothingPass([](const SmoothingMesh& m) { return TaubinSmoothStep(m, 0.5f, -0.53f, false); }); }},
    {"SmoothLaplacianAdvanced", kGrid, 16 * kMegabyte,
     [] { InFrame([] { return SmoothModelVTK(1, VtkSmoothingParameters()); }); }},
    // Short only once the filter has run: the model's new positions find no room, and letting go of the
    // filter on the way out, which allocates, ended the program (std::terminate).
    {"SmoothLaplacianAdvancedAfterTheFilter", kGrid, 48 * kMegabyte,
     [] { InFrame([] { return SmoothModelVTK(1, VtkSmoothingParameters()); }); }},
    {"SmoothTaubinAdvanced", kGrid, 16 * kMegabyte,
     [] { InFrame([] { return SmoothModelVTK(0, VtkSmoothingParameters()); }); }},
    {"CleanMeshFast", kGrid, 8 * kMegabyte, [] { CleanModelFast(10.0f, 30.0f, 2); }},
    // Decimation, hole filling, merging, voxels, unused points.
    {"DecimatePro", kGrid, 24 * kMegabyte, [] { InFrame([] { return DecimateModel(1, 0, 0, {}); }); }},
    {"DecimateQuadricClustering", kGrid, 24 * kMegabyte, [] { InFrame([] { return DecimateModel(0, 1, 0, {}); }); }},
    {"DecimateQuadric", kGrid, 24 * kMegabyte, [] { InFrame([] { return DecimateModel(0, 0, 1, {}); }); }},
    {"FillHoles", kGrid, 24 * kMegabyte, [] { InFrame([] { return FillModelHolesWorker(1000.0); }); }},
    {"MergeMeshes", kGrid, 24 * kMegabyte, [] { InFrame([] { return MergeModelMeshes(0.05, 0.1); }); }},
    {"VoxelizeMesh", kGrid, 24 * kMegabyte, [] { InFrame([] { return VoxelizeModel(0.5, 0.1, 200, 200, 200); }); }},
    {"RemoveUnusedPoints", kGrid, 8 * kMegabyte, [] { RemoveUnusedPointsFromModel(); }},
    // Reconstructions from points.
    {"ReconstructUnorganizedPoints", kCloud, 16 * kMegabyte,
     [] { InFrame([] { return ReconstructModelSurface(kReconstructUnorganizedPoints, 20, 0, 0, 0, 0, 0, 0); }); }},
    {"ReconstructGaussianSplat", kCloud, 16 * kMegabyte, [] {
       InFrame([] { return ReconstructModelSurface(kReconstructGaussianSplat, 0, 0, 0.05f, 0.1, 200, 200, 200); });
     }},
    {"Triangulate2D", kCloud, 16 * kMegabyte, [] { InFrame([] { return TriangulateModel2D() == 1; }); }},
    {"Triangulate3D", kSmallCloud, 8 * kMegabyte,
     [] { InFrame([] { return ReconstructModelSurface(kReconstructDelaunay3D, 0, 0, 0, 0, 0, 0, 0); }); }},
    {"ReconstructPowerCrust", kSmallCloud, 8 * kMegabyte,
     [] { InFrame([] { return ReconstructModelSurface(kReconstructPowerCrust, 0.6f, 0, 0, 0, 0, 0, 0); }); }},
    {"GreedyTriangulation", kMiddleCloud, 6 * kMegabyte, [] { InPclFrame([] { return GreedyTriangulateModel({}); }); }},
    {"PoissonReconstruction", kMiddleCloud, 6 * kMegabyte,
     [] { InPclFrame([] { return PoissonReconstructModel(20, 8, 8, 8); }); }},
    {"MarchingCubesReconstruction", kMiddleCloud, 6 * kMegabyte,
     [] { InPclFrame([] { return MarchingCubesReconstructModel(200); }); }},
    // The point-cloud filters and smoothing.
    {"SurfelSmoothing", kCloud, 16 * kMegabyte, [] { InPclFrame([] { return SurfelSmoothModel(0.5f, 1.5f); }); }},
    {"RefineSmoothing", kCloud, 16 * kMegabyte, [] { InPclFrame([] { return RefineSmoothModel(0.5f, 0); }); }},
    // Room for the clouds but not for FLANN's kd-tree nodes, whose pool wrote through a null pointer.
    {"SurfelSmoothingPointSearch", kCloud, 12 * kMegabyte,
     [] { InPclFrame([] { return SurfelSmoothModel(0.5f, 1.5f); }); }},
    {"StatisticalRemovalPointSearch", kCloud, 12 * kMegabyte, [] {
       CleaningFilterSettings s;
       s.filter = CleaningFilter::StatisticalRemoval;
       InPclFrame([&] { return ApplyCleaningFilters(s) == CleaningOutcome::Changed; });
     }},
    {"StatisticalRemoval", kCloud, 8 * kMegabyte, [] {
       CleaningFilterSettings s;
       s.filter = CleaningFilter::StatisticalRemoval;
       InPclFrame([&] { return ApplyCleaningFilters(s) == CleaningOutcome::Changed; });
     }},
    {"RadiusOutlierRemoval", kCloud, 8 * kMegabyte, [] {
       CleaningFilterSettings s;
       s.filter = CleaningFilter::RadiusOutlier;
       s.radius = 0.3f;
       InPclFrame([&] { return ApplyCleaningFilters(s) == CleaningOutcome::Changed; });
     }},
    {"VoxelGrid", kCloud, 8 * kMegabyte, [] {
       CleaningFilterSettings s;
       s.filter = CleaningFilter::VoxelGrid;
       s.leafSize = 0.02f;
       InPclFrame([&] { return ApplyCleaningFilters(s) == CleaningOutcome::Changed; });
     }},
    // Room for the library's copy of the cloud (4 MB) but not for what follows: PCL printed a line for
    // its list of the points and the filter kept nothing, which went untold.
    {"VoxelGridIndexList", kCloud, 4608 * 1024, [] {
       CleaningFilterSettings s;
       s.filter = CleaningFilter::VoxelGrid;
       s.leafSize = 0.02f;
       InPclFrame([&] { return ApplyCleaningFilters(s) == CleaningOutcome::Changed; });
     }},
    {"Downsampling", kCloud, 8 * kMegabyte, [] {
       CleaningFilterSettings s;
       s.filter = CleaningFilter::Downsampling;
       s.tolerance = 0.0001;
       InPclFrame([&] { return ApplyCleaningFilters(s) == CleaningOutcome::Changed; });
     }},
    {"OutlierRemoval", kCloud, 8 * kMegabyte, [] {
       CleaningFilterSettings s;
       s.filter = CleaningFilter::OutlierRemoval;
       InPclFrame([&] { return ApplyCleaningFilters(s) == CleaningOutcome::Changed; });
     }},
    {"RegisterPointClouds", [] { LoadTwoPatches(40000); }, 2 * kMegabyte,
     [] { InPclFrame([] { return RegisterPointCloudsICP(1, IcpSettings()) > 0; }); }},
};

int ErrorBoxesShown() {
  int count = 0;
  for (const RecordedMessage& m : Ui().messages) count += m.icon == MessageIcon::Error;
  return count;
}

// What a child short of memory may end in: told with the model kept, or the fatal form.
bool ToldOrEndedInTheFamilysWords(int status) {
  return WIFEXITED(status) && (WEXITSTATUS(status) == kToldShortOfMemory || WEXITSTATUS(status) == kEndedProgram);
}

class CommandsShortOfMemoryDeathTest : public testing::TestWithParam<CommandRow> {
 protected:
  void SetUp() override {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "the address-space limit would stop the sanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
  }
};

}  // namespace

// A large model and a command that needs more than is left: before, the program ended with
// "terminate called after throwing an instance of 'std::bad_alloc'", a signal or "Thread creation
// failed". Now the command tells that memory ran out and leaves the model as it was (or ends the
// program with the out-of-memory report).
TEST_P(CommandsShortOfMemoryDeathTest, TellsAndKeepsTheModel) {
  const CommandRow& row = GetParam();
  EXPECT_EXIT(
      {
        StartParallelThreads();
        gNormalEstimationThreads = 2;
        row.load();
        const ModelSnapshot before = ModelSnapshot::Take();
        RunShortOfMemory(row.more, [&] {
          row.run();
          // Told once: a command that goes on after its first failure tells it again over a view
          // that memory has run short for.
          return before.SameAsModel() && ErrorBoxesShown() == 1;
        });
      },
      ToldOrEndedInTheFamilysWords, "");
}

INSTANTIATE_TEST_SUITE_P(LargeArrays, CommandsShortOfMemoryDeathTest, testing::ValuesIn(kCommands), RowName);

// The same commands on the same models with the memory they need: none tells that memory ran out,
// so the refusals above are for want of memory, not for the model's sake. Left out are the commands
// that take minutes on models this large; their own tests run them on smaller ones.
namespace {

std::vector<CommandRow> CommandsQuickOnLargeModels() {
  const std::vector<std::string> slow = {"MergeMeshes",           "VoxelizeMesh",
                                         "ReconstructUnorganizedPoints", "ReconstructGaussianSplat",
                                         "Triangulate2D",         "Triangulate3D",
                                         "ReconstructPowerCrust", "GreedyTriangulation",
                                         "PoissonReconstruction", "MarchingCubesReconstruction",
                                         "SurfelSmoothing",       "SurfelSmoothingPointSearch",
                                         "RefineSmoothing"};
  std::vector<CommandRow> quick;
  for (const CommandRow& row : kCommands)
    if (std::find(slow.begin(), slow.end(), row.name) == slow.end()) quick.push_back(row);
  return quick;
}

}  // namespace

class CommandsWithMemory : public testing::TestWithParam<CommandRow> {
 protected:
  void TearDown() override {
    ReleasePatchList();
    gPatchCount = 0;
    ResetSystem(false);
  }
};

TEST_P(CommandsWithMemory, RunWithoutTellingOfMemory) {
  const CommandRow& row = GetParam();
  gNormalEstimationThreads = 2;
  row.load();
  Ui().Clear();
  row.run();
  EXPECT_FALSE(ToldShortOfMemory()) << ToldSoFar();
}

INSTANTIATE_TEST_SUITE_P(LargeArrays, CommandsWithMemory, testing::ValuesIn(CommandsQuickOnLargeModels()), RowName);

// The system's own subdivision schemes grow the model's arrays before they split anything. When the
// growth finds too little memory, the command is refused and the model kept; before, the program
// ended with the out-of-memory report. Loop and Butterfly are given room for their adjacency tables.
TEST(SubdivisionShortOfMemoryDeathTest, TheSchemesRefuseAndKeepTheModelWhenTheArraysCannotGrow) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the address-space limit would stop the sanitizer";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    SubdivisionScheme scheme;
    unsigned long long more;
  } cases[] = {{SubdivisionScheme::ThreeSplit, 24 * kMegabyte},
               {SubdivisionScheme::BiTri, 24 * kMegabyte},
               {SubdivisionScheme::NineSplit, 24 * kMegabyte},
               {SubdivisionScheme::LoopModified, 48 * kMegabyte},
               {SubdivisionScheme::ButterflyModified, 48 * kMegabyte}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.scheme));
    EXPECT_EXIT(
        {
          StartParallelThreads();
          LoadWavyGrid(500, 500);
          const ModelSnapshot before = ModelSnapshot::Take();
          RunShortOfMemory(c.more, [&] { return !RunSubdivision(c.scheme) && before.SameAsModel(); });
        },
        testing::ExitedWithCode(kToldShortOfMemory), "");
  }
}

// Helpers that ended the program when memory ran short although nothing had changed yet: the removal
// of repeated triangles before it rewrites them. It is now refused in the out-of-memory family's words
// and the model kept.
namespace {

const CommandRow kRefusals[] = {
    {"RemoveDuplicateTriangles", kGrid, 2 * kMegabyte, [] { RemoveDuplicateTriangles(); }},
};

class HelpersShortOfMemoryDeathTest : public CommandsShortOfMemoryDeathTest {};

}  // namespace

TEST_P(HelpersShortOfMemoryDeathTest, RefuseAndKeepTheModel) {
  const CommandRow& row = GetParam();
  EXPECT_EXIT(
      {
        StartParallelThreads();
        row.load();
        const ModelSnapshot before = ModelSnapshot::Take();
        RunShortOfMemory(row.more, [&] {
          row.run();
          return before.SameAsModel();
        });
      },
      testing::ExitedWithCode(kToldShortOfMemory), "");
}

INSTANTIATE_TEST_SUITE_P(NothingChangedYet, HelpersShortOfMemoryDeathTest, testing::ValuesIn(kRefusals), RowName);
