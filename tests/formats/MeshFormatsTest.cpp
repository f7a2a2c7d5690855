#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/model/Model.h"
#include "editing/DuplicateRemoval.h"
#include "formats/AppendModel.h"
#include "formats/FcsFiles.h"
#include "formats/LoadedModel.h"
#include "formats/ModelFiles.h"
#include "formats/ObjFiles.h"
#include "formats/OffFiles.h"
#include "formats/StlFiles.h"
#include "formats/Writers.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

void ExpectTriangle(int index, int a, int b, int c) {
  EXPECT_EQ(gTriangles[index].v0, a) << "triangle " << index;
  EXPECT_EQ(gTriangles[index].v1, b) << "triangle " << index;
  EXPECT_EQ(gTriangles[index].v2, c) << "triangle " << index;
}

void ExpectSameGeometry(const ModelSnapshot& a, const ModelSnapshot& b, float tolerance) {
  ASSERT_EQ(a.vertexCount, b.vertexCount);
  ASSERT_EQ(a.triangleCount, b.triangleCount);
  for (int i = 0; i < a.vertexCount; ++i) {
    EXPECT_NEAR(a.vertices[i].x, b.vertices[i].x, tolerance);
    EXPECT_NEAR(a.vertices[i].y, b.vertices[i].y, tolerance);
    EXPECT_NEAR(a.vertices[i].z, b.vertices[i].z, tolerance);
  }
  for (int i = 0; i < a.triangleCount; ++i) {
    EXPECT_EQ(a.triangles[i].v0, b.triangles[i].v0);
    EXPECT_EQ(a.triangles[i].v2, b.triangles[i].v2);
  }
}

const char* kQuadObjVertices = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 1.5 0\n";

// A coordinate as a file writes it, every digit that reads the float back.
std::string Fmt(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

}  // namespace

TEST(Fcs, RoundTripOddHeadersAndBadBodies) {
  LoadCubeModel();
  ModelSnapshot cube = TakeModelSnapshot();
  const std::string path = TestTempFile("cube.fcs");
  ASSERT_TRUE(WriteFCS(path.c_str(), gVertexCount, gTriangleCount, gVertices, gTriangles));
  EXPECT_EQ(ReadTestFile(path).rfind("#Version 2.0\nShell type : GENERIC\nProjection Matrix\n"
                                     "1.000000 0.000000 0.000000 0.000000\n",
                                     0),
            0u);
  ASSERT_TRUE(ImportFCSFile(path.c_str()));
  ExpectSameGeometry(TakeModelSnapshot(), cube, 1e-6f);

  const std::string head = "#Version 2.0\nShell type : GENERIC\nProjection Matrix\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
  ASSERT_TRUE(ImportFCSFile(WriteTestFile("float.fcs", head + "Number of Vertices : 3\nNumber of Faces : 1\n"
                                           "Has Vertex Color : 0\nHas Face Color : 0\n0 0 0\n1 0 0\n0 1 0\n0 1 2.9\n")
                                .c_str()));
  ExpectTriangle(0, 0, 1, 2);
  ASSERT_TRUE(ImportFCSFile(WriteTestFile("nofaces.fcs", head + "Number of Vertices : 3\nNumber of Faces : 0\n"
                                            "Has Vertex Color : 0\nHas Face Color : 0\n0 0 0\n1 0 0\n0 1 0\n")
                                .c_str()));
  EXPECT_EQ(gTriangleCount, 0);
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"index out of range", "Number of Vertices : 3\nNumber of Faces : 1\nHas Vertex Color : 0\nHas Face Color : 0\n"
                             "0 0 0\n1 0 0\n0 1 0\n0 1 3\n"},
      {"word that is not a number", "Number of Vertices : 3\nNumber of Faces : 1\nHas Vertex Color : 0\n"
                                    "Has Face Color : 0\n0 0 0\n1 zero 0\n0 1 0\n0 1 2\n"},
      {"huge counts", "Number of Vertices : 900000000\nNumber of Faces : 900000000\nHas Vertex Color : 0\n"
                      "Has Face Color : 0\n0 0 0\n"},
      {"truncated body", "Number of Vertices : 3\nNumber of Faces : 1\nHas Vertex Color : 0\nHas Face Color : 0\n"
                         "0 0 0\n1 0 0\n0 1 0\n0 1\n"},
      {"too few vertices", "Number of Vertices : 2\nNumber of Faces : 0\nHas Vertex Color : 0\nHas Face Color : 0\n"},
  };
  for (const Case& c : cases) {
    ModelSnapshot before = LoadCubeModel();
    Ui().Clear();
    EXPECT_FALSE(ImportFCSFile(WriteTestFile("bad.fcs", head + c.body).c_str())) << c.what;
    EXPECT_TRUE(TakeModelSnapshot() == before) << c.what;
    EXPECT_TRUE(Ui().HasMessage("Error", "File data doesn't match or incompatible.")) << c.what;
  }
}

TEST(Obj, CornerFormsPolygonsAndTextureCoordinates) {
  const char* forms[] = {"f 1 2 3\n", "f 1/1 2/2 3/3\n", "f 1/1/1 2/2/2 3/3/3\n", "f 1//1 2//2 3//3\n"};
  for (const char* face : forms) {
    ASSERT_EQ(ImportOBJFile(WriteTestFile("form.obj", std::string(kQuadObjVertices) + face).c_str()), 1) << face;
    ASSERT_EQ(gTriangleCount, 1) << face;
    ExpectTriangle(0, 0, 1, 2);
  }
  ASSERT_EQ(ImportOBJFile(WriteTestFile("poly.obj", std::string("\xEF\xBB\xBF# with a byte-order mark\n") +
                                                        kQuadObjVertices + "vn 0 0 1\nf 1 2 3 4\nf 1 2 3 4 5\n")
                              .c_str()),
            1);
  ASSERT_EQ(gTriangleCount, 5);
  ExpectTriangle(0, 0, 1, 2);
  ExpectTriangle(1, 0, 2, 3);
  ExpectTriangle(4, 0, 3, 4);
  EXPECT_NEAR(gFaceNormals[0].z, 1.0f, 1e-6);  // normals computed, "vn" ignored
  EXPECT_EQ(gTexCoords, nullptr);
  ASSERT_EQ(ImportOBJFile(WriteTestFile("uv.obj", std::string(kQuadObjVertices) +
                                                     "vt 0.1 0.2\nvt 0.3 0.4\nf 1 2 3\n").c_str()),
            1);
  ASSERT_NE(gTexCoords, nullptr);
  EXPECT_FLOAT_EQ(gTexCoords[1].v, 0.4f);
  EXPECT_FLOAT_EQ(gTexCoords[4].u, 0.0f);
}

// A polygon that is not convex was fanned from its first corner: triangles over its notch, one
// facing the other way. It is cut inside itself, by Open and by Append, also when its corners lie a
// little off its plane, it closes as a ring or names a corner twice; one that crosses itself is
// fanned and told.
TEST(Obj, PolygonsThatAreNotConvexAreCutInsideThemselves) {
  for (const PolygonCase& p : NotchedHexagonCases()) {
    std::string text;
    for (const Float3& v : p.points) text += "v " + Fmt(v.x) + " " + Fmt(v.y) + " " + Fmt(v.z) + "\n";
    text += "f";
    for (int k : p.face) text += " " + std::to_string(k + 1);
    const std::string path = WriteTestFile("hexagon.obj", text + "\n");
    for (bool append : {false, true}) {
      const std::string what = std::string(p.what) + (append ? ", appended" : "");
      const ModelSnapshot before = LoadCubeModel();
      Ui().Clear();
      ASSERT_TRUE(append ? AppendModelFile(path.c_str()) : OpenModelFile(path.c_str(), false) == 1) << what;
      EXPECT_EQ(gVertexCount, (append ? before.vertexCount : 0) + static_cast<int>(p.points.size())) << what;
      ExpectHexagonCut(append ? before.triangleCount : 0, p.crosses, what);
      EXPECT_EQ(Ui().messages.size(), p.crosses ? 1u : 0u) << what;
      if (p.crosses) {
        EXPECT_TRUE(Ui().HasMessage("Warning", kCrossingFaceWarning)) << what;
      }
    }
  }
}

