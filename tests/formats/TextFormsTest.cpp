// Every text format the program reads, our own readers' and the library's, in the forms a user may
// hold of a whole file: UTF-8 with a byte-order mark, UTF-16 and UTF-32 in either byte order with and
// without one, old Mac (CR) and Windows (CR LF) line ends, no line end after the last line, one zero
// after the last line (a string's terminator) with and without a line end, a comment that holds the
// format's own words, and a long header line. Each opens as the plain file does, or is refused
// naming what it is: UTF-16 or UTF-32 text is XML, which opens, or is named as such, never as a file
// that lost part of itself. (The last round refused an X3D or COLLADA file in UTF-16 as zeros where
// text was lost, a binary PLY with "format ascii" in a comment as text, and a BVH file with a
// byte-order mark or a zero after its last line in the library's words.)
#include <assimp/cexport.h>
#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "app/seam/ViewHooks.h"
#include "formats/ModelFiles.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/GzipRepeats.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

const std::string kModels = "/usr/share/assimp/models/";

struct Format {
  const char* name;     // the file opened
  std::string plain;    // a whole file: LF line ends, a line end after its last line
  // A comment line that the format allows after its first line, a long header line's words where
  // it holds '@' (empty: none).
  std::string comment;
  bool xml = false;     // XML, read in any encoding XML allows
  // A form its reader cannot read, refused naming it (the form's name and what the refusal says).
  std::pair<const char*, const char*> refused = {nullptr, nullptr};
  // Files beside it that it names (their names and bytes), written as they are.
  std::vector<std::pair<std::string, std::string>> beside = {};
  // The file whose forms are made, when it is another than the one opened (an Unreal mesh's class).
  const char* formed = nullptr;
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

// ASCII text in wide units, in the given byte order, after the byte-order mark or without one.
std::string Wide(const std::string& ascii, unsigned unit, bool big, bool mark) {
  std::string bytes;
  auto put = [&](unsigned c) {
    for (unsigned k = 0; k < unit; ++k)
      bytes += static_cast<char>(big ? (k == unit - 1 ? c : c >> 8 * (unit - 1 - k)) & 0xFF : (c >> 8 * k) & 0xFF);
  };
  if (mark) put(0xFEFF);
  for (char c : ascii) put(static_cast<unsigned char>(c));
  return bytes;
}

std::string WithoutLastLineEnd(const std::string& text) { return text.substr(0, text.size() - 1); }

// The comment after the first line.
std::string WithComment(const std::string& text, const std::string& comment) {
  const size_t first = text.find('\n') + 1;
  return text.substr(0, first) + comment + "\n" + text.substr(first);
}

struct Form {
  const char* what;
  std::function<std::string(const Format&)> bytes;  // empty: the format has no such form
  const char* wide = nullptr;                        // the encoding a refusal of non-XML text names
};

const std::string kLong(70000, 'w');  // a header line longer than any buffer a reader starts with

const std::vector<Form>& Forms() {
  static const std::vector<Form> forms = {
      {"UTF-8 with a byte-order mark", [](const Format& f) { return "\xEF\xBB\xBF" + f.plain; }},
      {"UTF-16 LE with a mark", [](const Format& f) { return Wide(f.plain, 2, false, true); }, "UTF-16"},
      {"UTF-16 BE with a mark", [](const Format& f) { return Wide(f.plain, 2, true, true); }, "UTF-16"},
      {"UTF-16 LE without a mark", [](const Format& f) { return Wide(f.plain, 2, false, false); }, "UTF-16"},
      {"UTF-16 BE without a mark", [](const Format& f) { return Wide(f.plain, 2, true, false); }, "UTF-16"},
      {"UTF-32 LE with a mark", [](const Format& f) { return Wide(f.plain, 4, false, true); }, "UTF-32"},
      {"UTF-32 BE with a mark", [](const Format& f) { return Wide(f.plain, 4, true, true); }, "UTF-32"},
      {"UTF-32 LE without a mark", [](const Format& f) { return Wide(f.plain, 4, false, false); }, "UTF-32"},
      {"UTF-32 BE without a mark", [](const Format& f) { return Wide(f.plain, 4, true, false); }, "UTF-32"},
      {"CR line ends", [](const Format& f) { return Replaced(f.plain, "\n", "\r"); }},
      {"CR LF line ends", [](const Format& f) { return Replaced(f.plain, "\n", "\r\n"); }},
      {"no last line end", [](const Format& f) { return WithoutLastLineEnd(f.plain); }},
      {"a zero after the last line", [](const Format& f) { return f.plain + '\0'; }},
      {"a zero after a last line without its end",
       [](const Format& f) { return WithoutLastLineEnd(f.plain) + '\0'; }},
      {"a comment holding format words",
       [](const Format& f) { return f.comment.empty() ? std::string() : WithComment(f.plain, Replaced(f.comment, "@", "")); }},
      {"a long header line",
       [](const Format& f) { return f.comment.empty() ? std::string() : WithComment(f.plain, Replaced(f.comment, "@", kLong)); }},
  };
  return forms;
}

struct Outcome {
  int result = 0;
  int vertices = 0, triangles = 0;
  std::string error;
  int errors = 0;  // error boxes shown
  ModelSnapshot model;
};

Outcome Open(const std::string& path) {
  LoadCubeModel();
  gModelChanged = false;
  Ui().Clear();
  Outcome o;
  o.result = OpenModelFile(path.c_str(), false);
  o.vertices = gVertexCount;
  o.triangles = gTriangleCount;
  o.model = TakeModelSnapshot();
  for (const auto& m : Ui().messages)
    if (m.caption == std::string("Error")) o.error = m.text, ++o.errors;
  return o;
}

// The first point where two models read differ (a coordinate a form lost or changed), or empty.
std::string FirstDifference(const ModelSnapshot& read, const ModelSnapshot& plain) {
  if (read.vertices.size() != plain.vertices.size())
    return std::to_string(read.vertices.size()) + " points read, " + std::to_string(plain.vertices.size()) + " in the plain file";
  for (size_t i = 0; i < read.vertices.size(); ++i) {
    const Float3 &a = read.vertices[i], &b = plain.vertices[i];
    if (a.x != b.x || a.y != b.y || a.z != b.z)
      return "point " + std::to_string(i) + " is (" + std::to_string(a.x) + ", " + std::to_string(a.y) + ", " +
             std::to_string(a.z) + "), (" + std::to_string(b.x) + ", " + std::to_string(b.y) + ", " +
             std::to_string(b.z) + ") in the plain file";
  }
  if (!(read.triangles.size() == plain.triangles.size() &&
        std::equal(read.triangles.begin(), read.triangles.end(), plain.triangles.begin(),
                    [](const Int3& a, const Int3& b) { return a.v0 == b.v0 && a.v1 == b.v1 && a.v2 == b.v2; })))
    return "the triangles differ from the plain file's";
  return std::string();
}

// Each form of each format opens as the plain file, or is refused naming its encoding.
void ExpectEveryFormOpensAsThePlainFile(const std::vector<Format>& formats) {
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    for (const auto& [name, bytes] : f.beside) WriteTestFile(name, bytes);
    const std::string formed = f.formed ? f.formed : f.name;
    WriteTestFile(formed, f.plain);
    const std::string path = TestTempFile(f.name);
    const Outcome plain = Open(path);
    ASSERT_EQ(plain.result, 1) << plain.error;
    for (const Form& form : Forms()) {
      SCOPED_TRACE(form.what);
      const std::string bytes = form.bytes(f);
      if (bytes.empty()) continue;
      WriteTestFile(formed, bytes);
      const Outcome o = Open(path);
      if (f.refused.first && std::string(f.refused.first) == form.what) {
        EXPECT_EQ(o.result, 0);
        EXPECT_NE(o.error.find(f.refused.second), std::string::npos) << o.error;
        continue;
      }
      if (form.wide && !f.xml) {
        EXPECT_EQ(o.result, 0);
        EXPECT_NE(o.error.find(std::string("is ") + form.wide + " text"), std::string::npos) << o.error;
        continue;
      }
      EXPECT_EQ(o.result, 1) << o.error;
      EXPECT_EQ(o.vertices, plain.vertices);
      EXPECT_EQ(o.triangles, plain.triangles);
      EXPECT_EQ(FirstDifference(o.model, plain.model), "");
    }
    WriteTestFile(formed, f.plain);
  }
}

