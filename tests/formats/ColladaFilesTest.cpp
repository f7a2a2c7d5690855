#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "formats/ColladaFiles.h"
#include "formats/ImportHelper.h"
#include "formats/ImportedObjects.h"
#include "formats/ModelFiles.h"
#include "formats/Readers.h"
#include "formats/Writers.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

constexpr int kAutoCount = -999;

std::string Numbers(const std::vector<float>& values) {
  std::string s;
  for (float v : values) s += std::to_string(v) + " ";
  return s;
}

// One geometry: positions (stride given), then the body of its mesh after the vertices element.
std::string Geometry(const std::string& id, const std::vector<float>& positions, const std::string& triangles,
                     int stride = 3, int count = kAutoCount) {
  if (count == kAutoCount) count = static_cast<int>(positions.size());
  return "<geometry id=\"" + id + "\"><mesh><source id=\"" + id + "-pos\"><float_array id=\"" + id + "-arr\" count=\"" +
         std::to_string(count) + "\">" + Numbers(positions) +
         "</float_array><technique_common><accessor count=\"1\" stride=\"" + std::to_string(stride) +
         "\"/></technique_common></source><vertices id=\"" + id + "-v\"><input semantic=\"POSITION\" source=\"#" +
         id + "-pos\"/></vertices>" + triangles + "</mesh></geometry>";
}

std::string Triangles(int count, const std::string& p, const std::string& inputs = "") {
  return "<triangles count=\"" + std::to_string(count) + "\">" + inputs + "<p>" + p + "</p></triangles>";
}

std::string Document(const std::string& geometries) {
  return "<?xml version=\"1.0\"?>\n<COLLADA version=\"1.4.1\"><library_geometries>" + geometries +
         "</library_geometries></COLLADA>\n";
}

std::vector<float> CubeCorners() {
  std::vector<float> xyz;
  for (const Float3& v : MakeUnitCube().vertices) xyz.insert(xyz.end(), {v.x, v.y, v.z});
  return xyz;
}

std::string CubeIndices() {
  std::string p;
  for (const Int3& t : MakeUnitCube().triangles)
    p += std::to_string(t.v0) + " " + std::to_string(t.v1) + " " + std::to_string(t.v2) + " ";
  return p;
}

const std::vector<float> kQuadCorners = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
const std::string kQuadIndices = "0 1 2 0 2 3 0 1 3 1 2 3";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  return text.replace(text.find(from), from.size(), to);
}

std::string Load(const std::string& name, const std::string& text) { return WriteTestFile(name, text); }

}  // namespace

TEST(ColladaReader, TwoGeometriesBecomeTwoObjectsOfOneMesh) {
  const std::string doc = Document(Geometry("cube", CubeCorners(), Triangles(12, CubeIndices())) +
                                   Geometry("quad", kQuadCorners, Triangles(4, kQuadIndices)));
  ASSERT_TRUE(ImportCOLLADAMesh(Load("two.dae", doc).c_str()));
  ASSERT_EQ(gVertexCount, 12);
  ASSERT_EQ(gTriangleCount, 16);
  EXPECT_EQ(gTriangles[12].v0, 8);
  EXPECT_EQ(gTriangles[12].v2, 10);
  EXPECT_EQ(gImportedObjectCount, 2);
  EXPECT_EQ(gTexCoords, nullptr);
  ASSERT_NE(gVertexColors, nullptr);
  for (int i = 1; i < 8; ++i) EXPECT_EQ(gVertexColors[i].r, gVertexColors[0].r);
  for (int i = 9; i < 12; ++i) EXPECT_EQ(gVertexColors[i].g, gVertexColors[8].g);
}

