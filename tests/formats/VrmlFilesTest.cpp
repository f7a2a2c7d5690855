// VRML 1.0, Inventor, VRML 2.0 and X3D: the own scanners, the scene-graph import,
// the four writers read back, and files that must leave the open model alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/lifecycle/Lifecycle.h"
#include "app/model/Model.h"
#include "formats/AppendModel.h"
#include "formats/ImportedObjects.h"
#include "formats/ModelFiles.h"
#include "formats/Readers.h"
#include "formats/SceneGraphFiles.h"
#include "formats/VrmlFiles.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

// Tests the VRML 1.0, Inventor, VRML 2.0/VRML97 and X3D readers and writers by writing small scene
// texts to temporary files, opening or appending them, and checking the global model arrays
// (gVertices, gTriangles, gVertexColors, gImportedObjectCount, the bounding box) and the messages
// the recording UI received. Most cases first load the cube model and take a snapshot, so a
// refused file can be shown to leave that model exactly as it was. Successful cases check counts,
// index triples, colours and boxes against values worked out from the texts. The helpers compare
// geometry, colours and boxes, build deep or self-multiplying scenes, and check that opening and
// appending both refuse a file with one message. kTwoShapes holds a red triangle and a blue quad,
// 3 + 4 = 7 points and 1 + 2 = 3 triangles, with a shape inside a comment that must not be read.
const char* const kTwoShapes =
    "#VRML V2.0 utf8\n"
    "# Shape { coord Coordinate { point [ 9 9 9 ] } } in a comment is no shape\n"
    "Group { children [\n"
    "  Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
    "    geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex [ 0 1 2 -1 ] } }\n"
    "  Shape{ appearance Appearance { material Material { diffuseColor 0 0 1 } }\n"
    "    geometry IndexedFaceSet { coord Coordinate { point [ 0 0 1, 1 0 1, 1 1 1, 0 1 1 ] }\n"
    "      coordIndex [ 0 1 2 -1 0 2 3 -1 ] } }\n"
    "] }\n";

// Compares only the red, green and blue components, to within 1e-6; alpha is not checked. `what`
// labels any failure so the case in a loop can be told apart.
void ExpectColor(const ColorRGBA& c, float r, float g, float b, const std::string& what) {
  EXPECT_NEAR(c.r, r, 1e-6) << what;
  EXPECT_NEAR(c.g, g, 1e-6) << what;
  EXPECT_NEAR(c.b, b, 1e-6) << what;
}

// Six decimals in the files: positions come back within their rounding.
void ExpectSameGeometry(const ModelSnapshot& expected, const std::string& what) {
  // The counts are asserted first, so the loops below index only within both the model arrays and
  // the snapshot. A failed ASSERT in a void helper returns from the helper only; the calling test
  // goes on.
  ASSERT_EQ(gVertexCount, expected.vertexCount) << what;
  ASSERT_EQ(gTriangleCount, expected.triangleCount) << what;
  for (int i = 0; i < gVertexCount; ++i) {
    EXPECT_NEAR(gVertices[i].x, expected.vertices[i].x, 1e-5) << what << " vertex " << i;
    EXPECT_NEAR(gVertices[i].y, expected.vertices[i].y, 1e-5) << what << " vertex " << i;
    EXPECT_NEAR(gVertices[i].z, expected.vertices[i].z, 1e-5) << what << " vertex " << i;
  }
  // Indices are compared exactly and in order, so a reader must keep the face order and the point
  // numbering it wrote.
  for (int i = 0; i < gTriangleCount; ++i) {
    EXPECT_EQ(gTriangles[i].v0, expected.triangles[i].v0) << what << " triangle " << i;
    EXPECT_EQ(gTriangles[i].v1, expected.triangles[i].v1) << what << " triangle " << i;
    EXPECT_EQ(gTriangles[i].v2, expected.triangles[i].v2) << what << " triangle " << i;
  }
}

// Checks only the index triples, in order, not the positions they refer to; the count is asserted
// first for the same bounds reason as in ExpectSameGeometry.
void ExpectTriangles(const std::vector<Int3>& expected, const std::string& what) {
  ASSERT_EQ(gTriangleCount, static_cast<int>(expected.size())) << what;
  for (int i = 0; i < gTriangleCount; ++i) {
    EXPECT_EQ(gTriangles[i].v0, expected[i].v0) << what << " " << i;
    EXPECT_EQ(gTriangles[i].v1, expected[i].v1) << what << " " << i;
    EXPECT_EQ(gTriangles[i].v2, expected[i].v2) << what << " " << i;
  }
}

}  // namespace

// If the second list were used, there would be 3 points with x values 5, 6 and 7. The expected 4
// vertices, with gVertices[3].x == 1 from the point "1 1 0", can only come from the first list.
TEST(VrmlFiles, Vrml1TakesTheFirstCoordinate3AndTheNextFaceSet) {
  // The second Coordinate3 is passed over while the face set is looked for.
  const std::string file =
      "#VRML V1.0 ascii\nSeparator {\n Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] }\n"
      " Coordinate3 { point [ 5 5 5, 6 6 6, 7 7 7 ] }\n"
      " IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 1, 3, 2, -1 ] }\n}\n";
  // OpenModelFile returns a value that tests treat as success when non-zero and as refusal when it
  // is 0.
  ASSERT_TRUE(OpenModelFile(WriteTestFile("two-coords.wrl", file).c_str(), false));
  EXPECT_EQ(gImportedObjectCount, 1);
  ASSERT_EQ(gVertexCount, 4);
  EXPECT_EQ(gVertices[3].x, 1.0f);
  ExpectTriangles({{0, 1, 2}, {1, 3, 2}}, "vrml1");
}