// A bumpy grid of 20 x 15 points, each coordinate of several digits (one lost or changed by a
// form changes a point), and its 532 triangles.
struct Grid {
  std::vector<std::string> points;  // "x y z"
  std::vector<std::array<int, 3>> triangles;
};

const Grid& BumpyGrid() {
  static const Grid grid = [] {
    Grid g;
    constexpr int kColumns = 20, kRows = 15;
    char text[96];
    for (int j = 0; j < kRows; ++j)
      for (int i = 0; i < kColumns; ++i) {
        std::snprintf(text, sizeof text, "%.4f %.4f %.4f", 0.2531 * i - 2.4177, 0.3719 * j - 3.1103 + 0.0071 * i,
                      0.0613 * ((i * 7 + j * 3) % 11) - 0.2945);
        g.points.push_back(text);
      }
    for (int j = 0; j + 1 < kRows; ++j)
      for (int i = 0; i + 1 < kColumns; ++i) {
        const int a = j * kColumns + i, b = a + 1, c = a + kColumns, d = c + 1;
        g.triangles.push_back({a, b, d});
        g.triangles.push_back({a, d, c});
      }
    return g;
  }();
  return grid;
}

// The grid's points, each written as format puts it, one after another.
std::string EachPoint(const std::function<std::string(const std::string& xyz)>& format) {
  std::string text;
  for (const std::string& p : BumpyGrid().points) text += format(p);
  return text;
}
std::string EachTriangle(const std::function<std::string(int a, int b, int c)>& format) {
  std::string text;
  for (const auto& t : BumpyGrid().triangles) text += format(t[0], t[1], t[2]);
  return text;
}
std::string Indices(int a, int b, int c, const char* between) {
  return std::to_string(a) + between + std::to_string(b) + between + std::to_string(c);
}

