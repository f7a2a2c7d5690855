/*
 * Tests the PLY reader and writer, reaching them through ImportPLYFile, OpenModelFile,
 * AppendModelFile, WritePLY, CountPLYElements and ScanPLYHeader, and judges each outcome from the
 * global model (gVertexCount, gTriangles, gVertexColors, the bounding box) left behind. Each test
 * builds PLY bytes in memory, writes them with WriteTestFile and reads them back. It then compares
 * a ModelSnapshot or single globals against what the bytes mean. Because the model is global and
 * every read replaces or extends it, refusal cases first call LoadCubeModel. They then require the
 * snapshot to be unchanged and the Ui recorder to hold exactly one "Error" message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "formats/AppendModel.h"
#include "formats/ModelFiles.h"
#include "formats/PlyFiles.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

const char* kQuadHeader =
    "ply\nformat ascii 1.0\nelement vertex 6\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 3\nproperty list uchar int vertex_indices\nend_header\n";
// The faces are a quad 0-3, a pentagon 0-4 and the triangle 1 4 5. Fanned, they give 2 + 3 + 1 = 6
// triangles, which is twice the header's face count.
const char* kQuadBody =
    "0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 0 0\n2 1 0\n"
    "4 0 1 2 3\n5 0 1 2 3 4\n3 1 4 5\n";

// The result is ImportPLYFile's answer for a file of these bytes written under this name. The name
// is reused by several cases, so each call overwrites the last file.
bool Import(const std::string& name, const std::string& bytes) {
  return ImportPLYFile(WriteTestFile(name, bytes).c_str());
}

// A unit square of four vertices, each 12 bytes of float x y z followed by three uchar colour
// bytes. Green is 51 * i, so vertex 2 carries 102, which reads back as 102/255 = 0.4. Only the
// floats and ints change with bigEndian, since single bytes have no order.
std::string BinaryColourMesh(bool bigEndian) {
  std::string b = std::string("ply\nformat ") + (bigEndian ? "binary_big_endian" : "binary_little_endian") +
                  " 1.0\ncomment colours\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
                  "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                  "element face 2\nproperty list uchar int vertex_indices\nend_header\n";
  const float xyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (int i = 0; i < 4; ++i) {
    for (float c : xyz[i]) AppendFloat(&b, c, bigEndian);
    AppendByte(&b, 255);
    AppendByte(&b, 51 * i);
    AppendByte(&b, 0);
  }
  // Each face is a uchar 3 and three int32 indices, 13 bytes in all. f = 0 gives (0,1,2) and f = 1
  // gives (0,2,3), the two halves of the square.
  for (int f = 0; f < 2; ++f) {
    AppendByte(&b, 3);
    AppendInt32(&b, 0, bigEndian);
    AppendInt32(&b, 1 + f, bigEndian);
    AppendInt32(&b, 2 + f, bigEndian);
  }
  return b;
}

}  // namespace

TEST(PlyFiles, QuadsAndPolygonsAreFannedAroundTheirFirstCornerTrianglesStay) {
  ASSERT_TRUE(Import("quads.ply", std::string(kQuadHeader) + kQuadBody));
  EXPECT_EQ(gVertexCount, 6);
  ASSERT_EQ(gTriangleCount, 6);
  // Each face is fanned from its first corner. The quad 0 1 2 3 gives (0,1,2) and (0,2,3), the
  // pentagon adds (0,3,4), and the triangle (1,4,5) is kept as written.
  const int fan[6][3] = {{0, 1, 2}, {0, 2, 3}, {0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {1, 4, 5}};
  for (int t = 0; t < 6; ++t) {
    EXPECT_EQ(gTriangles[t].v0, fan[t][0]) << t;
    EXPECT_EQ(gTriangles[t].v1, fan[t][1]) << t;
    EXPECT_EQ(gTriangles[t].v2, fan[t][2]) << t;
  }
  // The header names no colour property, so no colour array is made.
  EXPECT_EQ(gVertexColors, nullptr);
  // Triangle (0,1,2) runs counterclockwise in the z = 0 plane, so its normal is +z. Vertex 4 at x
  // = 2 sets the box's largest x.
  EXPECT_FLOAT_EQ(gFaceNormals[0].z, 1.0f);  // normals and box are ready
  EXPECT_FLOAT_EQ(gBoundingBoxMax.x, 2.0f);
  int v = 0, t = 0, c = 0;
  // CountPLYElements counts the triangles that the faces will make, not the faces themselves: t
  // comes back 6 although the header says 3.
  ASSERT_TRUE(CountPLYElements(WriteTestFile("count.ply", std::string(kQuadHeader) + kQuadBody).c_str(), &v, &t, &c));
  EXPECT_EQ(v, 6);
  EXPECT_EQ(t, 6);
}

TEST(PlyFiles, BinaryBothByteOrdersAndCrLfAsciiReadTheSameMesh) {
  ASSERT_TRUE(Import("little.ply", BinaryColourMesh(false)));
  ModelSnapshot little = TakeModelSnapshot();
  ASSERT_NE(gVertexColors, nullptr);
  EXPECT_EQ(gColorsShown, 1);
  EXPECT_FLOAT_EQ(gVertexColors[2].g, 102.0f / 255.0f);
  // Only the byte order differs from the little-endian file, so every value in the snapshot must
  // match.
  ASSERT_TRUE(Import("big.ply", BinaryColourMesh(true)));
  EXPECT_TRUE(TakeModelSnapshot() == little);

  // crlf is lf with a '\r' put before every '\n', so header and body lines alike end in CR LF.
  std::string lf = std::string(kQuadHeader) + kQuadBody, crlf;
  for (char ch : lf) {
    if (ch == '\n') crlf += '\r';
    crlf += ch;
  }
  ASSERT_TRUE(Import("lf.ply", lf));
  ModelSnapshot fromLf = TakeModelSnapshot();
  ASSERT_TRUE(Import("crlf.ply", crlf));
  EXPECT_TRUE(TakeModelSnapshot() == fromLf);
}

// Float and double colours hold 0..1 (dividing them by 255 made them black); integer ones 0..255.
TEST(PlyFiles, IntegerColoursAreDividedBy255FloatOnesReadAsTheyStandMissingOnesKeepOne) {
  // properties is inserted after x y z, vertexValues follows each vertex's coordinates, and
  // expected is the colour of vertex 1.
  struct Case {
    const char* properties;
    const char* vertexValues;
    ColorRGBA expected;
  } cases[] = {
      {"property uchar red\nproperty uchar green\nproperty uchar blue\n", "255 0 51", {1.0f, 0.0f, 0.2f, 1.0f}},
      {"property uchar red\n", "255", {1.0f, 1.0f / 255, 1.0f / 255, 1.0f}},
      {"property float red\nproperty float green\nproperty float blue\n", "1 0.5 0", {1.0f, 0.5f, 0.0f, 1.0f}},
      {"property double red\nproperty uchar green\nproperty double blue\n", "0.25 51 1", {0.25f, 0.2f, 1.0f, 1.0f}},
      // Integers written with a fraction or an exponent are the numbers written, not their leading digits.
      {"property uchar red\nproperty uchar green\nproperty uchar blue\n", "2.55e2 0.0 0.51e2",
       {1.0f, 0.0f, 0.2f, 1.0f}},
  };
  for (const Case& c : cases) {
    std::string file = std::string("ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                                   "property float z\n") + c.properties +
                       "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    // Vertex i lies at (i, i*i, 0), so the three vertices are distinct and form one real triangle.
    // Every vertex gets the same colour words.
    for (int i = 0; i < 3; ++i) file += std::to_string(i) + " " + std::to_string(i * i) + " 0 " + c.vertexValues + "\n";
    file += "3 0 1 2\n";
    ASSERT_TRUE(Import("colour.ply", file)) << c.properties;
    ASSERT_NE(gVertexColors, nullptr) << c.properties;
    // Only vertex 1 is checked. With a single red channel, green and blue are expected at 1/255,
    // not 0.
    EXPECT_NEAR(gVertexColors[1].r, c.expected.r, 1e-6) << c.properties;
    EXPECT_NEAR(gVertexColors[1].g, c.expected.g, 1e-6) << c.properties;
    EXPECT_NEAR(gVertexColors[1].b, c.expected.b, 1e-6) << c.properties;
    EXPECT_FLOAT_EQ(gVertexColors[1].a, 1.0f);
  }
  // The binary path reads the same way.
  std::string binary =
      "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "property float red\nproperty float green\nproperty uchar blue\nelement face 1\n"
      "property list uchar int vertex_indices\nend_header\n";
  for (int i = 0; i < 3; ++i) {
    // Each vertex is float x y z, then float red 0.75 and float green 0.5, which stay as written,
    // then uchar blue 102, which becomes 102/255 = 0.4.
    for (float v : {static_cast<float>(i), static_cast<float>(i * i), 0.0f, 0.75f, 0.5f}) AppendFloat(&binary, v);
    AppendByte(&binary, 102);
  }
  AppendByte(&binary, 3);
  // One face: the uchar count 3, then the int indices 0, 1 and 2.
  for (int i = 0; i < 3; ++i) AppendInt32(&binary, i);
  ASSERT_TRUE(Import("binary-colour.ply", binary));
  ASSERT_NE(gVertexColors, nullptr);
  EXPECT_NEAR(gVertexColors[2].r, 0.75f, 1e-6);
  EXPECT_NEAR(gVertexColors[2].g, 0.5f, 1e-6);
  EXPECT_NEAR(gVertexColors[2].b, 0.4f, 1e-6);
}

TEST(PlyFiles, VertexIndexSpellingAndExtraElementsReadTheSameMesh) {
  ASSERT_TRUE(Import("plain.ply", std::string(kQuadHeader) + kQuadBody));
  ModelSnapshot plain = TakeModelSnapshot();
  // "vertex_indices" is 14 characters long. The search runs on a second copy of the same text, so
  // it finds the same position that is replaced in the first.
  std::string older = std::string(kQuadHeader).replace(std::string(kQuadHeader).find("vertex_indices"), 14, "vertex_index");
  ASSERT_TRUE(Import("older.ply", older + kQuadBody));
  EXPECT_TRUE(TakeModelSnapshot() == plain);
  // An edge list between the vertices and the faces.
  std::string withEdges = kQuadHeader;
  // Two edge instances are declared before the faces, and their lines "0 1" and "1 2" go after the
  // six vertex lines, ahead of the first face. The reader must step over them and still reach the
  // faces unchanged.
  withEdges.insert(withEdges.find("element face"), "element edge 2\nproperty int vertex1\nproperty int vertex2\n");
  std::string body = kQuadBody;
  body.insert(body.find("4 0 1 2 3"), "0 1\n1 2\n");
  ASSERT_TRUE(Import("edges.ply", withEdges + body));
  EXPECT_TRUE(TakeModelSnapshot() == plain);
}

TEST(PlyFiles, WriteThenReadRoundTripsAndRoundsColoursDown) {
  LoadCubeModel();
  EnableVertexColors(gVertexCount);  // no colours yet: nothing happens
  // 0.999 * 255 = 254.7 is written as 254, and 0.5 * 255 = 127.5 as 127. The writer truncates
  // rather than rounds, which is what the find below expects.
  AllocateColorArray();
  for (int i = 0; i < gVertexCount; ++i) gVertexColors[i] = ColorRGBA{0.999f, 1.0f, 0.5f, 1.0f};
  ModelSnapshot cube = TakeModelSnapshot();
  const std::string path = TestTempFile("round.ply");
  // Written under a locale whose decimal point is a comma, the file still uses points.
  const bool commaLocale = UseCommaDecimalLocale();
  // With 1 as the first argument, the colours are written without a question; the next test passes
  // 0 and gets asked.
  ASSERT_TRUE(WritePLY(1, path.c_str(), gVertexCount, gTriangleCount, gVertices, gVertexColors, gTriangles));
  if (!commaLocale) std::printf("note: no comma-decimal locale here; written in the C locale only\n");
  const std::string text = ReadTestFile(path);
  // rfind at position 0 returns 0 only when the text starts with this header.
  EXPECT_EQ(text.rfind("ply\nformat ascii 1.0\ncomment Exported by ORVScanner v1.9.0\n", 0), 0u);
  // The cube's corners are at ±0.5, so some vertex line reads -0.5 -0.5 -0.5 followed by the
  // truncated colour bytes.
  EXPECT_NE(text.find("-0.5 -0.5 -0.5 254 255 127\n"), std::string::npos);
  EXPECT_NE(text.find("element face 12\nproperty list uchar int vertex_indices\nend_header\n"), std::string::npos);
  // The file is read back while the comma locale is still in force, so the reader must also parse
  // points under it.
  const bool read = ImportPLYFile(path.c_str());
  // The C locale is restored before any ASSERT can return early from the test, so a failure does
  // not leave later tests under the comma locale.
  RestoreCLocale();
  ASSERT_TRUE(read);
  EXPECT_TRUE(TakeModelSnapshot() == cube);
  // The colour that was written as 254 reads back as 254/255, not as the 0.999 it started from.
  EXPECT_NEAR(gVertexColors[0].r, 254.0f / 255.0f, 1e-6);
}

TEST(PlyFiles, WriterAsksAboutColoursAndRefusesPointClouds) {
  LoadCubeModel();
  AllocateColorArray();
  const std::string path = TestTempFile("asked.ply");
  // The queued "no" is what the colour question consumes, so the written file holds no colour
  // properties.
  Ui().yesNoAnswers.push_back(false);
  ASSERT_TRUE(WritePLY(0, path.c_str(), gVertexCount, gTriangleCount, gVertices, gVertexColors, gTriangles));
  ASSERT_EQ(Ui().questions.size(), 1u);
  EXPECT_EQ(Ui().questions[0], "Do you want to export colors also?");
  EXPECT_EQ(ReadTestFile(path).find("red"), std::string::npos);
  // A vertex count with zero triangles is refused by the writer.
  EXPECT_FALSE(WritePLY(1, path.c_str(), gVertexCount, 0, gVertices, nullptr, gTriangles));
  // A path in a folder that does not exist cannot be opened, so the write fails.
  EXPECT_FALSE(WritePLY(1, "/nonexistent-folder/x.ply", gVertexCount, gTriangleCount, gVertices, nullptr, gTriangles));
  // A full disk is a failed write, not a saved file.
  EXPECT_FALSE(WritePLY(1, "/dev/full", gVertexCount, gTriangleCount, gVertices, nullptr, gTriangles));
}

TEST(PlyFiles, BadFilesAreRefusedAndLeaveTheModelAsItWas) {
  const std::string good = std::string(kQuadHeader) + kQuadBody;
  struct Case {
    const char* what;
    std::string bytes;
    // named defaults to the generic refusal; cases that give a third member expect more precise
    // words instead.
    const char* named = "File data doesn't match or incompatible.";
  } cases[] = {
      {"point cloud cut short",
       "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\nend_header\n"
       "0 0 0\n1 0 0\n",
       "it ends after 2 of its 3 vertices"},
      {"truncated body", good.substr(0, good.size() - 12), "it ends after 1 of its 3 faces"},
      {"index out of range", std::string(kQuadHeader) + "0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 0 0\n2 1 0\n3 0 1 6\n3 0 1 2\n3 1 4 5\n",
       "face 0 names vertex 6, but the file's vertices are numbered 0 to 5"},
      {"negative index", std::string(kQuadHeader) + "0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 0 0\n2 1 0\n3 0 -1 2\n3 0 1 2\n3 1 4 5\n",
       "face 0 names vertex -1, but the file's vertices are numbered 0 to 5"},
      {"huge counts",
       "ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty float x\nproperty float y\n"
       "property float z\nelement face 2000000000\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n",
       "it ends before the last of its 2000000000 vertices"},
      {"negative list count", std::string(kQuadHeader).replace(std::string(kQuadHeader).find("uchar"), 5, "int") +
                                  "0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 0 0\n2 1 0\n-3 0 1 2\n3 0 1 2\n3 1 4 5\n",
       "line 16 holds \"-3\", which is not a list length (a length is 0 or more)"},
      // A count past the program's arrays was refused with the generic message, in a file of any size.
      {"a count past the program's",
       "ply\nformat ascii 1.0\nelement vertex 2500000000\nproperty float x\nproperty float y\n"
       "property float z\nend_header\n0 0 0\n",
       "line 3 counts 2500000000 instances of element \"vertex\", more than the program reads (2147483647)"},
      // A negative count was refused with the generic message.
      {"a negative face count",
       std::string(kQuadHeader).replace(std::string(kQuadHeader).find("face 3"), 6, "face -1") + kQuadBody,
       "line 7 holds \"-1\", which is not an instance count of element \"face\" (a count is 0 or more)"},
      {"not a PLY file", "PLY\nformat ascii 1.0\nend_header\n"},
      {"empty file", ""},
      {"no x property", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float y\nproperty float z\nelement face 1\n"
                        "property list uchar int vertex_indices\nend_header\n0 0\n1 0\n0 1\n3 0 1 2\n"},
  };
  // Every case starts from the cube and a cleared recorder. Refusal must leave the snapshot equal
  // to the cube and produce exactly one message, an "Error" with the expected words.
  for (const Case& c : cases) {
    ModelSnapshot before = LoadCubeModel();
    Ui().Clear();
    EXPECT_FALSE(Import("bad.ply", c.bytes)) << c.what;
    EXPECT_TRUE(TakeModelSnapshot() == before) << c.what;
    EXPECT_EQ(Ui().messages.size(), 1u) << c.what;
    EXPECT_TRUE(Ui().HasMessage("Error", c.named)) << c.what;
  }
  ModelSnapshot before = LoadCubeModel();
  // A file that does not exist is refused too and leaves the model as it was; its message is not
  // checked.
  EXPECT_FALSE(ImportPLYFile(TestTempFile("missing.ply").c_str()));
  EXPECT_TRUE(TakeModelSnapshot() == before);
}

// A face of n corners is n - 2 triangles and one of fewer than 3 is left out with a word;
// a fraction in an integer property, a body cut short and a corner past the vertices refuse
// the file, saying where.
// Open and Append read each file alike, and the model stays when it is refused.
TEST(PlyFiles, PolygonsShortFacesFractionsAndShortBodiesAsWritten) {
  const std::string xyz = "property float x\nproperty float y\nproperty float z\n";
  const std::string faces = "property list uchar int vertex_indices\n";
  // The header is built from the two counts, with vertexProperties standing in for x y z when it
  // is given. The body follows end_header as written.
  auto ascii = [&](int vertices, int faceCount, const std::string& body, const std::string& vertexProperties = "") {
    return "ply\nformat ascii 1.0\nelement vertex " + std::to_string(vertices) + "\n" +
           (vertexProperties.empty() ? xyz : vertexProperties) + "element face " + std::to_string(faceCount) + "\n" +
           faces + "end_header\n" + body;
  };
  // The quad 0 1 2 3 makes 2 triangles and the pentagon 0 1 2 4 3 makes 3, so 5 in all. The points
  // span x 0..1, y 0..2 and z 0..1, as the first case expects.
  const std::string pentagon = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n0.5 2 1\n";
  // One face of six corners makes 6 - 2 = 4 triangles. Its points span x -1..3, y 0..2 and z
  // -1..0.
  const std::string hexagon = "0 0 0\n2 0 0\n3 1 0\n2 2 -1\n0 2 0\n-1 1 0\n";
  // Binary: the hexagon; cut short by some bytes.
  auto binaryHexagon = [&](size_t cut) {
    std::string b = "ply\nformat binary_little_endian 1.0\nelement vertex 6\n" + xyz + "element face 2\n" + faces +
                    "end_header\n";
    const float corners[6][3] = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {2, 2, -1}, {0, 2, 0}, {-1, 1, 0}};
    for (const auto& corner : corners)
      for (float value : corner) AppendFloat(&b, value);
    AppendByte(&b, 6);
    for (int i = 0; i < 6; ++i) AppendInt32(&b, i);
    AppendByte(&b, 3);
    for (int i : {0, 1, 2}) AppendInt32(&b, i);
    return b.substr(0, b.size() - cut);
  };
  // A scanner's binary cloud of five points, cut short by some bytes.
  auto binaryCloud = [&](size_t cut) {
    std::string b = "ply\nformat binary_little_endian 1.0\nelement vertex 5\n" + xyz + "end_header\n";
    for (int i = 0; i < 15; ++i) AppendFloat(&b, static_cast<float>(i));
    return b.substr(0, b.size() - cut);
  };
  const std::string intXyz = "property int x\nproperty int y\nproperty int z\n";
  const std::string colours = xyz + "property uchar red\nproperty uchar green\nproperty uchar blue\n";
  struct Case {
    const char* what;
    std::string bytes;
    int vertices;   // -1: refused
    int triangles;
    Float3 low, high;
    const char* message;  // words of the one message (a warning when opened); empty: none
    bool points = false;  // a file of vertices alone: appended behind a cloud (a mesh takes none)
    // hexagon marks the cases added from NotchedHexagonCases below; for them, ExpectHexagonCut
    // checks how the face was cut.
    bool hexagon = false;  // a NotchedHexagonCases face: cut inside itself, or fanned and told
    bool crosses = false;
  };
  std::vector<Case> cases = {
      {"a quad and a pentagon", ascii(5, 2, pentagon + "4 0 1 2 3\n5 0 1 2 4 3\n"), 5, 5, {0, 0, 0}, {1, 2, 1}, ""},
      {"a hexagon", ascii(6, 1, hexagon + "6 0 1 2 3 4 5\n"), 6, 4, {-1, 0, -1}, {3, 2, 0}, ""},
      {"a hexagon and a triangle, binary", binaryHexagon(0), 6, 5, {-1, 0, -1}, {3, 2, 0}, ""},
      {"faces of two corners and none", ascii(3, 3, "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n2 0 1\n0\n"), 3, 1, {0, 0, 0},
       {1, 1, 0}, "2 faces of the file were left out: they have fewer than 3 corners (the first is face 1)."},
      {"only a face of two corners", ascii(3, 1, "0 0 0\n1 0 0\n0 1 0\n2 0 1\n"), -1, 0, {}, {},
       "1 face of the file was left out: it has fewer than 3 corners (face 0). None is left"},
      {"a fraction in an int x", ascii(3, 1, "0 0 0\n1.5 0 0\n0 1 0\n3 0 1 2\n", intXyz), -1, 0, {}, {},
       "line 11 holds \"1.5\", which is not a whole number (property \"x\" of element \"vertex\" is an integer)"},
      {"a fraction in a uchar colour", ascii(3, 1, "0 0 0 255 0 0\n1 0 0 127.5 0 0\n0 1 0 0 0 0\n3 0 1 2\n", colours),
       -1, 0, {}, {}, "line 14 holds \"127.5\", which is not a whole number (property \"red\""},
      {"whole numbers written as fractions", ascii(3, 1, "0 0 0\n1.0 0 0\n0 1e0 0\n3 0 1 2\n", intXyz), 3, 1, {0, 0, 0},
       {1, 1, 0}, ""},
      {"a binary cloud cut short", binaryCloud(3), -1, 0, {}, {}, "it ends after 4 of its 5 vertices", true},
      {"binary faces cut short", binaryHexagon(5), -1, 0, {}, {}, "it ends after 1 of its 2 faces"},
      {"binary faces cut short in the first", binaryHexagon(20), -1, 0, {}, {}, "it ends after 0 of its 2 faces"},
      {"ASCII faces cut short", ascii(3, 2, "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"), -1, 0, {}, {},
       "it ends after 1 of its 2 faces"},
      {"a face naming a vertex past the last", ascii(3, 2, "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0 1 3\n"), -1, 0, {}, {},
       "face 1 names vertex 3, but the file's vertices are numbered 0 to 2"},
      {"a negative corner in a binary face", binaryHexagon(0).replace(binaryHexagon(0).size() - 4, 4, "\xff\xff\xff\xff"),
       -1, 0, {}, {}, "face 1 names vertex -1, but the file's vertices are numbered 0 to 5"},
  };
  // A polygon that is not convex was fanned too: triangles over its notch, one facing the other way.
  for (const PolygonCase& p : NotchedHexagonCases()) {
    std::string body;
    Float3 low = p.points[0], high = p.points[0];
    for (const Float3& v : p.points) {
      char line[96];
      // %.9g prints enough digits for each float to read back exactly, so the expected box built
      // from p.points matches the box the reader computes.
      std::snprintf(line, sizeof line, "%.9g %.9g %.9g\n", v.x, v.y, v.z);
      body += line;
      low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
      high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
    }
    body += std::to_string(p.face.size());
    for (int k : p.face) body += " " + std::to_string(k);
    // A notched hexagon still makes 4 triangles. The warning is expected only for a polygon
    // flagged crosses.
    cases.push_back({p.what, ascii(static_cast<int>(p.points.size()), 1, body + "\n"), static_cast<int>(p.points.size()),
                     4, low, high, p.crosses ? kCrossingFaceWarning : "", false, true, p.crosses});
  }
  for (const Case& c : cases) {
    const std::string path = WriteTestFile("case.ply", c.bytes);
    // Each file is read twice, once by Open and once by Append, and both reads must give the same
    // verdict.
    for (bool append : {false, true}) {
      const std::string what = std::string(c.what) + (append ? ", appended" : "");
      // A vertex-only file is appended onto a two-point XYZ cloud rather than onto the cube, since
      // appending to a mesh takes no points. OpenModelFile returns 1 on success.
      if (c.points) ASSERT_EQ(OpenModelFile(WriteTestFile("base.xyz", "5 5 5\n6 6 6\n").c_str(), false), 1);
      const ModelSnapshot before = c.points ? TakeModelSnapshot() : LoadCubeModel();
      Ui().Clear();
      // Open signals success by returning 1, and Append by returning true.
      const bool read = append ? AppendModelFile(path.c_str()) : OpenModelFile(path.c_str(), false) == 1;
      const bool hasMessage = c.message[0] != '\0';
      EXPECT_EQ(Ui().messages.size(), hasMessage ? 1u : 0u) << what;
      if (c.vertices < 0) {
        EXPECT_FALSE(read) << what;
        EXPECT_TRUE(TakeModelSnapshot() == before) << what;
        EXPECT_TRUE(Ui().HasMessage("Error", c.message)) << what;
        continue;
      }
      ASSERT_TRUE(read) << what;
      if (hasMessage) EXPECT_TRUE(Ui().HasMessage("Warning", c.message)) << what;
      // Open replaces the model, so the new counts start at 0; Append adds to the counts that were
      // already there.
      EXPECT_EQ(gVertexCount, (append ? before.vertexCount : 0) + c.vertices) << what;
      EXPECT_EQ(gTriangleCount, (append ? before.triangleCount : 0) + c.triangles) << what;
      if (c.hexagon) ExpectHexagonCut(append ? before.triangleCount : 0, c.crosses, what);
      // The box is checked only after Open, because after Append it also covers the model that was
      // there before.
      if (append) continue;
      EXPECT_FLOAT_EQ(gBoundingBoxMin.x, c.low.x) << what;
      EXPECT_FLOAT_EQ(gBoundingBoxMin.y, c.low.y) << what;
      EXPECT_FLOAT_EQ(gBoundingBoxMin.z, c.low.z) << what;
      EXPECT_FLOAT_EQ(gBoundingBoxMax.x, c.high.x) << what;
      EXPECT_FLOAT_EQ(gBoundingBoxMax.y, c.high.y) << what;
      EXPECT_FLOAT_EQ(gBoundingBoxMax.z, c.high.z) << what;
    }
  }
}

// An "element tristrips" was passed over, and the file opened as a point cloud without a
// word. Its strips are triangles: -1 restarts a strip and the winding alternates, so that
// every triangle of a flat strip faces the same way. By Open and by Append alike.
TEST(PlyFiles, TriangleStripsAreReadWithOneWinding) {
  // Expected words for every file whose strips yield no triangle at all.
  const char* const kNoStripTriangle =
      "The file cannot be used: its triangle strips make no triangle (a strip makes one from its third vertex on, "
      "and a triangle that names a vertex twice is left out).";
  // Two rows of points, y = 0 and y = 1. Indices 0, 2 and 4 sit on the lower row and 1, 3 and 5 on
  // the upper one, at x = 0, 1 and 2.
  const float grid[6][3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}};
  const std::string xyz = "property float x\nproperty float y\nproperty float z\n";
  const std::string strips = "element tristrips 1\nproperty list int int vertex_indices\n";
  auto ascii = [&](const std::string& elements, const std::string& lists) {
    std::string b = "ply\nformat ascii 1.0\nelement vertex 6\n" + xyz + elements + "end_header\n";
    for (const auto& p : grid) b += std::to_string(p[0]) + " " + std::to_string(p[1]) + " 0\n";
    return b + lists;
  };
  // A single strip: an int32 length followed by int32 indices. indexType changes only the declared
  // type, so the bytes of -1 read as 4294967295 when the type is uint.
  auto binary = [&](const std::vector<int>& strip, const char* indexType = "int") {
    std::string b = "ply\nformat binary_little_endian 1.0\nelement vertex 6\n" + xyz +
                    "element tristrips 1\nproperty list int " + indexType + " vertex_indices\nend_header\n";
    for (const auto& p : grid)
      for (float v : p) AppendFloat(&b, v);
    AppendInt32(&b, static_cast<int>(strip.size()));
    for (int i : strip) AppendInt32(&b, i);
    return b;
  };
  const std::string uintStrips = "element tristrips 1\nproperty list int uint vertex_indices\n";
  struct Case {
    const char* what;
    std::string bytes;
    int triangles;        // -1: refused
    const char* refusal;
  } cases[] = {
      {"one strip", ascii(strips, "6 1 0 3 2 5 4\n"), 4, ""},
      {"a restart", ascii(strips, "9 1 0 3 2 -1 3 2 5 4\n"), 4, ""},
      {"binary", binary({1, 0, 3, 2, 5, 4}), 4, ""},
      {"faces and strips", ascii("element face 1\nproperty list uchar int vertex_indices\n" + strips,
                                 "3 1 0 3\n4 3 2 5 4\n"), 3, ""},
      {"a vertex past the last", ascii(strips, "4 1 0 3 6\n"), -1,
       "triangle strip 0 names vertex 6, but the file's vertices are numbered 0 to 5 (and -1 restarts a strip)"},
      {"an index of -2, binary", binary({1, 0, -2, 3}), -1, "triangle strip 0 names vertex -2"},
      // A writer of uint indices restarts with the -1 it knows, 4294967295: refused naming vertex 2147483647.
      {"a uint restart", ascii(uintStrips, "9 1 0 3 2 4294967295 3 2 5 4\n"), 4, ""},
      {"a uint restart, binary", binary({1, 0, 3, 2, -1, 3, 2, 5, 4}, "uint"), 4, ""},
      {"a uint past the last, binary", binary({1, 0, 3, -2}, "uint"), -1,
       "triangle strip 0 names vertex 4294967294, but the file's vertices are numbered 0 to 5"},
      {"a uint past the last", ascii(uintStrips, "4 1 0 3 3000000000\n"), -1,
       "triangle strip 0 names vertex 3000000000, but the file's vertices are numbered 0 to 5"},
      {"a uint restart in a face", ascii("element face 1\nproperty list uchar uint vertex_indices\n", "3 1 0 4294967295\n"),
       -1, "face 0 names vertex 4294967295, but the file's vertices are numbered 0 to 5"},
      // Strips that make no triangle were refused with "File data doesn't match", or appended as points.
      {"strips too short for a triangle", ascii("element tristrips 3\nproperty list int int vertex_indices\n",
                                                "0\n1 0\n2 0 1\n"), -1, kNoStripTriangle},
      {"a strip that only turns", ascii(strips, "4 0 1 1 2\n"), -1, kNoStripTriangle},
      {"only restarts, binary", binary({-1, -1, -1}), -1, kNoStripTriangle},
  };
  for (const Case& c : cases) {
    const std::string path = WriteTestFile("strips.ply", c.bytes);
    for (bool append : {false, true}) {
      const std::string what = std::string(c.what) + (append ? ", appended" : "");
      // Each case runs by Open and then by Append, each time from the cube and a cleared recorder.
      const ModelSnapshot before = LoadCubeModel();
      Ui().Clear();
      const bool read = append ? AppendModelFile(path.c_str()) : OpenModelFile(path.c_str(), false) == 1;
      if (c.triangles < 0) {
        EXPECT_FALSE(read) << what;
        EXPECT_TRUE(TakeModelSnapshot() == before) << what;
        EXPECT_EQ(Ui().messages.size(), 1u) << what;
        EXPECT_TRUE(Ui().HasMessage("Error", c.refusal)) << what;
        continue;
      }
      ASSERT_TRUE(read) << what;
      // A strip file that is accepted gives no message at all.
      EXPECT_TRUE(Ui().messages.empty()) << what;
      // Only the triangles that this read added are checked for winding.
      const int first = append ? before.triangleCount : 0;
      ASSERT_EQ(gTriangleCount, first + c.triangles) << what;
      for (int t = first; t < gTriangleCount; ++t) {
        const Float3 &a = gVertices[gTriangles[t].v0], &b = gVertices[gTriangles[t].v1], &c3 = gVertices[gTriangles[t].v2];
        // This is the z of (b - a) × (c - a). For the first triangle (1,0,3), a = (0,1), b = (0,0)
        // and c = (1,1), which gives 0·0 - (-1)·1 = 1 > 0. The second, taken as written, (0,3,2)
        // would give 1·0 - 1·1 = -1, so the reader must flip every other triangle to make the
        // expectation hold.
        const float z = (b.x - a.x) * (c3.y - a.y) - (b.y - a.y) * (c3.x - a.x);
        EXPECT_GT(z, 0.0f) << what << ", triangle " << t;
      }
    }
  }
}

TEST(PlyFiles, LargeHeadersSkipTheCountingPassWithoutOverrunningOnQuads) {
  // 1,500,000 faces in the header: the header's counts are trusted; quads make more
  // triangles than faces, and the body is far too short for the header.
  std::string header = "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                       "property float z\nelement face 1500000\nproperty list uchar int vertex_indices\nend_header\n";
  int v = 0, f = 0, c = 0;
  std::FILE* file = std::fopen(WriteTestFile("big-header.ply", header).c_str(), "rb");
  // ScanPLYHeader reports the header's own counts, here 4 vertices and 1,500,000 faces, without
  // reading the body.
  ASSERT_TRUE(ScanPLYHeader(&v, &f, &c, file));
  EXPECT_EQ(v, 4);
  EXPECT_EQ(f, 1500000);
  ModelSnapshot before = LoadCubeModel();
  // The header alone, with no body, must be refused and leave the cube in place.
  EXPECT_FALSE(Import("big-header.ply", header));
  EXPECT_TRUE(TakeModelSnapshot() == before);

  // A real file of quads only, with a faked face count: every quad still lands.
  std::string quads = "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                      "property float z\nelement face 1500000\nproperty list uchar int vertex_indices\nend_header\n";
  const float xyz[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  for (auto& p : xyz)
    for (float coordinate : p) AppendFloat(&quads, coordinate);
  // Each quad is 17 bytes (a count of 4 and four int32 indices), so the body runs to about 25.5
  // MB. Each quad 0 1 2 3 becomes two triangles, so the triangle array must hold 3,000,000
  // entries, twice the header's face count.
  for (int i = 0; i < 1500000; ++i) {
    AppendByte(&quads, 4);
    for (int k = 0; k < 4; ++k) AppendInt32(&quads, k);
  }
  ASSERT_TRUE(Import("quads-big.ply", quads));
  EXPECT_EQ(gTriangleCount, 3000000);
  // The last triangle is the second half of the last quad, (0,2,3).
  EXPECT_EQ(gTriangles[2999999].v2, 3);
}

// A scanner's PLY of vertices only opens as a point cloud, as an XYZ file does.
TEST(PlyFiles, VerticesOnlyOpenAsAPointCloud) {
  const std::string xyz = "property float x\nproperty float y\nproperty float z\n";
  // Two uncoloured points, (1,2,3) and (4,5,6), as little-endian floats.
  std::string binary = "ply\nformat binary_little_endian 1.0\nelement vertex 2\n" + xyz + "end_header\n";
  for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) AppendFloat(&binary, v);
  // Its points were read one byte early, as numbers near 0.
  std::string mixedEnds = "ply\rformat binary_little_endian 1.0\r\nelement vertex 2\r\nproperty float x\r\n"
                          "property float y\r\nproperty float z\r\nend_header\r\n";
  for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) AppendFloat(&mixedEnds, v);
  struct Case {
    const char* what;
    std::string bytes;
    int points;
    // An uncoloured cloud is still expected to get a colour array, with the first point's red at
    // 0.9.
    float red;  // of the first point
  } cases[] = {
      {"no face element", "ply\nformat ascii 1.0\nelement vertex 3\n" + xyz + "end_header\n1 2 3\n1 0 0\n0 1 0\n", 3,
       0.9f},
      {"face element with no instances",
       "ply\nformat ascii 1.0\nelement vertex 3\n" + xyz +
           "element face 0\nproperty list uchar int vertex_indices\nend_header\n1 2 3\n1 0 0\n0 1 0\n",
       3, 0.9f},
      {"coloured, CR LF", "ply\r\nformat ascii 1.0\r\nelement vertex 1\r\n" + xyz +
                             "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\r\n1 2 3 255 0 0\r\n",
       1, 1.0f},
      {"binary", binary, 2, 0.9f},
      {"binary, the first line ending in CR alone and the others in CR LF", mixedEnds, 2, 0.9f},
  };
  for (const Case& c : cases) {
    LoadCubeModel();
    Ui().Clear();
    // A vertex-only PLY must open as a point cloud: gPointCloudLoaded is 1, no triangle array
    // exists, and no message is shown.
    ASSERT_EQ(OpenModelFile(WriteTestFile("cloud.ply", c.bytes).c_str(), false), 1) << c.what;
    EXPECT_EQ(gPointCloudLoaded, 1) << c.what;
    EXPECT_EQ(gVertexCount, c.points) << c.what;
    EXPECT_EQ(gTriangleCount, 0) << c.what;
    EXPECT_EQ(gTriangles, nullptr) << c.what;
    EXPECT_FLOAT_EQ(gVertices[0].x, 1.0f) << c.what;
    EXPECT_FLOAT_EQ(gVertices[0].z, 3.0f) << c.what;
    ASSERT_NE(gVertexColors, nullptr) << c.what;
    EXPECT_FLOAT_EQ(gVertexColors[0].r, c.red) << c.what;
    EXPECT_TRUE(Ui().messages.empty()) << c.what;
  }
}

// Properties besides the wanted ones (scalars and lists, before and after them), tabs and
// runs of blanks: an ASCII body reads to the same mesh as the binary one.
TEST(PlyFiles, AsciiBodiesWithOtherPropertiesReadAsTheBinaryOne) {
  // The wanted vertex properties sit between a scalar and a list that come first and nothing
  // after. The faces carry a uchar flag before the index list and a float list after it, so the
  // reader must skip values of both shapes.
  const std::string header =
      "element vertex 4\nproperty float confidence\nproperty list uchar float extra\nproperty float x\n"
      "property float y\nproperty float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
      "element face 2\nproperty uchar flags\nproperty list uchar int vertex_indices\n"
      "property list uchar float texcoord\nend_header\n";
  // The vertex lines give confidence 0.5, then the extra list (lengths 2, 0, 1 and 0), then x y z
  // and r g b. The face "1 4 0 1 2 3 0" is flag 1, a quad, and an empty texcoord list. The face "2
  // 3 1 3 2 2 0.5 0.5" is flag 2, the triangle 1 3 2, and two texcoords, followed by stray words
  // the reader must ignore.
  const std::string ascii = "ply\nformat ascii 1.0\n" + header +
                            "0.5 2 7 8 0 0 0 255 0 0\n"
                            "0.5\t0\t1 0 0\t0 255 0\r\n"
                            "  0.5 1 9   1.5 2.5 -3e-1 0 0 255  \n"
                            "0.5 0 0 1 0 10 20 30\n"
                            "1 4 0 1 2 3 0\n"
                            "2 3 1 3 2 2 0.5 0.5 trailing words\n";
  std::string binary = "ply\nformat binary_little_endian 1.0\n" + header;
  struct Vertex {
    std::vector<float> extra;
    float x, y, z;
    unsigned r, g, b;
  } vertices[] = {{{7, 8}, 0, 0, 0, 255, 0, 0}, {{}, 1, 0, 0, 0, 255, 0}, {{9}, 1.5f, 2.5f, -0.3f, 0, 0, 255},
                  {{}, 0, 1, 0, 10, 20, 30}};
  for (const Vertex& v : vertices) {
    AppendFloat(&binary, 0.5f);
    AppendByte(&binary, static_cast<unsigned>(v.extra.size()));
    for (float e : v.extra) AppendFloat(&binary, e);
    for (float c : {v.x, v.y, v.z}) AppendFloat(&binary, c);
    for (unsigned c : {v.r, v.g, v.b}) AppendByte(&binary, c);
  }
  const std::vector<std::vector<int>> faces = {{0, 1, 2, 3}, {1, 3, 2}};
  const std::vector<std::vector<float>> texcoords = {{0}, {0.5f, 0.5f}};
  // The binary faces carry the same flags (f + 1 gives 1 and 2). The texcoord lists differ from
  // the ASCII ones, one value against none for the first face, but they are skipped and do not
  // change the mesh.
  for (size_t f = 0; f < faces.size(); ++f) {
    AppendByte(&binary, static_cast<unsigned>(f + 1));
    AppendByte(&binary, static_cast<unsigned>(faces[f].size()));
    for (int i : faces[f]) AppendInt32(&binary, i);
    AppendByte(&binary, static_cast<unsigned>(texcoords[f].size()));
    for (float t : texcoords[f]) AppendFloat(&binary, t);
  }
  ASSERT_TRUE(Import("binary.ply", binary));
  const ModelSnapshot fromBinary = TakeModelSnapshot();
  // The quad makes 2 triangles and the triangle 1 3 2 makes 1, which is why gTriangles[2] starts
  // 1, 3.
  ASSERT_EQ(gTriangleCount, 3);
  ASSERT_TRUE(Import("ascii.ply", ascii));
  EXPECT_TRUE(TakeModelSnapshot() == fromBinary);
  EXPECT_FLOAT_EQ(gVertices[2].z, -0.3f);
  EXPECT_FLOAT_EQ(gVertexColors[3].g, 20.0f / 255.0f);
  EXPECT_EQ(gTriangles[2].v0, 1);
  EXPECT_EQ(gTriangles[2].v1, 3);
  int v = 0, t = 0, c = 0;
  ASSERT_TRUE(CountPLYElements(WriteTestFile("count.ply", ascii).c_str(), &v, &t, &c));
  EXPECT_EQ(v, 4);
  EXPECT_EQ(t, 3);
  EXPECT_EQ(c, 1);
  // List lengths and integers written with a fraction or an exponent: read as their leading
  // digits ("0.4e1" as 0), they shifted every later word of the line.
  const std::string written = "ply\nformat ascii 1.0\n" + header +
                              "0.5 2.0 7 8 0 0 0 2.55e2 0 0\n"
                              "0.5 0 1 0 0 0 0.255e3 0\n"
                              "0.5 0.1e1 9 1.5 2.5 -3e-1 0 0 255\n"
                              "0.5 0 0 1 0 1e1 20.0 0.3e2\n"
                              "1 0.4e1 0 1 2 3 0\n"
                              "2 3e0 1 3 2 2.0 0.5 0.5\n";
  // For example, "0.4e1" must count 4 corners and "0.255e3" must give green 255. With the counts
  // read right, every later word keeps its place and the mesh matches the binary one.
  ASSERT_TRUE(Import("written.ply", written));
  EXPECT_TRUE(TakeModelSnapshot() == fromBinary);
  ASSERT_TRUE(CountPLYElements(WriteTestFile("count.ply", written).c_str(), &v, &t, &c));
  EXPECT_EQ(t, 3);
  // A line of more than 4094 bytes (a polygon of 3000 corners) was cut there and its rest
  // read as the next line: refused as a list short of its values.
  const int n = 3000;
  // 3000 vertices at (i, i % 7, 0). Their single face has a ushort list length, which can hold
  // 3000 where a uchar could not.
  const std::string polygonHeader = "element vertex " + std::to_string(n) +
                                    "\nproperty float x\nproperty float y\nproperty float z\n"
                                    "element face 1\nproperty list ushort int vertex_indices\nend_header\n";
  std::string polygon = "ply\nformat ascii 1.0\n" + polygonHeader, polygonBinary = "ply\nformat binary_little_endian 1.0\n" + polygonHeader;
  for (int i = 0; i < n; ++i) {
    polygon += std::to_string(i) + " " + std::to_string(i % 7) + " 0\n";
    for (float c : {static_cast<float>(i), static_cast<float>(i % 7), 0.0f}) AppendFloat(&polygonBinary, c);
  }
  // The ASCII face line is "3000" followed by 3000 indices of up to four digits, well over 4094
  // bytes, so the reader has to take the whole line at once.
  polygon += std::to_string(n);
  AppendUint16(&polygonBinary, n);
  for (int i = 0; i < n; ++i) {
    polygon += " " + std::to_string(i);
    AppendInt32(&polygonBinary, i);
  }
  polygon += "\n";
  ASSERT_TRUE(Import("polygon-binary.ply", polygonBinary));
  const ModelSnapshot polygonFromBinary = TakeModelSnapshot();
  // A face of 3000 corners fans into 3000 - 2 = 2998 triangles.
  ASSERT_EQ(gTriangleCount, n - 2);
  Ui().Clear();
  // If the import fails, the first recorded message is printed with the failure, to show why.
  EXPECT_TRUE(Import("polygon.ply", polygon)) << (Ui().messages.empty() ? "" : Ui().messages[0].text);
  EXPECT_TRUE(TakeModelSnapshot() == polygonFromBinary);
}
