// Every reader of Open run short of memory: a valid model of 250,000 vertices in each format the
// program opens, written by the program's own writer where it has one, opened over the cube in a
// child with an address-space limit. It opens whole, or it is refused in words that name memory
// (or the family's fatal report) with the cube kept; never a signal, an escaped exception, a hang,
// a half-replaced model or words that blame the file. Without the limit each file opens, so a
// refusal is the memory's, not the file's.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "app/model/Model.h"
#include "app/model/ParallelThreads.h"
#include "formats/AppendModel.h"
#include "formats/ExportOnlyWriters.h"
#include "formats/ImportHelper.h"
#include "formats/ModelFiles.h"
#include "formats/PlyFiles.h"
#include "formats/SceneGraphFiles.h"
#include "formats/ThreeDsFiles.h"
#include "formats/VrmlFiles.h"
#include "imaging/ImageTools.h"
#include "platform/ShellHelpers.h"
#include "formats/Writers.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/DicomSeries.h"
#include "tests/support/EnvironmentKept.h"
#include "tests/support/LittleMemory.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"

namespace {

constexpr int kColumns = 500, kRows = 500;  // 250,000 vertices, 498,002 triangles
constexpr int kGridVertices = kColumns * kRows;
constexpr int kGridTriangles = 2 * (kColumns - 1) * (kRows - 1);

// Where the files made for a test are: the child of a death test is a fresh process with a home of
// its own, and finds the parent's files through this variable rather than making them again.
constexpr const char* kFilesVariable = "ORVANE_READER_TEST_FILES";

// The grid the writers write: the table's, or a small one.
int gColumns = kColumns, gRows = kRows;

// The grid as the current model, with a gentle wave so no reader sees it as flat.
void LoadGrid(int columns = kColumns, int rows = kRows) {
  gColumns = columns;
  gRows = rows;
  MeshData grid = MakeGrid(columns, rows, 0.01f);
  for (size_t i = 0; i < grid.vertices.size(); ++i) grid.vertices[i].z = 0.001f * static_cast<float>((i * 7) % 13);
  LoadIntoModel(grid);
}

std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// The current model's points, a line each, as the point formats and hand-made files write them.
std::string PointLines(const char* after = "") {
  std::string text;
  text.reserve(static_cast<size_t>(gVertexCount) * 28);
  for (int i = 0; i < gVertexCount; ++i)
    text += Number(gVertices[i].x) + " " + Number(gVertices[i].y) + " " + Number(gVertices[i].z) + after + "\n";
  return text;
}

bool WriteText(const char* path, const std::string& text) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && written;
}

