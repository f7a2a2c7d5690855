// The scene graph read from text: node types, fields, DEF/USE, the walk, what is
// skipped, and files that must not load.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/SceneGraph.h"

namespace {

// Owns one scene graph for the life of a test. Every load in a test goes into this same graph, so
// a later load replaces what an earlier one left.
struct Graph {
  SceneGraph* graph = CreateSceneGraph();
  // Clears the nodes before destroying the graph, so teardown works whether the last load
  // succeeded or failed.
  ~Graph() {
    ClearSceneGraph(graph);
    DestroySceneGraph(graph);
  }
  // Passes the string's bytes together with its size. The result is only whether the loader
  // accepted the text; on failure the reason is in graph->error.
  bool Load(const std::string& text) { return LoadSceneGraphFromMemory(graph, text.data(), text.size()); }
  // Lists the type name of each node in the order FirstSceneNode and NextSceneNode visit them. A
  // prototype instance appears under its prototype's name.
  std::vector<std::string> Walk() const {
    std::vector<std::string> names;
    for (const SceneNode* n = FirstSceneNode(graph); n; n = NextSceneNode(graph, n)) names.push_back(n->typeName);
    return names;
  }
  // Returns the n-th node of one type, counting from zero in walk order, or null if there are
  // fewer. Because of the &&, n only counts down on nodes of that type. For n = 1: at the first
  // Shape, 1 == 0 fails and n becomes 0; at the second Shape, 0 == 0 holds and that node is
  // returned.
  SceneNode* Nth(SceneNodeType type, int n) const {
    for (SceneNode* node = FirstSceneNode(graph); node; node = NextSceneNode(graph, node))
      if (NodeType(node) == type && n-- == 0) return node;
    return nullptr;
  }
};

// Copies a field's values into doubles in index order. A boolean field shows up here as a single 0
// or 1.
std::vector<double> Values(const SceneField* field) {
  std::vector<double> values;
  for (int i = 0; i < FieldValueCount(field); ++i) values.push_back(FieldValueAt(field, i));
  return values;
}

// The same scene in both encodings: two shapes sharing one Coordinate by DEF/USE,
// with what must be skipped around them.
const char* const kClassic =
    "#VRML V2.0 utf8\n"
    "PROTO Thing [ field SFFloat size 1 ] { Shape { geometry Box { } } }\n"
    "EXTERNPROTO Far [ field SFVec3f where ] [ \"far.wrl#Far\", \"urn:far\" ]\n"
    "DEF Root Transform { translation 1,2,3 rotation 0 1 0 1.57 children [\n"
    "  Shape { appearance Appearance { material Material { diffuseColor 0.25 0.5 1 shininess 0.2 } }\n"
    "    geometry IndexedFaceSet { solid FALSE creaseAngle 0.5\n"
    "      coord DEF Points Coordinate { point [ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] }\n"
    "      coordIndex [ 0, 1, 2, -1, 1, 3, 2, -1 ] } }\n"
    "  Thing { size 2 }\n"
    "  DEF Clock Script { url \"javascript: function f() { return '}'; }\" eventIn SFBool go field SFNode n NULL }\n"
    "  Shape { appearance Appearance { material Material { } } geometry IndexedFaceSet { coordIndex [ 2 1 0 ] coord USE Points } }\n"
    "  Shape { geometry Sphere { radius 2 } }\n"
    "] }\n"
    "ROUTE Clock.go TO Root.set_translation\n";

// The X3D XML form of kClassic. The meta element in head is named Shape, yet it must not become a
// node.
const char* const kXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<X3D profile=\"Immersive\" version=\"3.2\"><head><meta name=\"Shape\" content=\"x\"/></head><Scene>\n"
    "<ProtoDeclare name=\"Thing\"><ProtoBody><Shape><Box/></Shape></ProtoBody></ProtoDeclare>\n"
    "<Transform DEF=\"Root\" translation=\"1 2 3\" rotation=\"0 1 0 1.57\">\n"
    "  <Shape><Appearance><Material diffuseColor=\"0.25 0.5 1\" shininess=\"0.2\"/></Appearance>\n"
    "    <IndexedFaceSet solid=\"false\" creaseAngle=\"0.5\" coordIndex=\"0 1 2 -1 1 3 2 -1\">\n"
    "      <Coordinate DEF=\"Points\" containerField=\"coord\" point=\"0 0 0, 1 0 0, 0 1 0, 1 1 0\"/></IndexedFaceSet></Shape>\n"
    "  <ProtoInstance name=\"Thing\"><fieldValue name=\"size\" value=\"2\"/></ProtoInstance>\n"
    "  <Script DEF=\"Clock\"><field name=\"go\" type=\"SFBool\" accessType=\"inputOnly\"/></Script>\n"
    "  <Shape><Appearance><Material/></Appearance><IndexedFaceSet coordIndex=\"2 1 0\"><Coordinate USE=\"Points\"/>"
    "</IndexedFaceSet></Shape>\n"
    "  <Shape><Sphere radius=\"2\"/></Shape>\n"
    "</Transform>\n"
    "<ROUTE fromNode=\"Clock\" fromField=\"go\" toNode=\"Root\" toField=\"set_translation\"/>\n"
    "</Scene></X3D>\n";

}  // namespace