TEST(ColladaReader, CornersWithSeveralInputsTwoSetsAndTheAccessorStride) {
  // VERTEX, NORMAL and TEXCOORD per corner give the triangles of VERTEX alone.
  std::string three;
  for (const char* w : {"0", "1", "2", "0", "2", "3"}) three += std::string(w) + " 9 9 ";
  const std::string inputs = "<input semantic=\"VERTEX\" offset=\"0\"/><input semantic=\"NORMAL\" offset=\"1\"/>"
                             "<input semantic=\"TEXCOORD\" offset=\"2\"/>";
  ASSERT_TRUE(ImportCOLLADAMesh(Load("inputs.dae", Document(Geometry("q", kQuadCorners, Triangles(2, three, inputs)))).c_str()));
  ASSERT_EQ(gTriangleCount, 2);
  EXPECT_EQ(gTriangles[1].v0, 0);
  EXPECT_EQ(gTriangles[1].v1, 2);
  EXPECT_EQ(gTriangles[1].v2, 3);
  // A VERTEX input at offset 1 is read there, not at offset 0.
  const std::string second = "<input semantic=\"NORMAL\" offset=\"0\"/><input semantic=\"VERTEX\" offset=\"1\"/>";
  ASSERT_TRUE(ImportCOLLADAMesh(
      Load("offset.dae", Document(Geometry("q", kQuadCorners, Triangles(1, "7 1 7 2 7 3", second)))).c_str()));
  EXPECT_EQ(gTriangles[0].v0, 1);
  EXPECT_EQ(gTriangles[0].v2, 3);

  // Two sets (2 and 3 triangles) join in document order.
  ASSERT_TRUE(ImportCOLLADAMesh(Load("sets.dae", Document(Geometry("q", kQuadCorners,
                                                                     Triangles(2, "0 1 2 0 2 3") +
                                                                         Triangles(3, "3 2 1 1 0 3 0 1 3")))).c_str()));
  ASSERT_EQ(gTriangleCount, 5);
  EXPECT_EQ(gTriangles[2].v0, 3);
  EXPECT_EQ(gTriangles[4].v2, 3);

  // Stride 4 (x y z w): the fourth value of every point is skipped.
  const std::vector<float> xyzw = {0, 0, 0, 7, 1, 0, 0, 7, 0, 1, 0, 7};
  ASSERT_TRUE(ImportCOLLADAMesh(Load("stride.dae", Document(Geometry("s", xyzw, Triangles(1, "0 1 2"), 4))).c_str()));
  ASSERT_EQ(gVertexCount, 3);
  EXPECT_FLOAT_EQ(gVertices[1].x, 1.0f);
  EXPECT_FLOAT_EQ(gVertices[2].y, 1.0f);
  EXPECT_FLOAT_EQ(gVertices[2].z, 0.0f);
}

TEST(ColladaReader, PolylistOnlyOpensAsCentredPointsAndEmptyDocumentsSaySo) {
  const std::string polylist = "<polylist count=\"1\"><vcount>4</vcount><p>0 1 2 3</p></polylist>";
  const std::string path = Load("poly.dae", Document(Geometry("q", kQuadCorners, polylist)));
  const ModelSnapshot cube = LoadCubeModel();
  Ui().Clear();
  EXPECT_FALSE(ImportCOLLADAMesh(path.c_str()));
  EXPECT_TRUE(Ui().messages.empty());
  EXPECT_TRUE(TakeModelSnapshot() == cube);
  ASSERT_TRUE(ImportCOLLADAPoints(path.c_str()));
  EXPECT_EQ(gVertexCount, 4);
  EXPECT_EQ(gTriangleCount, 0);
  EXPECT_FLOAT_EQ(gVertices[0].x, -0.5f);
  EXPECT_FLOAT_EQ(gVertices[2].y, 0.5f);
  EXPECT_EQ(gImportedObjectCount, 0);

  // A document of no geometry says so; one that is no document is of a bad format.
  struct Case {
    const char* name;
    std::string text;
    const char* said;
  } cases[] = {
      {"empty.dae", "<COLLADA><library_visual_scenes/></COLLADA>", "This scene cannot be opened: it holds no geometry."},
      {"no-geometries.dae", "<COLLADA><library_geometries/></COLLADA>",
       "This scene cannot be opened: it holds no geometry."},
      {"not-xml.dae", "COLLADA",
       "Bad COLLADA format. Only triangulate COLLADA format is supported.\n"
       "Format is not supported or it does not have any object."},
  };
  for (const Case& c : cases) {
    const std::string empty = Load(c.name, c.text);
    LoadCubeModel();
    Ui().Clear();
    // The mesh reader leaves the word to the point reader the open tries next: one box per open.
    EXPECT_FALSE(ImportCOLLADAMesh(empty.c_str())) << c.name;
    EXPECT_TRUE(Ui().messages.empty()) << c.name;
    EXPECT_FALSE(ImportCOLLADAPoints(empty.c_str())) << c.name;
    ASSERT_EQ(Ui().messages.size(), 1u) << c.name;
    EXPECT_EQ(Ui().messages[0].text, c.said);
    EXPECT_TRUE(TakeModelSnapshot() == cube) << c.name;
  }
}

