// The helper process that runs Assimp and OpenCTM: whatever happens to it, the
// program answers like any reader that cannot read the file and keeps its model.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "app/model/RenderFlags.h"
#include "app/seam/ViewHooks.h"
#include "formats/AppendModel.h"
#include "formats/ForeignScene.h"
#include "formats/ImportHelper.h"
#include "formats/ModelFiles.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

std::string LittleU32(unsigned v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

// An uncompressed OpenCTM tetrahedron; commentLength may lie about its comment.
std::string RawCtm(unsigned commentLength, const std::string& comment) {
  std::string out = "OCTM" + LittleU32(5) + std::string("RAW\0", 4) + LittleU32(4) + LittleU32(4) + LittleU32(0) +
                    LittleU32(0) + LittleU32(0) + LittleU32(commentLength) + comment + "INDX";
  const unsigned tris[12] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  for (unsigned i : tris) out += LittleU32(i);
  out += "VERT";
  const float corners[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (float f : corners) AppendFloat(&out, f);
  return out;
}

std::string Collada(const std::string& countAttribute, int count, const std::string& indices) {
  return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
         "<library_geometries><geometry id=\"g\"><mesh>\n<source id=\"p\"><float_array id=\"pa\" count=\"12\">"
         "0 0 0 1 0 0 0 1 0 0 0 1</float_array>\n<technique_common><accessor source=\"#pa\" count=\"4\" stride=\"3\">"
         "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/>"
         "</accessor></technique_common></source>\n<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/>"
         "</vertices>\n<triangles " + countAttribute + "=\"" + std::to_string(count) +
         "\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>" + indices +
         "</p></triangles>\n</mesh></geometry></library_geometries>\n<library_visual_scenes><visual_scene id=\"s\">"
         "<node id=\"n\"><instance_geometry url=\"#g\"/></node></visual_scene></library_visual_scenes>\n"
         "<scene><instance_visual_scene url=\"#s\"/></scene>\n</COLLADA>\n";
}

// The tetrahedron used by a node, each node above using the one below twice: 2^levels
// copies once placed. Our own reader reads the geometry alone, without its instances.
std::string ColladaInstances(int levels) {
  std::string nodes = "<node id=\"n0\"><instance_geometry url=\"#g\"/></node>";
  for (int i = 1; i <= levels; ++i) {
    const std::string below = "<instance_node url=\"#n" + std::to_string(i - 1) + "\"/>";
    nodes += "<node id=\"n" + std::to_string(i) + "\">" + below + below + "</node>";
  }
  std::string text = Collada("count", 4, "0 2 1 0 1 3 0 3 2 1 2 3");
  const std::string scenes = "<library_visual_scenes>";
  text.insert(text.find(scenes), "<library_nodes>" + nodes + "</library_nodes>\n");
  const std::string used = "<instance_geometry url=\"#g\"/>";
  return text.replace(text.rfind(used), used.size(), "<instance_node url=\"#n" + std::to_string(levels) + "\"/>");
}

// The open fails, with one message, and leaves the cube.
void ExpectRefused(const std::string& path, const std::string& reasonPart) {
  ModelSnapshot before = LoadCubeModel();
  Ui().Clear();
  EXPECT_EQ(OpenModelFile(path.c_str(), true), 0) << path;
  EXPECT_TRUE(TakeModelSnapshot() == before) << path;
  ASSERT_EQ(Ui().messages.size(), 1u) << path;
  EXPECT_NE(Ui().messages[0].text.find(reasonPart), std::string::npos) << Ui().messages[0].text;
}

// Stands in for the helper: a script that does what a library might do to it.
struct FakeHelper {
  std::string saved = gImportHelperPath;
  ImportHelperLimits savedLimits = gImportHelperLimits;
  explicit FakeHelper(const std::string& body) {
    gImportHelperPath = WriteTestFile("fake-helper.sh", "#!/bin/sh\n" + body + "\n");
    chmod(gImportHelperPath.c_str(), 0700);
  }
  ~FakeHelper() {
    gImportHelperPath = saved;
    gImportHelperLimits = savedLimits;
  }
};

}  // namespace

TEST(ImportHelper, TheLibrariesCrashesAndHugeAllocationsStayInTheHelper) {
  const std::string tetra = "0 2 1 0 1 3 0 3 2 1 2 3";
  struct Case {
    const char* name;
    std::string bytes;
  };
  // OpenCTM: a comment length of 0xFFFFFFFF overflowed a heap buffer; eleven bytes asked for 23 GB.
  const Case ctmCases[] = {
      {"comment.ctm", RawCtm(0xFFFFFFFFu, "x")},
      {"eleven.ctm", std::string("OCTM\x05\x00\x00\x00MG2", 11)},
  };
  for (const Case& c : ctmCases) {
    const auto start = std::chrono::steady_clock::now();
    ExpectRefused(WriteTestFile(c.name, c.bytes), "File data doesn't match or incompatible.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << c.name;
  }
  // Assimp: a count against the index list aborted, a misspelt count attribute read null,
  // a stray control byte in an index list asked for 1.6 GB. The helper refuses them; the
  // open then goes on to our own COLLADA reader, which may read the points it can trust.
  const Case daeCases[] = {
      {"count.dae", Collada("count", 40, tetra)},
      {"misspelt.dae", Collada("cuont", 4, tetra)},
      {"control.dae", Collada("count", 4, "0 2 1 0 \x01 3 0 3 2 1 2 3")},
  };
  for (const Case& c : daeCases) {
    const std::string path = WriteTestFile(c.name, c.bytes);
    ForeignScene scene;
    std::string reason;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ParseInHelper(ForeignFormat::Assimp, path.c_str(), &scene, &reason)) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << c.name;
    LoadCubeModel();
    if (OpenModelFile(path.c_str(), true) == 1) {
      for (int t = 0; t < gTriangleCount; ++t) {
        const Int3& f = gTriangles[t];
        EXPECT_TRUE(f.v0 >= 0 && f.v0 < gVertexCount && f.v1 >= 0 && f.v1 < gVertexCount && f.v2 >= 0 &&
                    f.v2 < gVertexCount) << c.name;
      }
    }
  }
  // The same tetrahedron with an honest comment opens.
  ASSERT_EQ(OpenModelFile(WriteTestFile("tetra.ctm", RawCtm(4, "seed")).c_str(), false), 1);
  EXPECT_EQ(gVertexCount, 4);
  EXPECT_EQ(gTriangleCount, 4);
}

TEST(ImportHelper, CrashAbortLimitAndTimeoutBecomeTheReadersFailure) {
  const std::string ctm = WriteTestFile("any.ctm", RawCtm(4, "seed"));
  struct Case {
    const char* script;
    const char* reason;
  } cases[] = {
      {"kill -SEGV $$", "crashed"},
      {"kill -ABRT $$", "crashed"},
      {"exit 3", "more than the"},
      {"printf 'OVH1'; exit 0", "exit code 0"},  // half an answer
      {"exec sleep 30", "took longer than 1 s"},
  };
  for (const Case& c : cases) {
    FakeHelper fake(c.script);
    gImportHelperLimits.seconds = 1.0;
    const auto start = std::chrono::steady_clock::now();
    ExpectRefused(ctm, c.reason);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.script;
  }
  {
    FakeHelper missing("");
    gImportHelperPath = TestTempFile("no-such-helper");
    ExpectRefused(ctm, "could not be started");
  }
}

TEST(ImportHelper, AFileStoppedAtALimitIsRefusedWithThatReasonAndNoOtherReaderTriesIt) {
  const std::string bomb = WriteTestFile("instances.dae", ColladaInstances(30));
  struct Case {
    const char* script;
    const char* reason;
  } limits[] = {
      {"exit 3", "more than the"},
      {"exec sleep 30", "took longer than 1 s"},
  };
  for (const Case& c : limits) {
    FakeHelper fake(c.script);
    gImportHelperLimits.seconds = 1.0;
    ExpectRefused(bomb, c.reason);
  }
  // A library that could not read the file leaves it to our own reader, which reads no
  // instances: it opens the tetrahedron alone, and refuses the scene of its copies.
  {
    FakeHelper crash("kill -SEGV $$");
    ExpectRefused(bomb, "instance_node");
    LoadCubeModel();
    const std::string alone = WriteTestFile("tetrahedron.dae", Collada("count", 4, "0 2 1 0 1 3 0 3 2 1 2 3"));
    ASSERT_EQ(OpenModelFile(alone.c_str(), false), 1);
    EXPECT_EQ(gTriangleCount, 4);
  }
  // The library itself on the scene: stopped at its memory limit, never opened bare.
  ExpectRefused(bomb, "more than the");
}

TEST(ImportHelper, TheMemoryLimitHolds) {
  ImportHelperLimits saved = gImportHelperLimits;
  gImportHelperLimits.memoryBytes = 256LL << 20;
  ForeignScene scene;
  std::string reason;
  // 2^26 vertices claimed by a file of a few bytes: far more than 256 MB once read.
  std::string claim = "OCTM" + LittleU32(5) + std::string("RAW\0", 4) + LittleU32(1u << 26) + LittleU32(1u << 26) +
                      LittleU32(0) + LittleU32(0) + LittleU32(0) + LittleU32(0) + "INDX";
  EXPECT_FALSE(ParseInHelper(ForeignFormat::Ctm, WriteTestFile("claim.ctm", claim).c_str(), &scene, &reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_TRUE(scene.meshes.empty());
  gImportHelperLimits = saved;
}

TEST(ImportHelper, IsFoundNextToTheExecutableAndAnswersWithTheMeshes) {
  const std::string saved = gImportHelperPath;
  gImportHelperPath.clear();
  const std::string path = ImportHelperPath();
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "orvane-import-helper");
  EXPECT_EQ(path[0], '/');
  gImportHelperPath = saved;
  // The wire carries meshes exactly; a cut answer is refused.
  ForeignScene scene;
  scene.meshes.resize(2);
  scene.meshes[0].vertices = {Float3{1, 2, 3}, Float3{4, 5, 6}, Float3{7, 8, 9}};
  scene.meshes[0].triangles = {Int3{0, 1, 2}};
  scene.meshes[0].texCoords = {Float2{0.5f, 1}, Float2{}, Float2{}};
  scene.meshes[1].vertices = scene.meshes[0].vertices;
  scene.meshes[1].triangles = {Int3{2, 1, 0}};
  scene.meshes[1].red = 0.25f;
  const std::string bytes = EncodeForeignAnswer(true, scene, "");
  std::vector<char> wire(bytes.begin(), bytes.end());
  ForeignScene back;
  bool parsed = false;
  std::string reason;
  ASSERT_TRUE(DecodeForeignAnswer(wire, &parsed, &back, &reason));
  EXPECT_TRUE(parsed);
  ASSERT_EQ(back.meshes.size(), 2u);
  EXPECT_FLOAT_EQ(back.meshes[0].vertices[2].z, 9.0f);
  EXPECT_FLOAT_EQ(back.meshes[0].texCoords[0].u, 0.5f);
  EXPECT_EQ(back.meshes[1].triangles[0].v0, 2);
  EXPECT_FLOAT_EQ(back.meshes[1].red, 0.25f);
  for (size_t cut : {size_t{3}, wire.size() / 2, wire.size() - 1}) {
    std::vector<char> part(wire.begin(), wire.begin() + static_cast<long>(cut));
    EXPECT_FALSE(DecodeForeignAnswer(part, &parsed, &back, &reason)) << cut;
  }
  // An index outside its mesh never reaches the model, whatever the helper says.
  scene.meshes[1].triangles = {Int3{0, 1, 3}};
  const std::string bad = EncodeForeignAnswer(true, scene, "");
  EXPECT_FALSE(DecodeForeignAnswer(std::vector<char>(bad.begin(), bad.end()), &parsed, &back, &reason));
}

// An answer many times the size of its file (a small file of a large mesh) comes through whole,
// the buffer it is read into grown on the way; one the helper cut short is no answer.
TEST(ImportHelper, AnAnswerMuchLargerThanItsFileArrivesWhole) {
  ForeignScene scene;
  scene.meshes.resize(1);
  ForeignMesh& mesh = scene.meshes[0];
  for (int i = 0; i < 1000000; ++i) mesh.vertices.push_back(Float3{float(i), float(i % 7), -float(i)});
  for (int i = 0; i + 2 < 1000000; i += 3) mesh.triangles.push_back(Int3{i, i + 1, i + 2});
  const std::string answer = WriteTestFile("large-answer.bin", EncodeForeignAnswer(true, scene, ""));
  const std::string file = WriteTestFile("small.ctm", "OCTM");
  for (const bool whole : {true, false}) {
    FakeHelper helper(whole ? "cat '" + answer + "'" : "head -c 9000000 '" + answer + "'");
    ForeignScene back;
    std::string reason;
    EXPECT_EQ(ParseInHelper(ForeignFormat::Ctm, file.c_str(), &back, &reason), whole) << reason;
    if (!whole) continue;
    ASSERT_EQ(back.meshes.size(), 1u);
    EXPECT_TRUE(std::memcmp(back.meshes[0].vertices.data(), mesh.vertices.data(), 12 * mesh.vertices.size()) == 0);
    ASSERT_EQ(back.meshes[0].triangles.size(), mesh.triangles.size());
    EXPECT_EQ(back.meshes[0].triangles.back().v2, mesh.triangles.back().v2);
  }
}

// Started under a file size limit with SIGXFSZ at its default (as a shell's `ulimit -f`
// leaves it), a write past the limit fails in the helper instead of ending it: here its
// answer, sent to a file.
TEST(ImportHelper, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheHelper) {
  const std::string helper = ImportHelperPath();
  const std::string answer = TestTempFile("limited-answer");
  const std::string missing = TestTempFile("no-such-model.ctm");
  constexpr rlim_t kLimit = 8;  // less than any answer
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int fd = open(answer.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = kLimit;
    signal(SIGXFSZ, SIG_DFL);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0 || setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(100);
    execl(helper.c_str(), helper.c_str(), "ctm", missing.c_str(), "0", "0", static_cast<char*>(nullptr));
    _exit(101);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_FALSE(WIFSIGNALED(status)) << "ended by " << strsignal(WTERMSIG(status));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);  // the answer could not be written
  EXPECT_EQ(std::filesystem::file_size(answer), kLimit);
}

// A legacy VTK file of another dataset than polygon data (the unstructured grid of a CAD
// program's tetrahedron, say) gave the reader nothing, and was refused with the generic words
// alone: it is refused naming what it holds and what the program reads.
TEST(ImportHelper, LegacyVtkFilesOfOtherDatasetsAreRefusedNamingThem) {
  const std::string head = "# vtk DataFile Version 3.0\ntetrahedron\nASCII\n";
  const std::string points = "POINTS 4 float\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
  struct Case {
    const char* name;
    std::string dataset;
    const char* holds;
  } cases[] = {
      {"grid.vtk", "DATASET UNSTRUCTURED_GRID\n" + points + "CELLS 1 5\n4 0 1 2 3\nCELL_TYPES 1\n10\n",
       "an unstructured grid"},
      {"structured.vtk", "DATASET STRUCTURED_GRID\nDIMENSIONS 2 2 1\n" + points, "a structured grid"},
      {"rectilinear.vtk",
       "DATASET RECTILINEAR_GRID\nDIMENSIONS 2 2 1\nX_COORDINATES 2 float\n0 1\nY_COORDINATES 2 float\n0 1\n"
       "Z_COORDINATES 1 float\n0\n",
       "a rectilinear grid"},
      {"image.vtk", "DATASET STRUCTURED_POINTS\nDIMENSIONS 2 2 1\nORIGIN 0 0 0\nSPACING 1 1 1\n", "structured points"},
  };
  for (const Case& c : cases) {
    const std::string said = std::string("VTK: the file holds ") + c.holds +
                             "; the program reads the polygon data (POLYDATA) of legacy VTK files";
    ExpectRefused(WriteTestFile(c.name, head + c.dataset), said);
    if (!Ui().messages.empty()) {
      EXPECT_EQ(Ui().messages[0].text, std::string("File data doesn't match or incompatible.\n\n") + said);
    }
  }
  // The same tetrahedron as polygon data opens.
  ASSERT_EQ(OpenModelFile(WriteTestFile("tetra.vtk", head + "DATASET POLYDATA\n" + points +
                                                         "POLYGONS 4 16\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n")
                              .c_str(),
                          false),
            1);
  EXPECT_EQ(gTriangleCount, 4);
}

namespace {

// A legacy ASCII polygon-data file of these points ("x y z" each) and cells.
std::string AsciiVtk(const std::vector<std::string>& points, const std::string& cells, const char* type = "float") {
  std::string text = "# vtk DataFile Version 3.0\ncells\nASCII\nDATASET POLYDATA\nPOINTS " +
                     std::to_string(points.size()) + " " + type + "\n";
  for (const std::string& p : points) text += p + "\n";
  return text + cells;
}

// Two rows of three points; the strip 1 0 3 2 5 4 zigzags between them.
const std::vector<std::string> kGrid = {"0 0 0", "0 1 0", "1 0 0", "1 1 0", "2 0 0", "2 1 0"};

// A square of two triangles, then the rest of the file (its attribute data, say).
std::string SquareVtk(const std::string& rest) {
  return AsciiVtk({"0 0 0", "1 0 0", "1 1 0", "0 1 0"}, "POLYGONS 2 8\n3 0 1 2\n3 0 2 3\n" + rest);
}

// A file of the 5.1 layout, in text: a square as one polygon list of OFFSETS and CONNECTIVITY.
std::string Square51(const std::string& offsets, const std::string& connectivity, const std::string& counts = "3 6",
                     const std::string& offsetType = "vtktypeint64") {
  return "# vtk DataFile Version 5.1\ncells\nASCII\nDATASET POLYDATA\nPOINTS 4 float\n"
         "0 0 0 1 0 0 1 1 0 0 1 0\nPOLYGONS " +
         counts + "\nOFFSETS " + offsetType + "\n" + offsets + "\nCONNECTIVITY vtktypeint64\n" + connectivity + "\n";
}

// A BINARY file of the 4.2 layout (big-endian values, as VTK writes them) of points and one polygon list.
std::string BinaryVtk(const std::vector<float>& xyz, const std::vector<int>& polygons, int polygonCount) {
  std::string b = "# vtk DataFile Version 4.2\ncells\nBINARY\nDATASET POLYDATA\nPOINTS " +
                  std::to_string(xyz.size() / 3) + " float\n";
  for (float v : xyz) AppendFloat(&b, v, true);
  b += "\nPOLYGONS " + std::to_string(polygonCount) + " " + std::to_string(polygons.size()) + "\n";
  for (int v : polygons) AppendInt32(&b, v, true);
  return b + "\n";
}

// A square of 10 x 10 points, as two triangles a cell of it: 162 polygons in a BINARY file.
std::string BinarySheet() {
  std::vector<float> xyz;
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c) xyz.insert(xyz.end(), {static_cast<float>(c), static_cast<float>(r), 0.0f});
  std::vector<int> polygons;
  for (int r = 0; r + 1 < 10; ++r)
    for (int c = 0; c + 1 < 10; ++c) {
      const int a = 10 * r + c;
      polygons.insert(polygons.end(), {3, a, a + 1, a + 11, 3, a, a + 11, a + 10});
    }
  return BinaryVtk(xyz, polygons, 162);
}


// The first message shown, or nothing.
std::string Said() { return Ui().messages.empty() ? std::string() : Ui().messages[0].text; }

}  // namespace

// Of legacy polygon data only the polygons were read: a surface of triangle strips opened as
// its points and no triangle, and lines and vertex cells went without a word (a curve's points
// opened as a "mesh" without triangles). Strips become their triangles facing one way, as a
// PLY file's do; lines, polygons of fewer than 3 corners and strips that make no triangle are
// left out and counted (vertex cells only mark points the model has: no loss); points without a
// face open as a point cloud, as a PLY, OFF or OBJ file of vertices alone does, one point too.
// Polygons of five or more corners are cut inside themselves. VTK's reader said nothing to the
// program of what it could not read: a file cut short opened the points it never read, a "nan"
// its memory, a polygon count one short lost a polygon, a list that does not add up or a strip
// naming a point the file has not opened as a cloud. Such a file is refused saying where. Append
// takes the meshes alike, and tells the same.
TEST(ImportHelper, LegacyVtkCellsAreReadAsVtkReadsThemAndWhatItCannotReadIsRefused) {
  const std::string head = "# vtk DataFile Version 3.0\ncells\nASCII\nDATASET POLYDATA\n";
  const std::vector<std::string> nanQuad = {"0 0 0", "1 0 0", "nan 1 0", "0 1 0"};
  struct Case {
    const char* what;
    std::string file;
    int triangles;        // 0: a point cloud
    const char* told;     // the warning; empty: none
    const char* refused;  // the refusal; empty: read
    bool colours = false;  // the model takes vertex colours from the file
    bool hexagon = false;  // a NotchedHexagonCases face: cut inside itself, or fanned and told
    bool crosses = false;
  };
  std::vector<Case> cases = {
      {"a strip of 4", AsciiVtk(kGrid, "TRIANGLE_STRIPS 1 5\n4 1 0 3 2\n"), 2, "", ""},
      {"a strip of 6", AsciiVtk(kGrid, "TRIANGLE_STRIPS 1 7\n6 1 0 3 2 5 4\n"), 4, "", ""},
      {"two strips", AsciiVtk(kGrid, "TRIANGLE_STRIPS 2 10\n4 1 0 3 2\n4 3 2 5 4\n"), 4, "", ""},
      {"a polygon and a strip", AsciiVtk(kGrid, "POLYGONS 1 4\n3 1 0 3\nTRIANGLE_STRIPS 1 5\n4 3 2 5 4\n"), 3, "",
       ""},
      {"a polyline", AsciiVtk(kGrid, "LINES 1 7\n6 0 1 2 3 4 5\n"), 0,
       "1 line cell (LINES) of the file was left out: the program reads no lines, only faces and points.", ""},
      {"vertex cells", AsciiVtk(kGrid, "VERTICES 2 4\n1 0\n1 5\n"), 0, "", ""},
      {"a cloud of one vertex cell a point",
       AsciiVtk(kGrid, "VERTICES 6 12\n1 0\n1 1\n1 2\n1 3\n1 4\n1 5\n"), 0, "", ""},
      {"a polygon, lines and a vertex cell",
       AsciiVtk(kGrid, "VERTICES 1 2\n1 0\nLINES 2 6\n2 0 1\n2 2 3\nPOLYGONS 1 4\n3 1 0 3\n"), 1,
       "2 line cells (LINES) of the file were left out: the program reads no lines, only faces and points.", ""},
      {"points alone", AsciiVtk(kGrid, ""), 0, "", ""},
      {"one point", AsciiVtk({"1 2 3"}, ""), 0, "", ""},
      {"a polygon of 2 corners", AsciiVtk(kGrid, "POLYGONS 2 7\n2 0 1\n3 1 0 3\n"), 1,
       "1 polygon (POLYGONS) of the file was left out: it has fewer than 3 corners (polygon 0).", ""},
      {"a strip that makes no triangle", AsciiVtk(kGrid, "TRIANGLE_STRIPS 2 8\n2 0 1\n4 1 0 3 2\n"), 2,
       "1 triangle strip (TRIANGLE_STRIPS) of the file was left out: it makes no triangle (strip 0).", ""},
      {"a quad and a pentagon",
       AsciiVtk({"0 0 0", "1 0 0", "1 1 0", "0 1 0", "2 0 0", "3 1 0", "2 2 0", "1.5 2 0"},
                "POLYGONS 2 11\n4 0 1 2 3\n5 1 4 5 6 2\n"),
       5, "", ""},
      {"a non-convex hexagon",
       AsciiVtk({"0 0 0", "4 0 0", "4 3 0", "2 1 0", "0 3 0", "-1 1.5 0"}, "POLYGONS 1 7\n6 0 1 2 3 4 5\n"), 4, "",
       ""},
      {"a nan coordinate", AsciiVtk(nanQuad, "POLYGONS 1 5\n4 0 1 2 3\n"), 0, "",
       "point 2 holds \"nan\", which is not a finite number"},
      {"a float past the range", AsciiVtk({"0 0 0", "1 0 0", "1e39 1 0", "0 1 0"}, "POLYGONS 1 5\n4 0 1 2 3\n"), 0,
       "", "point 2 holds \"1e39\", which is not a finite number"},
      {"a double past a float's range",
       AsciiVtk({"0 0 0", "1 0 0", "1e39 1 0", "0 1 0"}, "POLYGONS 1 5\n4 0 1 2 3\n", "double"), 0, "",
       "point 2 holds \"1e+39\", which is not a finite number"},
      {"a word for a coordinate", AsciiVtk({"0 0 0", "1 0 0", "1 1 0", "0 abc 0"}, "POLYGONS 1 5\n4 0 1 2 3\n"), 0,
       "", "point 3 holds \"abc\", which is not a number"},
      {"a polygon count one short", AsciiVtk(kGrid, "POLYGONS 1 4\n3 1 0 3\n3 3 2 5\n"), 0, "",
       "\"3\" stands after the list of its POLYGONS"},
      {"a polygon count that is not its list's", AsciiVtk(kGrid, "POLYGONS 1 8\n3 1 0 3\n3 3 2 5\n"), 0, "",
       "its POLYGONS line declares 1 polygon, but its list holds 2"},
      {"a polygon larger than its list", AsciiVtk(kGrid, "POLYGONS 2 8\n5 1 0 2\n3 3 2 5\n"), 0, "",
       "polygon 1 (POLYGONS) has 2 corners, but its list holds 1 more number"},
      {"a strip larger than its list", AsciiVtk(kGrid, "TRIANGLE_STRIPS 1 5\n6 1 0 3 2\n"), 0, "",
       "triangle strip 0 (TRIANGLE_STRIPS) has 6 corners, but its list holds 4 more numbers"},
      {"a negative corner count", AsciiVtk(kGrid, "POLYGONS 2 8\n-3 1 0 3\n3 3 2 5\n"), 0, "",
       "polygon 0 (POLYGONS) has -3 corners"},
      {"a negative polygon count", AsciiVtk(kGrid, "POLYGONS -2 8\n3 1 0 3\n3 3 2 5\n"), 0, "",
       "its POLYGONS line declares -2 polygons"},
      {"a negative list size", AsciiVtk(kGrid, "POLYGONS 2 -8\n3 1 0 3\n3 3 2 5\n"), 0, "",
       "its POLYGONS line declares a list of -8 numbers"},
      {"a strip naming a point the file has not", AsciiVtk(kGrid, "TRIANGLE_STRIPS 1 7\n6 1 0 3 2 5 9\n"), 0, "",
       "triangle strip 0 names point 9, but the file's points are numbered 0 to 5"},
      {"a strip naming point -1", AsciiVtk(kGrid, "TRIANGLE_STRIPS 1 5\n4 1 0 -1 2\n"), 0, "",
       "triangle strip 0 names point -1, but the file's points are numbered 0 to 5"},
      {"a polygon naming a point the file has not", AsciiVtk(kGrid, "POLYGONS 2 8\n3 1 0 3\n3 3 2 6\n"), 0, "",
       "polygon 1 names point 6, but the file's points are numbered 0 to 5"},
      {"the 5.1 layout", Square51("0 3 6", "0 1 2 0 2 3"), 2, "", ""},
      // An offset past the list that falls back after it: each cell is checked against the list
      // before any corner is taken, or the copy runs past both.
      {"5.1 offsets that rise past the list and fall back", Square51("0 100000000 6", "0 1 2 0 2 3"), 0, "",
       "the OFFSETS of its POLYGONS do not match its CONNECTIVITY"},
      {"ASCII cut inside its points", AsciiVtk(kGrid, "").substr(0, head.size() + 30), 0, "",
       "it ends before the last of its 6 points (POINTS)"},
      {"ASCII cut inside its polygons", AsciiVtk(kGrid, "POLYGONS 2 8\n3 1 0 3\n3 3 2"), 0, "",
       "it ends before the last of its 2 polygons (POLYGONS)"},
      {"BINARY cut inside its points", BinarySheet().substr(0, 400), 0, "",
       "it ends before the last of its 100 points (POINTS)"},
      {"BINARY cut inside its polygons", BinarySheet().substr(0, BinarySheet().size() - 50), 0, "",
       "it ends before the last of its 162 polygons (POLYGONS)"},
      {"a BINARY NaN", BinaryVtk({0, 0, 0, 1, 0, 0, 0, std::nanf(""), 0}, {3, 0, 1, 2}, 1), 0, "",
       "point 2 holds \"nan\", which is not a finite number"},
      // Counts checked against what the file holds before anything is sized by them: else VTK's
      // reader asks for gigabytes, and the helper's limit ends it.
      {"a few bytes declaring 1e8 points", head + "POINTS 100000000 float\n0 0 0\n", 0, "",
       "it ends before the last of its 100000000 points (POINTS)"},
      {"a polygon list declaring 2e9 numbers", AsciiVtk(kGrid, "POLYGONS 1 2000000000\n3 1 0 3\n"), 0, "",
       "it ends before the last of its 1 polygon (POLYGONS)"},
      {"5.1 OFFSETS declaring 2e8 cells", Square51("0 3 6", "0 1 2 0 2 3", "200000000 6"), 0, "",
       "it ends before the last of its 199999999 polygons (POLYGONS)"},
      // An array whose tuples times components wraps: VTK wrote the numbers that follow past its end.
      {"a FIELD array whose size wraps",
       SquareVtk("POINT_DATA 4\nFIELD FieldData 1\nf 4 4611686018427387905 float\n" + std::string(400, '1') + "\n"),
       0, "",
       "its FIELD array \"f\" (POINT_DATA) declares 4611686018427387905 tuples of 4 components, more values than an "
       "array can hold"},
      {"a FIELD of the dataset whose size wraps to 0",
       head + "FIELD FieldData 1\nf 4 4611686018427387904 float\n1 1 1 1\n" + SquareVtk("").substr(head.size()), 0,
       "", "its FIELD array \"f\" declares 4611686018427387904 tuples of 4 components, more values than an array"},
      {"FIELD components past an int", SquareVtk("POINT_DATA 4\nFIELD FieldData 1\nf 2147483648 1 float\n1\n"), 0,
       "", "its FIELD array \"f\" (POINT_DATA) declares 2147483648 components, more than an array can have"},
      {"a negative COLOR_SCALARS count", SquareVtk("POINT_DATA 4\nCOLOR_SCALARS Colors -3\n1 0 0\n"), 0, "",
       "its COLOR_SCALARS \"Colors\" (POINT_DATA) declares -3 components"},
      {"a damaged FIELD of the dataset",
       head + "FIELD FieldData 1\nf 1 3 float\n1 2\n" + SquareVtk("").substr(head.size()), 0, "",
       "its FIELD array \"f\" could not be read: tuple 2 holds \"POINTS\", which is not a number"},
      // A METADATA block holding fewer keys than it declares swallowed the polygons: a cloud, without a word.
      {"METADATA that swallows the polygons",
       AsciiVtk({"0 0 0", "1 0 0", "1 1 0", "0 1 0"},
                "METADATA\nINFORMATION 2\nNAME L2_NORM_RANGE LOCATION vtkDataArray\nDATA 2 0 1.41421\n"
                "POLYGONS 2 8\n3 0 1 2\n3 0 2 3\n"),
       0, "",
       "VTK's reader skipped the line \"POLYGONS 2 8\", which it read as part of the METADATA of its POINTS"},
      // VTK's reader read empty lines for ever after a key value it could not read, where another key followed.
      {"an information key whose value VTK cannot read, then another",
       AsciiVtk({"0 0 0", "1 0 0", "1 1 0", "0 1 0"},
                "METADATA\nINFORMATION 2\nNAME L2_NORM_RANGE LOCATION vtkDataArray\nDATA x\n"
                "NAME L2_NORM_RANGE LOCATION vtkDataArray\nDATA 2 0 1\n\nPOLYGONS 2 8\n3 0 1 2\n3 0 2 3\n"),
       0, "",
       "its METADATA gives the information key \"vtkDataArray::L2_NORM_RANGE\" a value VTK's reader cannot read "
       "(\"DATA x\")"},
      // VTK quotes its own words, or the line lower-cased, before the line it skipped: the file's line is quoted.
      {"an information line without its LOCATION",
       AsciiVtk({"0 0 0", "1 0 0", "1 1 0", "0 1 0"},
                "METADATA\nINFORMATION 1\nNAME L2_NORM_RANGE\n\nPOLYGONS 2 8\n3 0 1 2\n3 0 2 3\n"),
       0, "", "VTK's reader skipped the line \"NAME L2_NORM_RANGE\", which it read as part of the METADATA of its POINTS"},
      {"an information header without its count",
       AsciiVtk({"0 0 0", "1 0 0", "1 1 0", "0 1 0"}, "METADATA\nInformation x\n\nPOLYGONS 2 8\n3 0 1 2\n3 0 2 3\n"), 0,
       "", "VTK's reader skipped the line \"Information x\", which it read as part of the METADATA of its POINTS"},
      {"an information key VTK does not know",
       AsciiVtk({"0 0 0", "1 0 0", "1 1 0", "0 1 0"},
                "METADATA\nINFORMATION 1\nNAME SIZE LOCATION vtkNone\nDATA 2\n\nPOLYGONS 2 8\n3 0 1 2\n3 0 2 3\n"),
       2,
       "VTK's reader left out 1 information key of the file's METADATA, which it does not know or whose value it "
       "could not read (the first is \"vtkNone::SIZE\").",
       ""},
      // Attribute data VTK cannot read is left out and said; the geometry read whole opens.
      {"NORMALS holding nan", SquareVtk("POINT_DATA 4\nNORMALS n float\n0 0 1 0 0 1 nan 0 1 0 0 1\n"), 2,
       "The NORMALS \"n\" (POINT_DATA) of the file could not be read and was left out, with any data after it: point "
       "2 holds \"nan\", which VTK's reader cannot read as a value of type \"float\".",
       ""},
      {"SCALARS holding inf", SquareVtk("POINT_DATA 4\nSCALARS s float 1\nLOOKUP_TABLE default\n1 inf 2 3\n"), 2,
       "The SCALARS \"s\" (POINT_DATA) of the file could not be read and was left out, with any data after it: point 1 "
       "holds \"inf\"",
       ""},
      {"a LOOKUP_TABLE short of its count",
       SquareVtk("POINT_DATA 4\nSCALARS s float 1\nLOOKUP_TABLE t\n0 1 0 1\nLOOKUP_TABLE t 4\n0 0 0 1\n"), 2,
       "The LOOKUP_TABLE \"t\" (POINT_DATA) of the file could not be read and was left out, with any data after it: "
       "it ends before the last of its 16 values.",
       ""},
      {"a FIELD array short of its count", SquareVtk("POINT_DATA 4\nFIELD FieldData 1\nf 1 4 float\n1 2\n"), 2,
       "The FIELD array \"f\" (POINT_DATA) of the file could not be read and was left out, with any data after it: "
       "it ends before the last of its 4 values.",
       ""},
      {"a FIELD array line without its counts", SquareVtk("POINT_DATA 4\nFIELD FieldData 1\nf\n"), 2,
       "The FIELD array \"f\" (POINT_DATA) of the file could not be read and was left out, with any data after it: "
       "its line does not hold two counts and a type that VTK's reader can read.",
       ""},
      {"COLOR_SCALARS short of their count", SquareVtk("POINT_DATA 4\nCOLOR_SCALARS Colors 3\n1 0 0\n0 1 0\n"), 2,
       "The COLOR_SCALARS \"Colors\" (POINT_DATA) of the file could not be read and was left out, with any data after "
       "it: it ends before the last of its 12 values.",
       ""},
      {"colours, then NORMALS holding nan",
       SquareVtk("POINT_DATA 4\nCOLOR_SCALARS Colors 3\n1 0 0\n0 1 0\n0 0 1\n1 1 1\n"
                 "NORMALS n float\n0 0 1 0 0 1 nan 0 1 0 0 1\n"),
       2, "The NORMALS \"n\" (POINT_DATA) of the file could not be read", "", true},
      {"a POINT_DATA count that is not the points'", SquareVtk("POINT_DATA 5\nSCALARS s float\nLOOKUP_TABLE default\n1 2 3 4 5\n"),
       2, "The POINT_DATA of the file was left out: its line declares 5 values, but the file has 4 points.", ""},
      {"a CELL_DATA count in POINT_DATA that is not the cells'",
       SquareVtk("POINT_DATA 4\nCOLOR_SCALARS Colors 3\n1 0 0\n0 1 0\n0 0 1\n1 1 1\nCELL_DATA 2000000000\n"
                 "SCALARS c float\nLOOKUP_TABLE default\n1 2\n"),
       2, "The CELL_DATA of the file was left out: its line declares 2000000000 values, but the file has 2 cells.", "",
       true},
      // Reasons that are true.
      {"a file cut inside a keyword", AsciiVtk(kGrid, "POLYG"), 0, "", "it ends inside a keyword (\"POLYG\")"},
      {"a 5.1 header over lists of an older layout",
       "# vtk DataFile Version 5.1" + SquareVtk("").substr(std::string("# vtk DataFile Version 3.0").size()), 0, "",
       "\"3\" stands after its POLYGONS line, where the version 5.1 layout its header names has the line OFFSETS"},
      {"a 5.1 corner past an int", Square51("0 3", "0 1 3000000000", "2 3"), 0, "",
       "polygon 0 names point 3000000000, but the file's points are numbered 0 to 3"},
      {"5.1 OFFSETS of double", Square51("0 3 6", "0 1 2 0 2 3", "3 6", "double"), 0, "",
       "VTK's reader does not take the OFFSETS and CONNECTIVITY of its POLYGONS for a cell list"},
      // Arrays of words where numbers belong: VTK read them, in BINARY sized by lengths in the file, then dropped them.
      {"POINTS of strings", AsciiVtk({"a b c"}, "", "string"), 0, "",
       "its POINTS are of type \"string\", which VTK's reader does not read as points"},
      {"5.1 OFFSETS of strings", Square51("a\nb\nc", "0 1 2 0 2 3", "3 6", "string"), 0, "",
       "the OFFSETS of its POLYGONS are of type \"string\", which VTK's reader does not take for a cell list"},
      {"5.1 OFFSETS of bit", Square51("0 3 6", "0 1 2 0 2 3", "3 6", "bit"), 0, "",
       "VTK's reader does not take the OFFSETS and CONNECTIVITY of its POLYGONS for a cell list"},
  };
  // Information key values read as VTK's reader reads them, each followed by another key. VTK read empty
  // lines for ever after a value it could not read (an int past its range, a fraction in an integer
  // vector, a value after a NAME line longer than the 255 characters it reads of it), until the helper's
  // time limit; a vector of a length its key does not take it removed, and the file was refused naming
  // a point it never had.
  const std::string l2 = "NAME L2_NORM_RANGE LOCATION vtkDataArray";
  const struct {
    const char* what;
    std::string key;
    const char* data;
    std::string said;
  } keyValues[] = {
      {"L2_NORM_RANGE of one number, then words", l2, "DATA 1 0 1.41421",
       "\"vtkDataArray::L2_NORM_RANGE\" 1 number, where VTK's reader takes 2 (\"DATA 1 0 1.41421\")"},
      {"L2_NORM_RANGE after a NAME line of 300 characters", l2 + std::string(260, ' '), "DATA 2 0 x",
       "\"vtkDataArray::L2_NORM_RANGE\" a value VTK's reader cannot read (\"DATA 2 0 x\")"},
      {"GUI_HIDE past an int", "NAME GUI_HIDE LOCATION vtkAbstractArray", "DATA 99999999999",
       "\"vtkAbstractArray::GUI_HIDE\" a value VTK's reader cannot read (\"DATA 99999999999\")"},
      {"WHOLE_EXTENT holding a fraction", "NAME WHOLE_EXTENT LOCATION vtkStreamingDemandDrivenPipeline",
       "DATA 6 0 1 0 1 0.5 1",
       "\"vtkStreamingDemandDrivenPipeline::WHOLE_...\" a value VTK's reader cannot read (\"DATA 6 0 1 0 1 0.5 1\")"},
  };
  for (const auto& k : keyValues)
    cases.push_back({k.what,
                     AsciiVtk({"0 0 0", "1 0 0", "1 1 0", "0 1 0"},
                              "METADATA\nINFORMATION 2\n" + k.key + "\n" + k.data + "\n" + l2 + "\nDATA 2 0 1.41421\n\n" +
                                  "POLYGONS 2 8\n3 0 1 2\n3 0 2 3\n"),
                     0, "", k.said.c_str()});
  // VTK reads a text string a line and a variant two words, and on past the end of the file as empty
  // ones, as many as the count says: a count of one a byte left ran the helper to its memory limit.
  const std::string ends = "could not be read and was left out, with any data after it: it ends before the last of its ";
  const struct {
    const char* what;
    std::string field;
    std::string told;
  } words[] = {
      {"strings a line each", "names 1 3 string\nab\ncd\nef\n", ""},
      {"strings, the last without its line end", "names 1 3 string\nab\ncd\nef", ""},
      {"strings of a count of one a byte left", "names 1 9 string\nab\ncd\nef\n",
       "The FIELD array \"names\" (POINT_DATA) of the file " + ends + "9 values."},
      {"UTF-8 strings short of their count", "names 2 2 utf8_string\nab\ncd\n",
       "The FIELD array \"names\" (POINT_DATA) of the file " + ends + "4 values."},
      {"variants two words each", "v 1 2 variant\n6 1\n6 2\n", ""},
      {"variants short of their count", "v 1 3 variant\n6 1\n6 2\n",
       "The FIELD array \"v\" (POINT_DATA) of the file " + ends + "3 values."},
  };
  for (const auto& w : words)
    cases.push_back({w.what, SquareVtk("POINT_DATA 4\nFIELD FieldData 1\n" + w.field), 2, w.told.c_str(), ""});
  // VTK's polygon triangulation gave up on a polygon a little off its plane, closed as a ring or
  // naming a corner twice, and the fan it fell back to was told nowhere.
  for (const PolygonCase& p : NotchedHexagonCases()) {
    std::vector<std::string> points;
    for (const Float3& v : p.points) {
      char text[96];
      std::snprintf(text, sizeof text, "%.9g %.9g %.9g", v.x, v.y, v.z);
      points.push_back(text);
    }
    std::string cell = "POLYGONS 1 " + std::to_string(p.face.size() + 1) + "\n" + std::to_string(p.face.size());
    for (int k : p.face) cell += " " + std::to_string(k);
    cases.push_back({p.what, AsciiVtk(points, cell + "\n"), 4, p.crosses ? kCrossingFaceWarning : "", "", false,
                     true, p.crosses});
  }
  for (const Case& c : cases) {
    const std::string path = WriteTestFile("cells.vtk", c.file);
    for (bool append : {false, true}) {
      // A cloud is appended as other clouds are (the Append tests); here the meshes and refusals.
      if (append && c.triangles == 0 && !*c.refused) continue;
      const std::string what = std::string(c.what) + (append ? ", appended" : "");
      const ModelSnapshot before = LoadCubeModel();
      gMainWindowTitle = "before";
      Ui().Clear();
      BoxesSeen seen;
      const bool read = append ? AppendModelFile(path.c_str()) : OpenModelFile(path.c_str(), false) == 1;
      if (*c.refused) {
        EXPECT_FALSE(read) << what;
        EXPECT_TRUE(TakeModelSnapshot() == before) << what;
        EXPECT_EQ(Ui().messages.size(), 1u) << what;
        EXPECT_TRUE(Ui().HasMessage("Error", c.refused)) << what << ": " << Said();
        continue;
      }
      EXPECT_TRUE(read) << what;
      if (!read) continue;
      const int first = append ? before.triangleCount : 0;
      // Every point of the file, as the POINTS line counts them.
      const int points = std::stoi(c.file.substr(c.file.find("POINTS ") + 7));
      EXPECT_EQ(gVertexCount, (append ? before.vertexCount : 0) + points) << what;
      EXPECT_EQ(gTriangleCount, first + c.triangles) << what;
      if (!append) {
        EXPECT_EQ(gPointCloudLoaded, c.triangles == 0 ? 1 : 0) << what;
        // A cloud has colours of its own.
        if (c.triangles > 0) {
          EXPECT_EQ(gVertexColors != nullptr, c.colours) << what;
        }
      }
      if (c.hexagon) ExpectHexagonCut(first, c.crosses, what);
      for (int t = first; t < gTriangleCount && !c.crosses; ++t) {
        const Int3& corners = gTriangles[t];
        const Float3 &a = gVertices[corners.v0], &b = gVertices[corners.v1], &d = gVertices[corners.v2];
        EXPECT_GT((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x), 0.0f) << what << ", triangle " << t;
      }
      EXPECT_EQ(Ui().messages.size(), *c.told ? 1u : 0u) << what;
      if (!*c.told) continue;
      EXPECT_TRUE(Ui().HasMessage("Warning", c.told)) << what << ": " << Said();
      // Open tells it over the model it read, under the file's name.
      if (append || gSeenBehind.size() != 1) continue;
      EXPECT_NE(gSeenBehind[0].title.find(" - cells.vtk"), std::string::npos) << what << ": " << gSeenBehind[0].title;
      EXPECT_EQ(gSeenBehind[0].triangles, c.triangles) << what;
      EXPECT_EQ(gSeenBehind[0].vertices, gVertexCount) << what;
      EXPECT_EQ(gSeenBehind[0].drawn, 1) << what;
    }
  }
}

TEST(ImportHelperWire, VtkCellsAndColoursTravelAndBadCellsAreRefused) {
  ForeignScene scene;
  scene.meshes.resize(1);
  ForeignMesh& mesh = scene.meshes[0];
  mesh.vertices = {Float3{0, 0, 0}, Float3{1, 0, 0}, Float3{1, 1, 0}, Float3{0, 1, 0}};
  mesh.colors = {ColorRGBA{1, 0, 0, 1}, ColorRGBA{}, ColorRGBA{}, ColorRGBA{0, 0, 0.5f, 0.25f}};
  mesh.polygons = {4, 0, 1, 2, 3, 3, 0, 2, 3, 0};
  const std::string bytes = EncodeForeignAnswer(true, scene, "");
  ForeignScene back;
  bool parsed = false;
  std::string reason;
  ASSERT_TRUE(DecodeForeignAnswer(std::vector<char>(bytes.begin(), bytes.end()), &parsed, &back, &reason));
  ASSERT_EQ(back.meshes.size(), 1u);
  EXPECT_EQ(back.meshes[0].polygons, mesh.polygons);
  ASSERT_EQ(back.meshes[0].colors.size(), 4u);
  EXPECT_FLOAT_EQ(back.meshes[0].colors[3].a, 0.25f);
  // A corner count past the end, a negative count, a corner outside the mesh, a colour count
  // that is not the vertex count: no answer.
  const std::vector<std::vector<int>> badCells = {{4, 0, 1, 2}, {-1}, {3, 0, 1, 4}, {3, 0, -2, 1}};
  for (const std::vector<int>& cells : badCells) {
    ForeignScene bad = scene;
    bad.meshes[0].polygons = cells;
    const std::string wire = EncodeForeignAnswer(true, bad, "");
    EXPECT_FALSE(DecodeForeignAnswer(std::vector<char>(wire.begin(), wire.end()), &parsed, &back, &reason))
        << cells.size();
  }
  ForeignScene fewColours = scene;
  fewColours.meshes[0].colors.pop_back();
  const std::string wire = EncodeForeignAnswer(true, fewColours, "");
  EXPECT_FALSE(DecodeForeignAnswer(std::vector<char>(wire.begin(), wire.end()), &parsed, &back, &reason));
}