// The grid as an X3D document (without an XML declaration).
std::string GridX3d() {
  return "<X3D version=\"3.3\"><Scene><Shape><IndexedFaceSet coordIndex=\"" +
         EachTriangle([](int a, int b, int c) { return Indices(a, b, c, " ") + " -1 "; }) + "\"><Coordinate point=\"" +
         EachPoint([](const std::string& p) { return p + " "; }) + "\"/>\n</IndexedFaceSet></Shape></Scene></X3D>\n";
}

}  // namespace

TEST(TextForms, OurOwnReadersOpenEveryFormOfAWholeFile) {
  const Grid& grid = BumpyGrid();
  const std::string points = std::to_string(grid.points.size()), triangles = std::to_string(grid.triangles.size());
  const auto line = [](const std::string& p) { return p + "\n"; };
  const auto commas = [](const std::string& p) { return Replaced(p, " ", ", ") + "\n"; };
  const std::string plyBody = "element vertex " + points + "\nproperty float x\nproperty float y\nproperty float z\n"
                              "element face " + triangles + "\nproperty list uchar int vertex_indices\nend_header\n" +
                              EachPoint(line) + EachTriangle([](int a, int b, int c) { return "3 " + Indices(a, b, c, " ") + "\n"; });
  const std::string x3d = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + GridX3d();
  const std::string shape = "Shape { geometry IndexedFaceSet { coord Coordinate { point [\n" +
                            EachPoint([](const std::string& p) { return p + ",\n"; }) + "] }\ncoordIndex [\n" +
                            EachTriangle([](int a, int b, int c) { return Indices(a, b, c, " ") + " -1\n"; }) + "] } }\n";
  const std::string stl =
      "solid t\n" + EachTriangle([&grid](int a, int b, int c) {
        return "facet normal 0 0 1\nouter loop\nvertex " + grid.points[a] + "\nvertex " + grid.points[b] +
               "\nvertex " + grid.points[c] + "\nendloop\nendfacet\n";
      }) + "endsolid t\n";
  const std::vector<Format> formats = {
      {"grid.obj", EachPoint([](const std::string& p) { return "v " + p + "\n"; }) +
                       EachTriangle([](int a, int b, int c) { return "f " + Indices(a + 1, b + 1, c + 1, " ") + "\n"; }),
       "# format binary_little_endian 1.0 end_header @"},
      {"grid.off", "OFF\n" + points + " " + triangles + " 0\n" + EachPoint(line) +
                       EachTriangle([](int a, int b, int c) { return "3 " + Indices(a, b, c, " ") + "\n"; }),
       "# OFF BINARY @"},
      {"grid.ply", "ply\nformat ascii 1.0\n" + plyBody, "comment format binary_little_endian 1.0 @"},
      {"grid.stl", stl, ""},
      {"grid.xyz", EachPoint(line), "# format binary @"},
      {"grid.asc", EachPoint(commas), ""},
      {"grid.pts", "Number of Vertices : " + points + "\n" + EachPoint(line), ""},
      {"grid.wrl", "#VRML V2.0 utf8\n" + shape, "# format binary #VRML V1.0 ascii @"},
      {"grid.iv", "#Inventor V2.1 ascii\nCoordinate3 { point [\n" + EachPoint([](const std::string& p) { return p + ",\n"; }) +
                      "] }\nIndexedFaceSet { coordIndex [\n" +
                      EachTriangle([](int a, int b, int c) { return Indices(a, b, c, ", ") + ", -1,\n"; }) + "] }\n",
       "# binary @"},
      {"grid.x3d", x3d, "<!-- encoding=\"UTF-16\" format binary @-->", true},
      // Legacy VTK's second line is its title, of any words and length.
      {"grid.vtk", "# vtk DataFile Version 3.0\nBINARY format " + std::string(2000, 't') +
                       "\nASCII\nDATASET POLYDATA\nPOINTS " + points + " float\n" + EachPoint(line) + "POLYGONS " +
                       triangles + " " + std::to_string(4 * grid.triangles.size()) + "\n" +
                       EachTriangle([](int a, int b, int c) { return "3 " + Indices(a, b, c, " ") + "\n"; }),
       "", false,
       {"CR line ends", "its lines end in a CR alone (old Mac text), which VTK's legacy reader does not read"}},
  };
  ExpectEveryFormOpensAsThePlainFile(formats);
}

// XML without a declaration may begin with blanks: an X3D document in UTF-16 whose text began with a
// space or a line end was refused as UTF-16 text that is not read, while its UTF-8 twin opened. Named
// .wrl (whose scene reader reads X3D too), such XML in any encoding was refused by the VRML 1.0 reader
// tried first, as text that lost part of itself.
TEST(TextForms, XmlInWideTextOpensPastLeadingBlanksAsItsUtf8Twin) {
  for (const char* name : {"blanks first.x3d", "blanks first.wrl"})
    for (const char* blanks : {"", " ", "\n", "\r\n \t\n"}) {
      SCOPED_TRACE(name + testing::PrintToString(std::string(blanks)));
      const std::string text = blanks + GridX3d();
      const Outcome twin = Open(WriteTestFile(name, text));
      ASSERT_EQ(twin.result, 1) << twin.error;
      EXPECT_EQ(twin.vertices, 300);
      for (const unsigned unit : {2u, 4u})
        for (const bool big : {false, true})
          for (const bool mark : {true, false}) {
            SCOPED_TRACE(std::string(unit == 2 ? "UTF-16" : "UTF-32") + (big ? " BE" : " LE") +
                         (mark ? " with a mark" : " without a mark"));
            const Outcome o = Open(WriteTestFile(name, Wide(text, unit, big, mark)));
            EXPECT_EQ(o.result, 1) << o.error;
            EXPECT_EQ(o.errors, 0) << o.error;
            EXPECT_EQ(FirstDifference(o.model, twin.model), "");
          }
    }
}