TEST(ColladaReader, TruncatedAndHostileDocumentsLeaveTheModelAsItWas) {
  const std::string good = Document(Geometry("q", kQuadCorners, Triangles(2, "0 1 2 0 2 3")));
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  struct Case {
    const char* what;
    std::string text;
    bool pointsOpen;  // the positions alone are sound
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2), false},
      {"array count beyond its values", Document(Geometry("q", kQuadCorners, Triangles(2, "0 1 2 0 2 3"), 3, 40)),
       false},
      {"negative array count", Document(Geometry("q", kQuadCorners, Triangles(2, "0 1 2 0 2 3"), 3, -5)), false},
      {"a word that is not a number", Replaced(good, "1.000000", "one"), false},
      {"p of four values per corner", Document(Geometry("q", kQuadCorners, Triangles(1, "0 0 0 0 1 1 1 1 2 2 2 2"))),
       true},
      {"p shorter than its count", Document(Geometry("q", kQuadCorners, Triangles(2, "0 1 2 0"))), true},
      {"index outside the geometry", Document(Geometry("q", kQuadCorners, Triangles(1, "0 1 4"))), true},
      {"negative index", Document(Geometry("q", kQuadCorners, Triangles(1, "0 -1 2"))), true},
      {"nested a hundred thousand deep", "<COLLADA>" + deep, false},
  };
  for (const Case& c : cases) {
    const std::string path = Load("hostile.dae", c.text);
    const ModelSnapshot cube = LoadCubeModel();
    EXPECT_FALSE(ImportCOLLADAMesh(path.c_str())) << c.what;
    EXPECT_TRUE(TakeModelSnapshot() == cube) << c.what;
    Ui().Clear();
    EXPECT_EQ(ImportCOLLADAPoints(path.c_str()), c.pointsOpen) << c.what;
    if (!c.pointsOpen) {
      EXPECT_TRUE(TakeModelSnapshot() == cube) << c.what;
      EXPECT_FALSE(Ui().messages.empty()) << c.what;
    }
  }
}

