// Faults of the readers found by fuzzing and by opening files written by other
// programs: each case is the small input that showed the fault.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <cstdio>
#include <string>

#include "app/model/Model.h"
#include "app/seam/UserInterface.h"
#include "formats/AppendModel.h"
#include "formats/AssimpImport.h"
#include "formats/ForeignScene.h"
#include "formats/ModelFiles.h"
#include "formats/Readers.h"
#include "formats/StlFiles.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/formats/ThreeDsFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

// The open leaves the cube and says so exactly once.
void ExpectRefusedOnce(const std::string& path, const char* what) {
  ModelSnapshot before = LoadCubeModel();
  Ui().Clear();
  EXPECT_EQ(OpenModelFile(path.c_str(), true), 0) << what;
  EXPECT_TRUE(TakeModelSnapshot() == before) << what;
  EXPECT_EQ(Ui().messages.size(), 1u) << what;
  EXPECT_TRUE(Ui().shutdowns.empty()) << what;
}

// Open and Append both refuse the file written from bytes, keep the cube (a cloud for a file
// of points, which is appended to no mesh), and say named once.
void ExpectOpenAndAppendRefuseNaming(const char* name, const std::string& bytes, const char* named,
                                     bool points = false) {
  const std::string path = WriteTestFile(name, bytes);
  ExpectRefusedOnce(path, name);
  EXPECT_TRUE(Ui().HasMessage("Error", named)) << name;
  if (points) ASSERT_EQ(OpenModelFile(WriteTestFile("base.xyz", "0 0 0\n1 0 0\n0 1 0\n").c_str(), false), 1);
  ModelSnapshot before = points ? TakeModelSnapshot() : LoadCubeModel();
  Ui().Clear();
  EXPECT_FALSE(AppendModelFile(path.c_str())) << name;
  EXPECT_TRUE(TakeModelSnapshot() == before) << name;
  EXPECT_EQ(Ui().messages.size(), 1u) << name;
  EXPECT_TRUE(Ui().HasMessage("Error", named)) << name << " appended";
}

std::string Cut(std::string text, size_t bytes) { return text.substr(0, text.size() - bytes); }

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A binary STL of facets triangles whose header counts count, its coordinates of 1.5
// (bytes above 0x7F, as real files have them). Small: zero normals and coordinates of 2, as
// some exporters write them, with no byte above 0x7F.
std::string BinaryStl(int facets, int count, bool small = false) {
  std::string b(80, 'h');
  AppendInt32(&b, count);
  const float c = small ? 2.0f : 1.5f, n = small ? 0.0f : 1.0f;
  for (int i = 0; i < facets; ++i) {
    for (float v : {0.0f, 0.0f, n, 0.0f, 0.0f, 0.0f, c, 0.0f, 0.0f, 0.0f, c, 0.0f}) AppendFloat(&b, v);
    AppendUint16(&b, 0);
  }
  return b;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

std::string ReplacedAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string FcsHeader(int vertices, int faces) {
  return "#Version 2.0\nShell type : GENERIC\nProjection Matrix\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
         "Number of Vertices : " + std::to_string(vertices) + "\nNumber of Faces : " + std::to_string(faces) + "\n";
}

}  // namespace

TEST(ReaderFaults, ShortFcsFilesAreRefusedWithTheModelKept) {
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      // Read as 0 vertices and two faces, then the normals read outside the vertex array.
      {"faces without vertices", "Number of Vertices : 0\nNumber of Faces : 2\n"},
      // Opened as three points at the origin.
      {"two counts and no data", "Number of Vertices : 3\nNumber of Faces : 1\n"},
      {"a whole header and no body", FcsHeader(3, 1) + "Has Vertex Color : 0\nHas Face Color : 0\n"},
  };
  for (const Case& c : cases) ExpectRefusedOnce(WriteTestFile("short.fcs", c.bytes), c.what);
  const std::string whole = FcsHeader(3, 1) + "Has Vertex Color : 0\nHas Face Color : 0\n0 0 0\n1 0 0\n0 1 0\n0 1 2\n";
  ASSERT_EQ(OpenModelFile(WriteTestFile("whole.fcs", whole).c_str(), false), 1);
  EXPECT_EQ(gVertexCount, 3);
  EXPECT_EQ(gTriangleCount, 1);
}

// A coordinate that is no finite float (NaN, an infinity, or a number that overflows a
// float) opened "OK", and then no writer would save the model. A mesh file holding one is
// refused, by Open and by Append, with one message naming the first such value and where
// it stands; the model stays.
TEST(ReaderFaults, MeshFilesWithAValueThatIsNotFiniteAreRefusedNamingIt) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::string plyHeader =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
  std::string binaryPly =
      "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
  for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, inf, 0.0f, 1.0f, 0.0f}) AppendFloat(&binaryPly, v);
  AppendByte(&binaryPly, 3);
  for (int i : {0, 1, 2}) AppendInt32(&binaryPly, i);
  std::string binaryStl(80, ' ');
  AppendInt32(&binaryStl, 1);
  for (float v : {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, -inf, 0.0f}) AppendFloat(&binaryStl, v);
  AppendUint16(&binaryStl, 0);
  ThreeDsObject object{"o", {{0, 0, 0}, {1, 0, 0}, {0, inf, 0}}, {{0, 1, 2}}, {}, ""};
  struct Case {
    const char* name;
    std::string bytes;
    const char* named;
  } cases[] = {
      {"inf.off", "OFF\n3 1 0\n0 0 0\n1 inf 0\n0 1 0\n3 0 1 2\n", "line 4 holds \"inf\""},
      {"nan.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 NaN\n3 0 1 2\n", "line 5 holds \"NaN\""},
      {"huge.off", "OFF 3 1 0\n0 0 0\n1e400 0 0\n0 1 0\n3 0 1 2\n", "line 3 holds \"1e400\""},
      {"overflow.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 -1e39 0\n3 0 1 2\n", "line 5 holds \"-1e39\""},
      {"colour.off", "COFF\n3 1 0\n0 0 0 255 0 0 255\n1 0 0 0 nan 0 255\n0 1 0 0 0 255 255\n3 0 1 2\n",
       "line 4 holds \"nan\""},
      {"overflow.obj", "v 0 0 0\nv 1e39 0 0\nv 0 1 0\nf 1 2 3\n", "line 2 holds \"1e39\""},
      {"overflow.fcs", FcsHeader(3, 1) + "Has Vertex Color : 0\nHas Face Color : 0\n0 0 0\n1 0 0\n0 1 inf\n0 1 2\n",
       "line 14 holds \"inf\""},
      {"nan.ply", plyHeader + "0 0 0\n1 nan 0\n0 1 0\n3 0 1 2\n", "line 11 holds \"nan\""},
      {"binary.ply", binaryPly, "vertex 1 holds \"inf\""},
      {"ascii.stl", "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1e39 0\n"
                    "endloop\nendfacet\nendsolid s\n",
       "line 6 holds \"1e39\""},
      {"binary.stl", binaryStl, "facet 1 holds \"-inf\""},
      {"inf.3ds", ThreeDsFile({object}, {}), "vertex 2 of object 1 holds \"inf\""},
  };
  for (const Case& c : cases) ExpectOpenAndAppendRefuseNaming(c.name, c.bytes, c.named);
}