// The library's text formats, read by the import helper (each open a child process of its own).
// Files too long to write here come from the package assimp-testmodels, as they were written.
TEST(TextForms, TheLibrarysSceneAndXmlTextFormatsOpenEveryFormOfAWholeFile) {
  const std::string ase =
      "*3DSMAX_ASCIIEXPORT\t200\n*COMMENT \"made here\"\n*GEOMOBJECT {\n\t*NODE_NAME \"tri\"\n\t*MESH {\n"
      "\t\t*TIMEVALUE 0\n\t\t*MESH_NUMVERTEX 3\n\t\t*MESH_NUMFACES 1\n\t\t*MESH_VERTEX_LIST {\n"
      "\t\t\t*MESH_VERTEX 0\t0.0\t0.0\t0.0\n\t\t\t*MESH_VERTEX 1\t1.0\t0.0\t0.0\n\t\t\t*MESH_VERTEX 2\t0.0\t1.0\t0.0\n"
      "\t\t}\n\t\t*MESH_FACE_LIST {\n\t\t\t*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 1\n\t\t}\n\t}\n}\n";
  const std::string bvh =
      "HIERARCHY\nROOT hips\n{\n\tOFFSET 0 0 0\n\tCHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation "
      "Yrotation\n\tJOINT chest\n\t{\n\t\tOFFSET 0 5 0\n\t\tCHANNELS 3 Zrotation Xrotation Yrotation\n\t\tEnd Site\n"
      "\t\t{\n\t\t\tOFFSET 0 5 0\n\t\t}\n\t}\n}\nMOTION\nFrames: 2\nFrame Time: 0.033333\n0 0 0 0 0 0 0 0 0\n"
      "1 0 0 0 0 0 0 0 0\n";
  const std::string x = "xof 0303txt 0032\nMesh {\n 3;\n 0.0;0.0;0.0;,\n 1.0;0.0;0.0;,\n 0.0;1.0;0.0;;\n 1;\n"
                        " 3;0,1,2;;\n}\n";
  const std::string dae =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
      "version=\"1.4.1\">\n<library_geometries><geometry id=\"g\"><mesh>\n<source id=\"p\"><float_array id=\"pa\" "
      "count=\"9\">0 0 0 1 0 0 0 1 0</float_array>\n<technique_common><accessor source=\"#pa\" count=\"3\" "
      "stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/><param name=\"Z\" "
      "type=\"float\"/></accessor></technique_common></source>\n<vertices id=\"v\"><input semantic=\"POSITION\" "
      "source=\"#p\"/></vertices>\n<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
      "<p>0 1 2</p></triangles>\n</mesh></geometry></library_geometries>\n<library_visual_scenes><visual_scene "
      "id=\"s\"><node id=\"n\"><instance_geometry url=\"#g\"/></node></visual_scene></library_visual_scenes>\n"
      "<scene><instance_visual_scene url=\"#s\"/></scene>\n</COLLADA>\n";
  const std::string xgl = "<WORLD>\n<MESH ID=\"0\">\n<MAT ID=\"0\"><AMB>1,1,1</AMB><DIFF>1,1,1</DIFF></MAT>\n"
                          "<P ID=\"0\">0,0,0</P>\n<P ID=\"1\">1,0,0</P>\n<P ID=\"2\">0,1,0</P>\n"
                          "<F><MATREF>0</MATREF><FV1><PREF>0</PREF></FV1><FV2><PREF>1</PREF></FV2><FV3><PREF>2</PREF></FV3></F>\n</MESH>\n"
                          "<OBJECT><MESHREF>0</MESHREF></OBJECT>\n</WORLD>\n";
  std::string ogre = "<mesh>\n <sharedgeometry vertexcount=\"3\">\n  <vertexbuffer positions=\"true\">\n";
  for (const char* p : {"0\" y=\"0", "1\" y=\"0", "0\" y=\"1"})
    ogre += std::string("   <vertex><position x=\"") + p + "\" z=\"0\"/></vertex>\n";
  ogre += "  </vertexbuffer>\n </sharedgeometry>\n <submeshes>\n  <submesh material=\"m\" usesharedvertices=\"true\" "
          "operationtype=\"triangle_list\">\n   <faces count=\"1\"><face v1=\"0\" v2=\"1\" v3=\"2\"/></faces>\n"
          "  </submesh>\n </submeshes>\n</mesh>\n";
  // A tetrahedron, a building element's faceted shell in its site.
  const std::string ifc = R"(ISO-10303-21;
HEADER;
FILE_DESCRIPTION(('ViewDefinition [CoordinationView]'),'2;1');
FILE_NAME('t.ifc','2024-01-01T00:00:00',(''),(''),'','','');
FILE_SCHEMA(('IFC2X3'));
ENDSEC;
DATA;
#2=IFCOWNERHISTORY(#3,#6,$,.ADDED.,$,$,$,0);
#3=IFCPERSONANDORGANIZATION(#4,#5,$);
#4=IFCPERSON($,'a',$,$,$,$,$,$);
#5=IFCORGANIZATION($,'o',$,$,$);
#6=IFCAPPLICATION(#5,'1','a','a');
#1=IFCPROJECT('0YvctVUKr0kugbFTf53O9L',#2,'p',$,$,$,$,(#20),#7);
#7=IFCUNITASSIGNMENT((#8));
#8=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);
#20=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.0E-5,#21,$);
#21=IFCAXIS2PLACEMENT3D(#22,$,$);
#22=IFCCARTESIANPOINT((0.,0.,0.));
#23=IFCSITE('2YvctVUKr0kugbFTf53O9L',#2,'s',$,$,#31,$,$,.ELEMENT.,$,$,$,$,$);
#24=IFCRELAGGREGATES('3YvctVUKr0kugbFTf53O9L',#2,$,$,#1,(#23));
#25=IFCRELCONTAINEDINSPATIALSTRUCTURE('4YvctVUKr0kugbFTf53O9L',#2,$,$,(#30),#23);
#30=IFCBUILDINGELEMENTPROXY('1YvctVUKr0kugbFTf53O9L',#2,'b',$,$,#31,#40,$,$);
#31=IFCLOCALPLACEMENT($,#21);
#40=IFCPRODUCTDEFINITIONSHAPE($,$,(#41));
#41=IFCSHAPEREPRESENTATION(#20,'Body','Brep',(#42));
#42=IFCFACETEDBREP(#43);
#43=IFCCLOSEDSHELL((#44,#45,#46,#47));
#44=IFCFACE((#54));
#45=IFCFACE((#55));
#46=IFCFACE((#56));
#47=IFCFACE((#57));
#54=IFCFACEOUTERBOUND(#64,.T.);
#55=IFCFACEOUTERBOUND(#65,.T.);
#56=IFCFACEOUTERBOUND(#66,.T.);
#57=IFCFACEOUTERBOUND(#67,.T.);
#64=IFCPOLYLOOP((#70,#72,#71));
#65=IFCPOLYLOOP((#70,#71,#73));
#66=IFCPOLYLOOP((#70,#73,#72));
#67=IFCPOLYLOOP((#71,#72,#73));
#70=IFCCARTESIANPOINT((0.,0.,0.));
#71=IFCCARTESIANPOINT((1.,0.,0.));
#72=IFCCARTESIANPOINT((0.,1.,0.));
#73=IFCCARTESIANPOINT((0.,0.,1.));
ENDSEC;
END-ISO-10303-21;
)";
  ExpectEveryFormOpensAsThePlainFile({
      {"tet.ifc", ifc, "/* format binary @ */"},
      {"tri.ase", ase, "*COMMENT \"format binary @\""},
      {"tri.bvh", bvh, ""},
      {"tri.x", x, "// format binary bzip @"},
      {"tri.dae", dae, "<!-- encoding=\"UTF-16\" format binary @-->", true},
      {"tri.xgl", xgl, "<!-- format binary @-->", true},
      {"tri.mesh.xml", ogre, "<!-- format binary @-->", true},
  });
}

