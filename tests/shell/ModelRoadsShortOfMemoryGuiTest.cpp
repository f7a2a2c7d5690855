// Every road a model file comes by, taken in the main window with less memory than the file needs:
// Import (and without the barycentre), Reload, Append, a drop of one file and of several, the files of the
// command line, the files a further start hands over, a recent file and the batch imports of
// meshes and point clouds. Each runs in a child under an address-space limit a little above the
// model's own arrays, once where the reading runs short and once where the reading fits and what
// follows it does not; each must tell that memory ran out in the out-of-memory family's words (or
// end the program in the design's fatal form), leave the open model as it was (or no model where
// it was half replaced), no busy flag set and the progress bar idle: never a signal, an escaped
// exception or words that blame the file.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Progress.H>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/OpenCommands.h"
#include "app/Application.h"
#include "app/RecentFiles.h"
#include "app/SingleInstance.h"
#include "app/model/Model.h"
#include "app/model/ParallelThreads.h"
#include "app/seam/UserInterface.h"
#include "formats/ImportCommands.h"
#include "formats/ModelFiles.h"
#include "processing/PatchCommands.h"
#include "tests/shell/ShellGuiFixture.h"
#include "tests/support/FileContents.h"
#include "tests/support/LittleMemory.h"
#include "tests/support/ScriptedFileDialog.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr unsigned long long kMegabyte = 1ull << 20;