// A word where a number belongs opened "OK" as 0 ("v 1 zero 0"), a vertex with two numbers
// got z = 0, an infinite texture coordinate was kept, and a face corner that was a word or
// a fraction ("x", "1.7", "nan") was dropped or read as a whole number. Such a file is
// refused, by Open and by Append, with one message naming the value and its line (or, in
// a binary file, its face); the model stays.
TEST(ReaderFaults, MeshFilesWithAWordOrAMissingNumberAreRefusedNamingIt) {
  const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  const std::string plyHeader =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
  const std::string cloudHeader =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\nend_header\n";
  auto binaryTriangle = [](const std::string& elements) {
    std::string b =
        "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
        "property float z\n" + elements + "end_header\n";
    for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) AppendFloat(&b, v);
    return b;
  };
  std::string negativeListBinary = binaryTriangle("element face 1\nproperty list int int vertex_indices\n");
  for (int i : {-4, 0, 1, 2}) AppendInt32(&negativeListBinary, i);
  std::string negativeEdgeBinary = binaryTriangle(
      "element face 1\nproperty list uchar int vertex_indices\nelement edge 2\nproperty list int int vertex_indices\n");
  AppendByte(&negativeEdgeBinary, 3);
  for (int i : {0, 1, 2, 2, 0, 1, -4, 0, 1}) AppendInt32(&negativeEdgeBinary, i);
  auto binaryPly = [](float lastIndex) {
    std::string b =
        "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
        "property float z\nelement face 1\nproperty list uchar float vertex_indices\nend_header\n";
    for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) AppendFloat(&b, v);
    AppendByte(&b, 3);
    for (float i : {0.0f, 1.0f, lastIndex}) AppendFloat(&b, i);
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
    const char* named;
    bool points = false;  // a file of points, appended behind a cloud
  } cases[] = {
      {"word.obj", "v 0 0 0\nv 1 zero 0\nv 0 1 0\nf 1 2 3\n", "line 2 holds \"zero\", which is not a number"},
      {"trailing.obj", "v 0 0 0\nv 1 0 0\nv 0 1 2abc\nf 1 2 3\n", "line 3 holds \"2abc\", which is not a number"},
      {"two numbers.obj", "v 0 0 0\nv 5 5\nv 0 1 0\nf 1 2 3\n", "line 2 holds 2 numbers where a vertex needs 3"},
      {"infinite vt.obj", triangle + "vt 0 inf\nf 1 2 3\n", "line 4 holds \"inf\", which is not a finite number"},
      {"word vt.obj", triangle + "vt 0.5 half\nf 1 2 3\n", "line 4 holds \"half\", which is not a number"},
      {"face word.obj", triangle + "f 1 2 3 x\n", "line 4 holds \"x\", which is not a face corner"},
      {"face fraction.obj", triangle + "f 1 2 3.7\n", "line 4 holds \"3.7\", which is not a face corner"},
      {"corner word.obj", triangle + "vt 0 0\nf 1/1 2/1 3/x\n", "line 5 holds \"3/x\", which is not a face corner"},
      // With a material library Assimp reads the file: it dropped such a vertex line (and
      // every later vertex took the number before it) and kept an infinite "vt".
      {"material word.obj", "mtllib none.mtl\nv 0 0 0\nv 1 zero 0\nv 0 1 0\nv 1 1 1\nf 1 2 3\n",
       "line 3 holds \"zero\", which is not a number"},
      {"material vt.obj", "mtllib none.mtl\n" + triangle + "vt 0 inf\nf 1/1 2/1 3/1\n",
       "line 5 holds \"inf\", which is not a finite number"},
      {"word.ply", plyHeader + "0 0 0\n1 zero 0\n0 1 0\n3 0 1 2\n", "line 11 holds \"zero\", which is not a number"},
      {"nan index.ply", plyHeader + "0 0 0\n1 0 0\n0 1 0\n3 0 1 nan\n",
       "line 13 holds \"nan\", which is not a vertex index"},
      {"fraction index.ply", plyHeader + "0 0 0\n1 0 0\n0 1 0\n3 0 1.7 2\n",
       "line 13 holds \"1.7\", which is not a vertex index"},
      {"word count.ply", plyHeader + "0 0 0\n1 0 0\n0 1 0\nx 0 1 2\n",
       "line 13 holds \"x\", which is not a list length"},
      {"word cloud.ply", cloudHeader + "0 0 0\n1 zero 0\n0 1 0\n", "line 9 holds \"zero\", which is not a number", true},
      {"fraction binary.ply", binaryPly(1.7f), "face 0 holds \"1.7\", which is not a vertex index"},
      {"nan binary.ply", binaryPly(std::numeric_limits<float>::quiet_NaN()), "face 0 holds \"nan\""},
      // A bare "f" made no triangle and was refused with the generic message.
      {"bare face.obj", triangle + "f\nf 1 2 3\n", "line 4 holds a face of no corners, where a face needs at least 3"},
      // The header's list in the vertex element, and lines without it.
      {"no list.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                      "property list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n",
       "line 9 ends before property \"vertex_indices\" of element \"vertex\"", true},
      {"short list.ply", Replaced(plyHeader, "face 1", "face 2") + "0 0 0\n1 0 0\n0 1 0\n4 0 1 2\n3 0 1 2\n",
       "line 13 ends within list \"vertex_indices\" of element \"face\": its length is 4, and 3 values follow"},
      // A list length below 0 was refused with the generic message alone.
      {"negative list length.ply", Replaced(plyHeader, "uchar int", "int int") + "0 0 0\n1 0 0\n0 1 0\n-4 0 1 2\n",
       "line 13 holds \"-4\", which is not a list length (a length is 0 or more)"},
      {"negative list length, binary.ply", negativeListBinary,
       "face 0 holds \"-4\", which is not a list length (a length is 0 or more)"},
      {"negative list length in another element.ply",
       Replaced(plyHeader, "end_header", "element edge 1\nproperty list int int vertex_indices\nend_header") +
           "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n-4 0 1\n",
       "line 16 holds \"-4\", which is not a list length (a length is 0 or more)"},
      {"short list in another element.ply",
       Replaced(plyHeader, "end_header", "element edge 2\nproperty list int int vertex_indices\nend_header") +
           "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0 1\n2 0 1\n",
       "line 16 ends within list \"vertex_indices\" of element \"edge\": its length is 3, and 2 values follow"},
      {"negative list length in another element, binary.ply", negativeEdgeBinary,
       "\"edge\" element 1 holds \"-4\", which is not a list length (a length is 0 or more)"},
  };
  for (const Case& c : cases) ExpectOpenAndAppendRefuseNaming(c.name, c.bytes, c.named, c.points);
  // What stays readable: "vt" with u alone, comments after the values, whole-number indices.
  ASSERT_EQ(OpenModelFile(WriteTestFile("fine.obj", triangle + "vt 0.5\nv 1 1 0 # corner\nf 1 2 3 4 # quad\n").c_str(),
                          false), 1);
  EXPECT_EQ(gTriangleCount, 2);
  ASSERT_EQ(OpenModelFile(WriteTestFile("fine.ply", plyHeader + "0 0 0\n1 0 0\n0 1 0\n3 0 1.0 2\n").c_str(), false), 1);
  EXPECT_EQ(gTriangles[0].v1, 1);
}