TEST(SceneGraph, BothEncodingsGiveTheSameNodes) {
  for (const char* text : {kClassic, kXml}) {
    Graph g;
    // Streams the loader's error message into the failure report.
    ASSERT_TRUE(g.Load(text)) << g.graph->error;
    // Every node once, in document order; the prototype's body, the Script and the ROUTE are not nodes.
    const std::vector<std::string> expected = {"Transform", "Shape", "Appearance", "Material", "IndexedFaceSet",
                                               "Coordinate", "Shape", "Appearance", "Material", "IndexedFaceSet",
                                               "Shape", "Sphere"};
    std::vector<std::string> walk = g.Walk();
    // The prototype's instance is a node of no built-in type, named as its prototype.
    EXPECT_EQ(std::count(walk.begin(), walk.end(), "Thing"), 1) << text;
    walk.erase(std::remove(walk.begin(), walk.end(), "Thing"), walk.end());
    EXPECT_EQ(walk, expected) << text;
    // The prototypes declared, and whether a body seen holds a shape.
    std::vector<std::pair<std::string, bool>> declared(g.graph->prototypes.begin(), g.graph->prototypes.end());
    // The EXTERNPROTO declares Far with no body, so no shape is recorded for it. The XML text
    // declares only Thing.
    if (text == kClassic) EXPECT_EQ(declared, (std::vector<std::pair<std::string, bool>>{{"Far", false}, {"Thing", true}}));
    else EXPECT_EQ(declared, (std::vector<std::pair<std::string, bool>>{{"Thing", true}}));

    // Shapes are counted in walk order. The Shape inside the prototype body is never walked, so
    // index 0 is the one holding the first IndexedFaceSet.
    const SceneNode* first = g.Nth(SceneNodeType::Shape, 0);
    const SceneNode* second = g.Nth(SceneNodeType::Shape, 1);
    const SceneNode* third = g.Nth(SceneNodeType::Shape, 2);
    const SceneNode* faceSet = ShapeGeometryNode(first);
    ASSERT_EQ(NodeType(faceSet), SceneNodeType::IndexedFaceSet);
    EXPECT_EQ(Values(CoordIndexField(faceSet)), (std::vector<double>{0, 1, 2, -1, 1, 3, 2, -1}));
    EXPECT_EQ(Values(FindSceneField(faceSet, "creaseAngle")), std::vector<double>{0.5});
    // solid FALSE, and solid="false" in XML, both read as the single value 0.
    EXPECT_EQ(Values(FindSceneField(faceSet, "solid")), std::vector<double>{0});

    const SceneNode* points = FirstChildOfType(faceSet, SceneNodeType::Coordinate);
    ASSERT_EQ(CoordinatePointCount(points), 4);
    float xyz[3];
    // Index 3 is the fourth point, 1 1 0. Only x and y are checked.
    CoordinatePoint(points, 3, xyz);
    EXPECT_EQ(xyz[0], 1.0f);
    EXPECT_EQ(xyz[1], 1.0f);
    // USE names the DEF'd node itself.
    EXPECT_EQ(FirstChildOfType(ShapeGeometryNode(second), SceneNodeType::Coordinate), points);
    EXPECT_EQ(Values(CoordIndexField(ShapeGeometryNode(second))), (std::vector<double>{2, 1, 0}));

    float rgb[3];
    MaterialDiffuseColor(FirstChildOfType(FirstChildOfType(first, SceneNodeType::Appearance), SceneNodeType::Material), rgb);
    EXPECT_EQ(rgb[0], 0.25f);
    EXPECT_EQ(rgb[2], 1.0f);
    MaterialDiffuseColor(FirstChildOfType(FirstChildOfType(second, SceneNodeType::Appearance), SceneNodeType::Material), rgb);
    // The second Material sets no fields, so its diffuseColor falls back to the default.
    EXPECT_EQ(rgb[1], 0.8f);  // the standard's default

    // A Sphere has no type of its own and is reported as OtherGeometry. That Shape has no
    // IndexedFaceSet child.
    EXPECT_EQ(NodeType(ShapeGeometryNode(third)), SceneNodeType::OtherGeometry);
    EXPECT_EQ(FirstChildOfType(third, SceneNodeType::IndexedFaceSet), nullptr);
    // Only the Transform is a root. The prototype declarations and the ROUTE add no roots.
    EXPECT_EQ(g.graph->roots.size(), 1u);
    EXPECT_EQ(Values(FindSceneField(g.graph->roots[0], "translation")), (std::vector<double>{1, 2, 3}));
  }
}