TEST(Obj, MaterialLibrariesGoToAssimpAndBadFilesAreRefused) {
  ModelSnapshot before = LoadCubeModel();
  EXPECT_EQ(ImportOBJFile(WriteTestFile("m.obj", std::string(kQuadObjVertices) + "mtllib a.mtl\nf 1 2 3\n").c_str()), 2);
  EXPECT_TRUE(TakeModelSnapshot() == before);
  struct Case {
    const char* what;
    std::string text;
    const char* said = "File data doesn't match or incompatible.";
  } cases[] = {
      {"vertex number 0", std::string(kQuadObjVertices) + "f 0 1 2\n",
       "line 6 names vertex 0 in a face, but the file's vertices are numbered 1 to 5"},
      {"vertex number past the count", std::string(kQuadObjVertices) + "f 1 2 6\n",
       "line 6 names vertex 6 in a face, but the file's vertices are numbered 1 to 5"},
      {"relative vertex number before the first", std::string(kQuadObjVertices) + "f -1 -2 -6\n",
       "line 6 names vertex -6 in a face, counting back from that line, but only 5 vertices come before it"},
      {"face of two corners", std::string(kQuadObjVertices) + "f 1 2\n",
       "holds a face of 2 corners, where a face needs at least 3"},
      {"truncated", "v 0 0 0\nv 1 0 0\nf 1 2 3", "line 3 names vertex 3 in a face, but the file's vertices are numbered 1 to 2"},
      {"long token", std::string(kQuadObjVertices) + "f 1 2 " + std::string(5000, '3') + "\n",
       "line 6 names a vertex past the last in a face: the file's vertices are numbered 1 to 5"},
  };
  for (const Case& c : cases) {
    Ui().Clear();
    EXPECT_EQ(OpenModelFile(WriteTestFile("bad.obj", c.text).c_str(), true), 0) << c.what;
    EXPECT_TRUE(TakeModelSnapshot() == before) << c.what;
    EXPECT_TRUE(Ui().HasMessage("Error", c.said)) << c.what;
  }
  // A bare "f" before the material library line: refused as without the library (Assimp
  // passed the face over and opened the file).
  Ui().Clear();
  EXPECT_EQ(OpenModelFile(WriteTestFile("bare.obj", std::string(kQuadObjVertices) + "f\nmtllib a.mtl\nf 1 2 3\n").c_str(),
                          false), 0);
  EXPECT_TRUE(TakeModelSnapshot() == before);
  EXPECT_TRUE(Ui().HasMessage("Error", "line 6 holds a face of no corners, where a face needs at least 3"));
}