TEST(ColladaWriter, OneObjectLayoutRoundTripAndObjectLayoutWhileUnchanged) {
  LoadCubeModel();
  const ModelSnapshot cube = TakeModelSnapshot();
  const std::string path = TestTempFile("cube.dae");
  ASSERT_TRUE(WriteCOLLADA(path.c_str()));
  const std::string text = ReadTestFile(path);
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<COLLADA xmlns=", 0), 0u);
  EXPECT_NE(text.find("\t\t\t<authoring_tool>ORVScanner v1.4.0</authoring_tool>\n"), std::string::npos);
  EXPECT_NE(text.find("\t\t\t\t\t<float_array id=\"shape0-lib-positions-array\" count=\"24\">-0.5 -0.5 "),
            std::string::npos);
  EXPECT_NE(text.find("\t\t\t\t<triangles count=\"12\">\n"), std::string::npos);
  EXPECT_NE(text.find("\t<library_materials/>\n"), std::string::npos);
  const size_t created = text.find("<created>");
  ASSERT_NE(created, std::string::npos);
  EXPECT_EQ(text.find("</created>") - created - 9, 24u);  // "Sat Feb 28 14:05:09 2015"
  ASSERT_TRUE(ImportCOLLADAMesh(path.c_str()));
  EXPECT_TRUE(TakeModelSnapshot() == cube);

  // Three geometries, unchanged: three materials, effects, geometries and nodes.
  const std::string doc = Document(Geometry("a", kQuadCorners, Triangles(1, "0 1 2")) +
                                   Geometry("b", kQuadCorners, Triangles(2, "0 1 2 0 2 3")) +
                                   Geometry("c", CubeCorners(), Triangles(12, CubeIndices())));
  ASSERT_TRUE(ImportCOLLADAMesh(Load("three.dae", doc).c_str()));
  ASSERT_TRUE(WriteCOLLADA(path.c_str()));
  std::string multi = ReadTestFile(path);
  auto count = [](const std::string& s, const std::string& needle) {
    int n = 0;
    for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(multi, "<material id=\"Material_00"), 3);
  EXPECT_EQ(count(multi, "<effect id="), 3);
  EXPECT_EQ(count(multi, "<geometry id="), 3);
  EXPECT_EQ(count(multi, "<node layer=\"L1\""), 3);
  EXPECT_NE(multi.find("<triangles count=\"2\" material=\"Material_002\">"), std::string::npos);
  // Object indices count from the object's own first vertex.
  EXPECT_NE(multi.find("<p>0 1 2 0 2 3 </p>"), std::string::npos);
  ASSERT_TRUE(ImportCOLLADAMesh(path.c_str()));
  EXPECT_EQ(gVertexCount, 16);
  EXPECT_EQ(gTriangleCount, 15);

  gTriangleCount -= 1;  // any change of the counts: one object
  ASSERT_TRUE(WriteCOLLADA(path.c_str()));
  EXPECT_EQ(count(ReadTestFile(path), "<geometry id="), 1);

  FreeModelArrays();
  gVertexCount = gTriangleCount = 0;
  EXPECT_FALSE(WriteCOLLADA(TestTempFile("none.dae").c_str()));
}

namespace {

// A triangle, (0 0 0) (1 0 0) (0 1 0) unless positions say otherwise, instanced by node "n"
// after its transforms; extra goes into the node after the instance.
std::string PlacedDocument(const std::string& transforms, const std::string& positions = "0 0 0 1 0 0 0 1 0",
                           const std::string& extra = "", const std::string& triangleInputs = "") {
  return "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
         "<library_geometries><geometry id=\"g\"><mesh>\n<source id=\"p\"><float_array id=\"pa\" count=\"9\">" +
         positions +
         "</float_array>\n<technique_common><accessor source=\"#pa\" count=\"3\" stride=\"3\">"
         "<param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" type=\"float\"/>"
         "</accessor></technique_common></source>\n<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/>"
         "</vertices>\n<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>" +
         triangleInputs +
         "<p>0 1 2</p></triangles>\n</mesh></geometry></library_geometries>\n<library_visual_scenes>"
         "<visual_scene id=\"s\"><node id=\"n\">\n" +
         transforms + "\n<instance_geometry url=\"#g\"/>" + extra +
         "</node></visual_scene></library_visual_scenes>\n<scene><instance_visual_scene url=\"#s\"/></scene>\n"
         "</COLLADA>\n";
}

// The document without its scene: only our own reader reads such a file.
std::string SceneLess(std::string text) {
  const size_t from = text.find("<library_visual_scenes>"), to = text.find("</COLLADA>");
  return text.erase(from, to - from);
}

void ExpectOpenedTriangle(const std::string& path, const std::vector<Float3>& corners, const std::string& what) {
  LoadCubeModel();
  Ui().Clear();
  ASSERT_EQ(OpenModelFile(path.c_str(), false), 1) << what;
  EXPECT_TRUE(Ui().messages.empty()) << what << ": " << (Ui().messages.empty() ? "" : Ui().messages[0].text);
  ASSERT_EQ(gVertexCount, 3) << what;
  ASSERT_EQ(gTriangleCount, 1) << what;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(gVertices[i].x, corners[i].x, 1e-5) << what << " corner " << i;
    EXPECT_NEAR(gVertices[i].y, corners[i].y, 1e-5) << what << " corner " << i;
    EXPECT_NEAR(gVertices[i].z, corners[i].z, 1e-5) << what << " corner " << i;
  }
}

