#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <array>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "formats/AssimpImport.h"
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
