/*
 * Tests the mesh writers that only export: each test loads a small mesh into the global model, has
 * a writer put it in a temporary file and reads the file back. The checks are golden text, JsonCpp
 * and Xerces parsing, and a bracket balance check. The writers read the shared model globals
 * (gTriangleCount, gVertexColors), so a test that changes them restores or reloads the mesh.
 * kWriters lets one loop try every writer against a point cloud, a missing folder and a full
 * device.
 */
#include <gtest/gtest.h>

#include <json/json.h>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax/HandlerBase.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLString.hpp>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "formats/ExportOnlyWriters.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"

namespace {

using Writer = bool (*)(const char*);

// Pairs a writer with the extension used for its temporary file name and for labelling a failed
// check.
struct NamedWriter {
  const char* name;
  Writer write;
};
const NamedWriter kWriters[] = {
    {"pmesh", WritePMesh}, {"m", WriteLiveGraphics3D}, {"x", WriteDirectX},    {"rwx", WriteRWX},
    {"xgl", WriteXGL},     {"vtk", WriteLegacyVTK},    {"gts", WriteGTS},      {"json", WriteJSONMesh},
    {"dxf", WriteDXF},     {"mesh.xml", WriteOgreXML}, {"amf", WriteAMF},
};

// Two triangles sharing the edge 1-2: (0, 1, 2) and (2, 1, 3).
void LoadTwoTriangles() {
  // Four vertices and two triangles give every format one shared edge and one vertex whose z is
  // non-zero, which shows axis changes.
  MeshData mesh;
  mesh.vertices = {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, {1.5f, 2.0f, -0.25f}};
  mesh.triangles = {{0, 1, 2}, {2, 1, 3}};
  LoadIntoModel(mesh);
}

// std::getline drops the final newline, so "a\nb\n" gives {"a", "b"} with no empty last element.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// EXPECT rather than ASSERT, so a failed write still reads whatever file exists and the later
// comparisons report the writer's name.
std::string Written(Writer write, const std::string& name) {
  const std::string path = TestTempFile(name);
  EXPECT_TRUE(write(path.c_str())) << name;
  return ReadTestFile(path);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Parses with Xerces and returns the error count (0 for a well-formed document).
int XmlErrors(const std::string& text, xercesc::DOMDocument** document = nullptr,
              xercesc::XercesDOMParser* parser = nullptr) {
  // Every caller passes its own parser, and the returned document belongs to that parser, so it is
  // valid only while the parser lives.
  xercesc::MemBufInputSource source(reinterpret_cast<const XMLByte*>(text.data()), text.size(), "export");
  xercesc::HandlerBase handler;
  parser->setErrorHandler(&handler);
  parser->setValidationScheme(xercesc::XercesDOMParser::Val_Never);
  try {
    parser->parse(source);
  } catch (...) {
    // A parse that throws counts as one error, so it never reads as well-formed.
    return 1;
  }
  if (document) *document = parser->getDocument();
  return static_cast<int>(parser->getErrorCount());
}

std::string Utf8(const XMLCh* text) {
  // transcode allocates a buffer, which must be handed back through XMLString::release.
  char* chars = xercesc::XMLString::transcode(text);
  std::string out = chars;
  xercesc::XMLString::release(&chars);
  return out;
}

}  // namespace

TEST(ExportOnlyWriters, GoldenLinesOfTheTwoTriangleMesh) {
  LoadTwoTriangles();
  // PMesh numbers corners from 1, so triangle (2, 1, 3) is written as "p 3 3 2 4".
  EXPECT_EQ(Written(WritePMesh, "a.pmesh"),
            "#PMesh\n#Created by ORVScanner v1.9.0\n"
            "v 0 0 0\nv 1 0 0\n"
            "v 0 2 0\nv 1.5 2 -0.25\n"
            "p 3 1 2 3\np 3 3 2 4\n");
  // Header is vertices, edges, faces (4 5 2). Edges and faces both count from 1, and each face
  // lists its three edge numbers.
  EXPECT_EQ(Written(WriteGTS, "a.gts"),
            "4 5 2\n0 0 0\n1 0 0\n0 2 0\n"
            "1.5 2 -0.25\n1 2\n2 3\n1 3\n2 4\n3 4\n1 2 3\n2 4 5\n");

  const std::vector<std::string> x = Lines(Written(WriteDirectX, "a.x"));
  ASSERT_EQ(x.size(), 18u);
  EXPECT_EQ(x[0], "xof 0303txt 0064");
  EXPECT_EQ(x[1], "#// DirectX file: a.x");
  // The timestamp changes on each run, so only its length is checked: the prefix plus 24
  // characters.
  EXPECT_EQ(x[4].size(), std::string("#// Date/time of export: ").size() + 24);
  EXPECT_EQ(x[7], "Mesh a_MELDUX0 {");
  EXPECT_EQ(x[8], "\t4;");
  // Left-handed: z mirrored, corners reversed.
  EXPECT_EQ(x[9], "\t0;0;0;,");
  // The fourth vertex's z of -0.25 is mirrored to 0.25.
  EXPECT_EQ(x[12], "\t1.5;2;0.25;;");
  EXPECT_EQ(x[13], "");
  EXPECT_EQ(x[14], "\t2;");
  // Triangle (0, 1, 2) reversed is 0,2,1, and (2, 1, 3) becomes 2,3,1.
  EXPECT_EQ(x[15], "\t3;0,2,1;,");
  EXPECT_EQ(x[16], "\t3;2,3,1;;");
  EXPECT_EQ(x[17], "}");

  const std::string dxf = Written(WriteDXF, "a.dxf");
  // Z up: the model's (1.5, 2, -0.25) is (1.5, 0.25, 2).
  EXPECT_EQ(dxf.rfind("0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n10\n0\n", 0), 0u);
  // For a triangle the fourth corner (codes 13/23/33) repeats the third (12/22/32).
  EXPECT_TRUE(Contains(dxf, "12\n1.5\n22\n0.25\n32\n2\n13\n1.5\n23\n0.25\n33\n2\n"
                            "0\nENDSEC\n0\nEOF\n"));

  const std::string ogre = Written(WriteOgreXML, "a.mesh.xml");
  // Ogre indices count from 0, and the position attributes come in the order y, x, z.
  EXPECT_TRUE(Contains(ogre, "\t\t\t\t<position y=\"2\" x=\"1.5\" z=\"-0.25\"/>\n"));
  EXPECT_TRUE(Contains(ogre, "\t\t\t\t<normal y=\""));
  EXPECT_TRUE(Contains(ogre, "\t\t\t<faces count=\"2\">\n\t\t\t\t<face v1=\"0\" v2=\"1\" v3=\"2\"/>\n"
                             "\t\t\t\t<face v1=\"2\" v2=\"1\" v3=\"3\"/>\n"));

  // AMF drops folder and extension from the object name, RWX keeps the extension.
  const std::string amf = Written(WriteAMF, "bracket.amf");
  EXPECT_TRUE(Contains(amf, "\t<metadata type=\"name\">bracket</metadata>\n\t<object id=\"0\">\n"));
  EXPECT_TRUE(Contains(amf, "\t\t\t\t<triangle>\n\t\t\t\t\t\t<v1>2</v1>\n\t\t\t\t\t\t<v2>1</v2>\n"));
  const std::string rwx = Written(WriteRWX, "bracket.rwx");
  EXPECT_TRUE(Contains(rwx, "\t# Object name: bracket.rwx\n\t# 4 num vertices\n\tTag 1\n"));
  EXPECT_TRUE(Contains(rwx, "\tVertex\t1.5 2 -0.25 # 4\n"));
  EXPECT_TRUE(Contains(rwx, "\tTriangle\t3 2 4 # 2\n\tTransformEnd\n\tClumpEnd\n\nModelEnd\n"));

  const std::string xgl = Written(WriteXGL, "a.xgl");
  EXPECT_TRUE(Contains(xgl, "\t<P ID=\"3\">1.50000000,2.00000000,-0.250000000</P>\n\n\t<F>\n"));
  EXPECT_TRUE(Contains(xgl, "\t  <FV3><PREF> 3 </PREF></FV3>\n\t</F>\n\t</MESH>\n"));

  // Without colours the VTK file ends after the polygons; with them, no alpha.
  DeleteModelArray(gVertexColors);
  std::string vtk = Written(WriteLegacyVTK, "plain.vtk");
  // The last 29 characters are the polygon block. 8 is 2 triangles times (1 count plus 3 indices).
  EXPECT_EQ(vtk.substr(vtk.size() - 29), "POLYGONS 2 8\n3 0 1 2\n3 2 1 3\n");
  EXPECT_TRUE(Contains(vtk, "Generated by ORVScanner v1.9.0 \nASCII\nDATASET POLYDATA\nPOINTS 4 float\n"));
  AllocateColorArray();
  // Alpha is 0.25, so the check below shows that only RGB is written.
  for (int i = 0; i < gVertexCount; ++i) gVertexColors[i] = {1.0f, 0.5f, 0.0f, 0.25f};
  vtk = Written(WriteLegacyVTK, "colour.vtk");
  EXPECT_TRUE(Contains(vtk, "3 2 1 3\nPOINT_DATA 4\nCOLOR_SCALARS Colors 3\n1 0.5 0\n"));
  // The last line holds the fourth vertex's colour, which makes 9 characters with the newline
  // before it.
  EXPECT_EQ(vtk.substr(vtk.size() - 9), "\n1 0.5 0\n");
}

TEST(ExportOnlyWriters, GtsEdgeNumbersFollowFirstSeenOrder) {
  // Edges are keyed by the lower index first, and an edge seen again reuses its number. (0,1,2)
  // makes 1 = 0-1, 2 = 1-2, 3 = 0-2. (2,1,3) reuses 2 and adds 4 = 1-3, 5 = 2-3. (3,1,2) uses 4,
  // 2, 5.
  const Int3 triangles[] = {{0, 1, 2}, {2, 1, 3}, {3, 1, 2}};
  GtsEdges edges;
  ASSERT_TRUE(BuildGtsEdges(triangles, 3, &edges));
  const std::vector<std::pair<int, int>> expected = {{0, 1}, {1, 2}, {0, 2}, {1, 3}, {2, 3}};
  EXPECT_EQ(edges.edges, expected);
  EXPECT_EQ(edges.faceEdges, (std::vector<int>{1, 2, 3, 2, 4, 5, 4, 2, 5}));
}

TEST(ExportOnlyWriters, PointCloudsAndUnwritableFilesAreRefused) {
  LoadTwoTriangles();
  const int triangles = gTriangleCount;
  // Vertices remain but there are no triangles, which is a point cloud. Every writer must refuse
  // it and create no file.
  gTriangleCount = 0;
  for (const NamedWriter& w : kWriters) {
    const std::string path = TestTempFile(std::string("cloud.") + w.name);
    EXPECT_FALSE(w.write(path.c_str())) << w.name;
    EXPECT_EQ(std::fopen(path.c_str(), "r"), nullptr) << w.name << " left a file";
  }
  gTriangleCount = triangles;
  // A missing folder, and a device that takes no bytes: both are failures.
  for (const NamedWriter& w : kWriters) {
    EXPECT_FALSE(w.write(TestTempFile("no/such/folder/a").c_str())) << w.name;
    // /dev/full opens but every write fails, so a writer must report errors from writing or
    // closing, not just from opening.
    EXPECT_FALSE(w.write("/dev/full")) << w.name;
  }
}

TEST(ExportOnlyWriters, JsonParsesAndHoldsTheMesh) {
  LoadTwoTriangles();
  Json::Value root;
  Json::CharReaderBuilder builder;
  // A strict root and no trailing commas make the parser reject lax JSON that a looser reader
  // would accept.
  builder["strictRoot"] = true;
  builder["allowTrailingCommas"] = false;
  std::string errors;
  std::istringstream in(Written(WriteJSONMesh, "a.json"));
  ASSERT_TRUE(Json::parseFromStream(builder, in, &root, &errors)) << errors;
  const Json::Value& values = root["vertices"][0]["values"];
  ASSERT_EQ(values.size(), 12u);
  // Coordinates are stored flat, three per vertex, so indices 9 to 11 are the fourth vertex.
  EXPECT_DOUBLE_EQ(values[9].asDouble(), 1.5);
  EXPECT_DOUBLE_EQ(values[11].asDouble(), -0.25);
  const Json::Value& indices = root["connectivity"][0]["indices"];
  ASSERT_EQ(indices.size(), 6u);
  // Indices 3 to 5 are the second triangle (2, 1, 3).
  EXPECT_EQ(indices[3].asInt(), 2);
  EXPECT_EQ(indices[5].asInt(), 3);
  EXPECT_TRUE(root["custom"].isNull());
}

TEST(ExportOnlyWriters, XmlFilesParseAndNamesAreEscaped) {
  LoadTwoTriangles();
  // Xerces must be initialized before any parser exists. The inner block destroys every parser
  // before Terminate runs.
  xercesc::XMLPlatformUtils::Initialize();
  {
    for (Writer w : {WriteXGL, WriteOgreXML}) {
      xercesc::XercesDOMParser parser;
      EXPECT_EQ(XmlErrors(Written(w, "a.xml"), nullptr, &parser), 0);
    }
    // Holds each character that XML text must escape, so the name only round-trips if the writer
    // escapes it.
    const std::string name = "a&b<c>\"d'";
    xercesc::XercesDOMParser parser;
    xercesc::DOMDocument* document = nullptr;
    ASSERT_EQ(XmlErrors(Written(WriteAMF, name + ".amf"), &document, &parser), 0);
    xercesc::DOMElement* root = document->getDocumentElement();
    XMLCh* tag = xercesc::XMLString::transcode("metadata");
    xercesc::DOMNodeList* metadata = root->getElementsByTagName(tag);
    xercesc::XMLString::release(&tag);
    // getElementsByTagName searches every descendant, not only the root's direct children.
    ASSERT_EQ(metadata->getLength(), 5u);  // three of the object, two of the materials
    for (XMLSize_t i = 0; i < 3; ++i) EXPECT_EQ(Utf8(metadata->item(i)->getTextContent()), name);
  }
  xercesc::XMLPlatformUtils::Terminate();
}

TEST(ExportOnlyWriters, LiveGraphicsIsOneBalancedExpression) {
  LoadTwoTriangles();
  const std::string text = Written(WriteLiveGraphics3D, "a.m");
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Graphics3D[");
  EXPECT_EQ(lines[2], "Polygon[{{0, 0, 0},{1, 0, 0},{0, 2, 0}}],");
  // The last polygon ends the list, so it has no trailing comma.
  EXPECT_EQ(lines[3].substr(lines[3].size() - 3), "}}]");
  // Brackets balance, close in order, and nothing follows the outer one.
  std::string open;
  size_t end = std::string::npos;
  // A stack of open brackets. end keeps the position where the outermost bracket last closed.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '[' || c == '{') open.push_back(c);
    if (c == ']' || c == '}') {
      ASSERT_FALSE(open.empty());
      EXPECT_EQ(open.back(), c == ']' ? '[' : '{') << "at " << i;
      open.pop_back();
      if (open.empty()) end = i;
    }
  }
  EXPECT_TRUE(open.empty());
  // Only whitespace may follow the closing bracket of the outer expression.
  EXPECT_EQ(text.find_first_not_of(" \t\n", end + 1), std::string::npos);
  EXPECT_EQ(text.find(",\n\t}"), std::string::npos);  // no empty element before the list closes
  EXPECT_TRUE(Contains(text, "Boxed -> False"));
}