// A file with a material library went to Assimp whatever it held: its line elements were
// left out without a word, and one of points only was refused ("Mesh contains no faces")
// where the same file without the library opens as a cloud; one Assimp cannot read (a
// face naming no vertex of the file) was refused with the generic message. Relative face
// corners, "v x y z w", a "vt" of one number and a bare "f" each gave one outcome with the
// library and another without it, and a library that is a folder refused the file ("Assimp:
// File read error"); a DOS end-of-file byte, or a statement the reader does not know ("L",
// a control byte, a byte past ASCII), refused it with the generic message alone. Every road
// (no library, a library, a library that cannot be read) gives the same model and the same
// words, by Open and by Append.
TEST(Obj, AMaterialLibraryChangesNeitherTheModelNorTheWords) {
  // Assimp's reason for a file it could not read is kept for a later message: put back as it was.
  struct ReasonKept {
    std::string kept = gReaderFailureReason;
    ~ReasonKept() { gReaderFailureReason = kept; }
  } reasonKept;
  const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
  struct Case {
    const char* what;
    std::string text;
    int vertices;  // -1: refused
    int triangles;
    const char* told;  // words of the one message (its line numbers those of the file without a library); empty: none
    float side = 1.0f;  // of the square the vertices span
  } cases[] = {
      {"a quad", quad + "f 1 2 3 4\n", 4, 2, ""},
      {"a quad and a line", quad + "f 1 2 3 4\nl 1 3\n", 4, 2, "1 line element (\"l\") of the file was left out"},
      {"points", quad, 4, 0, ""},
      {"points and lines", quad + "l 1 2\nl 3 4\n", 4, 0, "2 line elements (\"l\") of the file were left out"},
      {"points, one not finite", quad + "v nan 0 0\n", 4, 0, "1 point of the file was left out"},
      {"no vertex", "# nothing\n", -1, 0, "it holds no vertex"},
      // Assimp cannot read these: the refusal was the generic one with the library.
      {"a face naming vertex 0", quad + "f 0 1 2\n", -1, 1,
       "names vertex 0 in a face, but the file's vertices are numbered 1 to 4"},
      {"a face naming a vertex past the last", quad + "f 1 2 5\n", -1, 1,
       "names vertex 5 in a face, but the file's vertices are numbered 1 to 4"},
      {"a face of 2 corners beside a quad", quad + "f 1 2\nf 1 2 3 4\n", -1, 1,
       "holds a face of 2 corners, where a face needs at least 3"},
      {"a bare face beside a quad", quad + "f\nf 1 2 3 4\n", -1, 1,
       "line 5 holds a face of no corners, where a face needs at least 3"},
      {"a DOS end-of-file byte ending the file", quad + "f 1 2 3 4\r\n\x1A", 4, 2, ""},
      {"a DOS end-of-file byte after the last corner", quad + "f 1 2 3 4\x1A", 4, 2, ""},
      {"statements the reader does not know", quad + "L 1 2\n\xC3\xA9t\xC3\xA9 1\n\x01 2\nvx 1 2 3\nf 1 2 3 4\n", 4, 2,
       "4 statements of the file were left out: the program does not know them (the first is \"L\", on line 5)."},
      {"a line and an end-of-file byte before the end", quad + "l 1 3\n\x1A\nf 1 2 3 4\n", 4, 2,
       "1 line element (\"l\") of the file was left out: the program reads no lines, only faces and points (line 5). "
       "1 statement of the file was left out: the program does not know it (\"\\x1A\", on line 6)."},
      {"points and a statement the reader does not know", quad + "\xE9 0\n", 4, 0,
       "1 statement of the file was left out: the program does not know it (\"\\xE9\", on line 5)."},
      {"relative corners", quad + "f -4 -3 -2 -1\n", 4, 2, ""},
      {"relative corners between vertices", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -3 -2 -1\nv 0 1 0\nf -4 -2 -1\n", 4, 2, ""},
      {"a relative corner before the first vertex", quad + "f -1 -2 -5\n", -1, 1,
       "line 5 names vertex -5 in a face, counting back from that line, but only 4 vertices come before it"},
      {"vertices with w", "v 0 0 0 2\nv 2 0 0 2\nv 2 2 0 2.0 # w\nv 0 2 0 2\nf 1 2 3 4\n", 4, 2, "", 1.0f},
      {"vertices with w, as a cloud", "v 0 0 0 2\nv 2 0 0 2\nv 2 2 0 2\nv 0 2 0 2\n", 4, 0, "", 1.0f},
      {"vertices with colours", "v 0 0 0 1 0.5 0.5\nv 2 0 0 1 0.5 0.5\nv 2 2 0 1 0.5 0.5\nv 0 2 0 1 0.5 0.5\nf 1 2 3 4\n",
       4, 2, "", 2.0f},
      {"a w of 0", quad + "v 1 1 1 0\nf 1 2 3 4\n", -1, 2, "line 5 holds a vertex with w = 0, which puts it at no finite place"},
      {"texture coordinates of one number", quad + "vt 0.5\nvt 0.25\nvt 1\nvt 0\nf 1/1 2/2 3/3 4/4\n", 4, 2, ""},
  };
  // Line numbers one further down, behind the library's line.
  auto shifted = [](const std::string& told) {
    std::string out;
    size_t at = 0;
    for (size_t found; (found = told.find("line ", at)) != std::string::npos;) {
      size_t end = found + 5;
      while (end < told.size() && told[end] >= '0' && told[end] <= '9') ++end;
      out += told.substr(at, found + 5 - at);
      out += end > found + 5 ? std::to_string(std::stoll(told.substr(found + 5, end - found - 5)) + 1) : "";
      at = end;
    }
    return out + told.substr(at);
  };
  const std::string baseMesh = WriteTestFile("base.off", "OFF\n3 1 0\n5 0 0\n6 0 0\n5 1 0\n3 0 1 2\n");
  const std::string baseCloud = WriteTestFile("base.xyz", "5 0 0\n6 0 0\n5 1 0\n");
  for (const Case& c : cases) {
    // "mtllib ." names the file's own folder, which Assimp cannot read as a library.
    for (const std::string library : {"", "mtllib none.mtl", "mtllib ."}) {
      const std::string what = std::string(c.what) + (library.empty() ? "" : ", behind " + library);
      const std::string path = WriteTestFile("road.obj", (library.empty() ? "" : library + "\n") + c.text);
      const std::string told = library.empty() ? c.told : shifted(c.told);
      for (const bool append : {false, true}) {
        SCOPED_TRACE(what + (append ? ", appended" : ""));
        // Points are appended to a cloud, faces to a mesh.
        ASSERT_EQ(OpenModelFile((c.triangles > 0 ? baseMesh : baseCloud).c_str(), false), 1);
        const ModelSnapshot before = TakeModelSnapshot();
        Ui().Clear();
        const bool read = append ? AppendModelFile(path.c_str()) : OpenModelFile(path.c_str(), false) == 1;
        ASSERT_EQ(Ui().messages.size(), told.empty() ? 0u : 1u);
        if (c.vertices < 0) {
          EXPECT_FALSE(read);
          EXPECT_TRUE(TakeModelSnapshot() == before);
          EXPECT_TRUE(Ui().HasMessage("Error", told)) << Ui().messages[0].text;
          continue;
        }
        ASSERT_TRUE(read);
        if (!told.empty()) {
          EXPECT_TRUE(Ui().HasMessage("Warning", told)) << Ui().messages[0].text;
        }
        EXPECT_EQ(gVertexCount, (append ? 3 : 0) + c.vertices);
        EXPECT_EQ(gTriangleCount, (append ? before.triangleCount : 0) + c.triangles);
        EXPECT_EQ(gPointCloudLoaded, c.triangles == 0 ? 1 : 0);
        float side = 0;
        for (int i = append ? 3 : 0; i < gVertexCount; ++i) side = std::max({side, gVertices[i].x, gVertices[i].y});
        EXPECT_FLOAT_EQ(side, c.side);
      }
    }
  }
}

// A line that ends in a backslash goes on in the next, and "vp" lines (free-form parameter
// vertices) are passed over: each file opens as written through our reader, through
// Assimp after the value check (with a material library), and, when its faces are
// triangles, through the cutting-tool reader.
TEST(Obj, ContinuedLinesAndParameterVerticesOpenAsWritten) {
  struct Case {
    const char* what;
    std::string text;
    int vertices;
    int triangles;
    Float3 low, high;
  } cases[] = {
      {"vertex continued", "v 0 0 \\\n 5\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", 3, 1, {0, 0, 0}, {1, 1, 5}},
      {"vertex continued twice, CR LF", "v 0 \\\r\n 2 \\\r\n 5\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n", 3, 1,
       {0, 0, 0}, {1, 2, 5}},
      {"triangle continued", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 \\\n 3\n", 3, 1, {0, 0, 0}, {1, 1, 0}},
      {"quad continued", "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\nf 1 2 \\\n 3 4\n", 4, 2, {0, 0, 0}, {2, 1, 0}},
      {"parameter vertices", "v 0 0 0\nv 1 0 0\nv 0 1 3\nvp 0.5 0.5\nvp 0.25\nf 1 2 3\n", 3, 1, {0, 0, 0}, {1, 1, 3}},
  };
  auto expectBox = [](const Float3& low, const Float3& high, const Float3& wantLow, const Float3& wantHigh,
                      const std::string& what) {
    EXPECT_FLOAT_EQ(low.x, wantLow.x) << what;
    EXPECT_FLOAT_EQ(low.y, wantLow.y) << what;
    EXPECT_FLOAT_EQ(low.z, wantLow.z) << what;
    EXPECT_FLOAT_EQ(high.x, wantHigh.x) << what;
    EXPECT_FLOAT_EQ(high.y, wantHigh.y) << what;
    EXPECT_FLOAT_EQ(high.z, wantHigh.z) << what;
  };
  for (const Case& c : cases) {
    for (const std::string& head : {std::string(), std::string("mtllib none.mtl\n")}) {
      const std::string what = std::string(c.what) + (head.empty() ? "" : ", with a material library");
      Ui().Clear();
      ASSERT_EQ(OpenModelFile(WriteTestFile("continued.obj", head + c.text).c_str(), false), 1) << what;
      EXPECT_FALSE(Ui().HasMessage("Error")) << what;
      EXPECT_EQ(gVertexCount, c.vertices) << what;
      EXPECT_EQ(gTriangleCount, c.triangles) << what;
      expectBox(gBoundingBoxMin, gBoundingBoxMax, c.low, c.high, what);
    }
    if (c.triangles != 1) continue;  // tool models are triangles
    std::unique_ptr<ToolObjCounts> counts(CountToolOBJ(WriteTestFile("tool.obj", c.text).c_str()));
    ASSERT_NE(counts, nullptr) << c.what;
    EXPECT_EQ(counts->vertexCount, c.vertices) << c.what;
    ASSERT_EQ(counts->faceCount, 1) << c.what;
    std::vector<Float3> vertices(static_cast<size_t>(counts->vertexCount));
    std::vector<Int3> triangles(1);
    ReadToolOBJ(TestTempFile("tool.obj").c_str(), *counts, vertices.data(), nullptr, triangles.data());
    Float3 low = vertices[0], high = vertices[0];
    for (const Float3& v : vertices) {
      low = Float3{std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
      high = Float3{std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
    }
    expectBox(low, high, c.low, c.high, std::string(c.what) + ", as a tool");
    EXPECT_EQ(triangles[0].v2, 2) << c.what;
  }
  // A refusal names the line the statement begins on.
  Ui().Clear();
  EXPECT_EQ(OpenModelFile(WriteTestFile("bad.obj", "v 0 0 0\nv 1 \\\n zero 0\nv 0 1 0\nf 1 2 3\n").c_str(), false), 0);
  EXPECT_TRUE(Ui().HasMessage("Error", "line 2 holds \"zero\", which is not a number"));
}

// A comment that ends in a backslash was joined with the next line: "# exported from
// C:\models\" swallowed the vertex or face after it. A comment ends at its line end, in
// our reader and in the cutting-tool reader; a file with a material library goes to
// Assimp, which joins the line and loses it: refused naming both lines.
TEST(Obj, ACommentEndsAtItsLineEndEvenAfterABackslash) {
  struct Case {
    const char* what;
    std::string text;
    const char* withMaterials;  // the refusal of the file behind "mtllib none.mtl"
  } cases[] = {
      {"a comment line", "# exported from C:\\models\\\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
       "line 2 ends in a backslash within a comment, so Assimp (which reads OBJ files with a material library) "
       "would take line 3 into the comment and lose it"},
      {"a comment after a vertex", "v 0 0 0 # from C:\\models\\\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
       "line 2 ends in a backslash within a comment, so Assimp"},
      {"CR LF lines", "# C:\\models\\\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n",
       "line 2 ends in a backslash within a comment, so Assimp"},
      {"before the face", "v 0 0 0\nv 1 0 0\nv 0 1 0\n# C:\\\nf 1 2 3\n",
       "line 5 ends in a backslash within a comment, so Assimp (which reads OBJ files with a material library) "
       "would take line 6 into the comment"},
  };
  for (const Case& c : cases) {
    Ui().Clear();
    ASSERT_EQ(OpenModelFile(WriteTestFile("comment.obj", c.text).c_str(), false), 1) << c.what;
    EXPECT_TRUE(Ui().messages.empty()) << c.what;
    EXPECT_EQ(gVertexCount, 3) << c.what;
    EXPECT_EQ(gTriangleCount, 1) << c.what;
    std::unique_ptr<ToolObjCounts> counts(CountToolOBJ(TestTempFile("comment.obj").c_str()));
    ASSERT_NE(counts, nullptr) << c.what;
    EXPECT_EQ(counts->vertexCount, 3) << c.what;
    EXPECT_EQ(counts->faceCount, 1) << c.what;
    const ModelSnapshot before = LoadCubeModel();
    Ui().Clear();
    EXPECT_EQ(OpenModelFile(WriteTestFile("comment.obj", "mtllib none.mtl\n" + c.text).c_str(), false), 0) << c.what;
    EXPECT_TRUE(TakeModelSnapshot() == before) << c.what;
    EXPECT_EQ(Ui().messages.size(), 1u) << c.what;
    EXPECT_TRUE(Ui().HasMessage("Error", c.withMaterials)) << c.what;
  }
  // Assimp joins a blank line of LF alone and the line after it; two blank lines, or one of
  // CR LF, are all it joins: those files open.
  Ui().Clear();
  EXPECT_EQ(OpenModelFile(WriteTestFile("blank.obj", "mtllib none.mtl\n# C:\\\n\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n")
                              .c_str(),
                          false),
            0);
  EXPECT_TRUE(Ui().HasMessage("Error", "line 2 ends in a backslash within a comment, so Assimp (which reads OBJ files "
                                       "with a material library) would take line 4 into the comment"));
  for (const char* text : {"mtllib none.mtl\n# C:\\\n\n\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
                           "mtllib none.mtl\r\n# C:\\\r\n\r\nv 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n"}) {
    Ui().Clear();
    ASSERT_EQ(OpenModelFile(WriteTestFile("blank.obj", text).c_str(), false), 1) << text;
    EXPECT_EQ(gVertexCount, 3) << text;
    EXPECT_EQ(gTriangleCount, 1) << text;
  }
}

// An OBJ of vertices and "l" lines, or of points alone, opened as a mesh of no triangle,
// and the lines were left out unseen. Vertices without faces open as a point cloud, and
// line elements left out are told, by Open and by Append.
TEST(Obj, VerticesWithoutFacesOpenAsAPointCloudAndLinesAreTold) {
  const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
  struct Case {
    const char* what;
    std::string text;
    int triangles;
    const char* told;  // the warning; empty: none
  } cases[] = {
      {"vertices alone", square, 0, ""},
      {"points", square + "p 1 2 3 4\n", 0, ""},
      {"lines", square + "l 1 2 3 4 1\nl 1 3\n", 0,
       "2 line elements (\"l\") of the file were left out: the program reads no lines, only faces and points (the "
       "first is on line 5)."},
      {"a face and a line", square + "f 1 2 3\nl 3 4\n", 1,
       "1 line element (\"l\") of the file was left out: the program reads no lines, only faces and points (line 6)."},
  };
  for (const Case& c : cases) {
    const std::string path = WriteTestFile("points.obj", c.text);
    LoadCubeModel();
    Ui().Clear();
    ASSERT_EQ(OpenModelFile(path.c_str(), false), 1) << c.what;
    EXPECT_EQ(gVertexCount, 4) << c.what;
    EXPECT_EQ(gTriangleCount, c.triangles) << c.what;
    EXPECT_EQ(gPointCloudLoaded, c.triangles == 0 ? 1 : 0) << c.what;
    EXPECT_FLOAT_EQ(gVertices[2].y, 1.0f) << c.what;
    EXPECT_EQ(Ui().messages.size(), *c.told ? 1u : 0u) << c.what;
    EXPECT_TRUE(!*c.told || Ui().HasMessage("Warning", c.told)) << c.what;
    // Appended behind a model of its kind (the one just opened), with the same words.
    Ui().Clear();
    ASSERT_TRUE(AppendModelFile(path.c_str())) << c.what;
    EXPECT_EQ(gVertexCount, 8) << c.what;
    EXPECT_EQ(gTriangleCount, 2 * c.triangles) << c.what;
    EXPECT_EQ(Ui().messages.size(), *c.told ? 1u : 0u) << c.what;
    EXPECT_TRUE(!*c.told || Ui().HasMessage("Warning", c.told)) << c.what << ", appended";
  }
  // No vertex at all is said as such.
  const ModelSnapshot before = LoadCubeModel();
  Ui().Clear();
  EXPECT_EQ(OpenModelFile(WriteTestFile("nothing.obj", "# only a comment\nvt 0 0\n").c_str(), false), 0);
  EXPECT_TRUE(TakeModelSnapshot() == before);
  EXPECT_TRUE(Ui().HasMessage("Error", "The file cannot be used: it holds no vertex."));
}

TEST(Obj, WriterRoundTripsWithNormalsAndUv) {
  ASSERT_EQ(ImportOBJFile(WriteTestFile("uvcube.obj", std::string(kQuadObjVertices) +
                                                          "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 1\nf 1 2 3 4\n")
                              .c_str()),
            1);
  ModelSnapshot original = TakeModelSnapshot();
  const std::string path = TestTempFile("written.obj");
  Ui().yesNoAnswers.push_back(true);
  ASSERT_TRUE(ExportObj(path.c_str()));
  const std::string text = ReadTestFile(path);
  EXPECT_NE(text.find("# Object: written.obj\n"), std::string::npos);
  EXPECT_NE(text.find("f 1/1/1 2/2/2 3/3/3\n"), std::string::npos);
  ASSERT_EQ(ImportOBJFile(path.c_str()), 1);
  ExpectSameGeometry(TakeModelSnapshot(), original, 1e-6f);
  EXPECT_FLOAT_EQ(gTexCoords[2].u, 1.0f);
}

TEST(Obj, ToolModelsAreBoundedByTheirCounts) {
  const std::string tool = WriteTestFile("tool.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
                                                     "vn 0 0 1\nvn 0 0 1\nf 1//1 2//2 3//3\n");
  ToolObjCounts* counts = CountToolOBJ(tool.c_str());
  ASSERT_NE(counts, nullptr);
  EXPECT_EQ(counts->vertexCount, 3);
  EXPECT_EQ(counts->faceCount, 1);
  std::vector<Float3> vertices(3), normals(counts->normalCount);
  std::vector<Int3> triangles(1);
  ReadToolOBJ(tool.c_str(), *counts, vertices.data(), normals.data(), triangles.data());
  EXPECT_EQ(triangles[0].v2, 2);
  delete counts;
  counts = CountToolOBJ(WriteTestFile("later.obj", "v 0 0 0\nf 1//1 2//1 3//1\nv 1 0 0\nv 0 1 0\n").c_str());
  ASSERT_NE(counts, nullptr);
  EXPECT_EQ(counts->vertexCount, 0);
  delete counts;
  EXPECT_EQ(CountToolOBJ(TestTempFile("missing.obj").c_str()), nullptr);
}

TEST(Stl, BinaryRecognisedBySizeAndAsciiByText) {
  LoadIntoModel(MakeTetrahedron());
  ModelSnapshot tetra = TakeModelSnapshot();
  // Binary, with all data bytes small: recognised by its size.
  const std::string binary = TestTempFile("tetra.stl");
  Ui().yesNoAnswers.push_back(true);
  ASSERT_TRUE(ExportStl(binary.c_str()));
  EXPECT_EQ(ReadTestFile(binary).size(), 84u + 50u * 4u);
  EXPECT_EQ(IsBinarySTL(binary.c_str()), 1);
  ASSERT_TRUE(ImportSTLFile(binary.c_str()));
  ASSERT_EQ(gVertexCount, 12);
  ASSERT_EQ(gTriangleCount, 4);
  ExpectTriangle(3, 9, 10, 11);
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 3; ++k) {
      const Float3& a = gVertices[3 * t + k];
      const Float3& b = tetra.vertices[(&tetra.triangles[t].v0)[k]];
      EXPECT_FLOAT_EQ(a.x, b.x);
      EXPECT_FLOAT_EQ(a.z, b.z);
    }
  ModelSnapshot fromBinary = TakeModelSnapshot();
  // ASCII written by the writer reads back to the same soup (to the printed precision).
  LoadIntoModel(MakeTetrahedron());
  const std::string ascii = TestTempFile("tetra-ascii.stl");
  Ui().yesNoAnswers.push_back(false);
  ASSERT_TRUE(ExportStl(ascii.c_str()));
  EXPECT_EQ(ReadTestFile(ascii).substr(0, 21), "solid\n  facet normal ");
  EXPECT_EQ(IsBinarySTL(ascii.c_str()), 0);
  ASSERT_TRUE(ImportSTLFile(ascii.c_str()));
  ExpectSameGeometry(TakeModelSnapshot(), fromBinary, 1e-5f);
}

// A needle listed from its narrow corner was drawn black and written "facet normal 0 0 0", while the
// same needle listed from another corner was lit and written facing +z.
TEST(Stl, ANeedleIsLitAndWrittenWithItsNormalWhicheverCornerComesFirst) {
  const std::string off = "OFF\n3 3 0\n0 0 0\n1 0 0\n1 1e-7 0\n3 0 1 2\n3 1 2 0\n3 2 0 1\n";
  ASSERT_EQ(OpenModelFile(WriteTestFile("needle.off", off).c_str(), false), 1);
  ASSERT_EQ(gTriangleCount, 3);
  for (int t = 0; t < 3; ++t) {
    EXPECT_EQ(gFaceNormals[t].x, 0.0f) << "triangle " << t;
    EXPECT_EQ(gFaceNormals[t].y, 0.0f) << "triangle " << t;
    EXPECT_EQ(gFaceNormals[t].z, 1.0f) << "triangle " << t;
  }
  for (int v = 0; v < 3; ++v) EXPECT_NEAR(gVertexNormals[v].z, 1.0f, 1e-6f) << "vertex " << v;
  const std::string ascii = TestTempFile("needle.stl"), binary = TestTempFile("needle-binary.stl");
  Ui().yesNoAnswers.push_back(false);
  ASSERT_TRUE(ExportStl(ascii.c_str()));
  const std::string text = ReadTestFile(ascii);
  int facing = 0;
  for (size_t at = 0; (at = text.find("facet normal ", at)) != std::string::npos; ++at) {
    float x = 1, y = 1, z = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "facet normal %f %f %f", &x, &y, &z), 3);
    facing += x == 0.0f && y == 0.0f && z == 1.0f;
  }
  EXPECT_EQ(facing, 3) << text;
  Ui().yesNoAnswers.push_back(true);
  ASSERT_TRUE(ExportStl(binary.c_str()));
  const std::string bytes = ReadTestFile(binary);
  ASSERT_EQ(bytes.size(), 84u + 3 * 50u);
  for (int t = 0; t < 3; ++t) {
    float normal[3];
    std::memcpy(normal, bytes.data() + 84 + 50 * t, sizeof normal);
    EXPECT_EQ(normal[2], 1.0f) << "facet " << t;
  }
}

TEST(Stl, AsciiEdgesAndAHighByteInTheName) {
  const std::string facet =
      "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n  vertex 0 1 0\n endloop\nendfacet\n";
  // A long name with an accented letter past the binary header's bytes: text that begins with
  // "solid" is ASCII before any guess from a byte above 0x7F.
  std::string name = "solid " + std::string(90, 'a') + "\xC3\xA9" + "\n";
  ASSERT_EQ(IsBinarySTL(WriteTestFile("accent.stl", name + facet + facet + "endsolid\n").c_str()), 0);
  ASSERT_TRUE(ImportSTLFile(TestTempFile("accent.stl").c_str()));
  EXPECT_EQ(gTriangleCount, 2);
  // The last facet ending the file right after "endfacet" is whole.
  std::string unterminated = "solid x\n" + facet + facet;
  unterminated.pop_back();
  ASSERT_TRUE(ImportSTLFile(WriteTestFile("last.stl", unterminated).c_str()));
  EXPECT_EQ(gTriangleCount, 2);
  // Facet normals never reach the model.
  EXPECT_NEAR(gFaceNormals[0].z, 1.0f, 1e-6);
}

TEST(Stl, BadFilesLeaveTheModel) {
  std::string bogusCount(80, 'h');
  AppendInt32(&bogusCount, 1000000000);
  bogusCount += std::string(50, '\x01');
  std::string truncated(80, 'h');
  AppendInt32(&truncated, 3);
  truncated += std::string(100, '\x01');
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"shorter than 84 bytes", "solid x\nendsolid\n"},
      {"corrupt binary count", bogusCount},
      {"truncated binary body", truncated},
      {"malformed ascii vertex", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 zero 0\nvertex 0 1 0\n"
                                 "endloop\nendfacet\nendsolid\n"},
      {"no facet", "solid nothing at all but a long enough name to pass the header length test of eighty-four\n"
                   "endsolid\n"},
  };
  for (const Case& c : cases) {
    ModelSnapshot before = LoadCubeModel();
    Ui().Clear();
    EXPECT_FALSE(ImportSTLFile(WriteTestFile("bad.stl", c.bytes).c_str())) << c.what;
    EXPECT_TRUE(TakeModelSnapshot() == before) << c.what;
    EXPECT_TRUE(Ui().HasMessage("Error")) << c.what;
    EXPECT_TRUE(Ui().shutdowns.empty()) << c.what;
  }
}