// The open fails with one message holding every part of said, and the cube stays.
void ExpectOpenRefused(const std::string& path, const std::vector<std::string>& said, const std::string& what) {
  const ModelSnapshot cube = LoadCubeModel();
  Ui().Clear();
  EXPECT_EQ(OpenModelFile(path.c_str(), false), 0) << what;
  EXPECT_TRUE(TakeModelSnapshot() == cube) << what;
  ASSERT_EQ(Ui().messages.size(), 1u) << what;
  const std::string& text = Ui().messages[0].text;
  for (const std::string& part : said) EXPECT_NE(text.find(part), std::string::npos) << what << ": " << text;
}

}  // namespace

TEST(ColladaOpen, TransformsNoModelHoldsAreRefusedByNameAndNoOtherReaderOpensTheBareTriangles) {
  const std::string kNode = "node \"n\"";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> said;
  } cases[] = {
      {"nan.dae", PlacedDocument("<translate>nan 0 0</translate>"), {"cannot be opened", "translate", kNode, "nan"}},
      {"huge.dae", PlacedDocument("<scale>1e39 1 1</scale>"), {"cannot be opened", "scale", kNode, "1e39"}},
      {"word.dae", PlacedDocument("<translate>5 foo 7</translate>"), {"translate", kNode, "\"foo\""}},
      {"two.dae", PlacedDocument("<translate>5 6</translate>"), {"translate", kNode, "2 numbers, not 3"}},
      {"four.dae", PlacedDocument("<translate>5 0 7 9</translate>"), {"translate", kNode, "4 numbers, not 3"}},
      {"matrix.dae", PlacedDocument("<matrix>1 0 0 5 0 1 0 0 0 0 1 0 0 0</matrix>"),
       {"matrix", kNode, "14 numbers, not 16"}},
      {"rotate.dae", PlacedDocument("<rotate>0 0 1</rotate>"), {"rotate", kNode, "3 numbers, not 4"}},
      {"skew.dae", PlacedDocument("<skew>45 1 0 0 0 1 0</skew>"), {"skew", kNode}},
      // The library reads the text before a comment only, and a number of more digits than it counts as 0.
      {"split.dae", PlacedDocument("<translate>1 2 3<!-- -->4</translate>"), {"translate", kNode, "comment"}},
      {"digits.dae", PlacedDocument("<translate>123456789012345678901 0 0</translate>"),
       {"translate", kNode, "123456789012345678901"}},
      {"commas.dae", PlacedDocument("<translate>1,2,3</translate>"), {"translate", kNode, "\"1,2,3\""}},
      // Each value fits, their product does not.
      {"product.dae", PlacedDocument("<scale>1e20 1 1</scale><scale>1e20 1 1</scale>"), {"not a finite number"}},
      {"array-nan.dae", PlacedDocument("<translate>5 0 0</translate>", "0 0 0 1 nan 0 0 1 0"), {"not a finite number"}},
      // The library cannot resolve a source; our own reader reads no transforms.
      {"unresolved.dae",
       PlacedDocument("<translate>5 0 0</translate>", "0 0 0 1 0 0 0 1 0", "",
                      "<input semantic=\"TEXCOORD\" source=\"#nowhere\" offset=\"0\" set=\"0\"/>"),
       {"Unable to resolve", "translate", kNode}},
  };
  for (const Case& c : cases) ExpectOpenRefused(Load(c.name, c.text), c.said, c.name);
  // The largest float as the own writer prints it ("%.9g" rounds it up, past it as a double) is held.
  LoadCubeModel();
  Ui().Clear();
  ASSERT_EQ(OpenModelFile(Load("largest.dae", PlacedDocument("<scale>1 3.40282347e+38 1</scale>")).c_str(), false), 1);
  EXPECT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
  ASSERT_EQ(gVertexCount, 3);
  EXPECT_NEAR(gVertices[2].y / std::numeric_limits<float>::max(), 1.0f, 1e-6);  // the library's float product
}

