#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "formats/LwoFiles.h"
#include "formats/ModelFiles.h"
#include "formats/Readers.h"
#include "formats/Writers.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

std::string IffChunk(const std::string& id, const std::string& body) {
  std::string c = id;
  AppendInt32(&c, static_cast<int>(body.size()), true);
  c += body;
  if (body.size() % 2) c.push_back('\0');
  return c;
}

std::string Form(const std::string& chunks) { return IffChunk("FORM", "LWO2" + chunks); }

// File order X, Y, Z.
std::string Points(const std::vector<Float3>& xyz) {
  std::string b;
  for (const Float3& p : xyz) {
    AppendFloat(&b, p.x, true);
    AppendFloat(&b, p.y, true);
    AppendFloat(&b, p.z, true);
  }
  return IffChunk("PNTS", b);
}

std::string Layer(float px, float py, float pz) {
  std::string b;
  AppendUint16(&b, 0, true);
  AppendUint16(&b, 0, true);
  AppendFloat(&b, px, true);
  AppendFloat(&b, py, true);
  AppendFloat(&b, pz, true);
  b += std::string("L\0", 2);
  return IffChunk("LAYR", b);
}

std::string Polygons(const std::string& type, const std::vector<std::vector<unsigned>>& polygons) {
  std::string b = type;
  for (const auto& polygon : polygons) {
    AppendUint16(&b, static_cast<unsigned>(polygon.size()), true);
    for (unsigned v : polygon) WriteVX(&b, v);
  }
  return IffChunk("POLS", b);
}

const std::vector<Float3> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};

void ExpectTriangle(int index, int a, int b, int c) {
  EXPECT_EQ(gTriangles[index].v0, a) << index;
  EXPECT_EQ(gTriangles[index].v1, b) << index;
  EXPECT_EQ(gTriangles[index].v2, c) << index;
}

}  // namespace

TEST(Lwo, VertexIndexEncodings) {
  struct Case {
    unsigned index;
    std::string bytes;
  } cases[] = {
      {0, std::string("\x00\x00", 2)},
      {65279, "\xFE\xFF"},
      {65280, std::string("\xFF\x00\xFF\x00", 4)},
      {70000, std::string("\xFF\x01\x11\x70", 4)},
      {16777215, "\xFF\xFF\xFF\xFF"},
  };
  for (const Case& c : cases) {
    std::string out;
    WriteVX(&out, c.index);
    EXPECT_EQ(out, c.bytes) << c.index;
    LwoCursor in{reinterpret_cast<const unsigned char*>(out.data()), out.size(), 0};
    unsigned back = 0;
    ASSERT_TRUE(ReadVX(&in, &back));
    EXPECT_EQ(back, c.index);
    EXPECT_EQ(in.pos, out.size());
    // One byte short of the encoding is a failure, not a read past the end.
    LwoCursor shortIn{reinterpret_cast<const unsigned char*>(out.data()), out.size() - 1, 0};
    EXPECT_FALSE(ReadVX(&shortIn, &back));
  }
}

TEST(Lwo, WrittenFilesReadBackWithTheirAxes) {
  LoadIntoModel(MakeIcosphere(1, 2.0f));
  for (int i = 0; i < gVertexCount; ++i) gVertices[i].x += 10.0f;  // not symmetric in x, y, z
  const ModelSnapshot ball = TakeModelSnapshot();
  const std::string path = TestTempFile("ball.lwo");
  ASSERT_TRUE(WriteLWO(path.c_str()));
  const std::string bytes = ReadTestFile(path);
  EXPECT_EQ(bytes.substr(0, 4), "FORM");
  EXPECT_EQ(bytes.size(), 8u + 12 * ball.vertexCount + (4 + 8 * ball.triangleCount) + 30 + 76);
  EXPECT_NE(bytes.find(std::string("TEXT\0\0\0\x1E" "Created by ORVScanner v1.4.0\0\0", 38)), std::string::npos);
  LoadCubeModel();
  ASSERT_TRUE(ImportLWOFile(path.c_str()));
  EXPECT_TRUE(TakeModelSnapshot() == ball);
}

