#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/model/Model.h"
#include "formats/ImportedObjects.h"
#include "formats/ModelFiles.h"
#include "formats/Readers.h"
#include "formats/ThreeDsFiles.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/formats/ThreeDsFixtures.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

const std::vector<Float3> kTriangleCorners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
const std::vector<Int3> kOneFace = {{0, 1, 2}};

bool SameColor(const ColorRGBA& c, float r, float g, float b) {
  return std::abs(c.r - r) < 1e-4f && std::abs(c.g - g) < 1e-4f && std::abs(c.b - b) < 1e-4f;
}

}  // namespace

TEST(ThreeDsReader, ObjectsTheirTextureCoordinatesAndColoursByName) {
  // File order zeta, alpha, mid: the colour library keeps its meshes by name, so a
  // match by position would give each object another object's colour.
  ThreeDsObject zeta{"zeta", kTriangleCorners, kOneFace, {}, "Red"};
  ThreeDsObject alpha{"alpha", {{5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {6, 1, 0}}, {{0, 1, 2}, {1, 3, 2}}, {}, "Green"};
  ThreeDsObject mid{"mid", kTriangleCorners, kOneFace, {{0.25f, 0.5f}, {1, 0}}, "Blue"};
  const std::string file = ThreeDsFile({zeta, alpha, mid}, {{"Red", 1, 0, 0}, {"Green", 0, 1, 0}, {"Blue", 0, 0, 1}});
  ASSERT_TRUE(Import3DSFile(WriteTestFile("three.3ds", file).c_str()));
  ASSERT_EQ(gVertexCount, 10);
  ASSERT_EQ(gTriangleCount, 4);
  EXPECT_EQ(gImportedObjectCount, 3);
  EXPECT_STREQ(gImportedObjects[1].name, "alpha");
  // alpha's triangles follow zeta's with its vertex start added.
  EXPECT_EQ(gTriangles[1].v0, 3);
  EXPECT_EQ(gTriangles[2].v1, 6);
  ASSERT_NE(gVertexColors, nullptr);
  EXPECT_TRUE(SameColor(gVertexColors[0], 1, 0, 0));
  EXPECT_TRUE(SameColor(gVertexColors[3], 0, 1, 0));
  EXPECT_TRUE(SameColor(gVertexColors[7], 0, 0, 1));
  ASSERT_NE(gTexCoords, nullptr);
  EXPECT_FLOAT_EQ(gTexCoords[7].u, 0.25f);
  EXPECT_FLOAT_EQ(gTexCoords[8].u, 1.0f);
  EXPECT_FLOAT_EQ(gTexCoords[9].u, 0.0f);  // fewer pairs than vertices: the rest stay zero
  for (int i = 0; i < 3; ++i) EXPECT_EQ(gImportedObjects[i].vertices, nullptr);

  // One object: no colour array, texture coordinates kept.
  ThreeDsObject only{"only", kTriangleCorners, kOneFace, {{0.5f, 0.5f}, {1, 1}, {0, 1}}, ""};
  ASSERT_TRUE(Import3DSFile(WriteTestFile("one.3ds", ThreeDsFile({only}, {})).c_str()));
  EXPECT_EQ(gVertexColors, nullptr);
  ASSERT_NE(gTexCoords, nullptr);
  EXPECT_FLOAT_EQ(gTexCoords[1].v, 1.0f);
}

TEST(ThreeDsReader, ChunksOfAnyOtherIdAreSkippedAndEmptyFilesSaySo) {
  ThreeDsObject a{"a", kTriangleCorners, kOneFace, {}, ""};
  std::string file = ThreeDsFile({a}, {}, /*extra keyframer chunk*/ true);
  ASSERT_TRUE(Import3DSFile(WriteTestFile("extra.3ds", file).c_str()));
  EXPECT_EQ(gTriangleCount, 1);

  const ModelSnapshot before = LoadCubeModel();
  ThreeDsObject pointsOnly{"p", kTriangleCorners, {}, {}, ""};
  EXPECT_FALSE(Import3DSFile(WriteTestFile("nofaces.3ds", ThreeDsFile({pointsOnly}, {})).c_str()));
  EXPECT_TRUE(Ui().HasMessage("Error", "File does not have any object. Please try again with different file."));
  EXPECT_TRUE(TakeModelSnapshot() == before);
  Ui().Clear();
  EXPECT_FALSE(Import3DSFile(TestTempFile("missing.3ds").c_str()));
  EXPECT_TRUE(Ui().messages.empty());  // the dispatcher hands it to Assimp
}

TEST(ThreeDsReader, TruncatedAndHostileFilesLeaveTheModelAndItsObjectsAsTheyWere) {
  ThreeDsObject a{"a", kTriangleCorners, kOneFace, {}, ""};
  ThreeDsObject b{"b", kTriangleCorners, kOneFace, {}, ""};
  const std::string good = ThreeDsFile({a, b}, {});
  ASSERT_TRUE(Import3DSFile(WriteTestFile("good.3ds", good).c_str()));
  const ModelSnapshot before = TakeModelSnapshot();
  ImportedObject* records = gImportedObjects;
  ASSERT_EQ(gImportedObjectCount, 2);

  for (const HostileThreeDs& c : HostileThreeDsFiles(good)) {
    Ui().Clear();
    EXPECT_FALSE(Import3DSFile(WriteTestFile("hostile.3ds", c.bytes).c_str())) << c.what;
    ASSERT_EQ(Ui().messages.size(), 1u) << c.what;
    EXPECT_TRUE(Ui().HasMessage("Error", c.said)) << c.what << ": " << Ui().messages[0].text;
    EXPECT_TRUE(TakeModelSnapshot() == before) << c.what;
    EXPECT_EQ(gImportedObjects, records) << c.what;
    EXPECT_EQ(gImportedObjectCount, 2) << c.what;
  }
}

TEST(ThreeDsWriter, FileLayoutReadBackAndTheSixteenBitLimits) {
  LoadCubeModel();
  const ModelSnapshot cube = TakeModelSnapshot();
  const std::string path = TestTempFile("cube.3ds");
  ASSERT_TRUE(Export3ds(path.c_str()));
  const std::string bytes = ReadTestFile(path);
  ASSERT_GE(bytes.size(), 6u);
  // The main chunk's length is the file's size.
  EXPECT_EQ(static_cast<size_t>(static_cast<unsigned char>(bytes[2]) | static_cast<unsigned char>(bytes[3]) << 8 |
                                static_cast<unsigned char>(bytes[4]) << 16),
            bytes.size());
  // "Default": ambient 51, diffuse 229 (0.9 as a float is just below it), specular 255.
  const size_t diffuse = bytes.find(std::string("\x20\xA0\x0F\x00\x00\x00\x11\x00\x09\x00\x00\x00", 12));
  ASSERT_NE(diffuse, std::string::npos);
  EXPECT_EQ(static_cast<unsigned char>(bytes[diffuse + 12]), 229);
  EXPECT_NE(bytes.find(std::string("ORVScanner\0", 11)), std::string::npos);
  EXPECT_EQ(bytes.size(), 6u + 20 + 6 + 10 + (150 + 7) + (6 + 11 + (12 * 8 + 8) + (12 * 12 + 14) + 60));
  ASSERT_TRUE(Import3DSFile(path.c_str()));
  EXPECT_TRUE(TakeModelSnapshot() == cube);
  EXPECT_EQ(gVertexColors, nullptr);

  // 65535 triangles are written, 65536 refused; so are 65536 vertices.
  LoadIntoModel(MakeGrid(129, 257, 1.0f));
  ASSERT_EQ(gTriangleCount, 65536);
  Ui().Clear();
  EXPECT_FALSE(Export3ds(TestTempFile("big.3ds").c_str()));
  EXPECT_TRUE(Ui().HasMessage("Warning", "Maximum Maximum number of faces for 3DS file is 65535."));
  gTriangleCount = 65535;
  EXPECT_TRUE(Export3ds(TestTempFile("limit.3ds").c_str()));
  ASSERT_TRUE(Import3DSFile(TestTempFile("limit.3ds").c_str()));
  EXPECT_EQ(gTriangleCount, 65535);
  LoadIntoModel(MakeGrid(256, 256, 1.0f));
  gTriangleCount = 10;
  Ui().Clear();
  EXPECT_FALSE(Export3ds(TestTempFile("wide.3ds").c_str()));
  EXPECT_TRUE(Ui().HasMessage("Warning", "Maximum number of vertices for 3DS file is 65535."));
  gTriangleCount = 2 * 255 * 255;

  // No triangles, no file.
  FreeModelArrays();
  gVertexCount = gTriangleCount = 0;
  EXPECT_FALSE(Export3ds(TestTempFile("empty.3ds").c_str()));
}

TEST(ThreeDsReader, MaterialListsNamingFacesTheMeshLacksAreHarmless) {
  // A face-material list naming face 40000 of a one-face mesh, and a keyframer chunk
  // of nonsense: neither reaches the colour library.
  ThreeDsObject a{"a", kTriangleCorners, kOneFace, {}, "Red"};
  ThreeDsObject b{"b", kTriangleCorners, kOneFace, {}, ""};
  std::string file = ThreeDsFile({a, b}, {{"Red", 1, 0, 0}}, true);
  std::string group = std::string("Red\0", 4);
  AppendUint16(&group, 2);
  AppendUint16(&group, 0);
  AppendUint16(&group, 40000);
  const std::string hostileGroup = ThreeDsChunk(0x4130, group);
  // Put it behind object a's first group by growing the chunks that hold it.
  const size_t at = file.find(std::string("Red\0\x01\x00\x00\x00", 8));
  ASSERT_NE(at, std::string::npos);
  file.insert(at + 8, hostileGroup);
  for (size_t header : {size_t{0}, file.find(std::string("\x3D\x3D", 2)), file.find(std::string("a\0", 2)) - 6,
                        file.find(std::string("\x00\x41", 2)), file.find(std::string("\x20\x41", 2))}) {
    uint32_t length = static_cast<unsigned char>(file[header + 2]) | static_cast<unsigned char>(file[header + 3]) << 8;
    length += static_cast<uint32_t>(hostileGroup.size());
    file[header + 2] = static_cast<char>(length & 0xFF);
    file[header + 3] = static_cast<char>(length >> 8);
  }
  ASSERT_TRUE(Import3DSFile(WriteTestFile("groups.3ds", file).c_str()));
  EXPECT_EQ(gTriangleCount, 2);
  ASSERT_NE(gVertexColors, nullptr);
  EXPECT_TRUE(SameColor(gVertexColors[0], 1, 0, 0));
}
// A file our reader finds malformed was handed on to Assimp after its refusal was told: some
// opened anyway (an error box, then a model short of what the file holds), others told a second
// box. The refusal stands, as Append, which reads 3DS files with our reader alone, has it.
TEST(ThreeDsReader, OpenLetsTheRefusalOfAMalformedFileStand) {
  ThreeDsObject a{"a", kTriangleCorners, kOneFace, {}, ""};
  ThreeDsObject b{"b", kTriangleCorners, kOneFace, {}, ""};
  const std::string good = ThreeDsFile({a, b}, {});
  const std::string goodPath = WriteTestFile("good.3ds", good);
  for (const HostileThreeDs& c : HostileThreeDsFiles(good)) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(OpenModelFile(goodPath.c_str(), false), 0);
    const ModelSnapshot before = TakeModelSnapshot();
    Ui().Clear();
    EXPECT_EQ(OpenModelFile(WriteTestFile("hostile.3ds", c.bytes).c_str(), false), 0);
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_TRUE(Ui().HasMessage("Error", c.said)) << Ui().messages[0].text;
    EXPECT_TRUE(TakeModelSnapshot() == before);
  }
}