TEST(Stl, TheUnifyQuestionComesAbove200000Triangles) {
  for (int facets : {kStlUnifyAbove, kStlUnifyAbove + 1}) {
    std::string bytes(80, '\0');
    AppendInt32(&bytes, facets);
    std::string facet(50, '\0');
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    std::memcpy(&facet[12], corners, sizeof corners);
    for (int i = 0; i < facets; ++i) bytes += facet;
    Ui().Clear();
    Ui().yesNoAnswers.push_back(true);
    ASSERT_TRUE(ImportSTLFile(WriteTestFile("many.stl", bytes).c_str()));
    if (facets == kStlUnifyAbove) {
      EXPECT_TRUE(Ui().questions.empty());
      EXPECT_EQ(gVertexCount, 3 * facets);  // three vertices per triangle
    } else {
      ASSERT_EQ(Ui().questions.size(), 1u);
      EXPECT_EQ(Ui().questions[0], "Do you want to unify duplicated vertices?");
      EXPECT_EQ(gVertexCount, 3);  // Yes: the coincident corners are merged
      EXPECT_EQ(gRemovedVertexCount, 3 * facets - 3);
      EXPECT_EQ(gTriangles[facets - 1].v2, 2);
    }
  }
}

TEST(Off, OffAndCoffWithAndWithoutColours) {
  std::string cube = "OFF\n8 12 0\n";
  const char* corners[] = {"0 0 0", "1 0 0", "1 1 0", "0 1 0", "0 0 1", "1 0 1", "1 1 1", "0 1 1"};
  for (const char* c : corners) cube += std::string(c) + "\n";
  const char* faces[] = {"0 1 2", "0 2 3", "4 5 6", "4 6 7", "0 1 5", "0 5 4",
                         "1 2 6", "1 6 5", "2 3 7", "2 7 6", "3 0 4", "3 4 7"};
  for (const char* f : faces) cube += std::string("3 ") + f + "\n";
  ASSERT_TRUE(ImportOFFFile(WriteTestFile("cube.off", cube).c_str()));
  EXPECT_EQ(gVertexCount, 8);
  ASSERT_EQ(gTriangleCount, 12);
  ExpectTriangle(11, 0, 1, 2);  // filled from the last slot backwards
  ExpectTriangle(0, 3, 4, 7);
  EXPECT_EQ(gVertexColors, nullptr);
  // Counts on the first line; a comment; a two-vertex face, left out.
  ASSERT_TRUE(ImportOFFFile(WriteTestFile("first.off", "OFF 4 2 0\n0.0 0 0\n1 0 0\n1 1 0\n0 1 0\n# c\n3 0 1 2\n2 0 1\n")
                                .c_str()));
  ASSERT_EQ(gTriangleCount, 1);
  ExpectTriangle(0, 0, 1, 2);
  ASSERT_TRUE(ImportOFFFile(
      WriteTestFile("c.coff", "COFF\n3 1 0\n0 0 0 255 0 0 255\n1 0 0 0 255 0\n0 1 0 0 0 255\n3 0 1 2\n").c_str()));
  ASSERT_NE(gVertexColors, nullptr);
  EXPECT_FLOAT_EQ(gVertexColors[0].r, 1.0f);
  EXPECT_FLOAT_EQ(gVertexColors[1].g, 1.0f);
  EXPECT_EQ(gColorsShown, 1);
  // Written with colours, read back within 1/255.
  const std::string written = TestTempFile("w.off");
  Ui().yesNoAnswers.push_back(true);
  ASSERT_TRUE(ExportOff(written.c_str()));
  EXPECT_EQ(ReadTestFile(written).substr(0, 13), "COFF\n3 1 0\n0 ");
  ASSERT_TRUE(ImportOFFFile(written.c_str()));
  EXPECT_NEAR(gVertexColors[2].b, 1.0f, 1.0f / 255);
}