// A NUL or another control byte where a number belongs went into the message as it stood:
// the box showed "line 5 holds "" and nothing more (a CAD program's own test file has byte
// 0x10 there). Such bytes, and bytes that are no UTF-8, are shown escaped.
TEST(ReaderFaults, ControlBytesOfAFileAreShownEscaped) {
  const std::string nul(1, '\0');
  const std::string plyHeader =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
  const std::string stl = "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 X 0\nvertex 0 1 0\n"
                          "endloop\nendfacet\nendsolid s\n";
  // A zero byte is where part of a text file was lost: refused before the reader, saying where.
  const auto zeroAt = [](const std::string& bytes, int line) {
    return "it holds a zero byte at byte offset " + std::to_string(bytes.find('\0')) + " (line " +
           std::to_string(line) + ")";
  };
  const std::string nulObj = "v 0 0 0\nv 1 0 " + nul + "\nv 0 1 0\nf 1 2 3\n";
  const std::string nulStl = Replaced(stl, "X", nul);
  const std::string nulPly = plyHeader + "0 0 0\n1 0" + nul + " 0\n0 1 0\n3 0 1 2\n";
  const std::string nulIndexPly = plyHeader + "0 0 0\n1 0 0\n0 1 0\n3 0 1 " + nul + "2\n";
  const std::string nulOff = "OFF\n3 1 0\n0 0 0\n1 0" + nul + " 0\n0 1 0\n3 0 1 2\n";
  struct Case {
    const char* name;
    std::string bytes;
    std::string named;
  } cases[] = {
      {"dle.obj", "v 0 0 0\nv 1 \x10 0\nv 0 1 0\nf 1 2 3\n", "line 2 holds \"\\x10\", which is not a number"},
      {"nul.obj", nulObj, zeroAt(nulObj, 2)},
      {"dle in a corner.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\x10\n", "line 4 holds \"3\\x10\", which is not a face corner"},
      {"dle.stl", Replaced(stl, "X", "\x10"), "line 5 holds \"\\x10\", which is not a number"},
      {"nul.stl", nulStl, zeroAt(nulStl, 5)},
      {"latin-1.stl", Replaced(stl, "X", "2\xB5"), "line 5 holds \"2\\xB5\", which is not a number"},
      {"utf-8.stl", Replaced(stl, "X", "2\xC2\xB5"), "line 5 holds \"2\xC2\xB5\", which is not a number"},
      {"dle.ply", plyHeader + "0 0 0\n1 \x10 0\n0 1 0\n3 0 1 2\n", "line 11 holds \"\\x10\", which is not a number"},
      // A NUL ended the line: "line 11 ends before property "z"".
      {"nul.ply", nulPly, zeroAt(nulPly, 11)},
      {"nul in an index.ply", nulIndexPly, zeroAt(nulIndexPly, 13)},
      {"nul.off", nulOff, zeroAt(nulOff, 4)},
      {"dle index.ply", plyHeader + "0 0 0\n1 0 0\n0 1 0\n3 0 1 \x7F\n",
       "line 13 holds \"\\x7F\", which is not a vertex index"},
      {"dle.off", "OFF\n3 1 0\n0 0 0\n1 \x10 0\n0 1 0\n3 0 1 2\n", "line 4 holds \"\\x10\""},
  };
  for (const Case& c : cases) {
    ExpectOpenAndAppendRefuseNaming(c.name, c.bytes, c.named.c_str());
    for (const unsigned char b : Ui().messages[0].text) EXPECT_TRUE(b >= 0x20 || b == '\n') << c.name << ": " << int{b};
  }
  // A point line cut short is quoted in the warning that leaves it out.
  Ui().Clear();
  ASSERT_EQ(OpenModelFile(WriteTestFile("dle.xyz", "1 2 3\n4 5 6\n7\x10 8\n").c_str(), false), 1);
  EXPECT_TRUE(Ui().HasMessage("Warning", "(line 3: \"7\\x10 8\")")) << Ui().messages[0].text;
}