// A 3DS file cut short (a copy broken off at 90 %) was refused with the generic words alone. It
// says how far the file goes against the length its main chunk gives, and in which chunk it ends,
// by Open and by Append.
TEST(ThreeDsReader, AFileCutShortSaysWhereItEnds) {
  ThreeDsObject box{"Box01", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {1, 3, 2}}, {}, ""};
  ThreeDsObject lid{"Lid\x10", kTriangleCorners, kOneFace, {}, ""};
  const std::string good = ThreeDsFile({box, lid}, {});
  const size_t secondName = good.find(std::string("Lid\x10", 4));
  const size_t secondVertices = good.find(std::string("\x10\x41", 2), secondName);
  const size_t secondFaces = good.find(std::string("\x20\x41", 2), secondVertices);
  ASSERT_NE(secondFaces, std::string::npos);
  auto said = [&](size_t size, const std::string& within) {
    return "The file cannot be used: it ends after " + std::to_string(size) + " of its " + std::to_string(good.size()) +
           " bytes (as its main chunk counts them), within " + within + ".";
  };
  const size_t ninety = good.size() * 9 / 10;
  struct Case {
    const char* what;
    size_t size;
    std::string said;
  } cases[] = {
      {"at 90 %", ninety, said(ninety, ninety > secondFaces ? "the face list of object 2 (\"Lid\\x10\")"
                                                            : "the vertex list of object 2 (\"Lid\\x10\")")},
      {"in the second vertex list", secondVertices + 20, said(secondVertices + 20, "the vertex list of object 2 (\"Lid\\x10\")")},
      {"in the second face list", secondFaces + 9, said(secondFaces + 9, "the face list of object 2 (\"Lid\\x10\")")},
      {"in the second object's name", secondName + 2, said(secondName + 2, "the name of an object")},
      {"in a chunk header", secondVertices + 3, said(secondVertices + 3, "a chunk's header in the mesh of object 2 (\"Lid\\x10\")")},
      {"after the first object", secondName - 6, said(secondName - 6, "the editor chunk")},
      {"in the main chunk's header", 4, ""},
  };
  const std::string cube = WriteTestFile("cube.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = WriteTestFile("cut.3ds", good.substr(0, c.size));
    for (const bool append : {false, true}) {
      ASSERT_EQ(OpenModelFile(cube.c_str(), false), 1);
      const ModelSnapshot before = TakeModelSnapshot();
      Ui().Clear();
      EXPECT_FALSE(append ? AppendModelFile(path.c_str()) : OpenModelFile(path.c_str(), false) == 1);
      EXPECT_TRUE(TakeModelSnapshot() == before);
      ASSERT_EQ(Ui().messages.size(), 1u);
      if (!c.said.empty()) {
        EXPECT_EQ(Ui().messages[0].text, c.said);
      }
    }
  }
}
