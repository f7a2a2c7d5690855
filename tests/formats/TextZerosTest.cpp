// Zeros in text files, the library's and our own readers' alike: zeros that only end the text
// (a string written with its terminator, a file padded to a block) lose nothing and the file opens
// with a word; any other zero stands where part of the file was lost, and the file is refused
// saying where. LightWave objects, which the library reads without an error whatever their chunk
// sizes hold, are checked by their IFF frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "app/seam/ViewHooks.h"
#include "formats/ImportHelper.h"
#include "formats/LwoFiles.h"
#include "formats/ModelFiles.h"
#include "formats/Readers.h"
#include "formats/TextZeros.h"
#include "formats/Writers.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

const std::string kModels = "/usr/share/assimp/models/";
const char* const kLost = "part of the file may have been lost there";

bool HasTestModels() { return !ReadTestFile(kModels + "IFC/AC14-FZK-Haus.ifc").empty(); }

std::string Zeroed(std::string bytes, size_t at, size_t count = std::string::npos) {
  const size_t n = std::min(count, bytes.size() - at);
  bytes.replace(at, n, n, '\0');
  return bytes;
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// What an open showed, and the model it left.
struct Opened {
  int result = 0;
  int vertices = 0, triangles = 0;
  std::string error, warning;
};

std::string MessageOf(const char* caption) {
  for (const auto& m : Ui().messages)
    if (m.caption == caption) return m.text;
  return std::string();
}

Opened Open(const std::string& path) {
  LoadCubeModel();
  gModelChanged = false;
  Ui().Clear();
  Opened o;
  o.result = OpenModelFile(path.c_str(), false);
  o.vertices = gVertexCount;
  o.triangles = gTriangleCount;
  o.error = MessageOf("Error");
  o.warning = MessageOf("Warning");
  return o;
}

// Appended onto the cube, or onto a cloud of 8 points: the part's counts, and what was shown.
Opened Append(const std::string& path, bool ontoCloud = false) {
  LoadCubeModel();
  gPointCloudLoaded = 0;
  if (ontoCloud && OpenModelFile(WriteTestFile("cloud.xyz", "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n"
                                                             "1 1 1\n").c_str(), false) != 1)
    return Opened();
  const int vertices = gVertexCount, triangles = gTriangleCount;
  Ui().Clear();
  Opened o;
  o.result = AppendModelFile(path.c_str()) ? 1 : 0;
  o.vertices = gVertexCount - vertices;
  o.triangles = gTriangleCount - triangles;
  o.error = MessageOf("Error");
  o.warning = MessageOf("Warning");
  return o;
}

// Refused by Open, and by Append onto a mesh and onto a cloud where Append takes the file there
// (a mesh file is refused onto a cloud before it is read when no text reader of ours reads it
// first; a cloud file is not appended onto a mesh); the model stays.
void ExpectRefusedEverywhere(const std::string& path, const std::string& says, bool ontoMesh = true,
                             bool ontoCloud = true) {
  const Opened open = Open(path);
  EXPECT_EQ(open.result, 0);
  EXPECT_NE(open.error.find(says), std::string::npos) << open.error;
  EXPECT_EQ(open.vertices, 8);  // the cube stays
  for (bool cloud : {false, true}) {
    if (cloud ? !ontoCloud : !ontoMesh) continue;
    const Opened append = Append(path, cloud);
    EXPECT_EQ(append.result, 0);
    EXPECT_EQ(append.vertices, 0);
    EXPECT_NE(append.error.find(says), std::string::npos) << append.error;
  }
}

}  // namespace