// A binary PLY of a grid of side x side vertices and its triangles, written straight to path.
void WriteBinaryPlyGrid(const std::string& path, int side) {
  const long long vertices = 1LL * side * side, triangles = 2LL * (side - 1) * (side - 1);
  std::ofstream out(path, std::ios::binary);
  out << "ply\nformat binary_little_endian 1.0\nelement vertex " << vertices
      << "\nproperty float x\nproperty float y\nproperty float z\nelement face " << triangles
      << "\nproperty list uchar int vertex_indices\nend_header\n";
  std::vector<char> row;
  for (int r = 0; r < side; ++r) {
    row.clear();
    for (int c = 0; c < side; ++c) {
      const float xyz[3] = {static_cast<float>(c), static_cast<float>(r), 0.01f * ((c * 7 + r * 3) % 11)};
      row.insert(row.end(), reinterpret_cast<const char*>(xyz), reinterpret_cast<const char*>(xyz) + 12);
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
  for (int r = 0; r + 1 < side; ++r) {
    row.clear();
    for (int c = 0; c + 1 < side; ++c) {
      const int v = r * side + c;
      const int corners[2][3] = {{v, v + 1, v + side + 1}, {v, v + side + 1, v + side}};
      for (const auto& t : corners) {
        row.push_back(3);
        row.insert(row.end(), reinterpret_cast<const char*>(t), reinterpret_cast<const char*>(t) + 12);
      }
    }
    out.write(row.data(), static_cast<std::streamsize>(row.size()));
  }
}

// An XYZ point cloud of side x side points.
void WriteXyzGrid(const std::string& path, int side) {
  std::ofstream out(path);
  char line[64];
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      std::snprintf(line, sizeof line, "%d %d %.2f\n", c, r, 0.01 * ((c * 7 + r * 3) % 11));
      out << line;
    }
}

const char* const kTetra = "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";

// The large files, written once for the process (each child is a fresh start that writes its own).
const std::string& GridPly() {
  static const std::string path = [] {
    const std::string p = TestTempFile("grid.ply");
    WriteBinaryPlyGrid(p, 1000);
    return p;
  }();
  return path;
}
// A mesh just small enough for its borders to be found as it opens.
const std::string& SmallGridPly() {
  static const std::string path = [] {
    const std::string p = TestTempFile("small grid.ply");
    WriteBinaryPlyGrid(p, 159);
    return p;
  }();
  return path;
}
const std::string& GridXyz() {
  static const std::string path = [] {
    const std::string p = TestTempFile("grid.xyz");
    WriteXyzGrid(p, 1000);
    return p;
  }();
  return path;
}
const std::string& SmallTetra() {
  static const std::string path = [] {
    const std::string p = TestTempFile("small.off");
    WriteWholeFile(p, kTetra);
    return p;
  }();
  return path;
}

std::string FileUri(const std::string& path) { return "file://" + path; }

// What every road leaves: no busy flag, the bar idle, no menu holding the pointer.
bool LeftIdle() {
  const char* label = gProgressBar ? gProgressBar->label() : nullptr;
  return !AnyBusyFlagSet() && (!label || !*label) && !Fl::grab();
}
// The tetrahedron that was open stays, or (where the model was half replaced) there is none.
bool TetraStaysOrNone() { return (gVertexCount == 4 && gTriangleCount == 4) || gVertexCount == 0; }

// ---- the roads, run with the tetrahedron open on the file of the road. What the test itself hands
// them (the chooser's answer, the dropped text, the paths of the command line or of a further
// start, the recent file) is made before the limit: only the road runs short.

std::string gRoadFile, gDropOne, gDropSeveral;
std::vector<std::string> gGiven;
std::vector<std::string>* gHandedOver = nullptr;

void PrepareRoad() {
  gDialogPaths = {gRoadFile};
  gDropOne = FileUri(gRoadFile) + "\r\n";
  gDropSeveral = FileUri(SmallTetra()) + "\r\n" + FileUri(gRoadFile) + "\r\n";
  gGiven = {gRoadFile};
  gHandedOver = new std::vector<std::string>{gRoadFile};
  AddRecentFile(gRoadFile.c_str());
  Ui().Clear();
}

// Told in the family's own words that memory is short, not that something went wrong.
bool ToldInTheFamilysWords() {
  for (const RecordedMessage& m : Ui().messages)
    if (m.text.find(kOutOfMemoryText) != std::string::npos) return true;
  return false;
}

bool LeftRight() { return TetraStaysOrNone() && LeftIdle() && ToldInTheFamilysWords(); }

bool Import() {
  PickMenu("File/Import");
  return LeftRight();
}
bool ImportWithoutTheBarycentre() {
  ImportWithoutBarycenter(nullptr, nullptr);
  return LeftRight();
}
// The file named as the current one (the recent file made so above) read again.
bool Reload() {
  PickMenu("File/Reload");
  return LeftRight();
}
bool Append() {
  PickMenu("File/Append");
  return LeftRight();
}
bool DropOne() {
  DropOnMainWindow(gDropOne);
  return LeftRight();
}
// The small file opens, the large one appended to it runs short: the small one's model stays.
bool DropSeveral() {
  DropOnMainWindow(gDropSeveral);
  return LeftRight();
}
bool CommandLine() {
  OpenFilesGivenAtStart(gGiven);
  return LeftRight();
}
bool HandedOver() {
  OpenPathsFromPipe(gHandedOver);
  return LeftRight();
}
bool RecentFile() {
  OpenRecentFile1(nullptr, nullptr);
  return LeftRight();
}
bool BatchMeshes() {
  PickMenu("Rendering/Batch Process/Import Meshes");
  return LeftRight();
}
bool BatchPointClouds() {
  PickMenu("Rendering/Batch Process/Import PointClouds");
  return LeftRight();
}

struct Road {
  const char* name;
  bool (*run)();
  const std::string& (*file)();
  unsigned long long more;  // address space beyond what is held as the road starts
  bool fatalAllowed;        // the design's fatal report is an answer too
};

// Three kinds of run. A grid of a million vertices (12 MB of vertices, 24 MB of triangles) whose
// reading runs short, with 40 MB (20 MB where an append reads it: the merge would want more); the
// same with 200 kB, where what the road does before and after the reading runs short too; and a grid
// of 50,000 triangles whose reading fits and the borders found as it opens do not, with 4 MB.
constexpr unsigned long long kReading = 40 * kMegabyte, kAppendReading = 20 * kMegabyte,
                             kAround = 200 * 1024, kBorders = 4 * kMegabyte;
const Road kRoads[] = {
    {"Import", Import, GridPly, kReading, false},
    {"ImportAround", Import, GridPly, kAround, false},
    {"ImportBorders", Import, SmallGridPly, kBorders, true},
    {"ImportWithoutBarycentre", ImportWithoutTheBarycentre, GridPly, kReading, false},
    {"ImportWithoutBarycentreAround", ImportWithoutTheBarycentre, GridPly, kAround, false},
    {"Reload", Reload, GridPly, kReading, false},
    {"ReloadAround", Reload, GridPly, kAround, false},
    {"Append", Append, GridPly, kAppendReading, false},
    {"AppendAround", Append, GridPly, kAround, false},
    {"AppendMerge", Append, GridPly, kReading, false},
    {"DropOne", DropOne, GridPly, kReading, false},
    {"DropOneAround", DropOne, GridPly, kAround, false},
    {"DropSeveral", DropSeveral, GridPly, kAppendReading, false},
    {"DropSeveralAround", DropSeveral, GridPly, kAround, false},
    {"CommandLine", CommandLine, GridPly, kReading, false},
    {"CommandLineAround", CommandLine, GridPly, kAround, false},
    {"CommandLineBorders", CommandLine, SmallGridPly, kBorders, true},
    {"HandedOver", HandedOver, GridPly, kReading, false},
    {"HandedOverAround", HandedOver, GridPly, kAround, false},
    {"RecentFile", RecentFile, GridPly, kReading, false},
    {"RecentFileAround", RecentFile, GridPly, kAround, false},
    {"BatchMeshes", BatchMeshes, GridPly, kReading, false},
    {"BatchMeshesAround", BatchMeshes, GridPly, kAround, false},
    {"BatchMeshesBorders", BatchMeshes, SmallGridPly, kBorders, false},
    {"BatchPointClouds", BatchPointClouds, GridXyz, kReading, false},
};

class ModelRoadShortOfMemory : public testing::TestWithParam<Road> {
 protected:
  void SetUp() override {
    // As the program starts them: a parallel region could not start its threads short of memory.
    StartParallelThreads();
    EnsureMainWindowAndView();
    gFileDialogOverride = AnswerDialogPaths;
    OpenFileFromShell(SmallTetra().c_str());
    ASSERT_EQ(gVertexCount, 4);
    Ui().Clear();
  }
  void TearDown() override { CloseWhatTheTestOpened(); }
  MainWindowKept window_{EnsureMainWindow};
};

TEST_P(ModelRoadShortOfMemory, TellsMemoryRanOutAndKeepsTheModel) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the address-space limit would stop the sanitizer";
  // Each child is a fresh start of this test: no thread of the view or the library it would fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Road& road = GetParam();
  // The file is there before the limit, so that writing it is not what runs short.
  gRoadFile = road.file();
  PrepareRoad();
  EXPECT_EXIT(RunShortOfMemory(road.more, road.run),
              [&](int status) {
                return WIFEXITED(status) && (WEXITSTATUS(status) == kToldShortOfMemory ||
                                             (road.fatalAllowed && WEXITSTATUS(status) == kEndedProgram));
              },
              "");
}