TEST(Lwo, PolygonsLayersPivotsAndSkippedChunks) {
  std::string vmap = IffChunk("VMAP", std::string("TXUV\0\x02grid\0\0", 12));
  const std::string file =
      Form(IffChunk("TEXT", std::string("hi\0\0", 4)) + Layer(0, 0, 0) + Points(kSquare) +
           Polygons("FACE", {{0, 1, 2, 3}, {0, 1}}) + vmap + Polygons("SUBD", {{0, 1, 2}}) +
           Layer(100, 200, 300) + Points(kSquare) + Polygons("PTCH", {{0, 1, 2}}));
  ASSERT_TRUE(ImportLWOFile(WriteTestFile("layers.lwo", file).c_str()));
  ASSERT_EQ(gVertexCount, 8);
  ASSERT_EQ(gTriangleCount, 3);
  // Clockwise in the left-handed file, counter-clockwise in the model.
  ExpectTriangle(0, 0, 2, 1);
  ExpectTriangle(1, 0, 3, 2);
  ExpectTriangle(2, 4, 6, 5);  // the second layer's indices count from its own points
  // The pivot (file X 100, Y 200, Z 300) moves the second layer only; model z is file -Z.
  EXPECT_FLOAT_EQ(gVertices[2].x, 1.0f);
  EXPECT_FLOAT_EQ(gVertices[2].y, 0.0f);
  EXPECT_FLOAT_EQ(gVertices[2].z, -1.0f);
  EXPECT_FLOAT_EQ(gVertices[6].x, 101.0f);
  EXPECT_FLOAT_EQ(gVertices[6].y, 200.0f);
  EXPECT_FLOAT_EQ(gVertices[6].z, -301.0f);
}

TEST(Lwo, TruncatedAndHostileFilesLeaveTheModelAsItWas) {
  const std::string good = Form(Points(kSquare) + Polygons("FACE", {{0, 1, 2, 3}}));
  std::string oversized = good;
  oversized[11 + 5] = '\x7F';  // PNTS size far past the end of the file
  std::string longPolygon = Form(Points(kSquare) + Polygons("FACE", {{0, 1, 2, 3}}));
  longPolygon[8 + 4 + 8 + 48 + 8 + 4 + 1] = 9;  // nine corners announced, four present
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"truncated", good.substr(0, good.size() - 5)},
      {"truncated inside the points", good.substr(0, 30)},
      {"index beyond the points", Form(Points(kSquare) + Polygons("FACE", {{0, 1, 4}}))},
      {"index 70000 of four points", Form(Points(kSquare) + Polygons("FACE", {{0, 1, 70000}}))},
      {"chunk size past the file", oversized},
      {"polygon past its chunk", longPolygon},
      {"polygons before points", Form(Polygons("FACE", {{0, 1, 2}}) + Points(kSquare))},
      {"points not in twelves", Form(IffChunk("PNTS", std::string(14, '\0')) + Polygons("FACE", {{0, 1, 2}}))},
      {"not a FORM", "JUNK" + good.substr(4)},
      {"not LWO2", good.substr(0, 8) + "LWOB" + good.substr(12)},
      {"no triangles", Form(Points(kSquare) + Polygons("FACE", {{0, 1}}))},
      {"empty", ""},
  };
  const ModelSnapshot before = LoadCubeModel();
  for (const Case& c : cases) {
    Ui().Clear();
    EXPECT_FALSE(ImportLWOFile(WriteTestFile("hostile.lwo", c.bytes).c_str())) << c.what;
    EXPECT_TRUE(Ui().HasMessage("Error", "File data doesn't match or incompatible.")) << c.what;
    EXPECT_TRUE(TakeModelSnapshot() == before) << c.what;
  }
  Ui().Clear();
  EXPECT_FALSE(ImportLWOFile(TestTempFile("missing.lwo").c_str()));
  EXPECT_TRUE(Ui().HasMessage("Error", "Could not open the file."));
}

// A point that is no finite float refuses the file: Assimp, which Open tries first, says
// nothing of it, and our reader names the point.
TEST(Lwo, APointThatIsNotFiniteRefusesTheFile) {
  const std::string file = Form(Points({{0, 0, 0}, {1, std::numeric_limits<float>::quiet_NaN(), 0}, {0, 0, 1}}) +
                                Polygons("FACE", {{0, 1, 2}}));
  const ModelSnapshot before = LoadCubeModel();
  Ui().Clear();
  EXPECT_EQ(OpenModelFile(WriteTestFile("nan.lwo", file).c_str(), false), 0);
  EXPECT_TRUE(TakeModelSnapshot() == before);
  EXPECT_EQ(Ui().messages.size(), 1u);
  EXPECT_TRUE(Ui().HasMessage("Error", "point 1 holds \"nan\""));
}

TEST(Lwo, WriterLimits) {
  LoadCubeModel();
  const int vertices = gVertexCount;
  gVertexCount = 16777216;  // refused before the arrays are read
  Ui().Clear();
  EXPECT_FALSE(WriteLWO(TestTempFile("huge.lwo").c_str()));
  EXPECT_TRUE(Ui().HasMessage("Error", "File data is too large or incompatible file."));
  gVertexCount = vertices;
  Ui().Clear();
  EXPECT_FALSE(WriteLWO(TestTempFile("no-folder/x.lwo").c_str()));
  EXPECT_TRUE(Ui().HasMessage("Error", "Could not write the file."));
  FreeModelArrays();
  gVertexCount = gTriangleCount = 0;
  EXPECT_FALSE(WriteLWO(TestTempFile("empty.lwo").c_str()));
}