// Every refusal said "... match your file with the sample obj file of this software.": each
// names what is wrong and where. A vertex line short of a number took it from the next line
// (or ended the file "after 2 of its 3 vertices"), and binary OFF, an unknown keyword or
// the forms read no further were refused as counts missing or a vertex count of 0.
TEST(Off, BadFilesLeaveTheModel) {
  struct Case {
    const char* what;
    std::string text;
    const char* said;
    long long size = 0;  // the file made this long by a hole of NUL bytes (no disk space); 0: as written
  } cases[] = {
      {"no counts", "OFF\nnothing here\n", "its vertex and face counts are missing"},
      {"quad without its corners", "OFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2\n",
       "it ends within face 0 of its 1 face"},
      {"polygon corner out of range", "OFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 4\n",
       "face 0 names vertex 4, but the file's vertices are numbered 0 to 3"},
      {"index out of range", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n",
       "face 0 names vertex 3, but the file's vertices are numbered 0 to 2"},
      {"cut short after a vertex", "OFF\n3 1 0\n0 0 0\n", "it ends after 1 of its 3 vertices"},
      {"a vertex line of 2 numbers", "OFF\n3 1 0\n0 0 0\n1 0\n0 1 0\n3 0 1 2\n",
       "line 4 holds 2 numbers where vertex 1 needs 3 (x y z): its z is missing"},
      {"three vertices on one line", "OFF\n3 1 0\n0 0 0 1 0 0 0 1 0\n3 0 1 2\n",
       "line 3 holds 9 numbers, as many as 3 vertices, but each vertex of an OFF file has a line of its own"},
      {"a COFF vertex without its colour", "COFF\n3 1 0\n0 0 0 255 0 0\n1 0 0\n0 1 0 0 0 255\n3 0 1 2\n",
       "line 4 holds 3 numbers where vertex 1 needs 6 (x y z r g b): its colour is missing"},
      {"an NOFF vertex without its normal", "NOFF 3 1 0\n0 0 0 0 0 1\n1 0 0 0 0\n0 1 0 0 0 1\n3 0 1 2\n",
       "line 3 holds 5 numbers where vertex 1 needs 6 (x y z nx ny nz): its normal is missing"},
      {"binary OFF", std::string("OFF BINARY\n") + std::string("\0\0\0\3\0\0\0\1\0\0\0\0", 12),
       "it is binary OFF (\"OFF BINARY\"), which is not read"},
      {"an unknown keyword", "MESH 3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
       "its first word, \"MESH\", is no OFF keyword"},
      {"a 4OFF vertex at infinity", "4OFF 3 1 0\n0 0 0 1\n1 0 0 0\n0 1 0 1\n3 0 1 2\n",
       "line 3 holds vertex 1 with w = 0"},
      {"nOFF of 4 dimensions", "nOFF 4 3 1 0\n0 0 0 0\n1 0 0 0\n0 1 0 0\n3 0 1 2\n",
       "its vertices have 4 coordinates (\"nOFF\" with dimension 4), and 3 are read"},
      {"a word in a vertex", "OFF\n3 1 0\n0 0 0\n1 zero 0\n0 1 0\n3 0 1 2\n",
       "line 4 holds \"zero\", which is not a number (vertex 1 needs 3)"},
      {"huge counts", "OFF\n2000000000 2000000000 0\n0 0 0\n",
       "its counts of 2000000000 vertices and 2000000000 faces are more than its 34 bytes can hold"},
      {"no vertex", "OFF\n0 1 0\n3 0 1 2\n", "it holds no vertex (its vertex count is 0)"},
      {"negative index", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 -1 2\n",
       "face 0 names vertex -1, but the file's vertices are numbered 0 to 2"},
      {"a word in a face", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 one 2\n",
       "line 6 holds \"one\", which is not a vertex index"},
      {"truncated faces", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "it ends after 1 of its 2 faces"},
      // A file of more than 2 GB may count past the program's arrays: that was "it changed while it was read".
      {"a vertex count past the program's", "OFF\n2500000000 1 0\n0 0 0\n",
       "its counts of 2500000000 vertices and 1 face are more than the program reads (2147483647 of each)",
       3000000000LL},
      {"a face count past the program's", "OFF\n3 2500000000 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
       "its counts of 3 vertices and 2500000000 faces are more than the program reads (2147483647 of each)",
       3000000000LL},
      {"a face of more corners than the program reads", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n2500000000 0 1 2\n",
       "line 6 holds a face of 2500000000 corners, more triangles than the program reads", 3000000000LL},
      // The count was told as read, stopped at 18 digits.
      {"a corner count of 20 digits", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n99999999999999999999 0 1 2\n",
       "line 6 holds a face of 99999999999999999999 corners, more than the file holds"},
  };
  for (const Case& c : cases) {
    ModelSnapshot before = LoadCubeModel();
    Ui().Clear();
    const std::string path = WriteTestFile("bad.off", c.text);
    if (c.size > 0) ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.size)), 0) << c.what;
    EXPECT_FALSE(ImportOFFFile(path.c_str())) << c.what;
    EXPECT_TRUE(TakeModelSnapshot() == before) << c.what;
    EXPECT_EQ(Ui().messages.size(), 1u) << c.what;
    EXPECT_TRUE(Ui().HasMessage("Error", c.said)) << c.what << ": " << (Ui().messages.empty() ? "" : Ui().messages[0].text);
  }
}