// Formats the program reads but writes in one form only, or not at all.
bool WriteBinaryPly(const char* path) {
  std::string ply = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(gVertexCount) +
                    "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                    std::to_string(gTriangleCount) + "\nproperty list uchar int vertex_indices\nend_header\n";
  for (int i = 0; i < gVertexCount; ++i) ply.append(reinterpret_cast<const char*>(&gVertices[i]), 12);
  for (int i = 0; i < gTriangleCount; ++i) {
    ply.push_back(3);
    ply.append(reinterpret_cast<const char*>(&gTriangles[i]), 12);
  }
  return WriteText(path, ply);
}
bool WriteAsciiPly(const char* path) { return WritePLY(1, path, gVertexCount, gTriangleCount, gVertices, nullptr, gTriangles); }
bool WriteSTLAs(const char* path, bool binary) {
  Ui().yesNoAnswers.push_back(binary);
  return ExportStl(path);
}
bool WriteBinaryStl(const char* path) { return WriteSTLAs(path, true); }
bool WriteAsciiStl(const char* path) { return WriteSTLAs(path, false); }
bool WritePts(const char* path) {
  return WriteText(path, "Number of Vertices : " + std::to_string(gVertexCount) + "\n" + PointLines());
}
// 3DS numbers a mesh's points and faces in 16 bits: the grid in bands of rows, an object each.
bool Write3dsBands(const char* path) {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return false;
  Chunk3DSWriter writer(file);
  writer.WriteHeader(1.0f, {});
  constexpr int kBand = 65;  // rows of faces: 2 x 499 x 65 faces, 66 x 500 points
  for (int first = 0; first + 1 < gRows; first += kBand) {
    const int rows = std::min(kBand, gRows - 1 - first) + 1;
    std::vector<float> points;
    std::vector<unsigned short> faces;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < gColumns; ++c) {
        const Float3& v = gVertices[(first + r) * gColumns + c];
        points.insert(points.end(), {v.x, v.y, v.z});
      }
    for (int r = 0; r + 1 < rows; ++r)
      for (int c = 0; c + 1 < gColumns; ++c) {
        const unsigned short v = static_cast<unsigned short>(r * gColumns + c);
        faces.insert(faces.end(), {v, static_cast<unsigned short>(v + 1), static_cast<unsigned short>(v + gColumns + 1),
                                   v, static_cast<unsigned short>(v + gColumns + 1), static_cast<unsigned short>(v + gColumns)});
      }
    const std::string name = "band" + std::to_string(first);
    writer.WriteNamedObject(name.c_str(), points.data(), static_cast<unsigned short>(points.size() / 3), faces.data(),
                            static_cast<unsigned short>(faces.size() / 3));
  }
  return writer.Close();
}
// Assimp's raw triangles: nine numbers a line.
bool WriteRaw(const char* path) {
  std::string text;
  text.reserve(static_cast<size_t>(gTriangleCount) * 80);
  for (int i = 0; i < gTriangleCount; ++i) {
    for (int corner : {gTriangles[i].v0, gTriangles[i].v1, gTriangles[i].v2}) {
      const Float3& v = gVertices[corner];
      text += Number(v.x) + " " + Number(v.y) + " " + Number(v.z) + " ";
    }
    text.back() = '\n';
  }
  return WriteText(path, text);
}
// The picture opened as a mesh: a pixel a vertex.
bool WritePicture(const char* path) {
  cv::Mat picture(gRows, gColumns, CV_8UC3);
  for (int r = 0; r < gRows; ++r)
    for (int c = 0; c < gColumns; ++c) picture.at<cv::Vec3b>(r, c) = cv::Vec3b(c % 256, r % 256, (c + r) % 256);
  return cv::imwrite(path, picture);
}

// A DICOM series beside path (its first slice): a sphere of 30 mm, some 40,000 vertices once contoured.
bool WriteDicomSphere(const char* path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::filesystem::create_directories(folder);
  WriteSphereSeries(folder, 128, 64, 30.0);
  return std::filesystem::exists(path);
}
constexpr const char* kDicomThreshold = "500";

struct ReaderCase {
  const char* name;                  // the file's name: its extension picks the row
  bool (*write)(const char* path);   // writes the grid, the current model, to path
  bool helper;                       // the import helper parses it
  // Vertices and triangles the file opens to (0: as the grid), where its form repeats points
  // (-1: any number, a triangle at least).
  int vertices = 0, triangles = kGridTriangles;
};

const ReaderCase kReaderCases[] = {
    {"binary.ply", WriteBinaryPly, false},
    {"ascii.ply", WriteAsciiPly, false},
    {"grid.fcs", ExportFcs, false},
    {"binary.stl", WriteBinaryStl, false, 3 * kGridTriangles},
    {"ascii.stl", WriteAsciiStl, false, 3 * kGridTriangles},
    {"grid.obj", ExportObj, false},
    {"grid.off", ExportOff, false},
    {"grid.3ds", Write3dsBands, false, -1},
    {"vrml1.wrl", WriteVRML1, false},
    {"vrml2.wrl", WriteVRML2, false},
    {"grid.x3d", WriteX3D, false},
    {"grid.iv", WriteInventor, false},
    {"grid.ctm", ExportCtm, true},
    {"grid.vtk", WriteLegacyVTK, true},
    {"grid.xyz", ExportXyz, false, 0, 0},
    {"grid.asc", ExportAsc, false, 0, 0},
    {"grid.ply.pcloud", ExportPCloud, false, 0, 0},
    {"grid.pts", WritePts, false, 0, 0},
    {"grid.dae", WriteCOLLADA, true, -1},
    {"grid.lwo", WriteLWO, true, -1},
    {"grid.x", WriteDirectX, true, -1},
    {"grid.raw", WriteRaw, true, -1},
    {"grid.png", WritePicture, false, -1, -1},
    {"dicom/slice1.dcm", WriteDicomSphere, true, -1, -1},
};