TEST(TextForms, TheLibrarysTextFormatsOfFacesOpenEveryFormOfAWholeFile) {
  const std::string smd = "version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\ntriangles\n"
                          "m.bmp\n0 0 0 0 0 0 1 0 0\n0 1 0 0 0 0 1 1 0\n0 0 1 0 0 0 1 0 1\nend\n";
  const std::string dxf = "0\nSECTION\n2\nENTITIES\n0\n3DFACE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n1.0\n21\n0.0\n31\n"
                          "0.0\n12\n1.0\n22\n1.0\n32\n0.0\n13\n0.0\n23\n1.0\n33\n0.0\n0\nENDSEC\n0\nEOF\n";
  const std::string ac = "AC3Db\nMATERIAL \"m\" rgb 1 1 1  amb 1 1 1  emis 0 0 0  spec 0 0 0  shi 0  trans 0\n"
                         "OBJECT world\nkids 1\nOBJECT poly\nname \"quad\"\nnumvert 4\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n"
                         "numsurf 1\nSURF 0x10\nmat 0\nrefs 4\n0 0 0\n1 1 0\n2 1 1\n3 0 1\nkids 0\n";
  const std::string cob = "Caligari V00.01ALH             \nPolH V0.06 Id 1 Parent 0 Size 00000300\nName tet\n"
                          "center 0 0 0\nx axis 1 0 0\ny axis 0 1 0\nz axis 0 0 1\nTransform\n1 0 0 0\n0 1 0 0\n"
                          "0 0 1 0\n0 0 0 1\nWorld Vertices 3\n0 0 0\n1 0 0\n0 1 0\nTexture Vertices 1\n0 0\nFaces 1\n"
                          "Face verts 3 flags 0 mat 0\n<0,0> <1,0> <2,0> \nEND  V1.00 Id 0 Parent 0 Size        0\n";
  const std::vector<Format> formats = {
      {"tri.smd", smd, "// format binary @"},
      {"tri.dxf", dxf, ""},
      {"quad.ac", ac, ""},
      {"tri.cob", cob, ""},
      {"quad.nff", "f 1 0 0\np 4\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n", "# format binary @"},
      {"tri.raw", "0 0 0 1 0 0 0 1 0\n", ""},
      {"tri with a material library.obj", "mtllib tri.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n",
       "# format binary @", false, {nullptr, nullptr}, {{"tri.mtl", "newmtl red\nKd 1 0 0\n"}}},
  };
  ExpectEveryFormOpensAsThePlainFile(formats);
}