TEST(SceneGraph, ClassicX3dHeadersAndStatementsAreRead) {
  Graph g;
  // Bytes before the header, and the PROFILE, COMPONENT, UNIT, META and EXPORT statements, are all
  // read past. Only the Shape's subtree becomes nodes.
  ASSERT_TRUE(g.Load("\xEF\xBB\xBF#X3D V3.2 utf8\nPROFILE Interchange\nCOMPONENT Geometry3D:2\nUNIT length metre 1\n"
                     "META \"title\" \"t\"\nShape { geometry IndexedFaceSet { coordIndex [ 0 1 2 ] "
                     "coord Coordinate { point [ 0 0 0 1 0 0 0 1 0 ] } } }\nEXPORT Inner AS Outer\n"))
      << g.graph->error;
  EXPECT_EQ(g.Walk(), (std::vector<std::string>{"Shape", "IndexedFaceSet", "Coordinate"}));
  // A new load clears what was there.
  ASSERT_TRUE(g.Load("#VRML V2.0 utf8\n# nothing but a comment\n"));
  EXPECT_EQ(FirstSceneNode(g.graph), nullptr);
}

TEST(SceneGraph, MalformedFilesDoNotLoadAndLeaveTheGraphEmpty) {
  // 5000 nested Groups, each closed again, so the text is well formed apart from its depth.
  std::string deep = "#VRML V2.0 utf8\n";
  for (int i = 0; i < 5000; ++i) deep += "Group { children [ ";
  for (int i = 0; i < 5000; ++i) deep += "] } ";
  // 5000 Group elements opened and never closed.
  std::string deepXml = "<X3D><Scene>";
  for (int i = 0; i < 5000; ++i) deepXml += "<Group>";
  // notAScene: no VRML97 or X3D text at all (another reader may take it), not a scene at fault.
  struct Case {
    std::string text;
    // Only the empty text and the VRML 1.0 file count as not a scene. Every other case is a scene
    // that fails to load.
    bool notAScene;
  } cases[] = {
      {"", true},
      {"#VRML V1.0 ascii\nSeparator { }\n", true},
      {"#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coordIndex [ 0 1 2 ", false},
      {"#VRML V2.0 utf8\nShape { appearance Appearance { texture ImageTexture { url \"never ends } } }\n", false},
      {"#VRML V2.0 utf8\nShape ] \n", false},
      {"#VRML V2.0 utf8\nPROTO P [ field SFFloat a 1 \n", false},
      {deep, false},
      {deepXml, false},
      {"<X3D><Scene><Shape></Scene></X3D>", false},
      {"<Scene><Shape/></Scene>", false},
      {"<X3D><head/></X3D>", false},
  };
  for (const Case& c : cases) {
    const std::string& text = c.text;
    Graph g;
    // Loads a valid scene first, so each case also shows that a failed load empties a graph that
    // held nodes.
    ASSERT_TRUE(g.Load("#VRML V2.0 utf8\nShape { }\n"));
    EXPECT_FALSE(g.Load(text)) << text.substr(0, 80);
    EXPECT_FALSE(g.graph->error.empty()) << text.substr(0, 80);
    EXPECT_EQ(g.graph->notAScene, c.notAScene) << text.substr(0, 80);
    EXPECT_EQ(FirstSceneNode(g.graph), nullptr) << text.substr(0, 80);
    EXPECT_TRUE(g.graph->roots.empty());
  }
  // Nesting deeper than any scene is refused before it can exhaust the stack.
  Graph g;
  // The balanced 5000-deep classic text gives this particular message rather than a generic parse
  // error.
  EXPECT_FALSE(g.Load(deep));
  EXPECT_EQ(g.graph->error, "the nodes are nested too deeply");
  // A file that cannot be read is no scene either; a load that succeeds clears the flag.
  EXPECT_FALSE(LoadSceneGraph(g.graph, "/no/such/scene.wrl"));
  EXPECT_TRUE(g.graph->notAScene);
  ASSERT_TRUE(g.Load("#VRML V2.0 utf8\nShape { }\n"));
  EXPECT_FALSE(g.graph->notAScene);
}