// Words of a refusal that blame the file, which memory that ran out must never be told as.
bool BlamesTheFile(const std::string& text) {
  for (const char* words : {"XML parser", "XML error", "doesn't match", "not a valid", "cannot be parsed",
                            "format error", "not compatible", "damaged", "crashed on this file",
                            "stopped on this file"})
    if (text.find(words) != std::string::npos) return true;
  return false;
}

// Exit codes of the child below, besides LittleMemory.h's.
constexpr int kOpenedWhole = 0;

// In a child: opens path over the cube with `more` bytes of address space beyond what the process
// holds. Exits kOpenedWhole when it opened the whole file without an error box; kToldShortOfMemory
// when it refused it in one error box whose words name memory and none that blame the file, the
// cube kept; kEndedProgram for the family's fatal report; else another code. What it told goes to
// the error output. The import helper, when `helperMemory` is given, may take no more than that.
[[noreturn]] void OpenInLittleMemory(const std::string& path, const ReaderCase& file, unsigned long long more,
                                     long long helperMemory = 0) {
  const ModelSnapshot cube = LoadCubeModel();
  Ui().Clear();
  Ui().lineAnswers.push_back(kDicomThreshold);
  // What the program prints (a failure's text) goes with what it told.
  dup2(2, 1);
  // The fatal report ends the process, as it ends the program, whatever catches exceptions on the way.
  UserInterfaceHooks ui = InstalledUserInterface();
  ui.shutdown = [](int) {
    std::fprintf(stderr, "ended the program; told: %s", ToldSoFar().c_str());
    std::fflush(stderr);
    std::_Exit(ToldShortOfMemory() ? kEndedProgram : kNotToldShortOfMemory);
  };
  InstallUserInterface(ui);
  // As the program does at its start, while memory is there.
  StartParallelThreads();
  if (helperMemory > 0) gImportHelperLimits.memoryBytes = helperMemory;
  // A picture becomes a vertex a pixel.
  ImageViewHooks hooks;
  hooks.meshResolution = [] { return 1.0f; };
  InstallImageViewHooks(hooks);
  if (more > 0) LimitAddressSpaceTo(more);
  int opened = -1;
  try {
    opened = OpenModelFile(path.c_str(), false);
  } catch (...) {
    std::fprintf(stderr, "an exception escaped the open\n");
    std::exit(kEscapedException);
  }
  int errors = 0;
  bool blames = false;
  for (const RecordedMessage& m : Ui().messages) {
    if (m.icon == MessageIcon::Error) ++errors;
    blames = blames || BlamesTheFile(m.text);
  }
  std::fprintf(stderr, "opened %d, %d vertices, %d triangles; told: %s", opened, gVertexCount, gTriangleCount,
               ToldSoFar().c_str());
  std::fflush(stderr);
  if (opened == 1) {
    const int vertices = file.vertices > 0 ? file.vertices : kGridVertices;
    const bool whole = (file.vertices < 0 || gVertexCount == vertices) &&
                       (file.triangles < 0 ? gTriangleCount > 0 : gTriangleCount == file.triangles);
    std::exit(whole && errors == 0 ? kOpenedWhole : kNotToldShortOfMemory);
  }
  if (blames || errors != 1 || !ToldShortOfMemory()) std::exit(kNotToldShortOfMemory);
  std::exit(TakeModelSnapshot() == cube ? kToldShortOfMemory : kLeftStateWrong);
}

// The file of the case, written once by the test itself; its child finds it.
std::string FileOfCase(const ReaderCase& file) {
  const char* made = std::getenv(kFilesVariable);
  if (made) return std::string(made) + "/" + file.name;
  const std::string path = TestTempFile(file.name);
  LoadGrid();
  Ui().Clear();
  Ui().defaultYesNo = false;
  EXPECT_TRUE(file.write(path.c_str())) << file.name;
  setenv(kFilesVariable, TestHome().c_str(), 1);
  return path;
}

