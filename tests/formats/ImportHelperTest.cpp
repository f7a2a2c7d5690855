// The helper process that runs Assimp and OpenCTM: whatever happens to it, the
// program answers like any reader that cannot read the file and keeps its model.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/model/Model.h"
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

// Of legacy polygon data only the polygons were read: a surface of triangle strips opened as
// its points and no triangle, and lines and vertex cells went without a word (a curve's points
// opened as a "mesh" without triangles). Strips become their triangles facing one way, as a
// PLY file's do; lines and vertex cells are left out and counted; points without a face open
// as a point cloud, as a PLY, OFF or OBJ file of vertices alone does. Append takes the meshes
// alike.
TEST(ImportHelper, LegacyVtkStripsBecomeTrianglesAndLinesAndVerticesAreLeftOutAndTold) {
  const std::string head = "# vtk DataFile Version 3.0\ncells\nASCII\nDATASET POLYDATA\n";
  // Two rows of three points; the strip 1 0 3 2 5 4 zigzags between them.
  const std::string grid = "POINTS 6 float\n0 0 0\n0 1 0\n1 0 0\n1 1 0\n2 0 0\n2 1 0\n";
  struct Case {
    const char* what;
    std::string cells;
    int triangles;     // 0: a point cloud of the six points
    const char* told;  // the warning; empty: none
  } cases[] = {
      {"a strip of 4", "TRIANGLE_STRIPS 1 5\n4 1 0 3 2\n", 2, ""},
      {"a strip of 6", "TRIANGLE_STRIPS 1 7\n6 1 0 3 2 5 4\n", 4, ""},
      {"two strips", "TRIANGLE_STRIPS 2 10\n4 1 0 3 2\n4 3 2 5 4\n", 4, ""},
      {"a polygon and a strip", "POLYGONS 1 4\n3 1 0 3\nTRIANGLE_STRIPS 1 5\n4 3 2 5 4\n", 3, ""},
      {"a polyline", "LINES 1 7\n6 0 1 2 3 4 5\n", 0,
       "1 line cell (LINES) of the file was left out: the program reads no lines, only faces and points."},
      {"vertex cells", "VERTICES 2 4\n1 0\n1 5\n", 0,
       "2 vertex cells (VERTICES) of the file were left out: the program reads no vertex cells, only faces and "
       "points."},
      {"a polygon, lines and a vertex cell", "VERTICES 1 2\n1 0\nLINES 2 6\n2 0 1\n2 2 3\nPOLYGONS 1 4\n3 1 0 3\n", 1,
       "2 line cells (LINES) and 1 vertex cell (VERTICES) of the file were left out: the program reads no lines or "
       "vertex cells, only faces and points."},
      {"points alone", "", 0, ""},
  };
  for (const Case& c : cases) {
    const std::string path = WriteTestFile("cells.vtk", head + grid + c.cells);
    for (bool append : {false, true}) {
      // Append merges a file without faces as it did.
      if (append && c.triangles == 0) continue;
      const std::string what = std::string(c.what) + (append ? ", appended" : "");
      const ModelSnapshot before = LoadCubeModel();
      Ui().Clear();
      const bool read = append ? AppendModelFile(path.c_str()) : OpenModelFile(path.c_str(), false) == 1;
      EXPECT_TRUE(read) << what;
      if (!read) continue;
      const int first = append ? before.triangleCount : 0;
      EXPECT_EQ(gVertexCount, (append ? before.vertexCount : 0) + 6) << what;
      EXPECT_EQ(gTriangleCount, first + c.triangles) << what;
      if (!append) {
        EXPECT_EQ(gPointCloudLoaded, c.triangles == 0 ? 1 : 0) << what;
      }
      for (int t = first; t < gTriangleCount; ++t) {
        const Int3& corners = gTriangles[t];
        const Float3 &a = gVertices[corners.v0], &b = gVertices[corners.v1], &d = gVertices[corners.v2];
        EXPECT_GT((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x), 0.0f) << what << ", triangle " << t;
      }
      EXPECT_EQ(Ui().messages.size(), *c.told ? 1u : 0u) << what;
      if (*c.told) {
        EXPECT_TRUE(Ui().HasMessage("Warning", c.told)) << what;
      }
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