// The one rule, over bytes and over a file read in pieces (the zeros here past the first piece).
TEST(TextZeros, ZerosThatOnlyEndTheTextLoseNothingAndAnyOtherIsALoss) {
  const std::string lines = "v 0 0 0\r\nv 1 0 0\n";
  const std::string big(300 << 10, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    TextUnits units;
    const char* note;     // null: a loss
    const char* refusal;  // null: nothing lost
  } cases[] = {
      {"a terminator after the last line", lines + '\0', TextUnits::Bytes, "ends in 1 zero byte after its text (from "
       "byte offset 17, line 3)", nullptr},
      {"a terminator after a last line without its end", "v 0 0 0" + std::string(1, '\0'), TextUnits::Bytes,
       "ends in 1 zero byte", nullptr},
      {"a block's padding after the last line", lines + std::string(1024 - 17, '\0'), TextUnits::Bytes,
       "ends in 1007 zero bytes", nullptr},
      {"a page's padding after the last line", std::string(4000, 'x') + "\n" + std::string(95, '\0'),
       TextUnits::Bytes, "ends in 95 zero bytes", nullptr},
      // A crash while saving zeroes the rest of the file from wherever it stopped, a line's start too.
      {"the rest zeroed from a line start", lines + std::string(1000, '\0'), TextUnits::Bytes, nullptr,
       "from byte offset 17 (the start of line 3) to its end it holds only zeros (1000 zero bytes)"},
      {"a whole page of zeros ending on its boundary", std::string(4095, 'x') + "\n" + std::string(4096, '\0'),
       TextUnits::Bytes, nullptr, "(4096 zero bytes)"},
      // Old Mac text: a CR alone ends a line, as LF and CR LF do.
      {"zeros after lines ended by a CR alone", std::string("v 0 0 0\rv 1 0 0\r\n\rv") + std::string(3, '\0') + "x",
       TextUnits::Bytes, nullptr, "it holds 3 zero bytes from byte offset 19 (line 4) on"},
      {"a block's padding after a last line without its end", std::string(500, 'x') + std::string(12, '\0'),
       TextUnits::Bytes, "ends in 12 zero bytes", nullptr},
      {"zeros from inside a line to the end", "v 0 0 0\nv 1 " + std::string(40, '\0'), TextUnits::Bytes, nullptr,
       "from byte offset 12 (line 2) to its end it holds only zeros (40 zero bytes), beginning inside that line"},
      {"text after zeros", lines + std::string(3, '\0') + "v 2 0 0\n", TextUnits::Bytes, nullptr,
       "it holds 3 zero bytes from byte offset 17 (line 3) on"},
      {"a blank line after zeros", lines + std::string(3, '\0') + "\n", TextUnits::Bytes, nullptr, "3 zero bytes"},
      {"only zeros", std::string(8, '\0'), TextUnits::Bytes, nullptr, "it holds only zeros (8 zero bytes)"},
      {"zeros in a large file", big + "\n" + std::string(5, '\0') + "x", TextUnits::Bytes, nullptr,
       "it holds 5 zero bytes from byte offset 307201 (line 2) on"},
      {"wide text ending in a zero character", std::string("\xFF\xFE" "a\0\n\0\0\0", 8), TextUnits::Utf16LE,
       "ends in 1 zero character", nullptr},
      {"wide text with one inside", std::string("\xFF\xFE" "a\0\0\0b\0", 8), TextUnits::Utf16LE, nullptr,
       "a zero character at byte offset 4 (line 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
    TextZeros inFile;
    ASSERT_TRUE(FindTextZerosInFile(WriteTestFile("zeros.txt", c.bytes).c_str(), c.units, &inFile));
    for (const TextZeros& zeros : {FindTextZeros(bytes, c.bytes.size(), c.units), inFile}) {
      ASSERT_TRUE(zeros.found);
      EXPECT_EQ(ZerosLoseNothing(zeros), c.note != nullptr);
      if (c.note) {
        EXPECT_NE(TextZerosNote(zeros).find(c.note), std::string::npos) << TextZerosNote(zeros);
        EXPECT_EQ(TextZerosRefusal(zeros), "");
      } else {
        EXPECT_NE(TextZerosRefusal(zeros).find(c.refusal), std::string::npos) << TextZerosRefusal(zeros);
        EXPECT_NE(TextZerosRefusal(zeros).find(kLost), std::string::npos);
        EXPECT_EQ(TextZerosNote(zeros), "");
      }
    }
  }
}

// Real files of every text format the library reads that the last round refused for one zero
// after their last line: each opens (and is appended) as the whole file does, with a word of the
// zero.
TEST(TextZeros, RealLibraryTextFilesEndingInAZeroOpenWhole) {
  if (!HasTestModels()) GTEST_SKIP() << "assimp-testmodels is not installed";
  const char* const files[] = {"BVH/01_01.bvh",         "IFC/AC14-FZK-Haus.ifc",     "Ogre/TheThing/Mesh.mesh.xml",
                               "MD5/SimpleCube.md5mesh", "AC/Wuson.ac",               "ASE/ThreeCubesGreen.ASE",
                               "RAW/Wuson.raw",          "NFF/NFF/spheres.nff",       "Collada/duck.dae",
                               "LWS/move_x.lws",         "COB/spider_4_3_ascii.cob",  "SMD/triangle.smd",
                               "DXF/wuson.dxf"};
  // The scene names its object, which stands beside it.
  WriteTestFile("simple_cube.lwo", ReadTestFile(kModels + "LWS/simple_cube.lwo"));
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const Opened whole = Open(kModels + file);
    ASSERT_EQ(whole.result, 1) << whole.error;
    const std::string path = WriteTestFile(NameOf(file), ReadTestFile(kModels + file) + '\0');
    const Opened open = Open(path);
    EXPECT_EQ(open.result, 1) << open.error;
    EXPECT_EQ(open.vertices, whole.vertices);
    EXPECT_EQ(open.triangles, whole.triangles);
    EXPECT_NE(open.warning.find("The file ends in 1 zero byte after its text"), std::string::npos) << open.warning;
    const Opened append = Append(path);
    EXPECT_EQ(append.result, 1) << append.error;
    EXPECT_EQ(append.triangles, whole.triangles);
    EXPECT_NE(append.warning.find("The file ends in 1 zero byte after its text"), std::string::npos);
  }
}