// A file whose lines end in CR alone (old Mac text) was one line to the line-based readers:
// an OBJ opened as its first vertex, an OFF ended "after 0 of its 3 vertices", a PLY, a
// VRML97 file or a PTS file was refused with the generic message, an XYZ gave its first
// point, while an STL opened and named every fault "line 1". Lines end in LF, CR LF or
// CR alone in every text reader; tabs, form feeds and vertical tabs are blanks; the last
// line needs no line end. Each form opens as the file with LF does, and a fault is named
// on the same line.
TEST(ReaderFaults, EveryLineEndAndBlankReadsAsLineFeedsAndSpaces) {
  const std::string stl = "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                          "endloop\nendfacet\nendsolid t\n";
  const std::string plyHead = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                              "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
  std::string binaryPly = Replaced(plyHead, "ascii", "binary_little_endian");
  for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) AppendFloat(&binaryPly, v);
  AppendByte(&binaryPly, 3);
  for (int i : {0, 1, 2}) AppendInt32(&binaryPly, i);
  // Its data begins with byte 0x0A (x is 1.0000012): after a header whose lines end in a CR
  // alone it was taken as part of end_header's line end and the file read one byte late.
  std::string binaryFromLf = Replaced(plyHead, "ascii", "binary_little_endian");
  binaryFromLf += std::string("\x0A\x00\x80\x3F", 4);
  for (float v : {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) AppendFloat(&binaryFromLf, v);
  AppendByte(&binaryFromLf, 3);
  for (int i : {0, 1, 2}) AppendInt32(&binaryFromLf, i);
  struct Case {
    const char* name;
    std::string text;  // with LF line ends and spaces
    const char* named; // the refusal when "1 0 0" of the second vertex is "1 x 0"; empty: not tried
  } cases[] = {
      {"t.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "line 4 holds \"x\""},
      {"t.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "line 2 holds \"x\""},
      {"t.stl", stl, "line 5 holds \"x\""},
      {"t.ply", plyHead + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "line 11 holds \"x\""},
      {"binary.ply", binaryPly, ""},
      {"binary from an LF byte.ply", binaryFromLf, ""},
      {"t.xyz", "0 0 0\n1 0 0\n0 1 0\n", ""},
      {"t.asc", "0, 0, 0\n1, 0, 0\n0, 1, 0\n", ""},
      {"t.pts", "Number of Vertices : 3\n0 0 0\n1 0 0\n0 1 0\n", ""},
      {"vrml97.wrl", "#VRML V2.0 utf8\n# a comment\nShape { geometry IndexedFaceSet {\n"
                     "coord Coordinate { point [ 0 0 0,\n1 0 0,\n0 1 0 ] }\ncoordIndex [ 0 1 2 -1 ] } }\n", ""},
      {"vrml1.wrl", "#VRML V1.0 ascii\n# a comment\nSeparator {\nCoordinate3 { point [ 0 0 0,\n1 0 0,\n0 1 0 ] }\n"
                    "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }\n}\n", ""},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(OpenModelFile(WriteTestFile(c.name, c.text).c_str(), false), 1) << c.name;
    const bool points = gTriangleCount == 0;
    const ModelSnapshot plain = TakeModelSnapshot();
    ASSERT_EQ(gVertexCount, 3) << c.name;
    const bool binary = c.text.find("binary") != std::string::npos;
    const std::string header = binary ? c.text.substr(0, c.text.find("end_header\n") + 11) : c.text;
    const std::string body = binary ? c.text.substr(header.size()) : "";
    const struct {
      const char* what;
      std::string text;
    } forms[] = {
        {"CR alone", ReplacedAll(header, "\n", "\r") + body},
        {"CR LF", ReplacedAll(header, "\n", "\r\n") + body},
        // A binary PLY of these was read one byte early.
        {"CR alone first, CR LF after", Replaced(ReplacedAll(header, "\n", "\r\n"), "\r\n", "\r") + body},
        {"no line end last", binary ? c.text : c.text.substr(0, c.text.size() - 1)},
        {"tabs, form feeds and vertical tabs", binary ? c.text : ReplacedAll(ReplacedAll(c.text, "0 0", "0\t\f0"), "1 0", "1\v0")},
    };
    for (const auto& form : forms) {
      const std::string what = std::string(c.name) + ", " + form.what;
      LoadCubeModel();
      Ui().Clear();
      EXPECT_EQ(OpenModelFile(WriteTestFile(c.name, form.text).c_str(), false), 1) << what;
      EXPECT_TRUE(TakeModelSnapshot() == plain) << what << ": " << gVertexCount << " vertices, " << gTriangleCount
                                                << " triangles";
      EXPECT_EQ(gTriangleCount == 0, points) << what;
      EXPECT_TRUE(Ui().messages.empty()) << what << ": " << Ui().messages[0].text;
    }
    if (!*c.named) continue;
    for (const char* end : {"\n", "\r", "\r\n"}) {
      const std::string what = std::string(c.name) + " with a fault, line ends " + (end[1] ? "CR LF" : end[0] == '\r' ? "CR" : "LF");
      ExpectRefusedOnce(WriteTestFile(c.name, ReplacedAll(Replaced(c.text, "1 0 0", "1 x 0"), "\n", end)), what.c_str());
      EXPECT_TRUE(Ui().HasMessage("Error", c.named)) << what << ": " << Ui().messages[0].text;
    }
  }
}