// A document of cameras or lights alone was refused as one of a bad format, "Only triangulate
// COLLADA format is supported": it says it holds no geometry, with the library's reason.
TEST(ColladaOpen, ADocumentOfNoGeometrySaysSo) {
  const std::string cameras =
      "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
      "<library_cameras><camera id=\"c\"><optics><technique_common><perspective><yfov>45</yfov><znear>1</znear>"
      "<zfar>100</zfar></perspective></technique_common></optics></camera></library_cameras>\n"
      "<library_visual_scenes><visual_scene id=\"s\"><node id=\"n\"><instance_camera url=\"#c\"/></node>"
      "</visual_scene></library_visual_scenes>\n<scene><instance_visual_scene url=\"#s\"/></scene>\n</COLLADA>\n";
  ExpectOpenRefused(Load("cameras.dae", cameras), {"it holds no geometry", "Assimp: "}, "cameras");
}

TEST(ColladaOpen, ARotationTurnsAboutItsUnitAxisAndAboutAZeroAxisNotAtAll) {
  const std::vector<Float3> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  struct Case {
    const char* name;
    std::string transforms;
    std::vector<Float3> corners;
  } cases[] = {
      {"zero.dae", "<translate>5 0 0</translate><rotate>0 0 0 90</rotate>", {{5, 0, 0}, {6, 0, 0}, {5, 1, 0}}},
      {"zero-half.dae", "<rotate>0 0 0 180</rotate>", kTriangle},
      {"long.dae", "<rotate>0 0 2 90</rotate>", {{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}}},
      {"short.dae", "<rotate>0 0 0.5 -90</rotate>", {{0, 0, 0}, {0, -1, 0}, {1, 0, 0}}},
      {"unit.dae", "<translate>5 6 7</translate><rotate>0 0 1 90</rotate>", {{5, 6, 7}, {5, 7, 7}, {4, 6, 7}}},
  };
  for (const Case& c : cases) ExpectOpenedTriangle(Load(c.name, PlacedDocument(c.transforms)), c.corners, c.name);
}