// Our own text readers passed over zeros in statements they do not read: an OBJ file's last half
// zeroed from inside a vn line opened as a cloud of its 762 first points without a word.
TEST(TextZeros, OurOwnTextReadersRefuseZerosInsideTheText) {
  if (HasTestModels()) {
    const std::string spider = ReadTestFile(kModels + "OBJ/spider.obj");
    const size_t half = spider.size() / 2;
    const std::string path = WriteTestFile("spider.obj", Zeroed(spider, half));
    long long line = 1;
    for (size_t i = 0; i < half; ++i) line += spider[i] == '\n';
    ExpectRefusedEverywhere(path, "from byte offset " + std::to_string(half) + " (line " + std::to_string(line) +
                                      ") to its end it holds only zeros");
    ExpectRefusedEverywhere(path, kLost);
  }
  const std::string plyHead = "ply\nformat ascii 1.0\ncomment made here\nelement vertex 3\nproperty float x\n"
                              "property float y\nproperty float z\nelement face 1\nproperty list uchar int "
                              "vertex_indices\nend_header\n";
  const std::string stl = "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                          "endloop\nendfacet\nendsolid s\n";
  const std::string wrl = "#VRML V2.0 utf8\n# made here\nShape { geometry IndexedFaceSet { coord Coordinate { "
                          "point [0 0 0, 1 0 0, 0 1 0] } coordIndex [0 1 2 -1] } }\n";
  struct Case {
    const char* name;
    std::string bytes;
    size_t zeroAt;  // a statement the reader passes over
    int points;     // of the file as written
    bool cloud;     // appended onto a cloud
  } cases[] = {
      {"vn.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1 2 3\n", 26, 3, false},
      {"comment.off", "OFF\n# made here\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", 6, 3, false},
      {"comment.ply", plyHead + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", 30, 3, false},
      {"name.stl", stl, 6, 3, false},
      {"comment.wrl", wrl, 18, 3, false},
      {"comment.xyz", "# made here\n0 0 0\n1 0 0\n0 1 0\n", 2, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefusedEverywhere(WriteTestFile(c.name, Zeroed(c.bytes, c.zeroAt, 4)),
                            "it holds 4 zero bytes from byte offset " + std::to_string(c.zeroAt), !c.cloud);
    // A zero after the last line loses nothing.
    const Opened open = Open(WriteTestFile(c.name, c.bytes + '\0'));
    EXPECT_EQ(open.result, 1) << open.error;
    EXPECT_EQ(open.vertices, c.points);
    EXPECT_NE(open.warning.find("The file ends in 1 zero byte after its text"), std::string::npos) << open.warning;
    // Padded to a block of 512 bytes.
    const size_t padding = 512 - c.bytes.size() % 512;
    const Opened append = Append(WriteTestFile(c.name, c.bytes + std::string(padding, '\0')), c.cloud);
    EXPECT_EQ(append.result, 1) << append.error;
    EXPECT_NE(append.warning.find("The file ends in " + std::to_string(padding) + " zero bytes after its text"),
              std::string::npos);
  }
  // A binary PLY's body is no text: only its header is looked at.
  std::string binary = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float "
                       "y\nproperty float z\nend_header\n";
  for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) AppendFloat(&binary, v);
  EXPECT_EQ(Open(WriteTestFile("binary.ply", binary)).result, 1);
}

// LightWave objects read by the library: it reads a form whose chunks hold zeros, or whose FORM
// size is short of the file, without an error, as far as they lead it (hierarchy.lwo with its
// last half zeroed opened as 8 of its 290 points; Export's grid with a block written twice opened
// with other triangles).
TEST(TextZeros, LightWaveObjectsWithZerosOrSizesThatDoNotHoldAreRefused) {
  LoadIntoModel(MakeGrid(30, 30, 0.5f));
  const std::string gridPath = TestTempFile("grid.lwo");
  ASSERT_TRUE(WriteLWO(gridPath.c_str()));
  const std::string grid = ReadTestFile(gridPath);
  const size_t block = 4096;
  std::string twice = grid.substr(0, 2 * block) + grid.substr(block, block) + grid.substr(2 * block);
  ExpectRefusedEverywhere(WriteTestFile("twice.lwo", twice), "bytes past the end of its form (byte " +
                                                                 std::to_string(grid.size()) + ")",
                          true, false);
  ExpectRefusedEverywhere(WriteTestFile("cut.lwo", grid.substr(0, grid.size() - 100)), "it is cut short", true, false);
  // The face list zeroed from its middle, the file's size kept.
  const size_t pols = grid.find("POLS");
  const size_t faces = (pols + grid.size()) / 2 & ~size_t{1};
  ExpectRefusedEverywhere(WriteTestFile("zeroed faces.lwo", Zeroed(grid, faces)), kLost, true, false);
  // Zeros after the form pad it.
  const Opened padded = Open(WriteTestFile("padded.lwo", grid + std::string(400, '\0')));
  EXPECT_EQ(padded.result, 1) << padded.error;
  EXPECT_NE(padded.warning.find("ends in 400 zero bytes after its form"), std::string::npos) << padded.warning;
  if (HasTestModels()) {
    const std::string bytes = ReadTestFile(kModels + "LWO/LWO2/hierarchy.lwo");
    ExpectRefusedEverywhere(WriteTestFile("hierarchy.lwo", Zeroed(bytes, bytes.size() / 2)), kLost, true, false);
  }
}

// Legacy VTK text follows the rule: a zero after the last line was refused as a file "ending
// inside a keyword", and zeros inside were refused quoting them as a word rather than saying where
// they stand. A BINARY file's data holds zeros: only its header lines are text.
TEST(TextZeros, LegacyVtkTextFollowsTheRule) {
  const std::string head = "# vtk DataFile Version 3.0\nquads\nASCII\nDATASET POLYDATA\n";
  const std::string points = "POINTS 6 float\n0 0 0\n1 0 0\n2 0 0\n0 1 0\n1 1 0\n2 1 0\n";
  const std::string quads = head + points + "POLYGONS 2 10\n4 0 1 4 3\n4 1 2 5 4\n";
  const auto lineAt = [](const std::string& bytes, size_t at) {
    return std::to_string(1 + std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  };
  const std::string pointData = quads + "POINT_DATA 6\nSCALARS s float 1\nLOOKUP_TABLE default\n1 2 3 4 5 6\n";
  struct Whole {
    const char* what;
    std::string bytes;  // a whole file, then its zeros
    size_t zeros;
    int vertices, triangles;  // no triangle: a cloud
  } wholes[] = {
      {"quads and a terminator", quads, 1, 6, 4},
      {"quads padded", quads, 1024 - quads.size(), 6, 4},
      {"points alone", head + points, 1, 6, 0},
      {"quads and their point data, padded", pointData, 512 - pointData.size(), 6, 4},
  };
  for (const Whole& w : wholes) {
    SCOPED_TRACE(w.what);
    const std::string path = WriteTestFile("zeros.vtk", w.bytes + std::string(w.zeros, '\0'));
    const std::string note = "The file ends in " + std::to_string(w.zeros) + (w.zeros == 1 ? " zero byte" : " zero bytes") +
                             " after its text (from byte offset " + std::to_string(w.bytes.size()) + ", line " +
                             lineAt(w.bytes, w.bytes.size()) + ")";
    const Opened open = Open(path);
    EXPECT_EQ(open.result, 1) << open.error;
    EXPECT_EQ(open.vertices, w.vertices);
    EXPECT_EQ(open.triangles, w.triangles);
    EXPECT_EQ(open.warning.find(note), 0u) << open.warning;
    EXPECT_EQ(open.warning.find("left out"), std::string::npos) << open.warning;
    const Opened append = Append(path, w.triangles == 0);
    EXPECT_EQ(append.result, 1) << append.error;
    EXPECT_EQ(append.vertices, w.vertices);
    EXPECT_EQ(append.triangles, w.triangles);
    EXPECT_EQ(append.warning.find(note), 0u) << append.warning;
  }
  // Zeros where text was lost, in a points line and from inside the polygons to the end.
  const size_t inPoints = quads.find("2 0 0"), inPolygons = quads.rfind("4 1 2");
  ExpectRefusedEverywhere(WriteTestFile("zeroed.vtk", Zeroed(quads, inPoints, 8)),
                          "it holds 8 zero bytes from byte offset " + std::to_string(inPoints) + " (line " +
                              lineAt(quads, inPoints) + ") on",
                          true, false);
  ExpectRefusedEverywhere(WriteTestFile("zeroed.vtk", Zeroed(quads, inPolygons + 2)),
                          "from byte offset " + std::to_string(inPolygons + 2) + " (line " +
                              lineAt(quads, inPolygons) + ") to its end it holds only zeros",
                          true, false);
  ExpectRefusedEverywhere(WriteTestFile("zeroed.vtk", Zeroed(quads, inPoints, 8)), kLost, true, false);
  // A BINARY file: zeros in its data are values; in its header lines, a loss.
  std::string binary = "# vtk DataFile Version 4.2\nquads\nBINARY\nDATASET POLYDATA\nPOINTS 4 float\n";
  for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 1.f, 0.f, 0.f, 1.f, 0.f}) AppendFloat(&binary, v, true);
  binary += "\nPOLYGONS 1 5\n";
  for (int v : {4, 0, 1, 2, 3}) AppendInt32(&binary, v, true);
  binary += "\n";
  const Opened open = Open(WriteTestFile("binary.vtk", binary));
  EXPECT_EQ(open.result, 1) << open.error;
  EXPECT_EQ(open.triangles, 2);
  EXPECT_EQ(open.warning, "");
  ExpectRefusedEverywhere(WriteTestFile("binary.vtk", Zeroed(binary, 28, 2)),
                          "it holds 2 zero bytes from byte offset 28 (line 2) on", true, false);
}