// Comments before the keyword or between the counts and the vertices refused the file
// with the OBJ sample's message, a face of 2 corners became a triangle of vertex 0
// three times, one of 1 corner refused the file, and vertices without faces were
// refused. Comments stand anywhere; faces of fewer than 3 corners are left out and
// counted; vertices without faces open as a point cloud. By Open and by Append alike.
TEST(Off, CommentsAnywhereShortFacesAndVerticesWithoutFaces) {
  const std::string triangle = "0 0 0\n1 0 0\n0 1 0\n";
  struct Case {
    const char* what;
    std::string text;
    int triangles;      // -1: refused; 0: a point cloud
    const char* said;   // the one message (a warning when opened); empty: none
  } cases[] = {
      {"comments before the keyword", "# made by hand\n# in a text editor\nOFF\n3 1 0\n" + triangle + "3 0 1 2\n", 1, ""},
      {"a comment between counts and vertices", "OFF\n3 1 0\n# the vertices\n" + triangle + "3 0 1 2\n", 1, ""},
      {"comments among the vertices", "OFF\n3 1 0\n0 0 0\n# one\n\n1 0 0 # two\n0 1 0\n3 0 1 2\n", 1, ""},
      {"a comment between the keyword and the counts", "OFF # counts next\n# here\n3 1 0\n" + triangle + "3 0 1 2\n", 1,
       ""},
      {"a face of 2 corners", "OFF\n3 2 0\n" + triangle + "3 0 1 2\n2 0 1\n", 1,
       "1 face of the file was left out: it has fewer than 3 corners (face 1)."},
      {"faces of 1 and 0 corners", "OFF\n3 3 0\n" + triangle + "1 2\n3 0 1 2\n0\n", 1,
       "2 faces of the file were left out: they have fewer than 3 corners (the first is face 0)."},
      {"only faces of 2 corners", "OFF\n3 2 0\n" + triangle + "2 0 1\n2 1 2\n", -1,
       "2 faces of the file were left out: they have fewer than 3 corners (the first is face 0). None is left"},
      {"no keyword: the counts first", "3 1 0\n" + triangle + "3 0 1 2\n", 1, ""},
      {"no keyword, a comment before the counts", "# by hand\n3 1 0\n" + triangle + "3 0 1 2\n", 1, ""},
      {"no faces", "OFF\n3 0 0\n" + triangle, 0, ""},
      {"no faces, a point that is not finite", "OFF\n4 0 0\n" + triangle + "nan 0 0\n", 0,
       "1 point of the file was left out: its values are not all finite numbers"},
  };
  // Vertices without faces are appended behind a cloud, faces behind a mesh.
  const std::string cloud = WriteTestFile("base.xyz", "5 0 0\n6 0 0\n5 1 0\n5 5 5\n");
  for (const Case& c : cases) {
    const std::string path = WriteTestFile("forms.off", c.text);
    for (bool append : {false, true}) {
      const std::string what = std::string(c.what) + (append ? ", appended" : "");
      if (c.triangles == 0) ASSERT_EQ(OpenModelFile(cloud.c_str(), false), 1);
      const ModelSnapshot before = c.triangles == 0 ? TakeModelSnapshot() : LoadCubeModel();
      const int cubeVertices = gVertexCount, cubeTriangles = gTriangleCount;
      Ui().Clear();
      const bool read = append ? AppendModelFile(path.c_str()) : OpenModelFile(path.c_str(), false) == 1;
      EXPECT_EQ(Ui().messages.size(), *c.said ? 1u : 0u) << what;
      if (c.triangles < 0) {
        EXPECT_FALSE(read) << what;
        EXPECT_TRUE(TakeModelSnapshot() == before) << what;
        EXPECT_TRUE(Ui().HasMessage("Error", c.said)) << what;
        continue;
      }
      ASSERT_TRUE(read) << what;
      EXPECT_TRUE(!*c.said || Ui().HasMessage("Warning", c.said)) << what;
      EXPECT_EQ(gVertexCount, 3 + (append ? cubeVertices : 0)) << what;
      EXPECT_EQ(gTriangleCount, c.triangles + (append ? cubeTriangles : 0)) << what;
      if (!append) {
        EXPECT_EQ(gPointCloudLoaded, c.triangles == 0 ? 1 : 0) << what;
      }
      if (!append && c.triangles > 0) ExpectTriangle(0, 0, 1, 2);
    }
  }
  // A COFF file keeps its colours behind a comment, and as a cloud.
  for (const std::string& counts : {std::string("3 1 0"), std::string("3 0 0")}) {
    ASSERT_EQ(OpenModelFile(WriteTestFile("c.coff", "# coloured\nCOFF\n" + counts +
                                                        "\n0 0 0 255 0 0 255\n1 0 0 0 255 0 255\n0 1 0 0 0 255 255\n"
                                                        "3 0 1 2\n").c_str(),
                            false),
              1)
        << counts;
    ASSERT_NE(gVertexColors, nullptr) << counts;
    EXPECT_FLOAT_EQ(gVertexColors[1].g, 1.0f) << counts;
    EXPECT_FLOAT_EQ(gVertexColors[1].r, 0.0f) << counts;
  }
}