INSTANTIATE_TEST_SUITE_P(Roads, ModelRoadShortOfMemory, testing::ValuesIn(kRoads),
                         [](const testing::TestParamInfo<Road>& info) { return std::string(info.param.name); });

// Without the limit each large file opens on the same roads: the refusals above are memory's.
TEST(ModelRoadsWithMemory, TheLargeFilesOpen) {
  EnsureMainWindowAndView();
  MainWindowKept window{EnsureMainWindow};
  gFileDialogOverride = AnswerDialogPaths;
  Ui().Clear();
  OpenFilesGivenAtStart({GridPly()});
  EXPECT_EQ(gVertexCount, 1000 * 1000);
  EXPECT_EQ(gTriangleCount, 2 * 999 * 999);
  gDialogPaths = {GridPly()};
  PickMenu("File/Append");
  EXPECT_EQ(gVertexCount, 2 * 1000 * 1000);
  EXPECT_EQ(gTriangleCount, 4 * 999 * 999);
  gDialogPaths = {GridXyz()};
  PickMenu("Rendering/Batch Process/Import PointClouds");
  EXPECT_EQ(gVertexCount, 1000 * 1000);
  EXPECT_EQ(gTriangleCount, 0);
  EXPECT_TRUE(Ui().messages.empty()) << ToldSoFar();
  CloseWhatTheTestOpened();
}

}  // namespace