// Files of the package assimp-testmodels in the library's text formats too long to write here, as
// other programs wrote them.
TEST(TextForms, FilesOfOtherProgramsInTheLibrarysTextFormatsOpenInEveryForm) {
  if (ReadTestFile(kModels + "MD5/SimpleCube.md5mesh").empty()) GTEST_SKIP() << "assimp-testmodels is not installed";
  std::vector<Format> formats;
  struct Real {
    const char* file;
    const char* comment;
    std::vector<const char*> beside;
    const char* formed;
  } reals[] = {
      {"MD5/SimpleCube.md5mesh", "// format binary @", {}, nullptr},
      {"FBX/maxPbrMaterial_metalRough.fbx", "; format binary @", {}, nullptr},
      {"LWS/move_x.lws", "", {"LWS/simple_cube.lwo"}, nullptr},
      // An Unreal mesh is placed by the class beside it, whose forms are made here.
      {"3D/box_d.3d", "", {"3D/box_d.3d", "3D/box_a.3d"}, "3D/box.uc"},
      {"3D/box.uc", "// format binary @", {"3D/box_a.3d", "3D/box_d.3d"}, nullptr},
  };
  static std::deque<std::string> names;  // the names stay where they are
  const auto nameOf = [](const std::string& file) { return names.emplace_back(file.substr(file.rfind('/') + 1)).c_str(); };
  for (const Real& r : reals) {
    Format f{nameOf(r.file), ReadTestFile(kModels + r.file), r.comment};
    for (const char* beside : r.beside) f.beside.push_back({nameOf(beside), ReadTestFile(kModels + beside)});
    if (r.formed) {
      f.formed = nameOf(r.formed);
      f.plain = ReadTestFile(kModels + r.formed);
    }
    formats.push_back(f);
  }
  ExpectEveryFormOpensAsThePlainFile(formats);
}