// The quad 0 1 2 3 fans from its first corner into (0,1,2) and (0,2,3). A face list that stops
// without a closing -1 still gives its last face.
TEST(VrmlFiles, PolygonsAreFannedAndTheLastFaceMayEndWithTheList) {
  // When hexagon is null, triangles holds the exact expected output. Otherwise the shared hexagon
  // check is used, and crosses tells whether a warning must appear.
  struct Case {
    const char* name;
    std::string file;
    std::vector<Int3> triangles;
    const char* hexagon = nullptr;  // a NotchedHexagonCases face: cut inside itself, or fanned and told
    bool crosses = false;
  };
  // In the pentagon case the points are written without commas, and the face "0 1 -1" has only two
  // corners. The expected three fan triangles show that such a face adds nothing.
  std::vector<Case> cases = {
      {"quads.wrl",
       "#VRML V1.0 ascii\nCoordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0, 2 0 0 ] }\n"
       "IndexedFaceSet { coordIndex [ 0, 1, 2, 3, -1, 1, 4, 2, -1 ] }\n",
       {{0, 1, 2}, {0, 2, 3}, {1, 4, 2}}},
      {"open-end.iv",
       "#Inventor V2.1 ascii\nSeparator { Coordinate3 { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n"
       "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 0, 2, 3 ] } }\n",
       {{0, 1, 2}, {0, 2, 3}}},
      {"pentagon.wrl",
       "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 0 0 2 1 0 1 2 0 0 1 0 ] }\n"
       "coordIndex [ 0 1 2 3 4 -1 0 1 -1 ] } }\n",
       {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
      // The scene graph reads this one (the fields in another order than the scanner expects).
      {"graph-open-end.wrl",
       "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coordIndex [ 0 1 2 -1 3 2 1 ]\n"
       "coord Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] } } }\n",
       {{0, 1, 2}, {3, 2, 1}}},
  };
  // A polygon that is not convex was fanned too: triangles over its notch, one facing the other way.
  // VRML 1.0 and Inventor by our scanner, VRML97 and X3D by the scene graph.
  for (const PolygonCase& p : NotchedHexagonCases()) {
    // Each notched hexagon from the fixture is written in all four formats, so every reader must
    // handle the same polygon the same way.
    std::string points, corners;
    for (const Float3& v : p.points) {
      char text[96];
      // %.9g gives nine significant digits, enough for every float to read back to the same value,
      // so the points match the fixture exactly.
      std::snprintf(text, sizeof text, "%.9g %.9g %.9g, ", v.x, v.y, v.z);
      points += text;
    }
    // Each index is followed by a space, so the "-1" or closing bracket can be appended directly.
    for (int k : p.face) corners += std::to_string(k) + " ";
    // VRML 1.0 form: the face is closed with -1.
    cases.push_back({"hexagon.wrl", "#VRML V1.0 ascii\nCoordinate3 { point [ " + points + "] }\n"
                     "IndexedFaceSet { coordIndex [ " + corners + "-1 ] }\n", {}, p.what, p.crosses});
    // Inventor form: no -1, so the face must be taken from the open end of the list.
    cases.push_back({"hexagon.iv", "#Inventor V2.1 ascii\nSeparator { Coordinate3 { point [ " + points + "] }\n"
                     "IndexedFaceSet { coordIndex [ " + corners + "] } }\n", {}, p.what, p.crosses});
    // VRML97 form, read by the scene graph.
    cases.push_back({"hexagon97.wrl", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [ " +
                     points + "] }\ncoordIndex [ " + corners + "-1 ] } }\n", {}, p.what, p.crosses});
    // The X3D copy of the point text has its commas turned into spaces, so the point attribute is
    // a plain run of numbers.
    std::string x3d = points;
    for (char& ch : x3d) if (ch == ',') ch = ' ';
    cases.push_back({"hexagon.x3d", "<?xml version=\"1.0\"?>\n<X3D><Scene><Shape><IndexedFaceSet coordIndex=\"" + corners +
                     "-1\"><Coordinate point=\"" + x3d + "\"/></IndexedFaceSet></Shape></Scene></X3D>\n", {}, p.what,
                     p.crosses});
  }
  // The cube is reloaded and the UI cleared for every case, so the message count below belongs to
  // this file alone.
  for (const Case& c : cases) {
    LoadCubeModel();
    Ui().Clear();
    // The label joins the file name to the hexagon's description, so a failure names both the
    // format and the polygon.
    const std::string what = c.hexagon ? std::string(c.name) + ": " + c.hexagon : std::string(c.name);
    ASSERT_TRUE(OpenModelFile(WriteTestFile(c.name, c.file).c_str(), false)) << what;
    if (!c.hexagon) {
      ExpectTriangles(c.triangles, c.name);
      continue;
    }
    // The expected cut is checked by the shared fixture; the first argument is passed as 0 for
    // every case here.
    ExpectHexagonCut(0, c.crosses, what);
    // Exactly one message when the face crosses itself, and none for a plain notched face.
    EXPECT_EQ(Ui().messages.size(), c.crosses ? 1u : 0u) << what;
    if (c.crosses) {
      EXPECT_TRUE(Ui().HasMessage("Warning", kCrossingFaceWarning)) << what;
    }
  }
}

// The third shape's colour has a bad word in place of its blue value, and the fourth shape's
// points come by USE. Only three objects are expected, so the USE shape is skipped.
TEST(VrmlFiles, Vrml2ShapesTakeTheirColoursAndSkipCommentsAndUses) {
  // The own VRML 2.0 scanner (the scene graph is tried before it in the .wrl row).
  const std::string file = std::string(kTwoShapes) +
                           "Shape { appearance Appearance { material Material { diffuseColor 1 0 bad } }\n"
                           "  geometry IndexedFaceSet { coord Coordinate { point [ 0 0 2 1 0 2 0 1 2 ] }\n"
                           "  coordIndex [ 0 1 2 -1 ] } }\n"
                           "Shape { geometry IndexedFaceSet { coord USE Elsewhere coordIndex [ 0 1 2 -1 ] } }\n";
  // The own scanner is called directly. The three flags are the same in every call here.
  ASSERT_TRUE(ImportVRMLFile(WriteTestFile("shapes.wrl", file).c_str(), false, false, true));
  // Three objects of 3 + 4 + 3 = 10 points and 1 + 2 + 1 = 4 triangles; the commented shape with
  // point 9 9 9 would have changed both counts.
  ASSERT_EQ(gImportedObjectCount, 3);
  ASSERT_EQ(gVertexCount, 10);
  ASSERT_EQ(gTriangleCount, 4);
  EXPECT_EQ(gTriangles[1].v0, 3);  // the second object's indices follow the first's points
  ASSERT_TRUE(gVertexColors);
  ExpectColor(gVertexColors[0], 1, 0, 0, "first");
  // Vertex 3 is the first point of the blue quad, which starts after the triangle's 3 points.
  ExpectColor(gVertexColors[3], 0, 0, 1, "second");
  // Vertex 7 = 3 + 4 is the first point of the third shape. The expected (1, 0, 0.9) keeps the two
  // numbers read before the bad word, and blue comes out as 0.9.
  ExpectColor(gVertexColors[7], 1, 0, 0.9f, "partial colour");
}

// With two shapes and no materials, vertex colours are still made, taken from a palette.
TEST(VrmlFiles, ShapesWithoutColourTakeThePalette) {
  const std::string file =
      "#VRML V2.0 utf8\n"
      "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 0 0 0 1 0 ] } coordIndex [ 0 1 2 -1 ] } }\n"
      "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 1 1 0 1 0 1 1 ] } coordIndex [ 0 1 2 -1 ] } }\n";
  ASSERT_TRUE(ImportVRMLFile(WriteTestFile("plain.wrl", file).c_str(), false, false, true));
  ASSERT_EQ(gImportedObjectCount, 2);
  ASSERT_TRUE(gVertexColors);
  // The first shape gets palette entry 0, expected as grey 0.6.
  ExpectColor(gVertexColors[0], 0.6f, 0.6f, 0.6f, "palette entry 0");
}

// Each writer's output must start with the given header text, then open back to the same points
// and triangles.
TEST(VrmlFiles, EveryWriterReadsBack) {
  MeshData mesh = MakeUnitCube();
  // The cube is scaled, shifted and mirrored in z, so the coordinates are not just 0 and 1. For
  // example, x = 1 becomes 1.5 and y = 0 becomes 0.125, which tests the written decimals.
  for (Float3& v : mesh.vertices) v = Float3{v.x * 2.5f - 1.0f, v.y + 0.125f, -v.z * 3.0f};
  struct Case {
    const char* name;
    bool (*write)(const char*);
    const char* head;
  } cases[] = {
      {"round.wrl", WriteVRML1, "#VRML V1.0 ascii\n# Created by ORVScanner v1.4.0\nSeparator {\n"},
      {"round.iv", WriteInventor, "#Inventor V2.1 ascii \n# Created by ORVScanner v1.4.0\n \nSeparator { \n \tShapeHints"},
      {"round2.wrl", WriteVRML2, "#VRML V2.0 utf8\n# Created by ORVScanner v1.4.0\nGroup {\n\tchildren [\n\t\tShape {\n"},
      {"round.x3d", WriteX3D, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D>\n   <head>\n"},
  };
  // The model is loaded from the mesh before each write, because the previous round trip left the
  // cube loaded.
  for (const Case& c : cases) {
    LoadIntoModel(mesh);
    const ModelSnapshot written = TakeModelSnapshot();
    const std::string path = TestTempFile(c.name);
    ASSERT_TRUE(c.write(path.c_str())) << c.name;
    // rfind(head, 0) can only match at position 0, so this checks that the file starts with head.
    EXPECT_EQ(ReadTestFile(path).rfind(c.head, 0), 0u) << c.name;
    // Loading the cube before the read means a reader that did nothing would fail the geometry
    // comparison.
    LoadCubeModel();
    ASSERT_TRUE(OpenModelFile(path.c_str(), false)) << c.name;
    ExpectSameGeometry(written, c.name);
    EXPECT_EQ(gImportedObjectCount, 1) << c.name;
    EXPECT_EQ(gVertexColors, nullptr) << c.name;  // one object: no colours
  }
  // Nothing to write: false, no file.
  ResetSystem(true);
  // After ResetSystem(true) empties the model, writing must return false; here for VRML 1.0 and
  // X3D.
  EXPECT_FALSE(WriteVRML1(TestTempFile("empty.wrl").c_str()));
  EXPECT_FALSE(WriteX3D(TestTempFile("empty.x3d").c_str()));
}

// A model opened from kTwoShapes is written as one Shape per object, each with its own material
// colour. The text is then read back by both readers.
TEST(VrmlFiles, Vrml2WritesObjectsWithTheirColoursUntilTheModelIsEdited) {
  ASSERT_TRUE(OpenModelFile(WriteTestFile("two.wrl", kTwoShapes).c_str(), false));
  ASSERT_EQ(gImportedObjectCount, 2);
  const ModelSnapshot imported = TakeModelSnapshot();
  const std::string path = TestTempFile("objects.wrl");
  ASSERT_TRUE(WriteVRML2(path.c_str()));
  const std::string text = ReadTestFile(path);
  // The colours are written in the short form "1 0 0", ending at the line end.
  EXPECT_NE(text.find("diffuseColor 1 0 0\n"), std::string::npos);
  EXPECT_NE(text.find("diffuseColor 0 0 1\n"), std::string::npos);
  // The second shape's indices count from its own points.
  EXPECT_NE(text.find("coordIndex [\n\t\t\t\t0, 1, 2, -1\n\t\t\t\t0, 2, 3, -1\n"), std::string::npos);
  // The own scanner reads the file back: the same geometry, and vertex 4 lies in the second
  // object, blue.
  LoadCubeModel();
  ASSERT_TRUE(ImportVRMLFile(path.c_str(), false, false, true));
  ExpectSameGeometry(imported, "own reader");
  ExpectColor(gVertexColors[4], 0, 0, 1, "own reader");
  // The scene graph reader gives the same geometry, and vertex 0 keeps red.
  LoadCubeModel();
  ASSERT_TRUE(ImportSceneGraphFile(path.c_str()));
  ExpectSameGeometry(imported, "scene graph");
  ExpectColor(gVertexColors[0], 1, 0, 0, "scene graph");

  // An edit that changed the counts: one grey shape.
  gTriangleCount -= 1;
  // After the triangle count was lowered by one, the counts no longer match the imported objects.
  // The writer then writes a single shape in grey 0.9.
  ASSERT_TRUE(WriteVRML2(path.c_str()));
  const std::string single = ReadTestFile(path);
  EXPECT_NE(single.find("diffuseColor 0.9 0.9 0.9\n"), std::string::npos);
  // The first and last "Shape {" found at the same place means the text has one shape; the grey
  // check above shows there is at least one.
  EXPECT_EQ(single.find("Shape {"), single.rfind("Shape {"));
}

// An X3D scene with a shape under a Transform, a Box shape, a second face set reusing the first
// one's points by USE, and a ROUTE. Only the two face sets become objects.
TEST(VrmlFiles, X3dShapesWithMaterialsBecomeColouredObjects) {
  const std::string file =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE X3D PUBLIC \"ISO//Web3D//DTD X3D 3.2//EN\" \"http://www.web3d.org/specifications/x3d-3.2.dtd\">\n"
      "<X3D profile=\"Interchange\" version=\"3.2\"><head><meta name=\"title\" content=\"two\"/></head><Scene>\n"
      "<Transform translation=\"1 2 3\"><Shape><Appearance><Material diffuseColor=\"0 1 0\"/></Appearance>\n"
      "<IndexedFaceSet coordIndex=\"0 1 2 -1\"><Coordinate DEF=\"P\" point=\"0 0 0, 1 0 0, 0 1 0\"/></IndexedFaceSet>"
      "</Shape></Transform>\n"
      "<Shape><Box size=\"1 1 1\"/></Shape>\n"
      "<Shape><Appearance><Material diffuseColor=\"1 1 0\"/></Appearance>\n"
      "<IndexedFaceSet coordIndex=\"2 1 0\"><Coordinate USE=\"P\"/></IndexedFaceSet></Shape>\n"
      "<ROUTE fromNode=\"a\" fromField=\"b\" toNode=\"c\" toField=\"d\"/>\n"
      "</Scene></X3D>\n";
  ASSERT_TRUE(OpenModelFile(WriteTestFile("two.x3d", file).c_str(), false));
  ASSERT_EQ(gImportedObjectCount, 2);  // the Box shape is passed over
  ASSERT_EQ(gVertexCount, 6);
  // The second face set "2 1 0" gets its own copy of the 3 points at 3..5, so its indices become
  // 3+2, 3+1, 3+0 = (5,4,3). A face without -1 at the end of the list is still read.
  ExpectTriangles({{0, 1, 2}, {5, 4, 3}}, "x3d");
  // The Transform's translation is not checked here; only the colours from the two Material nodes
  // are.
  ExpectColor(gVertexColors[0], 0, 1, 0, "green");
  ExpectColor(gVertexColors[5], 1, 1, 0, "yellow");

  // A VRML97 scene with a Box beside a face set reads the face set.
  const std::string boxed =
      "#VRML V2.0 utf8\nDEF Ball Shape { geometry Sphere { radius 2 } }\n"
      "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 0 0 0 1 0 ] } coordIndex [ 0 1 2 -1 ] } }\n";
  // The scene graph is called directly on a VRML97 file whose DEF'd Sphere shape is passed over;
  // only the face set's one triangle is read.
  ASSERT_TRUE(ImportSceneGraphFile(WriteTestFile("boxed.wrl", boxed).c_str()));
  EXPECT_EQ(gTriangleCount, 1);
}

TEST(VrmlFiles, AUtf8ByteOrderMarkBeforeTheHeaderIsAccepted) {
  const std::string body = "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }\n";
  // The Inventor body has its nodes at the top level, with no Separator; the bytes before the
  // header must not cause a refusal.
  ASSERT_TRUE(OpenModelFile(WriteTestFile("bom.iv", "\xEF\xBB\xBF#Inventor V2.1 ascii\n" + body).c_str(), false));
  EXPECT_EQ(gTriangleCount, 1);
  // The X3D text uses single-quoted attributes, and its face list has no closing -1.
  ASSERT_TRUE(OpenModelFile(WriteTestFile("bom.x3d", "\xEF\xBB\xBF<X3D><Scene><Shape><IndexedFaceSet coordIndex='0 1 2'>"
                                                     "<Coordinate point='0 0 0 1 0 0 0 1 0'/></IndexedFaceSet>"
                                                     "</Shape></Scene></X3D>").c_str(), false));
  EXPECT_EQ(gTriangleCount, 1);
}

// Every file here is refused: 0 from OpenModelFile, the cube unchanged, one message and no
// shutdown request.
TEST(VrmlFiles, RefusedFilesLeaveTheModel) {
  const std::string points = "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n";
  const std::string shapeHead = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 0 0 0 1 0 ] }\n";
  struct Case {
    const char* name;
    std::string file;
    // Left empty, only the general rules are checked; when set, the text must appear in an Error
    // message both on open and on append.
    const char* said = "";  // words of the message, when they matter
  } cases[] = {
      // The header is checked before the model is touched.
      {"wrong-header.iv", "#VRML V2.0 utf8\n" + points + "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }\n"},
      // Inventor of another version, or binary, was refused with the generic message.
      {"inventor-2.0.iv", "#Inventor V2.0 ascii\n" + points + "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }\n",
       "The file cannot be used: it is Inventor V2.0, and the program reads Inventor V2.1 text files "
       "(\"#Inventor V2.1 ascii\")."},
      {"inventor-1.0.iv", "#Inventor V1.0 ascii\n" + points, "it is Inventor V1.0, and the program reads Inventor V2.1"},
      {"inventor-binary.iv", "#Inventor V2.1 binary\n" + std::string("\0\0\0\x05", 4),
       "it is binary Inventor V2.1, and the program reads Inventor V2.1 text files"},
      {"one-word.iv", "#Inventor"},
      {"empty.wrl", ""},
      {"unterminated-points.iv", "#Inventor V2.1 ascii\nCoordinate3 { point [ 0 0 0, 1 0 0, 0 1"},
      {"unterminated-list.wrl", "#VRML V1.0 ascii\n" + points + "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 0, 1"},
      {"no-bracket.wrl", "#VRML V1.0 ascii\nCoordinate3 { point "},
      {"huge-index.wrl", "#VRML V1.0 ascii\n" + points + "IndexedFaceSet { coordIndex [ 0, 1, 99999999999999999999, -1 ] }\n"},
      {"outside.iv", "#Inventor V2.1 ascii\n" + points + "IndexedFaceSet { coordIndex [ 0, 1, 3, -1 ] }\n"},
      {"negative.wrl", "#VRML V1.0 ascii\n" + points + "IndexedFaceSet { coordIndex [ 0, -2, 1, -1 ] }\n"},
      {"bad-point.wrl", "#VRML V1.0 ascii\nCoordinate3 { point [ 0 0 0, 1 x 0 ] }\n"},
      {"shape-outside.wrl", shapeHead + "coordIndex [ 0 1 7 -1 ] } }\n"},
      {"shape-unterminated.wrl", shapeHead + "coordIndex [ 0 1 2 -1 "},
      {"shape-fraction.wrl", shapeHead + "coordIndex [ 0 1 2.5 -1 ] } }\n"},
      {"two-point-faces.wrl", shapeHead + "coordIndex [ 0 1 -1 ] } }\n"},
      {"only-box.wrl", "#VRML V2.0 utf8\nShape { geometry Box { } }\n"},
      {"quads-no-points.wrl", "#VRML V1.0 ascii\nIndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }\n"},
      {"x3d-outside.x3d", "<X3D><Scene><Shape><IndexedFaceSet coordIndex='0 1 5'><Coordinate point='0 0 0 1 0 0 0 1 0'/>"
                          "</IndexedFaceSet></Shape></Scene></X3D>"},
      {"x3d-broken.x3d", "<X3D><Scene><Shape><IndexedFaceSet coordIndex='0 1 2'>"},
      {"x3d-unknown-use.x3d", "<X3D><Scene><Shape><IndexedFaceSet coordIndex='0 1 2'><Coordinate USE='nothing'/>"
                              "</IndexedFaceSet></Shape></Scene></X3D>"},
      {"x3d-entity.x3d", "<?xml version='1.0'?><!DOCTYPE X3D [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'>"
                         "<!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'><!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'>"
                         "<!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>]><X3D><Scene>&e;</Scene></X3D>"},
      {"not-x3d.x3d", "<svg><Scene/></svg>"},
  };
  // For each case the cube is loaded fresh and its snapshot kept; "before" is compared after both
  // attempts.
  for (const Case& c : cases) {
    const ModelSnapshot before = LoadCubeModel();
    Ui().Clear();
    // This loop passes true as the second argument, where most other tests pass false.
    EXPECT_EQ(OpenModelFile(WriteTestFile(c.name, c.file).c_str(), true), 0) << c.name;
    // A refused file must not leave a partial import: the whole model snapshot must still be
    // equal.
    EXPECT_TRUE(TakeModelSnapshot() == before) << c.name;
    EXPECT_EQ(Ui().messages.size(), 1u) << c.name;  // said once
    // A refusal is told to the user; it must not ask the program to shut down.
    EXPECT_TRUE(Ui().shutdowns.empty()) << c.name;
    // Cases without message words stop here; only the Inventor version cases go on to the append
    // check.
    if (!*c.said) continue;
    EXPECT_TRUE(Ui().HasMessage("Error", c.said)) << c.name;
    Ui().Clear();
    // The same file, found again by its test name, is appended. The append must fail with the same
    // single Error message and leave the cube alone.
    EXPECT_FALSE(AppendModelFile(TestTempFile(c.name).c_str())) << c.name;
    EXPECT_TRUE(TakeModelSnapshot() == before) << c.name;
    EXPECT_EQ(Ui().messages.size(), 1u) << c.name;
    EXPECT_TRUE(Ui().HasMessage("Error", c.said)) << c.name << ", appended";
  }
}

// The two shapes go after the cube: 7 more points and 3 more triangles. The first new triangle's
// v0 equals the old vertex count, so the file's indices are shifted past the cube's points.
TEST(VrmlFiles, AppendAddsTheFilesObjects) {
  const std::string path = WriteTestFile("append.wrl", kTwoShapes);
  const ModelSnapshot cube = LoadCubeModel();
  ASSERT_TRUE(AppendModelFile(path.c_str()));
  EXPECT_EQ(gVertexCount, cube.vertexCount + 7);
  EXPECT_EQ(gTriangleCount, cube.triangleCount + 3);
  EXPECT_EQ(gTriangles[cube.triangleCount].v0, cube.vertexCount);
  ASSERT_TRUE(gVertexColors);
  // The first appended vertex takes the first shape's red, so colours are also made for the
  // appended part.
  ExpectColor(gVertexColors[cube.vertexCount], 1, 0, 0, "appended");

  // The same VRML 1.0 text, naming index 4 against a single point, is written under three
  // extensions. Whatever the extension, the append must fail with one message and no change.
  for (const char* name : {"append-bad.wrl", "append-bad.iv", "append-bad.x3d"}) {
    const ModelSnapshot before = LoadCubeModel();
    Ui().Clear();
    EXPECT_FALSE(AppendModelFile(WriteTestFile(name, "#VRML V1.0 ascii\nCoordinate3 { point [ 0 0 0 ] }\n"
                                                     "IndexedFaceSet { coordIndex [ 0, 4, 1, -1 ] }\n").c_str()))
        << name;
    EXPECT_TRUE(TakeModelSnapshot() == before) << name;
    EXPECT_EQ(Ui().messages.size(), 1u) << name;
  }
}

TEST(VrmlFiles, TheVrml2WordReaderCutsBracketsAndSkipsComments) {
  // The cursor starts at offset 0 of a text that holds a comment, brackets joined to words, and a
  // bracket followed by a letter.
  VrmlCursor cursor{"Shape{ # note } [\n coordIndex[ ]x }", 0};
  std::vector<std::string> words;
  std::string word;
  while (ReadVRMLToken(&cursor, &word)) words.push_back(word);
  // "Shape{" and "coordIndex[" are split at their brackets. The comment "# note } [" is skipped to
  // the end of its line, so its brace and bracket are not words. "]x" stays one word, so a closing
  // bracket followed by a letter is not cut.
  EXPECT_EQ(words, (std::vector<std::string>{"Shape", "{", "coordIndex", "[", "]x", "}"}));
}

namespace {

// One triangle (0,0,0), (1,0,0), (0,1,0) in each syntax. The transform tests derive their boxes
// from it: unmoved it spans (0,0,0) to (1,1,0).
const char* const kTriangleV1 =
    "Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }";
const char* const kTriangleV2 =
    "Shape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } coordIndex [ 0 1 2 -1 ] } }";
const char* const kTriangleX3d =
    "<Shape><IndexedFaceSet coordIndex='0 1 2 -1'><Coordinate point='0 0 0, 1 0 0, 0 1 0'/></IndexedFaceSet></Shape>";

// Opening and appending the file both refuse it with one message holding every part of said,
// and leave the open model as it was.
void ExpectRefusedKeepingTheModel(const std::string& path, const std::string& name,
                                  const std::vector<std::string>& said) {
  // The cube is loaded once; both attempts compare against its snapshot, so an open must not leave
  // any change for the append to inherit.
  const ModelSnapshot before = LoadCubeModel();
  for (bool append : {false, true}) {
    const std::string what = name + (append ? " appended" : " opened");
    Ui().Clear();
    // OpenModelFile's int result is turned into a bool, so both branches test "succeeded" in the
    // same way.
    EXPECT_FALSE(append ? AppendModelFile(path.c_str()) : OpenModelFile(path.c_str(), false) != 0) << what;
    EXPECT_TRUE(TakeModelSnapshot() == before) << what;
    // Asserted, not expected, because the next line reads messages[0].
    ASSERT_EQ(Ui().messages.size(), 1u) << what;
    const std::string& text = Ui().messages[0].text;
    // Each part is looked for on its own, so the words may appear in any order within the one
    // message.
    for (const std::string& part : said) EXPECT_NE(text.find(part), std::string::npos) << what << ": " << text;
  }
}

// Wraps an X3D body in a bare X3D and Scene, with no XML declaration.
std::string X3dScene(const std::string& body) { return "<X3D><Scene>" + body + "</Scene></X3D>\n"; }

// Checks the global bounding box after an import, to within 1e-5; the transform cases give their
// result through it.
void ExpectBox(Float3 min, Float3 max, const std::string& what) {
  EXPECT_NEAR(gBoundingBoxMin.x, min.x, 1e-5) << what;
  EXPECT_NEAR(gBoundingBoxMin.y, min.y, 1e-5) << what;
  EXPECT_NEAR(gBoundingBoxMin.z, min.z, 1e-5) << what;
  EXPECT_NEAR(gBoundingBoxMax.x, max.x, 1e-5) << what;
  EXPECT_NEAR(gBoundingBoxMax.y, max.y, 1e-5) << what;
  EXPECT_NEAR(gBoundingBoxMax.z, max.z, 1e-5) << what;
}

// A shape DEF'd at the bottom and each level using the one below twice: 2^30 copies.
std::string InstanceBomb(const char* format) {
  // Level 0 holds the triangle; VRML 1.0 and Inventor share the Separator text and differ only in
  // the header line.
  const std::string f = format;
  std::string text = f == "x3d" ? "<X3D><Scene><Group DEF='L0'>" + std::string(kTriangleX3d) + "</Group>"
                     : f == "vrml2" ? "#VRML V2.0 utf8\nDEF L0 Group { children [ " + std::string(kTriangleV2) + " ] }\n"
                     : (f == "iv" ? "#Inventor V2.1 ascii\n" : "#VRML V1.0 ascii\n") + std::string("DEF L0 Separator { ") +
                           kTriangleV1 + " }\n";
  // Each level uses the one below twice, so level n stands for 2^n triangles; level 30 alone is
  // 1,073,741,824. The file text grows only by one line per level.
  for (int level = 1; level <= 30; ++level) {
    const std::string name = "L" + std::to_string(level), below = "L" + std::to_string(level - 1);
    if (f == "x3d")
      text += "<Group DEF='" + name + "'><Group USE='" + below + "'/><Group USE='" + below + "'/></Group>";
    else if (f == "vrml2")
      text += "DEF " + name + " Group { children [ USE " + below + " USE " + below + " ] }\n";
    else
      text += "DEF " + name + " Separator { USE " + below + " USE " + below + " }\n";
  }
  // Only X3D needs closing tags; the other formats end after the last DEF line.
  if (f == "x3d") text += "</Scene></X3D>\n";
  return text;
}

}  // namespace

// Each case is one or two copies of the unit triangle under transforms; the expected box is worked
// out from it.
TEST(VrmlFiles, ShapesArePlacedByTheTransformsAboveThemAndEveryUseIsACopy) {
  const std::string v1 = "#VRML V1.0 ascii\n", iv = "#Inventor V2.1 ascii\n", v2 = "#VRML V2.0 utf8\n";
  const std::string tri1 = kTriangleV1, tri2 = kTriangleV2, trix = kTriangleX3d;
  const std::string vpTri = "IndexedFaceSet { vertexProperty VertexProperty { vertex [ 0 0 0, 1 0 0, 0 1 0 ] } "
                            "coordIndex [ 0, 1, 2, -1 ] }";
  // min and max are the expected bounding box after the import; triangles is the expected count,
  // and there must be 3 points per triangle.
  struct Case {
    const char* name;
    std::string file;
    Float3 min, max;
    int triangles;
  } cases[] = {
      // One triangle moved by 5 along x and scaled by 2.
      {"moved-v1.wrl", v1 + "Separator { Transform { translation 5 0 0 scaleFactor 2 2 2 } " + tri1 + " }\n",
       {5, 0, 0}, {7, 2, 0}, 1},
      {"moved-steps-v1.wrl", v1 + "Separator { Translation { translation 5 0 0 } Scale { scaleFactor 2 2 2 } " + tri1 +
                                 " }\n", {5, 0, 0}, {7, 2, 0}, 1},
      {"moved.iv", iv + "Separator { MatrixTransform { matrix 2 0 0 0 0 2 0 0 0 0 2 0 5 0 0 1 } " + tri1 + " }\n",
       {5, 0, 0}, {7, 2, 0}, 1},
      {"moved-v2.wrl", v2 + "Transform { translation 5 0 0 scale 2 2 2 children [ " + tri2 + " ] }\n",
       {5, 0, 0}, {7, 2, 0}, 1},
      {"moved.x3d", X3dScene("<Transform translation='5 0 0' scale='2 2 2'>" + trix + "</Transform>"),
       {5, 0, 0}, {7, 2, 0}, 1},
      // A quarter turn about z around the centre (1,0,0), then moved by 5.
      {"turned-v2.wrl", v2 + "Transform { translation 5 0 0 rotation 0 0 1 1.5707963 center 1 0 0 children " + tri2 +
                            " }\n", {5, -1, 0}, {6, 0, 0}, 1},
      {"turned-v1.wrl", v1 + "Separator { Rotation { rotation 0 0 1 1.5707963 } " + tri1 + " }\n",
       {-1, 0, 0}, {0, 1, 0}, 1},
      // Stretched by 2 along the axis a quarter turn from x: along y.
      {"oriented.x3d", X3dScene("<Transform scale='2 1 1' scaleOrientation='0 0 1 1.5707963'>" + trix + "</Transform>"),
       {0, 0, 0}, {1, 2, 0}, 1},
      {"oriented.iv", iv + "Transform { scaleFactor 2 1 1 scaleOrientation 0 0 1 1.5707963 } " + tri1 + "\n",
       {0, 0, 0}, {1, 2, 0}, 1},
      {"turned.iv", iv + "RotationXYZ { axis Z angle 1.5707963 } " + tri1 + "\n", {-1, 0, 0}, {0, 1, 0}, 1},
      // H-Anim joints (prototypes over a Transform) place their children; the humanoid's
      // list of its joints places nothing again.
      {"joints-v2.wrl", v2 + "PROTO Joint [ exposedField SFVec3f translation 0 0 0 exposedField MFNode children [ ] ]\n"
                             "{ Transform { translation IS translation children IS children } }\n"
                             "PROTO Humanoid [ field MFNode humanoidBody [ ] field MFNode joints [ ] ]\n"
                             "{ Group { children IS humanoidBody } }\n"
                             "Humanoid { humanoidBody [ DEF Root Joint { translation 5 0 0 children [ " + tri2 +
                             " ] } ] joints [ USE Root ] }\n", {5, 0, 0}, {6, 1, 0}, 1},
      // A Separator keeps its transform to itself; a Group does not.
      {"scoped-v1.wrl", v1 + "Separator { Translation { translation 0 0 9 } } " + tri1 + "\n", {0, 0, 0}, {1, 1, 0}, 1},
      {"group.iv", iv + "Group { Translation { translation 0 0 9 } } " + tri1 + "\n", {0, 0, 9}, {1, 1, 9}, 1},
      // A DEF'd shape and one USE of it elsewhere: two triangles.
      {"used-v1.wrl", v1 + "DEF Tri Separator { " + tri1 + " } Translation { translation 0 0 3 } USE Tri\n",
       {0, 0, 0}, {1, 1, 3}, 2},
      {"used.iv", iv + "Separator { DEF Tri Separator { " + tri1 + " } Translation { translation 0 0 3 } USE Tri }\n",
       {0, 0, 0}, {1, 1, 3}, 2},
      {"used-v2.wrl", v2 + "DEF Tri " + tri2 + "\nTransform { translation 0 0 3 children USE Tri }\n",
       {0, 0, 0}, {1, 1, 3}, 2},
      {"used.x3d", X3dScene("<Group DEF='Tri'>" + trix + "</Group><Transform translation='0 0 3'><Group USE='Tri'/>"
                            "</Transform>"), {0, 0, 0}, {1, 1, 3}, 2},
      // A node that uses itself is not followed into itself.
      {"cycle-v2.wrl", v2 + "DEF Loop Group { children [ " + tri2 + " Transform { translation 0 0 3 children USE Loop } ] }\n",
       {0, 0, 0}, {1, 1, 0}, 1},
      // An Inventor ResetTransform puts the identity back for what follows it (BBOX alone resets
      // no placement); a Separator keeps the reset to itself, a Group does not.
      {"reset.iv", iv + "Separator { Translation { translation 5 0 0 } ResetTransform { } " + tri1 + " }\n",
       {0, 0, 0}, {1, 1, 0}, 1},
      {"reset-then-moved.iv", iv + "Separator { Translation { translation 5 0 0 } ResetTransform { whatToReset TRANSFORM }"
                                   " Translation { translation 0 0 3 } " + tri1 + " }\n", {0, 0, 3}, {1, 1, 3}, 1},
      {"reset-scoped.iv", iv + "Separator { Translation { translation 5 0 0 } Separator { ResetTransform { whatToReset "
                               "( TRANSFORM | BBOX ) } " + tri1 + " } " + tri1 + " }\n", {0, 0, 0}, {6, 1, 0}, 2},
      {"reset-group.iv", iv + "Translation { translation 5 0 0 } Group { ResetTransform { whatToReset (BBOX|TRANSFORM) } } " +
                              tri1 + "\n", {0, 0, 0}, {1, 1, 0}, 1},
      {"reset-bbox.iv", iv + "Separator { Translation { translation 5 0 0 } ResetTransform { whatToReset BBOX } " + tri1 +
                             " ResetTransform { } Translation { translation 0 0 3 } " + tri1 + " }\n",
       {0, 0, 0}, {6, 1, 3}, 2},
      // An Inventor face set whose points are in its vertexProperty takes them, not the Coordinate3 in
      // effect (nor is it passed over without one); a VertexProperty without points leaves that in effect.
      {"vertex-property.iv", iv + "Separator { Coordinate3 { point [ 5 5 5, 6 5 5, 5 6 5 ] } " + vpTri + " }\n",
       {0, 0, 0}, {1, 1, 0}, 1},
      {"vertex-property-alone.iv", iv + "Translation { translation 0 0 3 } " + vpTri + "\n", {0, 0, 3}, {1, 1, 3}, 1},
      {"vertex-property-used.iv", iv + "Separator { Coordinate3 { point [ 5 5 5, 6 5 5, 5 6 5 ] } IndexedFaceSet { "
                                       "vertexProperty DEF P VertexProperty { vertex [ 0 0 0, 1 0 0, 0 1 0 ] } "
                                       "coordIndex [ 0, 1, 2, -1 ] } Translation { translation 0 0 3 } IndexedFaceSet "
                                       "{ coordIndex [ 0, 1, 2, -1 ] vertexProperty USE P } }\n",
       {0, 0, 0}, {1, 1, 3}, 2},
      {"vertex-property-empty.iv", iv + "Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] } IndexedFaceSet { "
                                        "vertexProperty VertexProperty { normal [ 0 0 1 ] } coordIndex [ 0, 1, 2, -1 ] "
                                        "} }\n",
       {0, 0, 0}, {1, 1, 0}, 1},
  };
  // gVertexCount must be 3 × triangles, so each USE gets its own points instead of sharing the
  // DEF'd ones. No message may appear for any of these files.
  for (const Case& c : cases) {
    LoadCubeModel();
    Ui().Clear();
    ASSERT_TRUE(OpenModelFile(WriteTestFile(c.name, c.file).c_str(), false)) << c.name;
    EXPECT_EQ(gTriangleCount, c.triangles) << c.name;
    EXPECT_EQ(gVertexCount, 3 * c.triangles) << c.name;
    ExpectBox(c.min, c.max, c.name);
    EXPECT_TRUE(Ui().messages.empty()) << c.name;
  }
}

// A scale of -1 along x turns the triangle's corner order around; the reader must restore it.
TEST(VrmlFiles, AMirroringTransformKeepsTheFacesTurnedOutwards) {
  const std::string file = "#VRML V2.0 utf8\nTransform { scale -1 1 1 children " + std::string(kTriangleV2) + " }\n";
  ASSERT_TRUE(OpenModelFile(WriteTestFile("mirror.wrl", file).c_str(), false));
  ASSERT_EQ(gTriangleCount, 1);
  // The face still looks along +z, as before the mirror.
  const Float3 a = gVertices[gTriangles[0].v0], b = gVertices[gTriangles[0].v1], c = gVertices[gTriangles[0].v2];
  // z component of (b−a)×(c−a). The unmirrored triangle gives 1·1 − 0·0 = 1. Mirrored points kept
  // in file order, (0,0,0), (−1,0,0), (0,1,0), would give (−1)(1) − 0·0 = −1. So a positive value
  // means the order was swapped.
  const float nz = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  EXPECT_GT(nz, 0.0f);
}

// Files whose expansion would be huge or very deep must be refused with a message naming the
// cause, and the model must be kept.
TEST(VrmlFiles, ScenesTooLargeOrTooDeepAreRefusedBeforeTheyAreExpanded) {
  std::string deepX3d = "<X3D><Scene>", deepV1 = "#VRML V1.0 ascii\n", deepIv = "#Inventor V2.1 ascii\n",
              deepV2 = "#VRML V2.0 utf8\n", chainV2 = "#VRML V2.0 utf8\nDEF N0 " + std::string(kTriangleV2) + "\n";
  // 200,000 levels of grouping in each syntax, written as open lines, the triangle, then as many
  // closing lines.
  const int depth = 200000;
  for (int i = 0; i < depth; ++i) {
    deepX3d += "<Transform>";
    deepV1 += "Separator {\n";
    deepIv += "Separator {\n";
    deepV2 += "Transform { children [\n";
  }
  // The triangle sits at the innermost level, so a reader that stopped early would find no shape.
  deepX3d += kTriangleX3d;
  deepV1 += kTriangleV1;
  deepIv += kTriangleV1;
  deepV2 += kTriangleV2;
  for (int i = 0; i < depth; ++i) {
    deepX3d += "</Transform>";
    deepV1 += "}\n";
    deepIv += "}\n";
    deepV2 += "] }\n";
  }
  deepX3d += "</Scene></X3D>\n";
  // Each node uses the one before it: nested deeply through its uses alone.
  for (int i = 1; i < 100000; ++i)
    chainV2 += "DEF N" + std::to_string(i) + " Group { children USE N" + std::to_string(i - 1) + " }\n";
  // chainV2 starts with N0 as the triangle shape, and each N_i is a Group whose child is USE
  // N_(i−1). The text is flat, but expanding N99999 goes 100,000 levels deep.
  struct Case {
    const char* name;
    std::string file;
    const char* said;
  } cases[] = {
      {"bomb-v1.wrl", InstanceBomb("vrml1"), "too large"},
      {"bomb.iv", InstanceBomb("iv"), "too large"},
      {"bomb-v2.wrl", InstanceBomb("vrml2"), "too large"},
      {"bomb.x3d", InstanceBomb("x3d"), "too large"},
      {"deep.x3d", deepX3d, "nested"},
      {"deep-v1.wrl", deepV1, "nested"},
      {"deep.iv", deepIv, "nested"},
      {"deep-v2.wrl", deepV2, "nested"},
      {"chain-v2.wrl", chainV2, "nested"},
  };
  // The bombs must be refused with "too large" and the deep files with "nested", by both open and
  // append.
  for (const Case& c : cases) ExpectRefusedKeepingTheModel(WriteTestFile(c.name, c.file), c.name, {c.said});
}

TEST(VrmlFiles, APointListCutShortIsAFailureThatKeepsTheModel) {
  // "-nan" among the points; the faces name only the points before it.
  const std::string points = "point [ 0 0 0, 1 0 0, 0 1 0, -nan 0 0, 1 1 0 ]";
  // The faces use only points 0 to 2, yet the bad point later in the list must still fail the
  // whole file.
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"nan-v1.wrl", "#VRML V1.0 ascii\nSeparator { Coordinate3 { " + points +
                         " } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] } }\n"},
      {"nan.iv", "#Inventor V2.1 ascii\nSeparator { Coordinate3 { " + points +
                     " } IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] } }\n"},
      {"nan-v2.wrl", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { " + points +
                         " } coordIndex [ 0 1 2 -1 ] } }\n"},
      {"nan.x3d", X3dScene("<Shape><IndexedFaceSet coordIndex='0 1 2 -1'><Coordinate point='0 0 0, 1 0 0, 0 1 0, -nan 0 0'/>"
                           "</IndexedFaceSet></Shape>")},
      // A word where a number should be, and a point cut short, in the scene graph's lists.
      {"word-v2.wrl", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, "
                      "0 1 0, oops 1 0 ] } coordIndex [ 0 1 2 -1 ] } }\n"},
      {"short.x3d", X3dScene("<Shape><IndexedFaceSet coordIndex='0 1 2 -1'><Coordinate point='0 0 0, 1 0 0, 0 1 0, 1 1'/>"
                             "</IndexedFaceSet></Shape>")},
      {"word-faces.x3d", X3dScene("<Shape><IndexedFaceSet coordIndex='0 1 2 -1 oops'><Coordinate point='0 0 0 1 0 0 0 1 0'/>"
                                  "</IndexedFaceSet></Shape>" + std::string(kTriangleX3d))},
      {"word-v1.wrl", "#VRML V1.0 ascii\nCoordinate3 { point [ 0 0 0, 1 0 0, 0 1 0, oops ] }\n"
                      "IndexedFaceSet { coordIndex [ 0, 1, 2, -1 ] }\n"},
      {"word-faces-v1.wrl", "#VRML V1.0 ascii\nCoordinate3 { point [ 0 0 0, 1 0 0, 0 1 0 ] }\n"
                            "IndexedFaceSet { coordIndex [ 0, 1, 2, -1, oops ] }\n"},
  };
  // Each bad list gives 0 from the open, an unchanged cube and one message. Appending is not tried
  // here.
  for (const Case& c : cases) {
    const ModelSnapshot before = LoadCubeModel();
    Ui().Clear();
    EXPECT_EQ(OpenModelFile(WriteTestFile(c.name, c.file).c_str(), false), 0) << c.name;
    EXPECT_TRUE(TakeModelSnapshot() == before) << c.name;
    EXPECT_EQ(Ui().messages.size(), 1u) << c.name;
  }
}

// A USE of a name that is never DEF'd is passed over without a message, and the shapes around it
// are still placed.
TEST(VrmlFiles, AUseOfAnUndefinedNameIsSkippedAndTheRestOpensPlaced) {
  // Two triangles placed at (10,0,0) and, scaled by 3, at (0,20,0), with a use of a name
  // never defined beside the second.
  const std::string tri2 = kTriangleV2, trix = kTriangleX3d;
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"undefined-use.wrl", "#VRML V2.0 utf8\nTransform { translation 10 0 0 children [ " + tri2 + " ] }\n"
                            "Transform { translation 0 20 0 scale 3 3 3 children [ USE Nowhere " + tri2 + " ] }\n"},
      {"undefined-use.x3d", X3dScene("<Transform translation='10 0 0'>" + trix + "</Transform>"
                                     "<Transform translation='0 20 0' scale='3 3 3'><Group USE='Nowhere'/>" + trix +
                                     "</Transform>")},
  };
  // The same file is opened, then appended after a fresh cube, so both paths are checked against
  // one text.
  for (const Case& c : cases) {
    const std::string path = WriteTestFile(c.name, c.file);
    LoadCubeModel();
    Ui().Clear();
    ASSERT_TRUE(OpenModelFile(path.c_str(), false)) << c.name;
    EXPECT_EQ(gTriangleCount, 2) << c.name;
    // First triangle: x 10 to 11, y 0 to 1. Second: scaled 3 then moved, from (0,20,0) to
    // (3,23,0). Together they span (0,0,0) to (11,23,0).
    ExpectBox({0, 0, 0}, {11, 23, 0}, c.name);
    EXPECT_TRUE(Ui().messages.empty()) << c.name;
    // Append places them the same way after the cube's points.
    const ModelSnapshot cube = LoadCubeModel();
    ASSERT_TRUE(AppendModelFile(path.c_str())) << c.name;
    ASSERT_EQ(gVertexCount, cube.vertexCount + 6) << c.name;
    // Vertex 4 of the appended six is the second point of the second triangle: (1,0,0)·3 +
    // (0,20,0) = (3,20,0). Vertex 0 is (0,0,0) + (10,0,0).
    const Float3 first = gVertices[cube.vertexCount], fifth = gVertices[cube.vertexCount + 4];
    EXPECT_FLOAT_EQ(first.x, 10.0f) << c.name;
    EXPECT_FLOAT_EQ(fifth.x, 3.0f) << c.name;
    EXPECT_FLOAT_EQ(fifth.y, 20.0f) << c.name;
    EXPECT_TRUE(Ui().messages.empty()) << c.name;
  }
}