// A line longer than the line readers take (64 MB) refused an OBJ with the generic message
// and an XYZ with "it cannot be read", and a PLY line was cut into lines of 4094 bytes, read
// as lines of their own. Every text reader names the line, by Open and by Append. (The long
// line is of letters, not a sparse file's hole: zeros in text are refused before any reader.)
TEST(ReaderFaults, ALineLongerThanTheReadersTakeIsNamed) {
  const std::string plyHead = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                              "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
  struct Case {
    const char* name;
    std::string head, tail;  // a long run of NUL bytes stands between them
    const char* named;
    bool points;
  } cases[] = {
      {"long.off", "OFF\n3 1 0\n0 0 0\n1 0 0 ", "\n0 1 0\n3 0 1 2\n", "line 4 is longer than 64 MB", false},
      {"long.obj", "v 0 0 0\nv 1 0 0 ", "\nv 0 1 0\nf 1 2 3\n", "line 2 is longer than 64 MB", false},
      {"long.ply", plyHead + "0 0 0\n1 0 0 ", "\n0 1 0\n3 0 1 2\n", "line 11 is longer than 64 MB", false},
      // A header line was refused with the generic message.
      {"long header.ply", "ply\nformat ascii 1.0\ncomment ",
       plyHead.substr(plyHead.find("\nelement")) + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "line 3 is longer than 64 MB", false},
      {"long.xyz", "0 0 0\n1 0 0 ", "\n0 1 0\n", "line 2 is longer than 64 MB", true},
      {"long.pts", "Number of Vertices : 3\n0 0 0\n1 0 0 ", "\n0 1 0\n", "line 3 is longer than 64 MB", true},
  };
  const std::string letters(1 << 20, 'x');
  for (const Case& c : cases) {
    const std::string path = WriteTestFile(c.name, c.head);
    std::FILE* file = std::fopen(path.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    for (int mb = 0; mb < 70; ++mb) std::fwrite(letters.data(), 1, letters.size(), file);
    std::fwrite(c.tail.data(), 1, c.tail.size(), file);
    ASSERT_EQ(std::fclose(file), 0);
    ExpectRefusedOnce(path, c.name);
    EXPECT_TRUE(Ui().HasMessage("Error", c.named)) << c.name << ": " << Ui().messages[0].text;
    if (c.points) ASSERT_EQ(OpenModelFile(WriteTestFile("base.xyz", "0 0 0\n1 0 0\n0 1 0\n").c_str(), false), 1);
    const ModelSnapshot before = c.points ? TakeModelSnapshot() : LoadCubeModel();
    Ui().Clear();
    EXPECT_FALSE(AppendModelFile(path.c_str())) << c.name;
    EXPECT_TRUE(TakeModelSnapshot() == before) << c.name;
    EXPECT_EQ(Ui().messages.size(), 1u) << c.name;
    EXPECT_TRUE(Ui().HasMessage("Error", c.named)) << c.name << " appended: " << Ui().messages[0].text;
    std::remove(path.c_str());
  }
}

// Text of UTF-16 (or UTF-32), as some editors save it, was refused by our own readers with
// the generic message, or with one blaming the format. Such a file is refused saying it
// is that text, by Open and by Append; XML (X3D, COLLADA) in it is XML and opens as the
// same text in ASCII.
TEST(ReaderFaults, TextInUtf16OrUtf32IsRefusedSayingSo) {
  enum Encoding { Utf16LE, Utf16BE, Utf32LE };
  // The byte-order mark, then each ASCII character as one code unit.
  auto encoded = [](const std::string& ascii, Encoding e) {
    std::string bytes = e == Utf16BE ? "\xFE\xFF" : e == Utf16LE ? "\xFF\xFE" : std::string("\xFF\xFE\0\0", 4);
    for (const char c : ascii) {
      if (e == Utf16BE) bytes += std::string(1, '\0') + c;
      else bytes += std::string(1, c) + std::string(e == Utf32LE ? 3 : 1, '\0');
    }
    return bytes;
  };
  const std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  const std::string ply = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                          "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                          "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
  const std::string dae =
      "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><library_geometries><geometry id=\"g\"><mesh>"
      "<source id=\"p\"><float_array id=\"a\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array></source>"
      "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>"
      "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles>"
      "</mesh></geometry></library_geometries></COLLADA>\n";
  const std::string x3d =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<X3D version=\"3.3\"><Scene><Shape><IndexedFaceSet "
      "coordIndex=\"0 1 2 -1\"><Coordinate point=\"0 0 0 1 0 0 0 1 0\"/></IndexedFaceSet></Shape></Scene></X3D>\n";
  struct Case {
    const char* name;
    std::string text;
    Encoding encoding;
    const char* said;
    bool append;  // Append reads the format with the same reader
  } cases[] = {
      {"le.obj", obj, Utf16LE, "it is UTF-16 text", true},
      {"be.obj", obj, Utf16BE, "it is UTF-16 text", true},
      {"wide.obj", obj, Utf32LE, "it is UTF-32 text", true},
      {"be.ply", ply, Utf16BE, "it is UTF-16 text", true},
      {"le.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", Utf16LE, "it is UTF-16 text", true},
      {"le.wrl", "#VRML V1.0 ascii\nCoordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
                 "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }\n", Utf16LE, "it is UTF-16 text", true},
      {"le.xyz", "0 0 0\n1 0 0\n0 1 0\n", Utf16LE, "it is UTF-16 text", false},  // Append takes points into no mesh
      // XML is read in any encoding it allows (X3D was told only as data that does not match, then as UTF-16).
      {"le.x3d", x3d, Utf16LE, nullptr, true},
      {"le.dae", dae, Utf16LE, nullptr, false},  // Append reads COLLADA with the library alone
      {"be.dae", dae, Utf16BE, nullptr, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(OpenModelFile(WriteTestFile(std::string("ascii-") + c.name, c.text).c_str(), false), 1) << c.name;
    const int triangles = gTriangleCount;
    const std::string bytes = encoded(c.text, c.encoding);
    if (!c.said) {
      const std::string path = WriteTestFile(c.name, bytes);
      EXPECT_EQ(OpenModelFile(path.c_str(), false), 1) << c.name;
      EXPECT_EQ(gTriangleCount, triangles) << c.name;
      if (!c.append) continue;
      LoadCubeModel();
      EXPECT_TRUE(AppendModelFile(path.c_str())) << c.name;
      EXPECT_EQ(gTriangleCount, 12 + triangles) << c.name;
      continue;
    }
    if (c.append) {
      ExpectOpenAndAppendRefuseNaming(c.name, bytes, c.said);
      continue;
    }
    ExpectRefusedOnce(WriteTestFile(c.name, bytes), c.name);
    EXPECT_TRUE(Ui().HasMessage("Error", c.said)) << c.name << ": " << Ui().messages[0].text;
  }
}

// An empty file was refused with the generic message, or with the library's words about its
// format; it is told as empty, by Open and by Append, whatever reader its name picks.
TEST(ReaderFaults, AnEmptyFileIsRefusedSayingItIsEmpty) {
  for (const char* name : {"empty.obj", "empty.ply", "empty.stl", "empty.off", "empty.wrl", "empty.x3d", "empty.dae",
                           "empty.3ds", "empty.lwo", "empty.ctm", "empty.fcs"})
    ExpectOpenAndAppendRefuseNaming(name, "", "The file cannot be used: it is empty.");
  for (const char* name : {"empty.xyz", "empty.pts", "empty.ply.pcloud", "empty.x", "empty.png"}) {
    ExpectRefusedOnce(WriteTestFile(name, ""), name);
    EXPECT_TRUE(Ui().HasMessage("Error", "The file cannot be used: it is empty.")) << name;
  }
}

TEST(ReaderFaults, NoProgressStepDividesByZero) {
  // "vertexCount - 4" of a tetrahedron is 0: the bar must not turn 0 / 0 into a percentage.
  Ui().Clear();
  UpdateProgressBar(0, 0.0f);
  UpdateProgressBar(0, -1.0f);
  UpdateProgressBar(0, NAN);
  EXPECT_TRUE(Ui().progress.empty());
  const std::string tetra = "OFF\n4 4 0\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";
  Ui().Clear();
  ASSERT_EQ(OpenModelFile(WriteTestFile("tetra.off", tetra).c_str(), false), 1);
  EXPECT_EQ(gTriangleCount, 4);
  for (const auto& step : Ui().progress) EXPECT_TRUE(step.first == 100.0f || (step.first >= 0.0f && step.first <= 1.0f));
}

TEST(ReaderFaults, PlyExtraElementsOfOneNameKeepTheirOwnLayouts) {
  // The second "extra" was read with the first one's list layout (and its blocks leaked).
  const std::string ply =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "element extra 1\nproperty list uchar int items\nelement extra 2\nproperty float a\n"
      "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
      "0 0 0\n1 0 0\n0 1 0\n2 7 8\n0.5\n0.25\n3 0 1 2\n";
  ASSERT_EQ(OpenModelFile(WriteTestFile("extras.ply", ply).c_str(), false), 1);
  EXPECT_EQ(gVertexCount, 3);
  EXPECT_EQ(gTriangleCount, 1);
  EXPECT_FLOAT_EQ(gVertices[1].x, 1.0f);
}

TEST(ReaderFaults, PlyPropertiesOfTheWrongKindAreNotTaken) {
  // A list where the reader wants a number was read into a one-byte slot and then freed
  // as a block address (found by fuzzing); a number where it wants a list, likewise.
  const std::string head = "ply\nformat ascii 1.0\nelement vertex 3\n";
  const std::string faces = "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
  const std::string greenList = head + "property float x\nproperty float y\nproperty float z\nproperty uchar red\n" +
                                "property list uchar uchar green\nproperty uchar blue\n" + faces +
                                "0 0 0 9 2 7 7 9\n1 0 0 9 1 7 9\n0 1 0 9 0 9\n3 0 1 2\n";
  ASSERT_EQ(OpenModelFile(WriteTestFile("green-list.ply", greenList).c_str(), false), 1);
  EXPECT_EQ(gVertexCount, 3);
  EXPECT_EQ(gTriangleCount, 1);
  EXPECT_FLOAT_EQ(gVertices[1].x, 1.0f);

  const std::string xList = head + "property list uchar float x\nproperty float y\nproperty float z\n" + faces +
                            "1 0 0 0\n1 1 0 0\n1 0 1 0\n3 0 1 2\n";
  ExpectRefusedOnce(WriteTestFile("x-list.ply", xList), "x is a list");

  const std::string numberIndices = head + "property float x\nproperty float y\nproperty float z\n" +
                                    "element face 1\nproperty int vertex_indices\nend_header\n" +
                                    "0 0 0\n1 0 0\n0 1 0\n2\n";
  LoadCubeModel();
  if (OpenModelFile(WriteTestFile("number-indices.ply", numberIndices).c_str(), false)) {
    for (int t = 0; t < gTriangleCount; ++t) {
      EXPECT_TRUE(gTriangles[t].v0 >= 0 && gTriangles[t].v0 < gVertexCount);
      EXPECT_TRUE(gTriangles[t].v1 >= 0 && gTriangles[t].v1 < gVertexCount);
      EXPECT_TRUE(gTriangles[t].v2 >= 0 && gTriangles[t].v2 < gVertexCount);
    }
  }
}

TEST(ReaderFaults, AnUnreadableStlIsToldOnce) {
  ModelSnapshot before = LoadCubeModel();
  Ui().Clear();
  EXPECT_FALSE(ImportSTLFile(TestTempFile("absent.stl").c_str()));
  EXPECT_EQ(Ui().messages.size(), 1u);
  EXPECT_TRUE(TakeModelSnapshot() == before);
}

TEST(ReaderFaults, AsciiStlReadsEveryFacetOfEverySolid) {
  auto facet = [](int k) {
    const std::string x = std::to_string(k);
    return "facet normal 0 0 1\n outer loop\n  vertex " + x + " 0 0\n  vertex " + x + " 1 0\n  vertex " + x +
           " 0 1\n endloop\nendfacet\n";
  };
  const std::string umlaut = "solid W\xC3\xBCrfel " + std::string(80, 'a') + " Gr\xC3\xB6\xC3\x9F" "e\n";
  struct Case {
    const char* what;
    std::string text;
    int facets;
  } cases[] = {
      {"two named solids", "solid a\n" + facet(0) + facet(1) + "endsolid a\nsolid b\n" + facet(2) + "endsolid b\n", 3},
      {"names of several words", "solid part one\n" + facet(0) + "endsolid part one\nsolid x y z\n" + facet(1) +
                                     facet(2) + "endsolid x y z\n", 3},
      {"unnamed end, named start", "solid\n" + facet(0) + "endsolid\nsolid second body\n" + facet(1) + "endsolid\n", 2},
      {"a name that is a keyword", "solid facet\n" + facet(0) + "endsolid facet\nsolid vertex\n" + facet(1) +
                                       "endsolid vertex\n", 2},
      {"CR LF lines", "solid a\r\n" + facet(0) + "endsolid a\r\nsolid b\r\n" + facet(1) + "endsolid b\r\n", 2},
      // The last facet was lost when its "endfacet" was the file's last byte.
      {"no endsolid, the last byte ends endfacet", Cut("solid a\n" + facet(0) + facet(1), 1), 2},
      {"no endsolid, a line end after endfacet", "solid a\n" + facet(0) + facet(1), 2},
      // Keywords in capitals were refused as a header that does not match.
      {"keywords in capitals", Upper("solid a\n" + facet(0) + facet(1) + "endsolid a\n"), 2},
      {"keywords in mixed case", "Solid a\nFacet Normal 0 0 1\n Outer Loop\n  Vertex 0 0 0\n  Vertex 0 1 0\n  Vertex 0 0 1\n"
                                 " EndLoop\nEndFacet\nEndSolid a\n", 1},
      // The solid line was skipped whole, and a facet begun on it with it.
      {"a facet begun on the solid line", "solid t " + facet(0) + facet(1) + "endsolid t\n", 2},
      {"a facet begun on an unnamed solid line", "SOLID " + facet(0) + facet(1) + "endsolid\n", 2},
      {"the whole file on one line", ReplacedAll("solid t\n" + facet(0) + facet(1) + "endsolid t", "\n", " "), 2},
      {"no solid line", facet(0) + facet(1), 2},
      {"a name with facet in it", "solid facet holder\n" + facet(0) + "endsolid facet holder\n", 1},
      {"a name holding \"facet\" in a word, a facet begun on its line",
       "solid facetted " + facet(0) + facet(1) + "endsolid facetted\n", 2},
      {"old Mac line ends, a facet begun on the solid line", ReplacedAll("solid t " + facet(0) + facet(1), "\n", "\r"), 2},
      // A letter past ASCII after the binary header's 84 bytes made the file binary, "solid"
      // being looked for only at its very start.
      {"a byte-order mark, a name with a letter past ASCII", "\xEF\xBB\xBF" + umlaut + facet(0) + facet(1), 2},
      {"a blank line, a name with a letter past ASCII", "\n" + umlaut + facet(0) + facet(1), 2},
      {"CR LF and blanks, a name with a letter past ASCII", "\r\n \t" + umlaut + facet(0) + facet(1), 2},
      // The mark was read as part of "solid", and the name as a facet.
      {"a byte-order mark, a solid named facet", "\xEF\xBB\xBFsolid facet\n" + facet(0) + "endsolid facet\n", 1},
  };
  for (const Case& c : cases) {
    Ui().Clear();
    ASSERT_TRUE(ImportSTLFile(WriteTestFile("solids.stl", c.text).c_str())) << c.what;
    ASSERT_EQ(gTriangleCount, c.facets) << c.what;
    for (int t = 0; t < c.facets; ++t) EXPECT_FLOAT_EQ(gVertices[gTriangles[t].v0].x, static_cast<float>(t)) << c.what;
  }
}

// Every STL refusal said "File header doesn't match or incompatible file.". Each names
// what is wrong and the line (ASCII) or facet (binary), by Open and by Append.
TEST(ReaderFaults, StlRefusalsNameWhatIsWrongAndWhere) {
  const std::string head = "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n";
  const std::string facet = "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n";
  const std::string accented = "solid " + std::string(90, 'a') + "\xC3\xA9\n";
  struct Case {
    const char* name;
    std::string bytes;
    const char* named;
  } cases[] = {
      {"empty solid.stl", "solid nothing\nendsolid nothing\n", "The file cannot be used: it holds no facet."},
      {"word in a vertex.stl", Replaced(head, "vertex 1 0 0", "vertex 1 one 0") + "endloop\nendfacet\nendsolid s\n",
       "line 5 holds \"one\", which is not a number"},
      {"word in a vertex, read.stl", Replaced(head, "vertex 1 0 0", "vertex 1 2x 0") + "endloop\nendfacet\nendsolid s\n",
       "line 5 holds \"2x\", which is not a number"},
      {"a vertex of two numbers.stl", Replaced(head, "vertex 1 0 0", "vertex 1 0") + "endloop\nendfacet\nendsolid s\n",
       "line 6 holds \"vertex\", which is not a number"},
      {"four vertices.stl", head + "vertex 1 1 0\nendloop\nendfacet\nendsolid s\n",
       "facet 1 holds a 4th vertex (line 7), where a facet has 3"},
      {"two vertices.stl", "solid s\n" + facet + Replaced(facet, "vertex 0 1 0\n", "") + "endsolid s\n",
       "facet 2 ends (line 14) after 2 vertices, where a facet has 3"},
      {"no endfacet.stl", head + "endloop\n" + facet + "endsolid s\n",
       "line 8 holds \"facet\" within facet 1, which has no \"endfacet\""},
      {"cut in a facet.stl", "solid s\n" + facet + Cut(facet, 20),
       "it ends within facet 2, before its \"endfacet\""},
      {"binary cut in a facet.stl", Cut(BinaryStl(3, 3), 30), "it ends after 2 of its 3 facets, within facet 3"},
      {"binary cut between facets.stl", BinaryStl(2, 3), "it ends after 2 of its 3 facets."},
      {"binary count of 0.stl", BinaryStl(2, 0),
       "its facet count is 0, but 100 bytes follow its header (2 whole facets)"},
      {"binary count of 0, no facet.stl", BinaryStl(0, 0), "it holds no facet (its facet count is 0)"},
      // A long name with an accented letter makes an ASCII file look binary at first sight:
      // its faults are still told as the ASCII file's.
      {"accented name, empty solid.stl", accented + "endsolid\n", "The file cannot be used: it holds no facet."},
      {"accented name, four vertices.stl", Replaced(head, "solid s\n", accented) + "vertex 1 1 0\nendloop\nendfacet\n",
       "facet 1 holds a 4th vertex (line 7), where a facet has 3"},
      {"accented name, cut in a facet.stl", accented + facet + Cut(facet, 20),
       "it ends within facet 2, before its \"endfacet\""},
      {"binary with a solid header, cut.stl", "solid" + Cut(BinaryStl(3, 3), 30).substr(5),
       "it ends after 2 of its 3 facets, within facet 3"},
      // The same after a byte-order mark or a blank line were told as a binary file cut short.
      {"mark, accented name, four vertices.stl",
       "\xEF\xBB\xBF" + Replaced(head, "solid s\n", accented) + "vertex 1 1 0\nendloop\nendfacet\n",
       "facet 1 holds a 4th vertex (line 7), where a facet has 3"},
      {"blank line, accented name, cut in a facet.stl", "\n" + accented + facet + Cut(facet, 20),
       "it ends within facet 2, before its \"endfacet\""},
      {"mark, accented name, empty solid.stl", "\xEF\xBB\xBF" + accented + "endsolid\n",
       "The file cannot be used: it holds no facet."},
  };
  for (const Case& c : cases) ExpectOpenAndAppendRefuseNaming(c.name, c.bytes, c.named);
  // What the same writing opens as, whole.
  ASSERT_EQ(OpenModelFile(WriteTestFile("whole.stl", "solid s\n" + facet + facet + "endsolid s\n").c_str(), false), 1);
  EXPECT_EQ(gTriangleCount, 2);
  ASSERT_EQ(OpenModelFile(WriteTestFile("whole binary.stl", BinaryStl(3, 3)).c_str(), false), 1);
  EXPECT_EQ(gTriangleCount, 3);
}

// A binary STL with bytes after the facets its count announces was walked as text and refused
// as holding no facet when no byte after its header was above 0x7F, and read without a word
// of them otherwise. Its facets are read, by Open and by Append, and the bytes left out are told.
TEST(ReaderFaults, BinaryStlBytesAfterItsLastFacetAreLeftOutAndTold) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* said;
  } cases[] = {
      {"small values, a byte more.stl", BinaryStl(3, 3, true) + "\n",
       "1 byte past the 3 facets its facet count announces was left out."},
      {"small values, a facet more.stl", BinaryStl(4, 3, true),
       "50 bytes past the 3 facets its facet count announces were left out."},
      {"large values, three bytes more.stl", BinaryStl(3, 3) + std::string(3, '\0'),
       "3 bytes past the 3 facets its facet count announces were left out."},
      {"a solid header, a byte more.stl", "solid" + BinaryStl(1, 1, true).substr(5) + "\n",
       "1 byte past the 1 facet its facet count announces was left out."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTestFile(c.name, c.bytes);
    const int facets = c.bytes.compare(0, 5, "solid") == 0 ? 1 : 3;
    LoadCubeModel();
    Ui().Clear();
    ASSERT_EQ(OpenModelFile(path.c_str(), false), 1);
    EXPECT_EQ(gTriangleCount, facets);
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_TRUE(Ui().HasMessage("Warning", c.said)) << Ui().messages[0].text;
    const int cube = LoadCubeModel().triangleCount;
    Ui().Clear();
    ASSERT_TRUE(AppendModelFile(path.c_str()));
    EXPECT_EQ(gTriangleCount, cube + facets);
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_TRUE(Ui().HasMessage("Warning", c.said)) << Ui().messages[0].text;
  }
  // A file of exactly its facets is read without a word.
  Ui().Clear();
  ASSERT_EQ(OpenModelFile(WriteTestFile("exact.stl", BinaryStl(3, 3, true)).c_str(), false), 1);
  EXPECT_EQ(gTriangleCount, 3);
  EXPECT_TRUE(Ui().messages.empty());
}

TEST(ReaderFaults, AsciiStlIsStreamedPastItsBuffer) {
  // More text than the reader's buffer, with a word split across a refill.
  std::string text = "solid big\n";
  int facets = 0;
  while (text.size() < 700000) {
    text += "facet normal 0 0 1\nouter loop\nvertex 1.000000001 2 3\nvertex 4 5 6\nvertex 7 8 9.5\nendloop\nendfacet\n";
    ++facets;
  }
  text += "endsolid big\n";
  ASSERT_TRUE(ImportSTLFile(WriteTestFile("big.stl", text).c_str()));
  ASSERT_EQ(gTriangleCount, facets);
  EXPECT_FLOAT_EQ(gVertices[3 * facets - 1].z, 9.5f);
}

TEST(ReaderFaults, OnlyRegularFilesAreOpened) {
  // A FIFO blocked fopen for ever; a link to /dev/zero was read without end.
  const std::string fifo = TestTempFile("pipe.ply");
  std::remove(fifo.c_str());  // left by an earlier run in this process
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Refused without opening it: a blocking open would hang here until ctest's timeout.
  ExpectRefusedOnce(fifo, "FIFO");
  for (const char* name : {"zero.stl", "zero.off", "zero.obj", "zero.xyz"}) {
    const std::string link = TestTempFile(name);
    std::remove(link.c_str());
    ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
    ExpectRefusedOnce(link, name);
  }
  // The readers themselves read no byte past the size they found, whoever calls them.
  EXPECT_FALSE(ImportOFFFile(TestTempFile("zero.off").c_str()));
  EXPECT_FALSE(ImportSTLFile(TestTempFile("zero.stl").c_str()));
  const std::string folder = TestTempFile("folder.ply");
  rmdir(folder.c_str());
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ExpectRefusedOnce(folder, "folder");
  // A link to a regular file is followed.
  const std::string target = WriteTestFile("real.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
  const std::string link = TestTempFile("link.off");
  std::remove(link.c_str());
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_EQ(OpenModelFile(link.c_str(), false), 1);
  EXPECT_EQ(gTriangleCount, 1);
}

TEST(ReaderFaults, AssimpScenesAreValidatedBeforePostProcessing) {
  // Two groups and an empty one: the scene holds a null node, which crashed the
  // pre-transform step in the program's own process.
  const std::string raw = WriteTestFile("null-node.raw", "1 0 0 0 0 0 1 0 0 0 1 0\ng b\ng c\n1 0 0 0 0 0 1 0 0 0 1 0\n");
  ForeignScene scene;
  std::string reason;
  EXPECT_FALSE(ParseWithAssimp(raw.c_str(), &scene, &reason));
  EXPECT_NE(reason.find("Assimp: "), std::string::npos) << reason;
  ExpectRefusedOnce(raw, "RAW with a null node");
  EXPECT_TRUE(Ui().HasMessage("Error", "Validation failed")) << Ui().messages[0].text;
}

TEST(ReaderFaults, FailedLibraryReadsTellTheLibrarysReason) {
  // These failed with no message at all.
  ExpectRefusedOnce(WriteTestFile("garbage.dxf", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n"), "empty DXF");
  ExpectRefusedOnce(WriteTestFile("garbage.x", "xof 0303txt 0032\nMesh {"), "broken X");
  EXPECT_TRUE(Ui().HasMessage("Error", "Assimp: ")) << Ui().messages[0].text;
  ExpectRefusedOnce(WriteTestFile("garbage.ctm", "OCTM garbage that is not a mesh"), "garbage CTM");
  EXPECT_TRUE(Ui().HasMessage("Error", "OpenCTM: ")) << Ui().messages[0].text;
  ExpectRefusedOnce(WriteTestFile("words.obj", "mtllib none.mtl\nthis is not a mesh\n"), "OBJ handed to Assimp");
  // A row whose later reader reports the mismatch keeps the library's reason too.
  ExpectRefusedOnce(WriteTestFile("broken.dae", "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\">"), "broken DAE");
  EXPECT_TRUE(Ui().HasMessage("Error", "Assimp: ")) << Ui().messages[0].text;
}