// The counts on the keyword's line were taken from the first vertex line, a triangle
// with a face colour was refused (a quad with one opened), a corner count of -3 was read
// as a triangle, and a byte-order mark hid the keyword. So were they after NOFF, STOFF,
// 4OFF and a lower-case keyword, which were read from the next line only (4OFF without
// its w), nOFF took its dimension for the vertex count, a comment glued to a corner
// refused the file, and colours of 0..1 were divided by 255 (black).
TEST(Off, HeaderFormsFaceColoursAndNegativeCounts) {
  const std::string corners = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n";
  const std::string quads = "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 1 2 6 5\n4 2 3 7 6\n4 3 0 4 7\n";
  const std::string square = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n";
  const std::string twoTriangles = "3 0 1 2\n3 0 2 3\n";
  const Float3 top{0, 1, 1}, corner{0, 1, 0};
  struct Case {
    const char* what;
    std::string text;
    int vertices, triangles;  // 0: refused
    Float3 last;              // the last vertex read
  } cases[] = {
      {"counts on the keyword's line", "OFF 8 6 0\n" + corners + quads, 8, 12, top},
      {"counts on the next line", "OFF\n8 6 0\n" + corners + quads, 8, 12, top},
      {"a byte-order mark", "\xEF\xBB\xBFOFF 8 6 0\n" + corners + quads, 8, 12, top},
      {"triangles with face colours", "OFF\n4 2 0\n" + square + "3 0 1 2 255 0 0\n3 0 2 3 0 0.5 1 1\n", 4, 2, corner},
      {"an edge with a face colour", "OFF\n4 2 0\n" + square + "2 0 1 255 0 0\n3 0 1 2\n", 4, 1, corner},
      {"a corner count of -3", "OFF\n4 1 0\n" + square + "-3 0 1 2\n", 0, 0, {}},
      {"a corner count of -4", "OFF\n4 1 0\n" + square + "-4 0 1 2 3\n", 0, 0, {}},
      {"a negative count after a face", "OFF\n4 2 0\n" + square + "3 0 1 2\n-3 0 2 3\n", 0, 0, {}},
      // Every keyword takes its counts on its own line or after it; what follows a
      // vertex's point (a normal, texture coordinates) shifts nothing.
      {"NOFF, counts on its line", "NOFF 4 2 0\n0 0 0 0 0 1\n1 0 0 0 0 1\n1 1 0 0 0 1\n0 1 0 0 0 1\n" + twoTriangles,
       4, 2, corner},
      {"STOFF, counts on its line", "STOFF 4 2 0\n0 0 0 0 0\n1 0 0 1 0\n1 1 0 1 1\n0 1 0 0 1\n" + twoTriangles, 4, 2,
       corner},
      {"4OFF, counts on its line: x y z over w", "4OFF 4 2 0\n0 0 0 1\n2 0 0 2\n1 1 0 1\n0 3 0 3\n" + twoTriangles, 4,
       2, corner},
      {"4OFF, counts on the next line", "4OFF\n4 2 0\n0 0 0 1\n2 0 0 2\n1 1 0 1\n0 3 0 3\n" + twoTriangles, 4, 2,
       corner},
      {"nOFF of 3 dimensions", "nOFF 3 4 2 0\n" + square + twoTriangles, 4, 2, corner},
      {"nOFF, its dimension and counts on lines of their own", "nOFF\n3\n4 2 0\n" + square + twoTriangles, 4, 2,
       corner},
      {"a keyword in lower case", "off 8 6 0\n" + corners + quads, 8, 12, top},
      {"comments glued to the corners", "OFF\n4 2 0\n" + square + "3 0 1 2#red\n3 0 2 3# blue\n", 4, 2, corner},
      {"a comment glued to a corner count", "OFF\n4 2 0\n" + square + "3#tri\n0 1 2\n" + "3 0 2 3\n", 4, 2, corner},
  };
  for (const Case& c : cases) {
    ModelSnapshot before = LoadCubeModel();
    Ui().Clear();
    const bool read = ImportOFFFile(WriteTestFile("forms.off", c.text).c_str());
    if (c.vertices == 0) {
      EXPECT_FALSE(read) << c.what;
      EXPECT_TRUE(TakeModelSnapshot() == before) << c.what;
      EXPECT_TRUE(Ui().HasMessage("Error", "which is not the corner count of a face")) << c.what;
      continue;
    }
    EXPECT_TRUE(read) << c.what;
    if (!read) continue;
    EXPECT_EQ(gVertexCount, c.vertices) << c.what;
    EXPECT_EQ(gTriangleCount, c.triangles) << c.what;
    const Float3& last = gVertices[gVertexCount - 1];
    EXPECT_TRUE(last.x == c.last.x && last.y == c.last.y && last.z == c.last.z)
        << c.what << ": " << last.x << " " << last.y << " " << last.z;
  }
  // The colours of a COFF file behind a byte-order mark are read.
  const std::string coff = "COFF\n3 1 0\n0 0 0 255 0 0 255\n1 0 0 0 255 0\n0 1 0 0 0 255\n3 0 1 2\n";
  ASSERT_TRUE(ImportOFFFile(WriteTestFile("bom.coff", "\xEF\xBB\xBF" + coff).c_str()));
  ASSERT_NE(gVertexColors, nullptr);
  EXPECT_FLOAT_EQ(gVertexColors[1].g, 1.0f);
  // Colours written with a decimal point are 0..1 (they were divided by 255: black), in
  // the whole file but for a colour above 1; a colour after a normal (CNOFF) is read too,
  // and a lower-case keyword.
  struct Coloured {
    const char* what;
    std::string text;
    ColorRGBA first, second;
  } coloured[] = {
      {"0..1", "COFF\n3 1 0\n0 0 0 0.9 0.5 0.1 1.0\n1 0 0 0 1 0 1\n0 1 0 0 0 1 1\n3 0 1 2\n", {0.9f, 0.5f, 0.1f, 1},
       {0, 1, 0, 1}},
      {"CNOFF, counts on its line", "CNOFF 3 1 0\n0 0 0 0 0 1 255 0 0 255\n1 0 0 0 0 1 0 255 0 255\n"
                                    "0 1 0 0 0 1 0 0 255 255\n3 0 1 2\n",
       {1, 0, 0, 1}, {0, 1, 0, 1}},
      {"coff", "coff 3 1 0\n0 0 0 1.0 0 0\n1 0 0 0 1.0 0\n0 1 0 0 0 1.0\n3 0 1 2\n", {1, 0, 0, 1}, {0, 1, 0, 1}},
      // A colour above 1 in a file of fractions is one of 0..255: it was kept as 255 (no colour).
      {"0..255 beside 0..1", "COFF\n3 1 0\n0 0 0 255 0 0\n1 0 0 0 0.5 0\n0 1 0 0 0 1\n3 0 1 2\n", {1, 0, 0, 1},
       {0, 0.5f, 0, 1}},
      {"0..255 beside 0..1, a value below 0", "COFF\n3 1 0\n0 0 0 0.5 -0.2 1.5\n1 0 0 0 128 255\n0 1 0 0 0 1\n3 0 1 2\n",
       {0.5f, 0, 1, 1}, {0, 128 / 255.0f, 1, 1}},
  };
  for (const Coloured& c : coloured) {
    Ui().Clear();
    const bool read = ImportOFFFile(WriteTestFile("colours.coff", c.text).c_str());
    EXPECT_TRUE(read && gVertexColors) << c.what;
    if (!read || !gVertexColors) continue;
    EXPECT_EQ(gVertexCount, 3) << c.what;
    for (const auto& [got, wanted] : {std::pair(gVertexColors[0], c.first), std::pair(gVertexColors[1], c.second)}) {
      EXPECT_NEAR(got.r, wanted.r, 1e-6f) << c.what;
      EXPECT_NEAR(got.g, wanted.g, 1e-6f) << c.what;
      EXPECT_NEAR(got.b, wanted.b, 1e-6f) << c.what;
    }
    EXPECT_FLOAT_EQ(gVertices[2].y, 1.0f) << c.what;
  }
}