std::string CaseName(const testing::TestParamInfo<ReaderCase>& info) {
  std::string name;
  for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

bool ExitedOpenedOrTold(int status) {
  return WIFEXITED(status) &&
         (WEXITSTATUS(status) == kOpenedWhole || WEXITSTATUS(status) == kToldShortOfMemory ||
          WEXITSTATUS(status) == kEndedProgram);
}
bool ExitedTold(int status) {
  return WIFEXITED(status) && (WEXITSTATUS(status) == kToldShortOfMemory || WEXITSTATUS(status) == kEndedProgram);
}

}  // namespace

class ReadersShortOfMemoryDeathTest : public testing::TestWithParam<ReaderCase> {};

// Valid models of millions of vertices opened under an address-space limit ended the program with
// "terminate called after throwing an instance of 'std::bad_alloc'". Each file opens whole in a
// process of its own; with less address space than the model's arrays take it is refused as
// memory, the cube kept; with a little more than they take it opens whole or is refused so.
TEST_P(ReadersShortOfMemoryDeathTest, AValidModelOpensOrIsRefusedAsMemory) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the address-space limit would stop the sanitizer";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EnvironmentKept files(kFilesVariable);
  const ReaderCase& file = GetParam();
  const std::string path = FileOfCase(file);
  EXPECT_EXIT(OpenInLittleMemory(path, file, 0), testing::ExitedWithCode(kOpenedWhole), "") << "without a limit";
  // The points alone take 3 MB, with their colours 7 MB; a mesh's arrays 18 MB.
  bool (*const aboveThePoints)(int) = file.triangles == 0 ? ExitedOpenedOrTold : ExitedTold;
  EXPECT_EXIT(OpenInLittleMemory(path, file, 2ull << 20), ExitedTold, "") << "2 MB more";
  EXPECT_EXIT(OpenInLittleMemory(path, file, 8ull << 20), aboveThePoints, "") << "8 MB more";
  EXPECT_EXIT(OpenInLittleMemory(path, file, 40ull << 20), ExitedOpenedOrTold, "") << "40 MB more";
}

INSTANTIATE_TEST_SUITE_P(Readers, ReadersShortOfMemoryDeathTest, testing::ValuesIn(kReaderCases), CaseName);

namespace {

std::vector<ReaderCase> HelperCases() {
  std::vector<ReaderCase> cases;
  for (const ReaderCase& file : kReaderCases)
    if (file.helper) cases.push_back(file);
  return cases;
}

}  // namespace

class ImportHelperShortOfMemoryDeathTest : public testing::TestWithParam<ReaderCase> {};