// Transform values that are infinite, NaN, or beyond the largest float (about 3.4e38) are refused;
// the message names the node, field and value. Scales that are fine alone but overflow when
// combined are refused with the product wording.
TEST(VrmlFiles, TransformValuesThatAreNotFiniteAndProductsThatOverflowAreRefusedByName) {
  const std::string v1 = "#VRML V1.0 ascii\n", iv = "#Inventor V2.1 ascii\n", v2 = "#VRML V2.0 utf8\n";
  const std::string tri1 = kTriangleV1, tri2 = kTriangleV2, trix = kTriangleX3d;
  const char* const kProduct = "multiplied together";
  struct Case {
    const char* name;
    std::string file;
    // Each value is expected as printed by the reader: 1e39 appears as "1e+39", and 1e400, too
    // large even for a double, as "inf".
    std::vector<std::string> said;  // the node, its field and the value; or the product
  } cases[] = {
      {"inf-v2.wrl", v2 + "Transform { translation inf 0 0 children [ " + tri2 + " ] }\n",
       {"Transform", "translation", "inf"}},
      {"nan-v2.wrl", v2 + "Transform { scale 1 nan 1 children [ " + tri2 + " ] }\n", {"Transform", "scale", "nan"}},
      {"huge-v2.wrl", v2 + "Transform { rotation 0 0 1 1e39 children [ " + tri2 + " ] }\n",
       {"Transform", "rotation", "1e+39"}},
      {"past-double-v2.wrl", v2 + "Transform { center 1e400 0 0 children [ " + tri2 + " ] }\n",
       {"Transform", "center", "inf"}},
      {"stacked-v2.wrl", v2 + "Transform { scale 1e20 1e20 1e20 children [ Transform { scale 1e20 1e20 1e20 children [ " +
                             tri2 + " ] } ] }\n", {kProduct}},
      {"huge.x3d", X3dScene("<Transform translation='1e39 0 0'>" + trix + "</Transform>"),
       {"Transform", "translation", "1e+39"}},
      {"nan.x3d", X3dScene("<Transform scaleOrientation='0 nan 1 0'>" + trix + "</Transform>"),
       {"Transform", "scaleOrientation", "nan"}},
      {"stacked.x3d", X3dScene("<Transform scale='1e20 1 1'><Transform scale='1e20 1 1'>" + trix +
                               "</Transform></Transform>"), {kProduct}},
      {"matrix.iv", iv + "Separator { MatrixTransform { matrix 1 0 0 0 0 1 0 0 0 0 1 0 nan 0 0 1 } " + tri1 + " }\n",
       {"MatrixTransform", "matrix", "nan"}},
      {"scale.iv", iv + "Separator { Scale { scaleFactor 1e39 1 1 } " + tri1 + " }\n", {"Scale", "scaleFactor", "1e+39"}},
      {"translation-v1.wrl", v1 + "Separator { Translation { translation 0 -inf 0 } " + tri1 + " }\n",
       {"Translation", "translation", "-inf"}},
      {"stacked-v1.wrl", v1 + "Separator { Scale { scaleFactor 1e20 1 1 } Scale { scaleFactor 1e20 1 1 } " + tri1 +
                             " }\n", {kProduct}},
  };
  for (Case& c : cases) {
    // Every refusal must also say "cannot be opened", so that wording is put first into each
    // case's list.
    c.said.insert(c.said.begin(), "cannot be opened");
    ExpectRefusedKeepingTheModel(WriteTestFile(c.name, c.file), c.name, c.said);
  }
}