TEST(ColladaOpen, TransformsAreReadAsTheLibraryReadsTheirXmlText) {
  const std::string kFree = "<extra><technique profile=\"other\"><scale>none</scale><skew>1</skew>"
                            "<node id=\"x\"><translate>none</translate></node></technique></extra>";
  struct Case {
    const char* name;
    std::string text;
    std::vector<Float3> corners;
  } cases[] = {
      // A decimal-comma exporter writes every number so; the library takes the comma as the point.
      {"comma.dae", PlacedDocument("<translate>10,500000 0,000000 0,000000</translate>"),
       {{10.5f, 0, 0}, {11.5f, 0, 0}, {10.5f, 1, 0}}},
      {"comma-all.dae",
       PlacedDocument("<scale>2,5 1,0 1,0</scale><rotate>0,0 0,0 1,0 90,000000</rotate>",
                      "0,000000 0,000000 0,000000 1,000000 0,000000 0,000000 0,000000 1,000000 0,000000"),
       {{0, 0, 0}, {0, 1, 0}, {-2.5f, 0, 0}}},
      // A number below any float is 0 for the library.
      {"tiny.dae", PlacedDocument("<translate>1 1e-99999 0</translate>"), {{1, 0, 0}, {2, 0, 0}, {1, 1, 0}}},
      {"comment.dae", PlacedDocument("<translate><!-- x y z -->1 2 3</translate>"), {{1, 2, 3}, {2, 2, 3}, {1, 3, 3}}},
      {"cdata.dae", PlacedDocument("<translate><![CDATA[1 2 3]]></translate>"), {{1, 2, 3}, {2, 2, 3}, {1, 3, 3}}},
      {"reference.dae", PlacedDocument("<translate>1&#32;2&#x20;3</translate>"), {{1, 2, 3}, {2, 2, 3}, {1, 3, 3}}},
      // Free content of a node is no transform of it, also not that of a node inside it.
      {"extra.dae", PlacedDocument("<translate>1 2 3</translate>", "0 0 0 1 0 0 0 1 0", kFree),
       {{1, 2, 3}, {2, 2, 3}, {1, 3, 3}}},
      // The axis made a unit axis also behind a comment.
      {"rotate-comment.dae", PlacedDocument("<rotate><!-- about z -->0 0 2 90</rotate>"),
       {{0, 0, 0}, {0, 1, 0}, {-1, 0, 0}}},
  };
  for (const Case& c : cases) ExpectOpenedTriangle(Load(c.name, c.text), c.corners, c.name);
}

TEST(ColladaOpen, OurOwnReaderOpensADocumentOnlyAsWritten) {
  // Without the library (it could not be started, as in the fuzz builds) our own reader
  // is tried: it reads no transforms or instances, and no number a model cannot hold.
  const std::string saved = gImportHelperPath;
  gImportHelperPath = TestTempFile("no-such-helper");
  const std::vector<Float3> kTriangle = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  ExpectOpenedTriangle(Load("bare.dae", PlacedDocument("")), kTriangle, "bare");
  ExpectOpenedTriangle(Load("identity.dae", PlacedDocument("<translate>0 0 0</translate><rotate>0 0 0 90</rotate>"
                                                           "<rotate>1 0 0 0</rotate><scale>1 1 1</scale>"
                                                           "<matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>")),
                       kTriangle, "identity");
  ExpectOpenedTriangle(Load("sceneless.dae", SceneLess(PlacedDocument(""))), kTriangle, "scene-less");
  ExpectOpenedTriangle(Load("free.dae", PlacedDocument("<translate>0,0 0,000 ,0</translate>", "0 0 0 1 0 0 0 1 0",
                                                       "<extra><technique profile=\"other\"><scale>none</scale>"
                                                       "<instance_node url=\"#n\"/></technique></extra>")),
                       kTriangle, "identity in decimal commas, free content");
  // The largest float as the own writer prints it.
  const float kLargest = std::numeric_limits<float>::max();
  ExpectOpenedTriangle(Load("largest.dae", SceneLess(PlacedDocument("", "0 0 0 1 0 0 0 3.40282347e+38 0"))),
                       {{0, 0, 0}, {1, 0, 0}, {0, kLargest, 0}}, "largest float");
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> said;
  } cases[] = {
      {"placed.dae", PlacedDocument("<translate>5 0 0</translate>"), {"translate", "node \"n\"", "could not be started"}},
      {"turned.dae", PlacedDocument("<rotate>0 0 1 90</rotate>"), {"rotate", "node \"n\""}},
      {"matrix.dae", PlacedDocument("<matrix>1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1</matrix>"), {"matrix", "node \"n\""}},
      {"instanced.dae", PlacedDocument("", "0 0 0 1 0 0 0 1 0", "<instance_node url=\"#n\"/>"), {"instance_node"}},
      {"twice.dae", PlacedDocument("", "0 0 0 1 0 0 0 1 0", "<instance_geometry url=\"#g\"/>"), {"#g"}},
      {"array-nan.dae", SceneLess(PlacedDocument("", "0 0 0 1 nan 0 0 1 0")), {"nan", "pa"}},
      {"array-huge.dae", SceneLess(PlacedDocument("", "0 0 0 1 1e39 0 0 1 0")), {"1e39", "pa"}},
  };
  for (const Case& c : cases) ExpectOpenRefused(Load(c.name, c.text), c.said, c.name);
  // Map coordinates finer than the model's floats hold are told over the model read, also of the points
  // of a document without triangle lists, which the reader centres: where the file put them.
  const std::string far = SceneLess(PlacedDocument(
      "", "500000.123 4000000.125 100.1 500030.123 4000000.125 100.1 500000.123 4000030.125 100.1"));
  const std::string farPoints = Replaced(Replaced(far, "<triangles count=\"1\">", "<polylist count=\"1\">"),
                                         "<p>0 1 2</p></triangles>", "<vcount>3</vcount><p>0 1 2</p></polylist>");
  for (const std::string& text : {far, farPoints}) {
    LoadCubeModel();
    Ui().Clear();
    ASSERT_EQ(OpenModelFile(Load("far.dae", text).c_str(), false), 1);
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_TRUE(Ui().HasMessage("Warning", "(up to 4000030) keep steps of 0.25. Its points moved by up to 0.125"))
        << Ui().messages[0].text;
  }
  gImportHelperPath = saved;
}