// The import helper parses the library formats under its own memory limit. Run short there, it was
// told as "File data doesn't match or incompatible." with "The reader needed more than the ... MB
// it may use." below it, or, where the library caught its failed allocation and crashed on, as
// "The reader crashed on this file (Segmentation fault)": the file blamed for the memory. With its
// libraries loaded the helper holds some 75 MB; given less than it needs, the open is refused in
// words that name memory, the cube kept.
TEST_P(ImportHelperShortOfMemoryDeathTest, AHelperShortOfMemoryIsToldAsMemory) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the address-space limit would stop the sanitizer";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EnvironmentKept files(kFilesVariable);
  const ReaderCase& file = GetParam();
  const std::string path = FileOfCase(file);
  // Our own LightWave reader reads in the program what the library could not.
  bool (*const expected)(int) = EndsWithNoCase(file.name, ".lwo") ? ExitedOpenedOrTold : ExitedTold;
  for (const long long helperMemory : {48ll << 20, 64ll << 20}) {
    SCOPED_TRACE(std::to_string(helperMemory >> 20) + " MB for the helper");
    EXPECT_EXIT(OpenInLittleMemory(path, file, 0, helperMemory), expected, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, ImportHelperShortOfMemoryDeathTest, testing::ValuesIn(HelperCases()), CaseName);

namespace {

// Set by the shutdown hook below: the program was ended, and whether the model was still the one
// open before.
struct EndSeen {
  bool ended = false;
  bool overUntouchedModel = false;
};
EndSeen gEndSeen;
ModelSnapshot gModelBefore;

// The fatal report, noted with the state it ended over; the recorder's own hook throws as before.
class ShutdownNoted {
 public:
  ShutdownNoted() : kept_(InstalledUserInterface()) {
    UserInterfaceHooks hooks = kept_;
    hooks.shutdown = [](int code) {
      gEndSeen.ended = true;
      gEndSeen.overUntouchedModel = TakeModelSnapshot() == gModelBefore;
      throw ShutdownRequested{code};
    };
    InstallUserInterface(hooks);
  }
  ~ShutdownNoted() {
    InstallUserInterface(kept_);
    gFailAllocationAfter = -1;
  }
  ShutdownNoted(const ShutdownNoted&) = delete;
  ShutdownNoted& operator=(const ShutdownNoted&) = delete;

 private:
  UserInterfaceHooks kept_;
};

// The small grid's file of the case: the same allocations as the table's, quickly.
std::string SmallFileOfCase(const ReaderCase& file) {
  const std::string path = TestTempFile(std::string("small-") + file.name);
  LoadGrid(12, 10);
  Ui().Clear();
  EXPECT_TRUE(file.write(path.c_str())) << file.name;
  return path;
}

// The model's counts, as an operation left them.
struct Counts {
  int vertices = 0, triangles = 0;
  bool operator==(const Counts& o) const { return vertices == o.vertices && triangles == o.triangles; }
};
Counts ModelCounts() { return Counts{gVertexCount, gTriangleCount}; }

// What an operation that failed its n-th model array left: true when it did the whole of it (no
// allocation failed), else checks that it refused in one box naming memory with the model as it
// was, or ended the program over a model it had begun to replace, or, for an array it can do
// without (a parallel pass's own counters), did the whole of it as without the failure (whole).
bool CheckFailedInTurn(int n, bool done, bool escaped, const std::string& what, const Counts& whole) {
  SCOPED_TRACE(what + ", model array " + std::to_string(n) + " failing; told: " + ToldSoFar());
  const bool failed = gFailAllocationAfter < 0;
  gFailAllocationAfter = -1;
  EXPECT_FALSE(escaped) << "an exception escaped";
  if (!failed) {
    EXPECT_TRUE(done);
    EXPECT_TRUE(ModelCounts() == whole);
    return true;
  }
  if (done && Ui().messages.empty() && ModelCounts() == whole) return false;
  if (gEndSeen.ended) {
    EXPECT_FALSE(gEndSeen.overUntouchedModel) << "the program was ended over the model it had not touched";
    return false;
  }
  int errors = 0;
  bool blames = false;
  for (const RecordedMessage& m : Ui().messages) {
    if (m.icon == MessageIcon::Error) ++errors;
    blames = blames || BlamesTheFile(m.text);
  }
  EXPECT_FALSE(done);
  EXPECT_TRUE(ToldShortOfMemory());
  EXPECT_EQ(errors, 1);
  EXPECT_FALSE(blames);
  EXPECT_TRUE(TakeModelSnapshot() == gModelBefore) << "the model changed";
  return false;
}

}  // namespace

class ReaderModelArraysTest : public testing::TestWithParam<ReaderCase> {};

// Each model array the open makes fails in turn (the program's allocation counter, no address
// limit): the open refuses the file in the out-of-memory family's words with the cube kept, or, once
// it has begun to replace the model, ends the program with the family's fatal report. Readers ended
// the program while the model was still the cube (the point readers', OBJ's texture coordinates, the
// object records of 3DS, COLLADA and Assimp's scenes), where a refusal keeps it.
TEST_P(ReaderModelArraysTest, EachFailingInTurnRefusesOrEndsOverAReplacedModel) {
  const ReaderCase& file = GetParam();
  const std::string path = SmallFileOfCase(file);
  ImageViewHooks hooks;
  hooks.meshResolution = [] { return 1.0f; };
  InstallImageViewHooks(hooks);
  // The model the file makes when memory is there.
  LoadCubeModel();
  Ui().lineAnswers.push_back(kDicomThreshold);
  ASSERT_EQ(OpenModelFile(path.c_str(), false), 1) << ToldSoFar();
  const Counts whole = ModelCounts();
  ShutdownNoted noted;
  for (int n = 0; n < 64; ++n) {
    gModelBefore = LoadCubeModel();
    gEndSeen = EndSeen();
    Ui().Clear();
    Ui().lineAnswers.push_back(kDicomThreshold);
    gFailAllocationAfter = n;
    int opened = 0;
    bool escaped = false;
    try {
      opened = OpenModelFile(path.c_str(), false);
    } catch (const ShutdownRequested&) {
    } catch (...) {
      escaped = true;
    }
    if (CheckFailedInTurn(n, opened == 1, escaped, file.name, whole)) break;
  }
  InstallImageViewHooks(ImageViewHooks());
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderModelArraysTest, testing::ValuesIn(kReaderCases), CaseName);

namespace {

std::vector<ReaderCase> AppendCases() {
  std::vector<ReaderCase> cases;
  for (const ReaderCase& file : kReaderCases)
    if (FindAppendRow(std::string("x/") + file.name) || file.triangles == 0) cases.push_back(file);
  return cases;
}

// The model a file is appended to: the cube, or for points a cloud of the cube's corners.
void LoadBaseFor(const ReaderCase& file) {
  if (file.triangles != 0) {
    gModelBefore = LoadCubeModel();
    return;
  }
  const std::string cloud = TestTempFile("base.xyz");
  WriteText(cloud.c_str(), "0 0 0\n1 0 0\n0 1 0\n0 0 1\n");
  ASSERT_TRUE(OpenModelFile(cloud.c_str(), false));
  gModelBefore = TakeModelSnapshot();
}

}  // namespace

class AppendModelArraysTest : public testing::TestWithParam<ReaderCase> {};

// Append reads the file beside the model, then joins them. Each model array it makes fails in turn:
// while it reads, it refuses in the out-of-memory family's words with the model exactly as it was;
// once it joins, the family's fatal report ends the program. Nothing escapes, nothing is half joined
// and left as the model.
TEST_P(AppendModelArraysTest, EachFailingInTurnRefusesOrEndsOverAReplacedModel) {
  const ReaderCase& file = GetParam();
  const std::string path = SmallFileOfCase(file);
  LoadBaseFor(file);
  ASSERT_TRUE(AppendModelFile(path.c_str())) << ToldSoFar();
  const Counts whole = ModelCounts();
  ShutdownNoted noted;
  for (int n = 0; n < 64; ++n) {
    LoadBaseFor(file);
    gEndSeen = EndSeen();
    Ui().Clear();
    gFailAllocationAfter = n;
    bool appended = false, escaped = false;
    try {
      appended = AppendModelFile(path.c_str());
    } catch (const ShutdownRequested&) {
    } catch (...) {
      escaped = true;
    }
    if (CheckFailedInTurn(n, appended, escaped, file.name, whole)) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, AppendModelArraysTest, testing::ValuesIn(AppendCases()), CaseName);

class AppendFromHelperShortOfMemoryTest : public testing::TestWithParam<ReaderCase> {};

// Append sends the library formats to the import helper as Open does. Run short there, OpenCTM's
// failure was printed and the command said "Unknown file type or not supported in this module.";
// each is refused in words that name memory with the cube as it was (LightWave read by our own reader).
TEST_P(AppendFromHelperShortOfMemoryTest, IsRefusedAsMemoryWithTheModelAsItWas) {
  const ReaderCase& file = GetParam();
  const std::string path = TestTempFile(file.name);
  LoadGrid();
  Ui().Clear();
  ASSERT_TRUE(file.write(path.c_str()));
  const ModelSnapshot cube = LoadCubeModel();
  Ui().Clear();
  const ImportHelperLimits kept = gImportHelperLimits;
  gImportHelperLimits.memoryBytes = 48ll << 20;
  const bool appended = AppendModelFile(path.c_str());
  gImportHelperLimits = kept;
  SCOPED_TRACE(ToldSoFar());
  if (appended && EndsWithNoCase(file.name, ".lwo")) {
    EXPECT_GT(gVertexCount, cube.vertexCount);
    return;
  }
  EXPECT_FALSE(appended);
  EXPECT_TRUE(ToldShortOfMemory());
  for (const RecordedMessage& m : Ui().messages) EXPECT_FALSE(BlamesTheFile(m.text)) << m.text;
  EXPECT_TRUE(TakeModelSnapshot() == cube);
}

std::vector<ReaderCase> AppendedFromHelperCases() {
  std::vector<ReaderCase> cases;
  for (const ReaderCase& file : HelperCases())
    if (FindAppendRow(std::string("x/") + file.name)) cases.push_back(file);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Readers, AppendFromHelperShortOfMemoryTest, testing::ValuesIn(AppendedFromHelperCases()),
                         CaseName);