// The faces were read with no step of the bar (it stood where the vertices left it), and
// each face's place in the file was counted from its start: the bar moves through them.
TEST(Off, TheBarMovesThroughTheFaces) {
  std::string text = "OFF\n3 40000 0\n0 0 0\n1 0 0\n0 1 0\n";
  for (int i = 0; i < 40000; ++i) text += "3 0 1 2\n";
  const std::string path = WriteTestFile("faces.off", text);
  Ui().Clear();
  ASSERT_TRUE(ImportOFFFile(path.c_str()));
  EXPECT_EQ(gTriangleCount, 40000);
  std::vector<std::string> labels;
  for (const auto& shown : Ui().progress) labels.push_back(shown.second);
  for (const char* label : {"25%", "50%", "75%"})
    EXPECT_EQ(std::count(labels.begin(), labels.end(), label), 1) << label;
}

// Quads and polygons are fanned around their first corner; a face colour after the
// corners is skipped.
TEST(Off, PolygonFacesAreFannedIntoTriangles) {
  const std::string corners = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n";
  std::string cube = "OFF\n8 6 12\n" + corners;
  for (const char* f : {"4 0 3 2 1", "4 4 5 6 7", "4 0 1 5 4", "4 1 2 6 5", "4 2 3 7 6", "4 3 0 4 7"})
    cube += std::string(f) + "\n";
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += std::to_string(i) + " " + std::to_string(i % 3) + " 0\n";
  struct Case {
    const char* what;
    std::string text;
    int triangles;
    const char* told = "";  // the warning; empty: none
    bool hexagon = false;   // a NotchedHexagonCases face: cut inside itself, or fanned and told
    bool crosses = false;
  };
  std::vector<Case> cases = {
      {"cube of six quads", cube, 12},
      {"mixed faces with colours", "OFF\n8 4 0\n" + corners +
                                       "3 0 1 2\n4 4 5 6 7 255 0 0\n5 0 1 5 4 7 0.5 0.25 1\n2 0 1\n", 1 + 2 + 3,
       "1 face of the file was left out: it has fewer than 3 corners (face 3)."},
      // A saw whose closing side crosses its teeth.
      {"polygon of twelve corners", "OFF\n12 1 0\n" + twelve + "12 0 1 2 3 4 5 6 7 8 9 10 11\n", 10,
       kCrossingFaceWarning},
  };
  // A polygon that is not convex was fanned too: triangles over its notch, one facing the other way.
  for (const PolygonCase& p : NotchedHexagonCases()) {
    std::string text = "OFF\n" + std::to_string(p.points.size()) + " 1 0\n";
    for (const Float3& v : p.points) text += Fmt(v.x) + " " + Fmt(v.y) + " " + Fmt(v.z) + "\n";
    text += std::to_string(p.face.size());
    for (int k : p.face) text += " " + std::to_string(k);
    cases.push_back({p.what, text + "\n", 4, p.crosses ? kCrossingFaceWarning : "", true, p.crosses});
  }
  for (const Case& c : cases) {
    Ui().Clear();
    ASSERT_EQ(OpenModelFile(WriteTestFile("polygons.off", c.text).c_str(), false), 1) << c.what;
    EXPECT_EQ(gTriangleCount, c.triangles) << c.what;
    for (int t = 0; t < gTriangleCount; ++t)
      for (int v : {gTriangles[t].v0, gTriangles[t].v1, gTriangles[t].v2}) EXPECT_LT(v, gVertexCount) << c.what;
    EXPECT_FALSE(Ui().HasMessage("Error", "")) << c.what;
    EXPECT_EQ(Ui().messages.size(), *c.told ? 1u : 0u) << c.what;
    if (*c.told) {
      EXPECT_TRUE(Ui().HasMessage("Warning", c.told)) << c.what;
    }
    if (c.hexagon) ExpectHexagonCut(0, c.crosses, c.what);
  }
  // No triangle of the cube is degenerate.
  ASSERT_TRUE(ImportOFFFile(WriteTestFile("cube.off", cube).c_str()));
  ASSERT_EQ(gTriangleCount, 12);
  int degenerate = 0;
  for (int t = 0; t < 12; ++t)
    degenerate += gTriangles[t].v0 == gTriangles[t].v1 || gTriangles[t].v1 == gTriangles[t].v2;
  EXPECT_EQ(degenerate, 0);
  // The first face of the file still takes the last slots: its fan (0 3 2), (0 2 1).
  ExpectTriangle(10, 0, 3, 2);
  ExpectTriangle(11, 0, 2, 1);
}

// A face of 36 corners up to 1.1e-4 of its size off its plane, tilted, whose edges come close at
// its notches, as a CAD export writes it: it opened with the crossing warning, fanned, 15 of its
// 34 triangles facing the other way. It is cut in its plane, untold, every triangle facing as the
// face does.
TEST(Off, AFaceALittleOffItsPlaneIsCutInIt) {
  const std::string text = "OFF\n36 1 0\n"
      "8.003986 0.3090494 -6.321034\n4.659352 0.6730852 -3.539733\n7.051605 1.945961 -5.09204\n"
      "5.63453 2.420192 -3.823678\n5.673343 2.905865 -3.717329\n6.36667 3.695011 -4.047418\n"
      "7.114484 4.993253 -4.276009\n6.708441 5.810641 -3.719738\n5.434966 4.979211 -2.934491\n"
      "3.358281 7.247628 -0.6284861\n0.05989463 0.7992986 0.1799874\n0.4938961 8.187507 1.93056\n"
      "-0.09745228 5.195889 1.554971\n-0.1845079 6.080565 1.87715\n-0.5209791 4.006402 1.554909\n"
      "-1.807957 5.257991 2.942659\n-3.022605 7.503754 4.552553\n-3.25484 5.514204 4.17397\n"
      "-2.803107 3.749093 3.308978\n-1.830908 0.7198049 1.669747\n-6.456664 0.9630862 5.443338\n"
      "-2.227042 -0.04486622 1.770257\n-1.881004 -0.9887496 1.225973\n-6.207022 -5.01233 3.544801\n"
      "-1.627353 -1.420305 0.8998027\n-2.279371 -4.434855 0.5648454\n-2.50955 -7.315192 -0.06993593\n"
      "-0.591745 -2.78461 -0.3183638\n0.4909059 -7.687501 -2.577507\n0.6500264 -4.42108 -1.776273\n"
      "3.204973 -8.473759 -4.975056\n0.7933788 -2.032358 -1.211539\n2.740871 -7.020723 -4.188525\n"
      "0.4765778 -1.22094 -0.7295625\n4.733933 -1.646738 -4.256755\n0.6735619 -0.1947524 -0.5955088\n"
      "36 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 29 30 31 32 33 34 35\n";
  Ui().Clear();
  ASSERT_EQ(OpenModelFile(WriteTestFile("off-plane.off", text).c_str(), false), 1);
  EXPECT_EQ(Ui().messages.size(), 0u);
  ASSERT_EQ(gTriangleCount, 34);
  // The face's normal, twice its area long.
  double normal[3] = {0, 0, 0};
  for (int i = 0; i < 36; ++i) {
    const Float3 &a = gVertices[i], &b = gVertices[(i + 1) % 36];
    normal[0] += double(a.y) * b.z - double(a.z) * b.y;
    normal[1] += double(a.z) * b.x - double(a.x) * b.z;
    normal[2] += double(a.x) * b.y - double(a.y) * b.x;
  }
  const double twice = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  double covered = 0;
  for (int t = 0; t < gTriangleCount; ++t) {
    const Float3 &a = gVertices[gTriangles[t].v0], &b = gVertices[gTriangles[t].v1], &c = gVertices[gTriangles[t].v2];
    const double e[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
    const double g[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
    const double along = ((e[1] * g[2] - e[2] * g[1]) * normal[0] + (e[2] * g[0] - e[0] * g[2]) * normal[1] +
                          (e[0] * g[1] - e[1] * g[0]) * normal[2]) / twice;
    EXPECT_GE(along, -1e-9) << "triangle " << t;
    covered += std::fabs(along);
  }
  EXPECT_NEAR(covered, twice, 1e-6 * twice);
}