TEST(VrmlFiles, X3dNestingBuiltFromEntitiesIsRefusedAtTheSameDepth) {
  // 500 entities, each wrapping the one before it in 200 more elements: 100,000 levels
  // from 500 expansions, while no text of the file nests deeper than 200. Used in the
  // head, in a prototype and in the scene.
  const int count = 500, levelsEach = 200;
  std::string open, close;
  for (int i = 0; i < levelsEach; ++i) {
    open += "<Group>";
    close += "</Group>";
  }
  // e0 is a bare meta element; each later entity wraps the one before it in 200 Group tags.
  std::string entities = "<?xml version='1.0'?>\n<!DOCTYPE X3D [\n<!ENTITY e0 '<meta/>'>\n";
  for (int i = 1; i <= count; ++i)
    entities += "<!ENTITY e" + std::to_string(i) + " '" + open + "&e" + std::to_string(i - 1) + ";" + close + "'>\n";
  entities += "]>\n";
  // Only e500 is used in the document; it expands through all 500 entities to the full 100,000
  // levels.
  const std::string deepest = "&e" + std::to_string(count) + ";";
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"entity-head.x3d", entities + "<X3D><head>" + deepest + "</head><Scene>" + kTriangleX3d + "</Scene></X3D>\n"},
      {"entity-proto.x3d", entities + "<X3D><Scene><ProtoDeclare name='P'><ProtoBody>" + deepest +
                               "</ProtoBody></ProtoDeclare>" + kTriangleX3d + "</Scene></X3D>\n"},
      {"entity-scene.x3d", entities + "<X3D><Scene>" + kTriangleX3d + deepest + "</Scene></X3D>\n"},
  };
  // Wherever the expansion is used (head, prototype body or scene), the refusal must state the
  // limit "nested more than 1000 levels".
  for (const Case& c : cases)
    ExpectRefusedKeepingTheModel(WriteTestFile(c.name, c.file), c.name, {"nested more than 1000 levels"});
}

