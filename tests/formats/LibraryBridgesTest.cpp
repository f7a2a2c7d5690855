#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "app/seam/ViewHooks.h"
#include "formats/AssimpImport.h"
#include "formats/ImportHelper.h"
#include "formats/ImportedObjects.h"
#include "formats/LoadedModel.h"
#include "formats/ModelFiles.h"
#include "formats/Readers.h"
#include "formats/Writers.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

// The readers leave the library's reason for the open that called them, which clears it before
// its next read; called here directly, they would leave it to the next test.
class LibraryReader : public testing::Test {
 protected:
  ~LibraryReader() override { gReaderFailureReason = kept_; }
  std::string kept_ = gReaderFailureReason;
};
class Ctm : public LibraryReader {};
class Assimp : public LibraryReader {};

}  // namespace

TEST_F(Ctm, LosslessIsExactAndCompressedStaysWithinPrecision) {
  LoadIntoModel(MakeIcosphere(2, 1.7f));
  ModelSnapshot sphere = TakeModelSnapshot();
  for (bool lossless : {true, false}) {
    const std::string path = TestTempFile(lossless ? "mg1.ctm" : "mg2.ctm");
    LoadIntoModel(MakeIcosphere(2, 1.7f));
    Ui().yesNoAnswers.push_back(lossless);
    ASSERT_TRUE(ExportCtm(path.c_str()));
    ASSERT_TRUE(ImportCTMFile(path.c_str()));
    ASSERT_EQ(gVertexCount, sphere.vertexCount);
    ASSERT_EQ(gTriangleCount, sphere.triangleCount);
    // The library reorders vertices and triangles (and may start a triangle at another
    // corner): every saved triangle must find a loaded one with the same corners.
    const float tolerance = lossless ? 0.0f : 0.0001f;
    auto near = [&](const Float3& a, const Float3& b) {
      return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
    };
    std::vector<bool> used(gTriangleCount, false);
    int matched = 0;
    for (int t = 0; t < sphere.triangleCount; ++t) {
      const Int3& e = sphere.triangles[t];
      const Float3 c[3] = {sphere.vertices[e.v0], sphere.vertices[e.v1], sphere.vertices[e.v2]};
      for (int u = 0; u < gTriangleCount; ++u) {
        if (used[u]) continue;
        const Float3 d[3] = {gVertices[gTriangles[u].v0], gVertices[gTriangles[u].v1], gVertices[gTriangles[u].v2]};
        bool same = false;
        for (int r = 0; r < 3 && !same; ++r) same = near(c[0], d[r]) && near(c[1], d[(r + 1) % 3]) && near(c[2], d[(r + 2) % 3]);
        if (same) {
          used[u] = true;
          ++matched;
          break;
        }
      }
    }
    EXPECT_EQ(matched, sphere.triangleCount) << (lossless ? "MG1" : "MG2");
  }
  EXPECT_FALSE(WriteCTM(TestTempFile("none/x.ctm").c_str()));
}

TEST_F(Ctm, DamagedFilesLeaveTheModelWithoutAMessage) {
  ModelSnapshot before = LoadCubeModel();
  Ui().Clear();
  EXPECT_FALSE(ImportCTMFile(WriteTestFile("bad.ctm", "OCTM garbage that is not a mesh").c_str()));
  EXPECT_FALSE(ImportCTMFile(TestTempFile("missing.ctm").c_str()));
  EXPECT_TRUE(TakeModelSnapshot() == before);
  EXPECT_TRUE(Ui().messages.empty());
}