TEST(ColladaOpen, FilesOfADecimalCommaExporterOpenWithEachPartInPlace) {
  const std::string folder = "/usr/share/assimp/models/Collada/";
  if (!std::ifstream(folder + "teapots.DAE")) GTEST_SKIP() << "the Debian package assimp-testmodels is not installed";
  // Each part's box as the library places it (its unit of 0.01 m and z-up axis applied).
  struct Box {
    Float3 low, high;
  };
  struct Case {
    const char* file;
    int trianglesEach;
    std::vector<Box> parts;
  } cases[] = {
      {"teapots.DAE",
       992,
       {{{-0.455227f, 0, -0.579635f}, {0.551274f, 0.49322f, 0.0466758f}},
        {{-0.318129f, 0, 0.215397f}, {0.469749f, 0.386087f, 0.705666f}},
        {{-0.430597f, 0.199616f, 0.148546f}, {-0.126894f, 0.34844f, 0.33753f}}}},
      {"earthCylindrical.DAE", 1920, {{{-0.422755f, -0.346932f, -0.3574f}, {0.331835f, 0.346932f, 0.495714f}}}},
  };
  for (const Case& c : cases) {
    LoadCubeModel();
    Ui().Clear();
    ASSERT_EQ(OpenModelFile((folder + c.file).c_str(), false), 1) << c.file;
    EXPECT_TRUE(Ui().messages.empty()) << c.file << ": " << (Ui().messages.empty() ? "" : Ui().messages[0].text);
    const int parts = static_cast<int>(c.parts.size());
    ASSERT_EQ(gImportedObjectCount, parts) << c.file;
    EXPECT_EQ(gTriangleCount, parts * c.trianglesEach) << c.file;
    int first = 0;
    for (int k = 0; k < parts; ++k) {
      const int count = gImportedObjects[k].vertexCount;
      ASSERT_LE(first + count, gVertexCount) << c.file;
      Float3 low = gVertices[first], high = gVertices[first];
      for (int i = first; i < first + count; ++i) {
        const Float3& v = gVertices[i];
        low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
        high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
      }
      first += count;
      const Box& want = c.parts[static_cast<size_t>(k)];
      const float got[6] = {low.x, low.y, low.z, high.x, high.y, high.z};
      const float expected[6] = {want.low.x, want.low.y, want.low.z, want.high.x, want.high.y, want.high.z};
      for (int a = 0; a < 6; ++a) EXPECT_NEAR(got[a], expected[a], 1e-4) << c.file << " part " << k << " bound " << a;
    }
  }
}