// Wrong counts and stray words in transform fields are refused with a message naming the node,
// field and problem. The X3D and VRML97 readers describe the same mistake differently.
TEST(VrmlFiles, TransformFieldsWithAStrayWordOrAnotherCountOfNumbersAreRefusedByName) {
  const std::string v1 = "#VRML V1.0 ascii\n", iv = "#Inventor V2.1 ascii\n", v2 = "#VRML V2.0 utf8\n";
  const std::string tri1 = kTriangleV1, tri2 = kTriangleV2, trix = kTriangleX3d;
  const char* const kWord = "a word where a number belongs";
  struct Case {
    const char* name;
    std::string file;
    // X3D attributes report a stray word as such, while VRML fields count the numbers before the
    // first word. "5 foo 7" gives "1 number, not 3", and "1 0 zz" gives "2 numbers, not 3".
    std::vector<std::string> said;  // the node, its field and what it holds
  } cases[] = {
      {"word.x3d", X3dScene("<Transform translation='5 foo 7'>" + trix + "</Transform>"),
       {"Transform", "translation", kWord}},
      {"word-rotation.x3d", X3dScene("<Transform rotation='0 0 1 abc'>" + trix + "</Transform>"),
       {"Transform", "rotation", kWord}},
      {"word-center.x3d", X3dScene("<Transform center='1 0 zz'>" + trix + "</Transform>"), {"Transform", "center", kWord}},
      {"two.x3d", X3dScene("<Transform translation='5 6'>" + trix + "</Transform>"),
       {"Transform", "translation", "2 numbers, not 3"}},
      {"four.x3d", X3dScene("<Transform translation='5 0 7 9'>" + trix + "</Transform>"),
       {"Transform", "translation", "4 numbers, not 3"}},
      {"three.x3d", X3dScene("<Transform rotation='0 0 1'>" + trix + "</Transform>"),
       {"Transform", "rotation", "3 numbers, not 4"}},
      {"word-v2.wrl", v2 + "Transform { translation 5 foo 7 children [ " + tri2 + " ] }\n",
       {"Transform", "translation", "1 number, not 3"}},
      {"two-v2.wrl", v2 + "Transform { translation 5 6 children [ " + tri2 + " ] }\n",
       {"Transform", "translation", "2 numbers, not 3"}},
      {"four-v2.wrl", v2 + "Transform { translation 5 0 7 9 children [ " + tri2 + " ] }\n",
       {"Transform", "translation", "4 numbers, not 3"}},
      {"three-v2.wrl", v2 + "Transform { rotation 0 0 1 children [ " + tri2 + " ] }\n",
       {"Transform", "rotation", "3 numbers, not 4"}},
      {"center-v2.wrl", v2 + "Transform { center 1 0 zz children [ " + tri2 + " ] }\n",
       {"Transform", "center", "2 numbers, not 3"}},
      {"list-v2.wrl", v2 + "Transform { scale [ 1 oops 1 ] children [ " + tri2 + " ] }\n", {"Transform", "scale", kWord}},
      {"word-v1.wrl", v1 + "Separator { Translation { translation 5 foo 7 } " + tri1 + " }\n",
       {"Translation", "translation", "1 number, not 3"}},
      {"matrix-v1.wrl", v1 + "Separator { MatrixTransform { matrix 1 0 0 0 0 1 0 0 0 0 1 0 5 0 } " + tri1 + " }\n",
       {"MatrixTransform", "matrix", "14 numbers, not 16"}},
      {"rotation-v1.wrl", v1 + "Separator { Rotation { rotation 0 0 1 } " + tri1 + " }\n",
       {"Rotation", "rotation", "3 numbers, not 4"}},
      {"two.iv", iv + "Separator { Transform { translation 5 6 } " + tri1 + " }\n",
       {"Transform", "translation", "2 numbers, not 3"}},
      {"four.iv", iv + "Separator { Scale { scaleFactor 2 2 2 2 } " + tri1 + " }\n",
       {"Scale", "scaleFactor", "4 numbers, not 3"}},
      {"angle.iv", iv + "Separator { RotationXYZ { axis Z angle } " + tri1 + " }\n", {"RotationXYZ", "angle", "no number, not 1"}},
      {"reset-word.iv", iv + "Separator { ResetTransform { whatToReset EVERYTHING } " + tri1 + " }\n",
       {"ResetTransform", "whatToReset", "EVERYTHING"}},
      {"reset-open.iv", iv + "Separator { ResetTransform { whatToReset ( TRANSFORM } " + tri1 + " }\n",
       {"ResetTransform", "whatToReset"}},
  };
  // As in the finite-value test, "cannot be opened" is put in front of each case's expected parts.
  for (Case& c : cases) {
    c.said.insert(c.said.begin(), "cannot be opened");
    ExpectRefusedKeepingTheModel(WriteTestFile(c.name, c.file), c.name, c.said);
  }
}