// The format line decides text or binary, header lines are read whole, and a binary or compressed
// file is named as what it is: a binary PLY whose header comment held "format ascii" was read as
// text and refused for its zeros, as were a legacy VTK BINARY file with a title longer than about
// 1,000 bytes, a gzip-compressed VRML file (VRML97 allows one: it opens) and a whole OFF BINARY file;
// a binary STL whose count its size does not hold was told zeros were lost.
TEST(TextForms, BinaryAndCompressedFilesAreNamedAsWhatTheyAre) {
  std::string ply = "ply\ncomment written as format ascii 1.0 would be, but\nformat binary_little_endian 1.0\n"
                    "element vertex 3\nproperty float x\nproperty float y\nproperty float z\nelement face 1\n"
                    "property list uchar int vertex_indices\nend_header\n";
  for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) AppendFloat(&ply, v);
  AppendByte(&ply, 3);
  for (int i : {0, 1, 2}) AppendInt32(&ply, i);
  std::string vtk = "# vtk DataFile Version 3.0\n" + std::string(1500, 't') + "\nBINARY\nDATASET POLYDATA\n"
                    "POINTS 3 float\n";
  for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) AppendFloat(&vtk, v, true);
  vtk += "\nPOLYGONS 1 4\n";
  for (int i : {3, 0, 1, 2}) AppendInt32(&vtk, i, true);
  vtk += "\n";
  std::string off = "OFF BINARY\n";
  for (int i : {3, 1, 0}) AppendInt32(&off, i, true);
  for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) AppendFloat(&off, v, true);
  for (int i : {3, 0, 1, 2, 0}) AppendInt32(&off, i, true);
  // Two facets counted, one there; small coordinates, no byte of them past ASCII.
  std::string stl(80, ' ');
  AppendInt32(&stl, 2);
  for (float v : {0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 2.f, 0.f, 0.f, 0.f, 2.f, 0.f}) AppendFloat(&stl, v);
  AppendUint16(&stl, 0);
  const std::string wrl = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, "
                          "0 1 0] }\ncoordIndex [0 1 2 -1] } }\n";
  const auto gzipped = [](const std::string& name, const std::string& text) {
    const std::string path = TestTempFile(name);
    gzFile out = gzopen(path.c_str(), "wb");
    gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
    gzclose(out);
    return path;
  };
  struct Case {
    std::string what;
    std::string path;
    int triangles;     // of the file opened; 0: refused
    const char* says;  // what the refusal says
  };
  std::vector<Case> cases = {
      {"binary PLY, format words in a comment", WriteTestFile("comment.ply", ply), 1, nullptr},
      {"legacy VTK BINARY with a long title", WriteTestFile("title.vtk", vtk), 1, nullptr},
      {"gzip-compressed VRML", gzipped("packed.wrl", wrl), 1, nullptr},
      {"gzip-compressed VRML named .wrz", gzipped("packed.wrl.gz.wrl", wrl), 1, nullptr},
      {"OFF BINARY", WriteTestFile("binary.off", off), 0, "it is binary OFF (\"OFF BINARY\"), which is not read"},
      {"binary STL counting more facets than it holds", WriteTestFile("short.stl", stl), 0,
       "it ends after 1 of its 2 facets"},
      {"gzip-compressed OBJ", gzipped("packed.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"), 0,
       "it is gzip-compressed, which this reader does not read"},
      {"gzip-compressed VRML cut short", WriteTestFile("cut.wrl", ReadTestFile(gzipped("whole.wrl", wrl)).substr(0, 30)),
       0, "it is gzip-compressed, and its compressed data is damaged or cut short"},
  };
  // What a gzip-compressed file unpacks to that is no text, under each name whose reader unpacks
  // one: it was refused for a zero at an offset of the unpacked bytes, as text that lost a part.
  std::string noise;
  std::mt19937 generator(7);
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>(generator() & 0xFF);
  const std::string packed = ReadTestFile(gzipped("packed once.wrl", wrl));
  const struct {
    const char* what;
    std::string unpacked;
    const char* says;
  } inside[] = {
      {"gzip-compressed VRML", packed, "it is gzip-compressed twice"},
      {"random bytes", noise, "it is gzip-compressed, and what it unpacks to is binary data, not text"},
      {"a binary PLY", ply, "what it unpacks to is binary data, not text"},
      {"bzip2-compressed data", "BZh91AY&SY" + noise, "what it unpacks to is bzip2-compressed"},
      {"xz-compressed data", std::string("\xFD" "7zXZ\0", 6) + noise, "what it unpacks to is xz-compressed"},
      {"a zip archive", "PK\x03\x04" + noise, "what it unpacks to is a zip archive"},
  };
  for (const auto& in : inside)
    for (const char* extension : {".wrl", ".x3d", ".iv"})
      cases.push_back({std::string("gzip of ") + in.what + " under " + extension,
                       gzipped(std::string("inside ") + in.what + extension, in.unpacked), 0, in.says});
  const ModelSnapshot cube = LoadCubeModel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = Open(c.path);
    EXPECT_EQ(o.result, c.triangles > 0 ? 1 : 0) << o.error;
    if (c.triangles > 0) {
      EXPECT_EQ(o.triangles, c.triangles);
    } else {
      EXPECT_NE(o.error.find(c.says), std::string::npos) << o.error;
      EXPECT_EQ(o.errors, 1) << o.error;
      EXPECT_TRUE(o.model == cube);
    }
    EXPECT_EQ(o.error.find("lost"), std::string::npos) << o.error;
    EXPECT_EQ(o.error.find("zero byte"), std::string::npos) << o.error;
  }
}

namespace {

// The address space this process holds now, in bytes (0 when it cannot be told).
unsigned long long AddressSpaceHeld() {
  const std::string status = ReadTestFile("/proc/self/status");
  const size_t at = status.find("VmSize:");
  return at == std::string::npos ? 0 : std::strtoull(status.c_str() + at + 7, nullptr, 10) << 10;
}

// Opens the file, in a process of its own, with no more than 512 MB of address space beyond what the
// process holds: 0 when it was refused in one error box that names how it unpacks, the model left as it
// was (what it said goes to the error output).
int RefusedOnceInLittleMemory(const std::string& path) {
  const ModelSnapshot cube = LoadCubeModel();
  Ui().Clear();
  const unsigned long long held = AddressSpaceHeld();
  if (held > 0 && !UnderAddressSanitizer()) {
    const rlimit limit{static_cast<rlim_t>(held + (512ull << 20)), static_cast<rlim_t>(held + (512ull << 20))};
    setrlimit(RLIMIT_AS, &limit);
  }
  const int opened = OpenModelFile(path.c_str(), false);
  int errors = 0;
  std::string said;
  for (const auto& m : Ui().messages)
    if (m.caption == std::string("Error")) ++errors, said = m.text;
  std::fprintf(stderr, "%d error box(es), the last: %s\n", errors, said.c_str());
  const bool once = opened == 0 && errors == 1 && said.find("gzip-compressed and unpacks to more than") != std::string::npos;
  return once && TakeModelSnapshot() == cube ? 0 : 1;
}

}  // namespace