TEST_F(Assimp, OneQuadBecomesTwoTrianglesWithoutObjectColours) {
  const std::string path = WriteTestFile("quad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
  ASSERT_TRUE(ImportWithAssimp(path.c_str()));
  EXPECT_EQ(gVertexCount, 4);
  EXPECT_EQ(gTriangleCount, 2);
  EXPECT_EQ(gImportedObjectCount, 1);
  EXPECT_EQ(gVertexColors, nullptr);
  ASSERT_NE(gTexCoords, nullptr);
  EXPECT_FLOAT_EQ(gTexCoords[3].u, 0.0f);
}

TEST_F(Assimp, ThreeMaterialsColourThreeObjectsThroughTheObjRow) {
  WriteTestFile("three.mtl",
                "newmtl red\nKd 1 0 0\nnewmtl green\nKd 0 1 0\nnewmtl blue\nKd 0 0 1\n");
  std::string obj = "mtllib three.mtl\n";
  for (int o = 0; o < 3; ++o) {
    const std::string x = std::to_string(3 * o);
    obj += "o part" + std::to_string(o) + "\nv " + x + " 0 0\nv " + x + " 1 0\nv " + x + " 0 1\n";
  }
  const char* materials[] = {"red", "green", "blue"};
  for (int o = 0; o < 3; ++o)
    obj += std::string("usemtl ") + materials[o] + "\nf " + std::to_string(3 * o + 1) + " " + std::to_string(3 * o + 2) +
           " " + std::to_string(3 * o + 3) + "\n";
  const std::string path = WriteTestFile("three.obj", obj);
  ASSERT_EQ(OpenModelFile(path.c_str(), false), 1);
  EXPECT_EQ(gImportedObjectCount, 3);
  EXPECT_EQ(gImportedObjectRecordCount, 3);
  ASSERT_EQ(gVertexCount, 9);
  ASSERT_NE(gVertexColors, nullptr);
  EXPECT_EQ(gColorsShown, 1);
  // Each object's vertices carry its material's colour.
  for (int i = 0; i < 9; ++i) {
    const ColorRGBA& c = gVertexColors[i];
    const float x = gVertices[i].x;
    const int object = x < 1.5f ? 0 : x < 4.5f ? 1 : 2;
    EXPECT_FLOAT_EQ(object == 0 ? c.r : object == 1 ? c.g : c.b, 1.0f) << i;
    EXPECT_FLOAT_EQ(c.r + c.g + c.b, 1.0f) << i;
  }
  EXPECT_EQ(gImportedObjects[0].vertices, nullptr);  // arrays released after the merge
}

TEST_F(Assimp, PointAndLineOnlyScenesAndUnreadableFiles) {
  ModelSnapshot before = LoadCubeModel();
  Ui().Clear();
  EXPECT_FALSE(ImportWithAssimp(TestTempFile("absent.dxf").c_str()));
  EXPECT_TRUE(TakeModelSnapshot() == before);
  EXPECT_TRUE(Ui().messages.empty());
  const std::string lines = WriteTestFile("lines.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2\nl 2 3\np 1\n");
  EXPECT_FALSE(ImportWithAssimp(lines.c_str()));
  EXPECT_TRUE(TakeModelSnapshot() == before);
}

namespace {

// A 30 x 30 grid of DXF 3DFACEs (900 points, 841 quads).
std::string DxfGrid() {
  std::string text = "0\nSECTION\n2\nENTITIES\n";
  for (int i = 0; i < 29; ++i)
    for (int j = 0; j < 29; ++j) {
      text += "0\n3DFACE\n8\n0\n";
      const int corners[4][2] = {{i, j}, {i + 1, j}, {i + 1, j + 1}, {i, j + 1}};
      for (int k = 0; k < 4; ++k)
        text += std::to_string(10 + k) + "\n" + std::to_string(corners[k][0]) + ".0\n" + std::to_string(20 + k) +
                "\n" + std::to_string(corners[k][1]) + ".0\n" + std::to_string(30 + k) + "\n0.0\n";
    }
  return text + "0\nENDSEC\n0\nEOF\n";
}

// A RAW file: a triangle (9 numbers) a line.
std::string RawTriangles(const std::string& secondLine = "1 0 0 1 1 0 0 1 0") {
  return "0 0 0 1 0 0 1 1 0\n" + secondLine + "\n0 0 1 1 0 1 1 1 1\n0 0 1 1 1 1 0 1 1\n";
}

std::string SmdHead() {
  return "version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\ntriangles\n";
}

// triangles triangles of an SMD file, each vertex "parent x y z nx ny nz u v".
std::string SmdTriangles(int triangles) {
  std::string text;
  for (int t = 0; t < triangles; ++t) {
    const std::string x = std::to_string(t);
    text += "m.bmp\n0 " + x + " 0 0 0 0 1 0 0\n0 " + x + " 1 0 0 0 1 1 0\n0 " + x + " 0 1 0 0 1 0 1\n";
  }
  return text;
}

std::string AcQuad(const std::string& secondVertex = "1 0 0") {
  return "AC3Db\nMATERIAL \"m\" rgb 1 1 1  amb 1 1 1  emis 0 0 0  spec 0 0 0  shi 0  trans 0\nOBJECT world\n"
         "kids 1\nOBJECT poly\nname \"quad\"\nnumvert 4\n0 0 0\n" +
         secondVertex + "\n1 1 0\n0 1 0\nnumsurf 1\nSURF 0x10\nmat 0\nrefs 4\n0 0 0\n1 1 0\n2 1 1\n3 0 1\nkids 0\n";
}

std::string NffQuad(const std::string& thirdVertex = "1 1 0") {
  return "f 1 0 0\np 3\n0 0 0\n1 0 0\n" + thirdVertex + "\np 3\n0 0 0\n1 1 0\n0 1 0\n";
}

std::string OgreQuad(const std::string& secondY = "0") {
  std::string text = "<mesh>\n <sharedgeometry vertexcount=\"4\">\n  <vertexbuffer positions=\"true\" texture_coords=\"1\">\n";
  const char* corners[4][2] = {{"0", "0"}, {"1", nullptr}, {"1", "1"}, {"0", "1"}};
  for (int k = 0; k < 4; ++k)
    text += std::string("   <vertex><position x=\"") + corners[k][0] + "\" y=\"" +
            (corners[k][1] ? corners[k][1] : secondY.c_str()) + "\" z=\"0\"/><texcoord u=\"" + corners[k][0] +
            "\" v=\"0\"/></vertex>\n";
  return text +
         "  </vertexbuffer>\n </sharedgeometry>\n <submeshes>\n  <submesh material=\"m\" usesharedvertices=\"true\" "
         "operationtype=\"triangle_list\">\n   <faces count=\"2\"><face v1=\"0\" v2=\"1\" v3=\"2\"/><face v1=\"0\" "
         "v2=\"2\" v3=\"3\"/></faces>\n  </submesh>\n </submeshes>\n</mesh>\n";
}

// Bytes as a crash or an unfinished copy leaves them: count zeros from at on, the size kept.
std::string Zeroed(std::string bytes, size_t at, size_t count = std::string::npos) {
  bytes.replace(at, std::min(count, bytes.size() - at), std::min(count, bytes.size() - at), '\0');
  return bytes;
}

// A tetrahedron in a Caligari text file, its second texture coordinate as given.
std::string CobTetrahedron(const std::string& secondTexture = "1 1") {
  std::string text = "Caligari V00.01ALH             \nPolH V0.06 Id 1 Parent 0 Size 00000300\nName tet\n"
                      "center 0 0 0\nx axis 1 0 0\ny axis 0 1 0\nz axis 0 0 1\nTransform\n1 0 0 0\n0 1 0 0\n"
                      "0 0 1 0\n0 0 0 1\nWorld Vertices 4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\nTexture Vertices 2\n0 0\n" +
                      secondTexture + "\nFaces 4\n";
  for (const char* face : {"<0,0> <2,1> <1,0>", "<0,0> <1,0> <3,1>", "<0,0> <3,0> <2,1>", "<1,0> <2,0> <3,1>"})
    text += std::string("Face verts 3 flags 0 mat 0\n") + face + " \n";
  return text + "END  V1.00 Id 0 Parent 0 Size        0\n";
}

}  // namespace

// Files the library reads only in part: it said so in its log, or (NFF, Ogre XML) read a missing
// number or a word as 0, and each opened "OK" with what it made of them. A file cut short, or one
// whose points were not all read, is refused with the reason; a file that lost a line of whole
// triangles opens with them and a warning that counts them. Open, Append and the look at a file
// before the question about a changed model say the same; the intact files open without a word.
TEST_F(Assimp, DamagedFilesAreRefusedOrToldByEveryOpen) {
  const std::string grid = DxfGrid();
  const std::string smdLong = SmdHead() + "m.bmp\n0 abc 0 0 0 0 1 0 0\n0 0 1 0 0 0 1 1 0\n0 0 0 1 0 0 1 0 1\n" +
                              SmdTriangles(3000) + "end\n";
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;  // null: opens without a word
    bool told;         // opens, and a warning says this
    int triangles;     // of the file opened
  } cases[] = {
      {"grid.dxf", grid, nullptr, false, 1682},
      {"grid cut.dxf", grid.substr(0, grid.size() / 2), "cut short", false, 0},
      // Whole but for the end marker, as some writers leave it out.
      {"no end marker.dxf", grid.substr(0, grid.size() - 6), nullptr, false, 1682},
      // Text holds no zero: a zeroed block or tail is where part of the file was lost.
      {"zeroed block.dxf", Zeroed(grid, 4096, 512),
       "512 zero bytes from byte offset 4096 (line 1155) on, which no text file of this type holds", false, 0},
      {"zeroed from inside a line.nff", Zeroed(NffQuad(), 33),
       "from byte offset 33 (line 6) to its end it holds only zeros (19 zero bytes), beginning inside that line",
       false, 0},
      // Zeros from a line's start to the end that are no block's padding stand where text was lost
      // (a crash while saving zeroes the rest of the file from wherever it stopped).
      {"zeroed tail.nff", Zeroed(NffQuad(), 30),
       "from byte offset 30 (the start of line 6) to its end it holds only zeros (22 zero bytes)", false, 0},
      {"one zero.raw", Zeroed(RawTriangles(), 3, 1), "a zero byte at byte offset 3 (line 1)", false, 0},
      {"whole.raw", RawTriangles(), nullptr, false, 4},
      {"word.raw", RawTriangles("1 0 0 1 abc 0 0 1 0"), "1 line of the file was left out", true, 3},
      {"nan.raw", RawTriangles("1 0 0 1 nan 0 0 1 0"), "1 line of the file was left out", true, 3},
      {"cut.raw", RawTriangles() + "0 0 2 1 0 2 1", "1 line of the file was left out", true, 4},
      {"whole.smd", SmdHead() + SmdTriangles(2) + "end\n", nullptr, false, 2},
      {"cut.smd", SmdHead() + SmdTriangles(1) + "m.bmp\n0 1 0 0 0 0 1 0 0\n0 1 1", "cut short", false, 0},
      {"short line.smd", SmdHead() + "m.bmp\n0 0 0 0 0 0 1 0 0\n0 0 1 0 0 0 1 1\n0 0 0 1 0 0 1 0 1\nend\n",
       "fewer numbers", false, 0},
      {"word.smd", smdLong, "\"abc 0 0 0 0 1 0 0", false, 0},
      {"whole.ac", AcQuad(), nullptr, false, 2},
      {"word.ac", AcQuad("abc 0 0"), "its vertices were not all read", false, 0},
      {"nan.ac", AcQuad("nan 0 0"), "its vertices were not all read", false, 0},
      {"whole.nff", NffQuad(), nullptr, false, 2},
      {"short point.nff", NffQuad("1 1"), "line 5", false, 0},
      {"short sphere.nff", "s 1 2 3\n", "line 1", false, 0},
      {"short cone.nff", "c\n0 0 0 1\n0 0 5\n", "line 3", false, 0},
      {"cut in a material.nff", NffQuad() + "\n# red\nf 1 0", "ends with the material (f) of line 12", false, 0},
      {"whole.mesh.xml", OgreQuad(), nullptr, false, 2},
      {"word.mesh.xml", OgreQuad("abc"), "y=\"abc\"", false, 0},
      {"whole.cob", CobTetrahedron(), nullptr, false, 4},
      {"nan texture.cob", CobTetrahedron("nan 1"), "texture coordinate", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTestFile(c.name, c.bytes);
    const bool opens = !c.says || c.told;
    // The look before the question about a changed model.
    ModelSnapshot cube = LoadCubeModel();
    gModelChanged = true;
    const std::string ahead = RefusalBeforeAskingToOpen(path.c_str());
    Ui().Clear();
    if (!opens) {
      DropSceneParsedAhead();
      EXPECT_NE(ahead.find(c.says), std::string::npos) << ahead;
      EXPECT_EQ(OpenModelFile(path.c_str(), false), 0);
      EXPECT_TRUE(TakeModelSnapshot() == cube);
      EXPECT_EQ(Ui().messages.size(), 1u);
      EXPECT_TRUE(Ui().HasMessage("Error", ahead));
      // The library's words about the file quote a short piece of it at most.
      EXPECT_LT(ahead.size(), 700u) << ahead;
    } else {
      EXPECT_EQ(ahead, "");
      gMainWindowTitle = "before";
      BoxesSeen seen;
      EXPECT_EQ(OpenModelFile(path.c_str(), false), 1);
      EXPECT_EQ(gTriangleCount, c.triangles);
      EXPECT_EQ(Ui().messages.size(), c.told ? 1u : 0u);
      if (c.told) {
        EXPECT_TRUE(Ui().HasMessage("Warning", c.says));
        // Told over the model it read, under the file's name.
        ASSERT_EQ(gSeenBehind.size(), 1u);
        EXPECT_NE(gSeenBehind[0].title.find(" - " + std::string(c.name)), std::string::npos) << gSeenBehind[0].title;
        EXPECT_EQ(gSeenBehind[0].triangles, c.triangles);
        EXPECT_EQ(gSeenBehind[0].drawn, 1);
      }
    }
    // Appended behind the cube: the same refusal, or the part and the same warning.
    cube = LoadCubeModel();
    Ui().Clear();
    EXPECT_EQ(AppendModelFile(path.c_str()), opens);
    if (!opens) {
      EXPECT_TRUE(TakeModelSnapshot() == cube);
      EXPECT_EQ(Ui().messages.size(), 1u);
      EXPECT_TRUE(Ui().HasMessage("Error", ahead));
    } else {
      EXPECT_EQ(gTriangleCount, cube.triangleCount + c.triangles);
      EXPECT_EQ(Ui().messages.size(), c.told ? 1u : 0u);
      if (c.told) {
        EXPECT_TRUE(Ui().HasMessage("Warning", c.says));
      }
    }
  }
}

// Real text files of the Debian package assimp-testmodels, damaged as a crash or an unfinished
// copy leaves them: their last half zeroed with the size kept, or a block of 512 zero bytes.
// Each opened "OK" with what the library read before the zeros (an IFC house as 32 of its
// 19,615 vertices, an ASE file as 1 of its 3 cubes), or without the zeroed block's faces.
// Each is refused by Open, by the look before the question about a changed model and by
// Append, saying where the zeros begin; the model stays.
TEST_F(Assimp, RealTextFilesWithZerosAreRefusedSayingWhereTheyBegin) {
  const std::string root = "/usr/share/assimp/models/";
  if (ReadTestFile(root + "IFC/AC14-FZK-Haus.ifc").empty()) GTEST_SKIP() << "assimp-testmodels is not installed";
  struct Case {
    const char* file;
    double from;  // where the zeros begin, as a part of the file's size
    size_t count;  // how many (to the end when npos)
    const char* says;
  } cases[] = {
      {"IFC/AC14-FZK-Haus.ifc", 0.5, std::string::npos, "to its end it holds only zeros"},
      {"ASE/ThreeCubesGreen.ASE", 0.4, 512, "it holds 512 zero bytes from byte offset"},
      {"DXF/PinkEggFromLW.dxf", 0.5, 512, "it holds 512 zero bytes from byte offset"},
      {"NFF/NFF/spheres.nff", 0.5, std::string::npos, "to its end it holds only zeros"},
      {"Collada/cube_UTF16LE.dae", 0.5, 512, "it holds 256 zero characters from byte offset"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string bytes = ReadTestFile(root + c.file);
    ASSERT_FALSE(bytes.empty());
    const size_t at = static_cast<size_t>(static_cast<double>(bytes.size()) * c.from) & ~size_t{1};
    const std::string name = std::string(c.file).substr(std::string(c.file).rfind('/') + 1);
    const std::string path = WriteTestFile("zeroed-" + name, Zeroed(bytes, at, c.count));
    const std::string where = "byte offset " + std::to_string(at) + " (line ";
    ModelSnapshot cube = LoadCubeModel();
    gModelChanged = true;
    const std::string ahead = RefusalBeforeAskingToOpen(path.c_str());
    DropSceneParsedAhead();
    EXPECT_NE(ahead.find(c.says), std::string::npos) << ahead;
    EXPECT_NE(ahead.find(where), std::string::npos) << ahead;
    EXPECT_NE(ahead.find("part of the file may have been lost there"), std::string::npos) << ahead;
    Ui().Clear();
    EXPECT_EQ(OpenModelFile(path.c_str(), false), 0);
    EXPECT_TRUE(TakeModelSnapshot() == cube);
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_TRUE(Ui().HasMessage("Error", ahead)) << Ui().messages[0].text;
    cube = LoadCubeModel();
    Ui().Clear();
    EXPECT_FALSE(AppendModelFile(path.c_str()));
    EXPECT_TRUE(TakeModelSnapshot() == cube);
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_TRUE(Ui().HasMessage("Error", ahead)) << Ui().messages[0].text;
  }
}

TEST(ImportedObjects, PaletteThenRandomColoursAndUnsetChannelsNeverNegative) {
  MeshData grid = MakeGrid(20, 10, 1.0f);  // 200 vertices
  LoadIntoModel(grid);
  ImportedObject* records = NewImportedObjects(150);
  ASSERT_NE(records, nullptr);
  gImportedObjectCount = 150;
  for (int i = 0; i < 150; ++i) records[i].vertexCount = 1;
  records[3].red = 0.5f;  // partly coloured: counts as coloured
  ApplyObjectColors(true, 150);
  ASSERT_NE(gVertexColors, nullptr);
  EXPECT_FLOAT_EQ(gVertexColors[0].r, 0.6f);  // palette entry 0
  EXPECT_FLOAT_EQ(gVertexColors[3].r, 0.5f);
  EXPECT_FLOAT_EQ(gVertexColors[3].g, 0.0f);  // the unset channel does not reach the colours as -1
  EXPECT_GE(gVertexColors[120].r, 0.0f);
  EXPECT_LT(gVertexColors[120].r, 1.0f);
  const float drawn = records[120].red;
  ApplyObjectColors(true, 150);
  EXPECT_FLOAT_EQ(gVertexColors[120].r, drawn);  // the drawn colour is kept in the record
  // More objects than records (after an Append): only the records are walked.
  gImportedObjectCount = 400;
  ApplyObjectColors(true, gImportedObjectCount);
  FreeImportedObjects();
  gImportedObjectCount = 0;
}