// VRML97 text the scene graph cannot parse is refused. The message gives the line of the problem,
// what was expected, and the node or bracket that was open and where it began.
TEST(VrmlFiles, AVrml97FileTheSceneGraphCannotParseIsRefusedWithTheLineAndWhatWasExpected) {
  const std::string v2 = "#VRML V2.0 utf8\n", tri2 = kTriangleV2;
  const std::string placed = "Transform { translation 10 0 0 children [\n" + tri2 + "\n";
  struct Case {
    const char* name;
    std::string file;
    // An empty list means the file must open, with the triangle moved by 10 along x.
    std::vector<std::string> said;  // empty: opens, placed
  } cases[] = {
      {"cut-in-children.wrl", v2 + placed, {"line 3", "']' was expected", "children of line 2"}},
      {"cut-before-brace.wrl", v2 + placed + "]\n", {"line 4", "'}' was expected", "Transform of line 2"}},
      {"brace-too-many.wrl", v2 + placed + "] }\n}\n", {"line 5", "a node was expected", "'}'"}},
      {"cut-in-shape.wrl", v2 + "\n" + placed + "] }\nShape { geometry IndexedFaceSet {\n",
       {"line 6", "'}' was expected", "IndexedFaceSet of line 6"}},
      {"blank-lines-first.wrl", "\n\n" + v2 + placed, {"line 5", "']' was expected", "children of line 4"}},
      // A string that does not end is one, where a declaration is skipped too (not the file's end).
      {"open-string-in-proto.wrl",
       v2 + "PROTO P [\nfield SFString s \"never ends ]\n{ Group { } }\n" + placed + "] }\n",
       {"line 3", "']' was expected", "'[' of line 2", "not a string that does not end"}},
      // The same header written in other letters and blanks is the scene graph's too.
      {"header.wrl", "#vrml  v2.0 utf8\n" + placed + "] }\n", {}},
  };
  // Opening cases are checked by box and by the absence of messages. Refusing cases get the common
  // "cannot be opened" prefix and go through the shared helper.
  for (const Case& c : cases) {
    const std::string path = WriteTestFile(c.name, c.file);
    if (c.said.empty()) {
      LoadCubeModel();
      Ui().Clear();
      ASSERT_TRUE(OpenModelFile(path.c_str(), false)) << c.name;
      ExpectBox({10, 0, 0}, {11, 1, 0}, c.name);
      EXPECT_TRUE(Ui().messages.empty()) << c.name;
      continue;
    }
    // A copy is taken because the case table is const and the prefix is added in front.
    std::vector<std::string> said = c.said;
    said.insert(said.begin(), "cannot be opened");
    ExpectRefusedKeepingTheModel(path, c.name, said);
  }
}