// A gzip-compressed VRML file of 2.2 MB, a triangle and then 2.2 billion blanks (deflate packs a run
// about 1,000 to 1), held the program for minutes and took gigabytes of memory before it was refused,
// twice in the same words (by the VRML reader, then by the scene reader, which unpacked it again).
// Opened in a child that may take no more than 512 MB of address space beyond what it holds, it is
// refused once and the model stays.
TEST(TextFormsDeathTest, AFewMegabytesThatUnpackToGigabytesOfBlanksAreRefusedOnceInLittleMemory) {
  const std::string wrl = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, "
                          "0 1 0] }\ncoordIndex [0 1 2 -1] } }\n";
  const std::string path = WriteTestFile("blanks.wrl", GzipOfRepeats(wrl, std::string(1 << 20, ' '), 2200));
  EXPECT_LT(ReadTestFile(path).size(), 3u << 20);
  EXPECT_EXIT(std::exit(RefusedOnceInLittleMemory(path)), testing::ExitedWithCode(0), "");
}

// A crash while saving leaves the rest of a file zeroed from wherever it stopped, a line's start as
// often as inside a line: such a file opened as the part before the zeros, with a warning that
// called them a block's padding (an OBJ mesh as a cloud of its first points). Padding is what a
// block leaves; any other run of zeros to the end is refused saying where it begins.
TEST(TextForms, AFileZeroedFromALineStartIsRefusedSayingWhere) {
  std::string obj, xyz;
  for (int i = 0; i < 300; ++i) {
    obj += "v " + std::to_string(i) + " 0 0\nv " + std::to_string(i) + " 1 0\n";
    xyz += std::to_string(i) + " 0 0\n";
  }
  for (int i = 0; i < 299; ++i) obj += "f " + std::to_string(2 * i + 1) + " " + std::to_string(2 * i + 3) + " " +
                                       std::to_string(2 * i + 2) + "\n";
  for (const auto& [name, whole] : {std::pair<std::string, std::string>{"zeroed.obj", obj}, {"zeroed.xyz", xyz}}) {
    SCOPED_TRACE(name);
    const size_t at = whole.find('\n', whole.size() / 2) + 1;
    const std::string line = std::to_string(1 + std::count(whole.begin(), whole.begin() + static_cast<long>(at), '\n'));
    std::string zeroed = whole;
    zeroed.replace(at, whole.size() - at, whole.size() - at, '\0');
    const Outcome o = Open(WriteTestFile(name, zeroed));
    EXPECT_EQ(o.result, 0);
    EXPECT_NE(o.error.find("from byte offset " + std::to_string(at) + " (the start of line " + line + ") to its end"),
              std::string::npos)
        << o.error;
    // Padded to a block of 4096 bytes, the whole file opens.
    const Outcome padded = Open(WriteTestFile(name, whole + std::string(4096 - whole.size() % 4096, '\0')));
    EXPECT_EQ(padded.result, 1) << padded.error;
  }
}

// What other writers make of a model is whole and opens: the library's exporters in every text and
// binary form it writes of the formats the program reads, and VTK's legacy writer (ASCII and BINARY,
// with a header of its own words).
TEST(TextForms, FilesOtherWritersMakeOpen) {
  const std::string source = WriteTestFile("quad source.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
  const aiScene* scene = aiImportFile(source.c_str(), aiProcess_Triangulate);
  ASSERT_NE(scene, nullptr);
  struct Export {
    const char* id;
    const char* name;
  } exports[] = {{"obj", "by the library.obj"},          {"objnomtl", "by the library, no materials.obj"},
                 {"ply", "by the library, ascii.ply"},    {"plyb", "by the library.ply"},
                 {"stl", "by the library, ascii.stl"},    {"stlb", "by the library.stl"},
                 {"collada", "by the library.dae"},       {"x", "by the library.x"},
                 {"x3d", "by the library.x3d"},           {"fbxa", "by the library, ascii.fbx"},
                 {"3ds", "by the library.3ds"}};  // its binary FBX it does not read back itself
  for (const Export& e : exports) {
    SCOPED_TRACE(e.id);
    const std::string path = TestTempFile(e.name);
    ASSERT_EQ(aiExportScene(scene, e.id, path.c_str(), 0), AI_SUCCESS) << aiGetErrorString();
    const Outcome o = Open(path);
    EXPECT_EQ(o.result, 1) << o.error;
    EXPECT_EQ(o.triangles, 2);
  }
  aiReleaseImport(scene);
  vtkNew<vtkPoints> points;
  for (double p : {0.0, 1.0}) points->InsertNextPoint(p, 0, 0), points->InsertNextPoint(p, 1, 0);
  vtkNew<vtkCellArray> polygons;
  const vtkIdType quad[] = {0, 2, 3, 1};
  polygons->InsertNextCell(4, quad);
  vtkNew<vtkPolyData> data;
  data->SetPoints(points);
  data->SetPolys(polygons);
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "VTK BINARY" : "VTK ASCII");
    const std::string path = TestTempFile(binary ? "by VTK, binary.vtk" : "by VTK.vtk");
    vtkNew<vtkPolyDataWriter> writer;
    writer->SetInputData(data);
    writer->SetFileName(path.c_str());
    writer->SetHeader(("made by VTK's writer " + std::string(300, 'h')).c_str());
    if (binary) writer->SetFileTypeToBinary();
    ASSERT_EQ(writer->Write(), 1);
    const Outcome o = Open(path);
    EXPECT_EQ(o.result, 1) << o.error;
    EXPECT_EQ(o.triangles, 2);
  }
}