// In both encodings, a USE whose name was never defined adds no node and leaves its parent
// otherwise intact.
TEST(SceneGraph, AUseOfANameNeverDefinedIsLeftOut) {
  const std::string cases[] = {
      "#VRML V2.0 utf8\nGroup { children [ USE Nowhere Shape { geometry IndexedFaceSet { coord USE Elsewhere } } ] }\n",
      "<X3D><Scene><Group><Group USE='Nowhere'/><Shape><IndexedFaceSet><Coordinate USE='Elsewhere'/></IndexedFaceSet>"
      "</Shape></Group></Scene></X3D>",
  };
  for (const std::string& text : cases) {
    Graph g;
    ASSERT_TRUE(g.Load(text)) << g.graph->error;
    EXPECT_EQ(g.Walk(), (std::vector<std::string>{"Group", "Shape", "IndexedFaceSet"})) << text;
    // Group has no type of its own, so it is the first node of type Other.
    const SceneNode* group = g.Nth(SceneNodeType::Other, 0);
    // The USE Nowhere child was dropped, leaving only the Shape.
    ASSERT_EQ(group->children.size(), 1u) << text;
    EXPECT_EQ(NodeType(group->children[0]), SceneNodeType::Shape) << text;
    // The Coordinate USE Elsewhere was dropped, so the face set has no children at all.
    EXPECT_TRUE(g.Nth(SceneNodeType::IndexedFaceSet, 0)->children.empty()) << text;
  }
}

TEST(SceneGraph, NumbersPastTheRangeOfADoubleBecomeInfinitiesOrZero) {
  // Kept as numbers, so that a reader can refuse them by value instead of meeting a word.
  const std::pair<const char*, double> cases[] = {
      {"1e400", HUGE_VAL}, {"-1e400", -HUGE_VAL}, {"1e-400", 0.0}, {"inf", HUGE_VAL}, {"1e39", 1e39}, {"0x10", 16.0}};
  for (const auto& c : cases) {
    // Starts at -1 so that each case must overwrite it, including the cases that expect 0.
    double value = -1;
    ASSERT_TRUE(ParseSceneNumber(c.first, &value)) << c.first;
    EXPECT_EQ(value, c.second) << c.first;
  }
  double value = 0;
  // "nan" is accepted as a number and yields NaN. It is checked with isnan because NaN never
  // compares equal to itself.
  ASSERT_TRUE(ParseSceneNumber("nan", &value));
  EXPECT_TRUE(std::isnan(value));
  // Trailing characters after a number reject the whole token, and a plain word is not a number at
  // all.
  EXPECT_FALSE(ParseSceneNumber("1e400x", &value));
  EXPECT_FALSE(ParseSceneNumber("scale", &value));
}