// Shape and prototype kinds the reader skips are counted and named in one warning, while the face
// set is still imported. A file with nothing readable is refused and names what it holds.
TEST(VrmlFiles, ShapesTheReaderDoesNotReadAreNamedAndAFileOfThemAloneIsRefused) {
  const std::string v1 = "#VRML V1.0 ascii\n", iv = "#Inventor V2.1 ascii\n", v2 = "#VRML V2.0 utf8\n";
  const std::string tri1 = kTriangleV1, tri2 = kTriangleV2, trix = kTriangleX3d;
  // Tree's body holds a Cylinder shape and Knob is a Sphere, so both are reported. Lamp holds only
  // a light, which is not a shape and must not be named.
  const std::string protos = "PROTO Tree [ field SFFloat height 2 ] { Transform { children [ Shape { geometry "
                             "Cylinder { height 2 } } ] } }\n"
                             "PROTO Knob [ ] { Sphere { radius 0.5 } }\n"
                             "PROTO Lamp [ ] { DirectionalLight { } }\n";
  const std::string x3dProtos = "<ProtoDeclare name='Tree'><ProtoBody><Transform><Shape><Cylinder/></Shape></Transform>"
                                "</ProtoBody></ProtoDeclare><ProtoDeclare name='Knob'><ProtoBody><Sphere/></ProtoBody>"
                                "</ProtoDeclare>";
  struct Case {
    const char* name;
    std::string file;
    // opens means the file has one readable triangle and must import with a warning; otherwise it
    // must be refused.
    bool opens;                        // with the one triangle the file's face set holds
    std::vector<std::string> said;     // in the warning, or in the refusal
    std::vector<std::string> notSaid;  // nodes that leave no shape out
  } cases[] = {
      {"unread-v2.wrl", v2 + "DEF B Shape { geometry Box { size 1 2 3 } }\nTransform { translation 4 0 0 children USE B }\n"
                             "Shape { geometry Sphere { } } Shape { geometry Cone { } } Shape { geometry Cylinder { } }\n"
                             "Shape { geometry ElevationGrid { xDimension 2 zDimension 2 height [ 0 0 0 0 ] } }\n"
                             "Shape { geometry Extrusion { } } Shape { geometry Text { string \"hi\" } }\n" + tri2 + "\n",
       true, {"left out", "2 Box", "1 Sphere", "1 Cone", "1 Cylinder", "1 ElevationGrid", "1 Extrusion", "1 Text"}, {}},
      {"proto-v2.wrl", v2 + protos + "Tree { } Transform { children [ Tree { height 3 } ] }\n"
                            "Shape { geometry Knob { } } Lamp { }\n" + tri2 + "\n",
       true, {"left out", "2 instances of the prototype Tree", "1 instance of the prototype Knob"}, {"Lamp"}},
      {"unread.x3d", X3dScene("<Shape><IndexedTriangleSet index='0 1 2'><Coordinate point='0 0 5 1 0 5 0 1 5'/>"
                              "</IndexedTriangleSet></Shape><Shape><TriangleSet/></Shape>"
                              "<Shape><IndexedTriangleStripSet index='0 1 2'/></Shape><Shape><TriangleFanSet/></Shape>"
                              "<Shape><IndexedQuadSet index='0 1 2 3'/></Shape><Shape><Sphere/></Shape>" + trix),
       true, {"left out", "1 IndexedTriangleSet", "1 TriangleSet", "1 IndexedTriangleStripSet", "1 TriangleFanSet",
              "1 IndexedQuadSet", "1 Sphere"}, {}},
      {"proto.x3d", X3dScene(x3dProtos + "<ProtoInstance name='Tree'/><Shape><ProtoInstance name='Knob' "
                             "containerField='geometry'/></Shape>" + trix),
       true, {"left out", "1 instance of the prototype Tree", "1 instance of the prototype Knob"}, {}},
      {"unread-v1.wrl", v1 + "Separator { Cube { } Sphere { } Cone { } Cylinder { } AsciiText { string \"hi\" }\n"
                             "IndexedLineSet { coordIndex [ 0, 1, -1 ] } PointSet { } }\n" + tri1 + "\n",
       true, {"left out", "1 Cube", "1 Sphere", "1 Cone", "1 Cylinder", "1 AsciiText", "1 IndexedLineSet", "1 PointSet"}, {}},
      {"unread.iv", iv + "Separator { DEF C Cube { } USE C FaceSet { numVertices 3 } TriangleStripSet { }\n"
                         "IndexedTriangleStripSet { } QuadMesh { } Text3 { } Text2 { } NurbsSurface { } }\n" + tri1 + "\n",
       true, {"left out", "2 Cube", "1 FaceSet", "1 TriangleStripSet", "1 IndexedTriangleStripSet", "1 QuadMesh", "1 Text3",
              "1 Text2", "1 NurbsSurface"}, {}},
      // Nothing the reader reads: refused, naming what the file holds.
      {"only-unread-v2.wrl", v2 + "Shape { geometry Box { } } Shape { geometry Cone { } }\n", false,
       {"cannot be opened", "1 Box", "1 Cone"}, {}},
      {"only-proto-v2.wrl", v2 + protos + "Tree { }\n", false, {"cannot be opened", "1 instance of the prototype Tree"}, {}},
      {"only-unread.x3d", X3dScene("<Shape><IndexedTriangleSet index='0 1 2'><Coordinate point='0 0 0 1 0 0 0 1 0'/>"
                                   "</IndexedTriangleSet></Shape>"), false, {"cannot be opened", "1 IndexedTriangleSet"}, {}},
      {"only-unread-v1.wrl", v1 + "Separator { Sphere { } }\n", false, {"cannot be opened", "1 Sphere"}, {}},
      {"only-unread.iv", iv + "Separator { Cube { } Translation { translation 1 0 0 } Cube { } }\n", false,
       {"cannot be opened", "2 Cube"}, {}},
  };
  // Refused files use the shared helper; opening files are checked both by open and by append
  // after a fresh cube.
  for (const Case& c : cases) {
    const std::string path = WriteTestFile(c.name, c.file);
    if (!c.opens) {
      ExpectRefusedKeepingTheModel(path, c.name, c.said);
      continue;
    }
    for (bool append : {false, true}) {
      const std::string what = std::string(c.name) + (append ? " appended" : " opened");
      const ModelSnapshot cube = LoadCubeModel();
      Ui().Clear();
      // The open's int result is turned into a bool so both branches share one check.
      EXPECT_TRUE(append ? AppendModelFile(path.c_str()) : OpenModelFile(path.c_str(), false) != 0) << what;
      // The file's points start after the cube's on append, and at 0 on open.
      const int before = append ? cube.vertexCount : 0;
      EXPECT_EQ(gTriangleCount, (append ? cube.triangleCount : 0) + 1) << what;
      EXPECT_EQ(gVertexCount, before + 3) << what;
      // The guard keeps the index inside the model when the count is already wrong. x == 1 at the
      // second new point matches the face set's (1,0,0).
      if (gVertexCount == before + 3) {
        EXPECT_EQ(gVertices[before + 1].x, 1.0f) << what;
      }
      // Exactly one message, and it must be a Warning, since these files open.
      EXPECT_EQ(Ui().messages.size(), 1u) << what;
      // Without a message there is nothing to read at index 0; the count failure above already
      // reports this.
      if (Ui().messages.empty()) continue;
      const RecordedMessage& told = Ui().messages[0];
      EXPECT_EQ(told.caption, "Warning") << what;
      // Every counted kind, with its number, must appear in the one warning text.
      for (const std::string& part : c.said) EXPECT_NE(told.text.find(part), std::string::npos) << what << ": " << told.text;
      // Kinds that hold no shape, such as the light-only prototype, must not be named in the
      // warning.
      for (const std::string& part : c.notSaid)
        EXPECT_EQ(told.text.find(part), std::string::npos) << what << ": " << told.text;
    }
  }
}
