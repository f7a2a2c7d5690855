#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "formats/AppendModel.h"
#include "formats/ImportedObjects.h"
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

std::string Layer(float px, float py, float pz, unsigned number = 0) {
  std::string b;
  AppendUint16(&b, number, true);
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

// A vertex map of two floats per entry: TXUV "uv" over points, or over points of polygons (VMAD).
std::string UvMap(const char* id, const std::vector<std::vector<float>>& entries, bool perPolygon) {
  std::string b = "TXUV";
  AppendUint16(&b, 2, true);
  b += std::string("uv\0\0", 4);
  for (const auto& e : entries) {
    WriteVX(&b, static_cast<unsigned>(e[0]));
    if (perPolygon) WriteVX(&b, static_cast<unsigned>(e[1]));
    AppendFloat(&b, e[perPolygon ? 2 : 1], true);
    AppendFloat(&b, e[perPolygon ? 3 : 2], true);
  }
  return IffChunk(id, b);
}

// The surface tag of each polygon of the last POLS.
std::string SurfaceTags(const std::vector<unsigned>& tags) {
  std::string b = "SURF";
  for (unsigned polygon = 0; polygon < tags.size(); ++polygon) {
    WriteVX(&b, polygon);
    AppendUint16(&b, tags[polygon], true);
  }
  return IffChunk("PTAG", b);
}

std::string Surface(const char* name) { return IffChunk("SURF", std::string(name) + std::string("\0\0\0", 3)); }

const std::vector<Float3> kSquare = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};

// The form with chunk put after its first chunk, its FORM size counting it.
std::string WithChunkAfterFirst(const std::string& form, const std::string& chunk) {
  const size_t first = 20 + ((static_cast<size_t>(static_cast<unsigned char>(form[16])) << 24 |
                              static_cast<size_t>(static_cast<unsigned char>(form[17])) << 16 |
                              static_cast<size_t>(static_cast<unsigned char>(form[18])) << 8 |
                              static_cast<unsigned char>(form[19])) + 1) / 2 * 2;
  return IffChunk("FORM", form.substr(8, first - 8) + chunk + form.substr(first));
}

// The corners' extent: lowest x, y, z, then highest.
std::vector<float> Extent(int firstVertex) {
  std::vector<float> e = {1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
  for (int v = firstVertex; v < gVertexCount; ++v) {
    const float p[3] = {gVertices[v].x, gVertices[v].y, gVertices[v].z};
    for (int k = 0; k < 3; ++k) e[k] = std::min(e[k], p[k]), e[k + 3] = std::max(e[k + 3], p[k]);
  }
  return e;
}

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
  // The second layer's pivot (file X 100, Y 200, Z 300), where it turns in an animation, moves no
  // point: both layers stand where the file gives them, as the library places them. Model z is file -Z.
  for (int v : {2, 6}) {
    EXPECT_FLOAT_EQ(gVertices[v].x, 1.0f) << v;
    EXPECT_FLOAT_EQ(gVertices[v].y, 0.0f) << v;
    EXPECT_FLOAT_EQ(gVertices[v].z, -1.0f) << v;
  }
}

// Our reader fanned every polygon from its first corner: a notched one got triangles over its notch,
// one facing the other way. It is cut inside itself; one that crosses itself is fanned and told.
TEST(Lwo, PolygonsThatAreNotConvexAreCutInsideThemselves) {
  for (const PolygonCase& p : NotchedHexagonCases()) {
    // Clockwise in the left-handed file, so that the model's triangles face +z.
    const std::vector<unsigned> corners(p.face.rbegin(), p.face.rend());
    const std::string file = Form(Layer(0, 0, 0) + Points(p.points) + Polygons("FACE", {corners}));
    LoadCubeModel();
    TakeWarningsOnceOpened();
    ASSERT_TRUE(ImportLWOFile(WriteTestFile("hexagon.lwo", file).c_str())) << p.what;
    ExpectHexagonCut(0, p.crosses, p.what);
    EXPECT_EQ(TakeWarningsOnceOpened(), p.crosses ? kCrossingFaceWarning : "") << p.what;
  }
}

// Faces the library reads (LightWave through Assimp, as Open and Append take it first, and AC3D)
// were cut by its own triangulation: one that crosses itself became another shape with no word.
// It is fanned and told as every other reader tells it; a notched face beside it is cut inside.
TEST(LibraryPolygons, FacesThatCrossThemselvesAreFannedAndTold) {
  const std::vector<Float3> points = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0},  {2, 1, 0},  {0, 4, 0},
                                      {-1, 2, 0}, {10, 0, 0}, {11, 1, 0}, {11, 0, 0}, {10, 1, 0}};
  const std::vector<unsigned> notched = {0, 1, 2, 3, 4, 5}, bowTie = {6, 7, 8, 9};
  std::string ac = "AC3Db\nMATERIAL \"m\" rgb 1 1 1  amb 1 1 1  emis 0 0 0  spec 0 0 0  shi 0  trans 0\nOBJECT world\n"
                   "kids 1\nOBJECT poly\nname \"faces\"\nnumvert 10\n";
  for (const Float3& p : points)
    ac += std::to_string(int(p.x)) + " " + std::to_string(int(p.y)) + " " + std::to_string(int(p.z)) + "\n";
  ac += "numsurf 2\n";
  for (const auto* face : {&notched, &bowTie}) {
    ac += "SURF 0x10\nmat 0\nrefs " + std::to_string(face->size()) + "\n";
    for (unsigned v : *face) ac += std::to_string(v) + " 0 0\n";
  }
  ac += "kids 0\n";
  // Clockwise in the left-handed file.
  const std::string lwo = Form(Layer(0, 0, 0) + Points(points) +
                               Polygons("FACE", {{notched.rbegin(), notched.rend()}, {bowTie.rbegin(), bowTie.rend()}}));
  const struct {
    const char* name;
    std::string file;
  } files[] = {{"faces.lwo", lwo}, {"faces.ac", ac}};
  for (const auto& f : files) {
    const std::string path = WriteTestFile(f.name, f.file);
    for (bool append : {false, true}) {
      const std::string what = std::string(f.name) + (append ? ", appended" : "");
      const ModelSnapshot before = LoadCubeModel();
      Ui().Clear();
      ASSERT_TRUE(append ? AppendModelFile(path.c_str()) : OpenModelFile(path.c_str(), false) == 1) << what;
      const int first = append ? before.triangleCount : 0;
      ASSERT_EQ(gTriangleCount - first, 6) << what;
      // The notched face's four triangles face one way and cover it once.
      double area = 0;
      int forward = 0;
      for (int t = first; t < gTriangleCount; ++t) {
        const Float3 &a = gVertices[gTriangles[t].v0], &b = gVertices[gTriangles[t].v1], &c = gVertices[gTriangles[t].v2];
        if (std::max({a.x, b.x, c.x}) > 5) continue;
        const double twice = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
        forward += twice > 0 ? 1 : twice < 0 ? -1 : 0;
        area += std::fabs(twice) / 2;
      }
      EXPECT_EQ(std::abs(forward), 4) << what;
      EXPECT_NEAR(area, 12.0, 1e-4) << what;
      EXPECT_EQ(Ui().messages.size(), 1u) << what;
      EXPECT_TRUE(Ui().HasMessage("Warning", kCrossingFaceWarning)) << what;
    }
  }
}

// One face in the plane z = 0, as the corners it lists (a place listed twice is one vertex).
struct TouchingFace {
  std::vector<Float3> corners;
  double area;
};

// Whether (x, y) lies inside the outline (even-odd: the two sides of a part of no width cancel).
bool InsideOutline(const std::vector<Float3>& outline, double x, double y) {
  bool inside = false;
  for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
    const Float3 &a = outline[i], &b = outline[j];
    if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
  }
  return inside;
}

// Faces that touch themselves, each from every corner in turn, 20 apart in x: two outlines joined
// by a bridge of no width (a square with a square hole, area 32), two squares meeting at a corner
// (8) and a square with a spike of no width (16).
std::vector<TouchingFace> TouchingFaces() {
  const std::vector<TouchingFace> outlines = {
      {{{0, 0, 0}, {6, 0, 0}, {6, 6, 0}, {0, 6, 0}, {0, 3, 0}, {2, 3, 0}, {2, 4, 0}, {4, 4, 0}, {4, 2, 0}, {2, 2, 0},
        {2, 3, 0}, {0, 3, 0}},
       32},
      {{{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {4, 2, 0}, {4, 4, 0}, {2, 4, 0}, {2, 2, 0}, {0, 2, 0}}, 8},
      {{{0, 0, 0}, {4, 0, 0}, {4, 2, 0}, {10, 2, 0}, {4, 2, 0}, {4, 4, 0}, {0, 4, 0}}, 16},
  };
  std::vector<TouchingFace> faces;
  for (const TouchingFace& outline : outlines)
    for (size_t r = 0; r < outline.corners.size(); ++r) {
      TouchingFace face{{}, outline.area};
      const float dx = 20.0f * faces.size();
      for (size_t k = 0; k < outline.corners.size(); ++k) {
        const Float3& c = outline.corners[(r + k) % outline.corners.size()];
        face.corners.push_back({c.x + dx, c.y, c.z});
      }
      faces.push_back(face);
    }
  return faces;
}

// The faces as vertices (each place once) and corner lists.
void FaceVertices(const std::vector<TouchingFace>& faces, std::vector<Float3>* vertices,
                  std::vector<std::vector<unsigned>>* lists) {
  for (const TouchingFace& face : faces) {
    lists->emplace_back();
    for (const Float3& c : face.corners) {
      size_t v = 0;
      while (v < vertices->size() && !((*vertices)[v].x == c.x && (*vertices)[v].y == c.y)) ++v;
      if (v == vertices->size()) vertices->push_back(c);
      lists->back().push_back(static_cast<unsigned>(v));
    }
  }
}

std::string Number(float v) { return std::to_string(static_cast<int>(v)); }

// The same faces as each format writes them.
std::string TouchingFacesFile(const std::string& extension, const std::vector<TouchingFace>& faces) {
  std::vector<Float3> vertices;
  std::vector<std::vector<unsigned>> lists;
  FaceVertices(faces, &vertices, &lists);
  std::string text;
  if (extension == "lwo") {
    // Clockwise in the left-handed file, so that the model's faces face +z.
    for (auto& list : lists) std::reverse(list.begin(), list.end());
    return Form(Layer(0, 0, 0) + Points(vertices) + Polygons("FACE", lists));
  }
  if (extension == "off") {
    text = "OFF\n" + std::to_string(vertices.size()) + " " + std::to_string(lists.size()) + " 0\n";
    for (const Float3& v : vertices) text += Number(v.x) + " " + Number(v.y) + " 0\n";
    for (const auto& list : lists) {
      text += std::to_string(list.size());
      for (unsigned v : list) text += " " + std::to_string(v);
      text += "\n";
    }
  } else if (extension == "ac") {
    text = "AC3Db\nMATERIAL \"m\" rgb 1 1 1  amb 1 1 1  emis 0 0 0  spec 0 0 0  shi 0  trans 0\nOBJECT world\n"
           "kids 1\nOBJECT poly\nname \"faces\"\nnumvert " + std::to_string(vertices.size()) + "\n";
    for (const Float3& v : vertices) text += Number(v.x) + " " + Number(v.y) + " 0\n";
    text += "numsurf " + std::to_string(lists.size()) + "\n";
    for (const auto& list : lists) {
      text += "SURF 0x10\nmat 0\nrefs " + std::to_string(list.size()) + "\n";
      for (unsigned v : list) text += std::to_string(v) + " 0 0\n";
    }
    text += "kids 0\n";
  } else if (extension == "obj") {
    // A material library: the file goes to the library.
    text = "mtllib faces.mtl\n";
    for (const Float3& v : vertices) text += "v " + Number(v.x) + " " + Number(v.y) + " 0\n";
    for (const auto& list : lists) {
      text += "f";
      for (unsigned v : list) text += " " + std::to_string(v + 1);
      text += "\n";
    }
  } else if (extension == "dae") {
    std::string positions, counts, corners;
    for (const Float3& v : vertices) positions += Number(v.x) + " " + Number(v.y) + " 0 ";
    for (const auto& list : lists) {
      counts += std::to_string(list.size()) + " ";
      for (unsigned v : list) corners += std::to_string(v) + " ";
    }
    text = "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
           "<asset><up_axis>Y_UP</up_axis></asset>\n<library_geometries><geometry id=\"g\"><mesh>\n"
           "<source id=\"p\"><float_array id=\"pa\" count=\"" + std::to_string(3 * vertices.size()) + "\">" +
           positions + "</float_array><technique_common><accessor source=\"#pa\" count=\"" +
           std::to_string(vertices.size()) +
           "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
           "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>\n"
           "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>\n"
           "<polylist count=\"" + std::to_string(lists.size()) + "\"><input semantic=\"VERTEX\" source=\"#v\" "
           "offset=\"0\"/><vcount>" + counts + "</vcount><p>" + corners + "</p></polylist>\n"
           "</mesh></geometry></library_geometries>\n<library_visual_scenes><visual_scene id=\"s\"><node id=\"n\">"
           "<instance_geometry url=\"#g\"/></node></visual_scene></library_visual_scenes>\n"
           "<scene><instance_visual_scene url=\"#s\"/></scene>\n</COLLADA>\n";
  }
  return text;
}

// Of each face, from the model's triangles after the first: the area its triangles cover, how many
// face -z, and how many lie outside it (their centre; triangles of no area aside).
struct FaceCut {
  double area = 0;
  int backwards = 0, outside = 0;
  bool operator==(const FaceCut& o) const {
    return std::fabs(area - o.area) < 1e-4 && backwards == o.backwards && outside == o.outside;
  }
};

std::vector<FaceCut> CutsOfFaces(const std::vector<TouchingFace>& faces, int first) {
  std::vector<FaceCut> cuts(faces.size());
  for (int t = first; t < gTriangleCount; ++t) {
    const Float3 &a = gVertices[gTriangles[t].v0], &b = gVertices[gTriangles[t].v1], &c = gVertices[gTriangles[t].v2];
    const double twice = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
    const double cx = (double(a.x) + b.x + c.x) / 3, cy = (double(a.y) + b.y + c.y) / 3;
    const size_t f = static_cast<size_t>(std::floor((cx + 5) / 20));
    if (f >= faces.size()) {
      ADD_FAILURE() << "a triangle away from every face, at x " << cx;
      continue;
    }
    cuts[f].area += twice / 2;
    cuts[f].backwards += twice < 0;
    cuts[f].outside += std::fabs(twice) > 1e-9 && !InsideOutline(faces[f].corners, cx, cy);
  }
  return cuts;
}

// Faces that touch themselves, read through the library (LightWave, AC3D, OBJ with a material
// library, COLLADA), were cut by its own cut: two outlines joined by a bridge of no width, or two
// squares meeting at a corner, got triangles outside the face or facing the other way from some
// corners, the square with a spike of no width an area of 28 for its 16; by Open and by Append, with
// no word. They are cut by the program's own cut, as OFF cuts them.
TEST(LibraryPolygons, FacesThatTouchThemselvesAreCutAsOffCutsThem) {
  const std::vector<TouchingFace> faces = TouchingFaces();
  ASSERT_EQ(OpenModelFile(WriteTestFile("touching.off", TouchingFacesFile("off", faces)).c_str(), false), 1);
  const std::vector<FaceCut> off = CutsOfFaces(faces, 0);
  for (size_t f = 0; f < faces.size(); ++f) {
    EXPECT_NEAR(off[f].area, faces[f].area, 1e-4) << "face " << f;
    EXPECT_EQ(off[f].backwards + off[f].outside, 0) << "face " << f;
  }
  for (const char* extension : {"lwo", "ac", "obj", "dae"}) {
    const std::string path = WriteTestFile(std::string("touching.") + extension, TouchingFacesFile(extension, faces));
    for (bool append : {false, true}) {
      const std::string what = std::string(extension) + (append ? ", appended" : "");
      const ModelSnapshot before = LoadCubeModel();
      Ui().Clear();
      ASSERT_TRUE(append ? AppendModelFile(path.c_str()) : OpenModelFile(path.c_str(), false) == 1) << what;
      const std::vector<FaceCut> cut = CutsOfFaces(faces, append ? before.triangleCount : 0);
      for (size_t f = 0; f < faces.size(); ++f)
        EXPECT_TRUE(cut[f] == off[f]) << what << ", face " << f << ": area " << cut[f].area << ", "
                                       << cut[f].backwards << " backwards, " << cut[f].outside << " outside";
      EXPECT_TRUE(Ui().messages.empty()) << what << ": " << (Ui().messages.empty() ? "" : Ui().messages[0].text);
    }
  }
}

// An LWO export reopened with a vertex per triangle corner: Assimp, which Open and Append
// try first, makes a normal per polygon corner (LightWave files hold none), and the
// bridge kept the corners apart by those normals. The file's points are the vertices:
// the model comes back with its own count and smooth normals.
TEST(Lwo, AWrittenModelReopensWithItsOwnVertices) {
  MeshData saddle = MakeGrid(10, 10, 0.5f);
  for (Float3& p : saddle.vertices) p.z = 0.1f * (p.x - 2.25f) * (p.y - 2.25f);  // no two faces in one plane
  LoadIntoModel(saddle);
  ASSERT_EQ(gVertexCount, 100);
  ASSERT_EQ(gTriangleCount, 162);
  const std::string grid = TestTempFile("grid.lwo");
  ASSERT_TRUE(WriteLWO(grid.c_str()));
  LoadIntoModel(MakeIcosphere(1, 1.0f));
  const int ballVertices = gVertexCount, ballTriangles = gTriangleCount;
  const std::string ball = TestTempFile("ball.lwo");
  ASSERT_TRUE(WriteLWO(ball.c_str()));

  ASSERT_EQ(OpenModelFile(grid.c_str(), false), 1);
  EXPECT_EQ(gVertexCount, 100);
  EXPECT_EQ(gTriangleCount, 162);
  ASSERT_EQ(OpenModelFile(ball.c_str(), false), 1);
  ASSERT_EQ(gVertexCount, ballVertices);
  EXPECT_EQ(gTriangleCount, ballTriangles);
  // Every vertex normal points out of the ball, not along one face's normal.
  for (int v = 0; v < gVertexCount; ++v) {
    const Float3 &p = gVertices[v], &n = gVertexNormals[v];
    const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    EXPECT_GT((p.x * n.x + p.y * n.y + p.z * n.z) / length, 0.999f) << v;
  }
  const int opened = gVertexCount;
  ASSERT_TRUE(AppendModelFile(ball.c_str()));
  EXPECT_EQ(gVertexCount, 2 * opened);
}

// A LightWave file of two layers, two surfaces, a vertex map and a per-polygon vertex
// map, as modellers write them, read through Assimp: points shared by the polygons of a
// surface stay one vertex even where the surface bends, a point with another texture
// coordinate on one polygon becomes two, and each layer's surfaces are objects of their own.
TEST(Lwo, LayersSurfacesAndPerPolygonMapsKeepTheirSharedPoints) {
  // Two quads meeting at a bend along points 1 and 4, and a triangle of the second surface.
  const std::vector<Float3> bent = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {0, 0, 1}, {1, 0, 1}, {2, 1, 1}};
  const std::string file =
      Form(IffChunk("TAGS", std::string("A\0B\0", 4)) + Layer(0, 0, 0, 0) + Points(bent) +
           UvMap("VMAP", {{0, 0, 0}, {1, 0.5f, 0}, {2, 1, 0}, {3, 0, 1}, {4, 0.5f, 1}, {5, 1, 1}}, false) +
           Polygons("FACE", {{0, 3, 4, 1}, {1, 4, 5, 2}, {0, 1, 3}}) + SurfaceTags({0, 0, 1}) +
           UvMap("VMAD", {{1, 1, 0.75f, 0.25f}}, true) + Layer(10, 0, 0, 1) +
           Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + Polygons("FACE", {{0, 2, 1}}) + SurfaceTags({0}) +
           Surface("A") + Surface("B"));
  const std::string path = WriteTestFile("layers-surfaces.lwo", file);
  ASSERT_EQ(OpenModelFile(path.c_str(), false), 1) << (Ui().messages.empty() ? "" : Ui().messages[0].text);
  // Surface A: six points, point 1 twice (its own and its second-quad coordinates); the
  // triangle of surface B: three; the second layer's triangle: three.
  EXPECT_EQ(gVertexCount, 7 + 3 + 3);
  EXPECT_EQ(gTriangleCount, 2 + 2 + 1 + 1);
  EXPECT_EQ(gImportedObjectCount, 3);  // one per layer and surface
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
    const char* told = "File data doesn't match or incompatible.";
  } cases[] = {
      {"truncated", good.substr(0, good.size() - 5), "it is cut short: its FORM header counts"},
      {"truncated inside the points", good.substr(0, 30), "it is cut short: its FORM header counts"},
      {"index beyond the points", Form(Points(kSquare) + Polygons("FACE", {{0, 1, 4}})),
       "polygon 0 of layer 1 names point 4, but the layer's points are numbered 0 to 3"},
      {"index 70000 of four points", Form(Points(kSquare) + Polygons("FACE", {{0, 1, 70000}})),
       "polygon 0 of layer 1 names point 70000"},
      {"chunk size past the file", oversized, "the PNTS chunk at byte 12 counts"},
      {"polygon past its chunk", longPolygon},
      {"polygons before points", Form(Polygons("FACE", {{0, 1, 2}}) + Points(kSquare)),
       "polygon 0 of layer 1 names point 0, but the layer's points come after its polygons"},
      {"points not in twelves", Form(IffChunk("PNTS", std::string(14, '\0')) + Polygons("FACE", {{0, 1, 2}}))},
      {"not a FORM", "JUNK" + good.substr(4)},
      {"not LWO2", good.substr(0, 8) + "LWOB" + good.substr(12), "it is a LightWave 5 object (LWOB)"},
      {"no triangles", Form(Points(kSquare) + Polygons("FACE", {{0, 1}}))},
      {"empty", ""},
  };
  const ModelSnapshot before = LoadCubeModel();
  for (const Case& c : cases) {
    Ui().Clear();
    EXPECT_FALSE(ImportLWOFile(WriteTestFile("hostile.lwo", c.bytes).c_str())) << c.what;
    EXPECT_TRUE(Ui().HasMessage("Error", c.told)) << c.what;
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

// A polygon corner past its layer's points opened "OK": Assimp, which Open and Append try
// first, moved it onto the layer's last point, or read the one just past the points, and
// left out a layer with polygons and no points of its own. Such a file is refused, once,
// naming the polygon and its layer, and the model stays.
TEST(Lwo, APolygonNamingAPointPastItsLayerRefusesTheFile) {
  auto withSurface = [](const std::string& layers) {
    return Form(IffChunk("TAGS", std::string("A\0", 2)) + layers + Surface("A"));
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* told;
  } cases[] = {
      {"a corner past the points",
       withSurface(Layer(0, 0, 0) + Points(kSquare) + Polygons("FACE", {{0, 1, 2}, {0, 2, 7}}) + SurfaceTags({0, 0})),
       "polygon 1 of layer 1 names point 7, but the layer's points are numbered 0 to 3"},
      {"the corner just past the points",
       withSurface(Layer(0, 0, 0) + Points(kSquare) + Polygons("FACE", {{0, 1, 2}, {0, 2, 4}}) + SurfaceTags({0, 0})),
       "polygon 1 of layer 1 names point 4"},
      {"past the second layer's points",
       withSurface(Layer(0, 0, 0, 0) + Points(kSquare) + Polygons("FACE", {{0, 1, 3}}) + SurfaceTags({0}) +
                   Layer(0, 0, 0, 1) + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                   Polygons("FACE", {{0, 1, 2}, {0, 1, 9}}) + SurfaceTags({0, 0})),
       "polygon 1 of layer 2 names point 9, but the layer's points are numbered 0 to 2"},
      // Its polygons were checked against the first layer's points, and Assimp opened the first layer alone.
      {"a second layer with polygons and no points",
       withSurface(Layer(0, 0, 0, 0) + Points(kSquare) + Polygons("FACE", {{0, 1, 3}}) + SurfaceTags({0}) +
                   Layer(0, 0, 0, 1) + Polygons("FACE", {{0, 1, 2}}) + SurfaceTags({0})),
       "polygon 0 of layer 2 names point 0, but the layer's points are none"},
      // Assimp read the polygons with no points and crashed.
      {"polygons before the first layer's points",
       withSurface(Layer(0, 0, 0, 0) + Polygons("FACE", {{0, 1, 2}}) + SurfaceTags({0}) + Points(kSquare)),
       "polygon 0 of layer 1 names point 0, but the layer's points come after its polygons"},
      {"a third layer naming the second layer's points",
       withSurface(Layer(0, 0, 0, 0) + Points(kSquare) + Polygons("FACE", {{0, 1, 3}}) + SurfaceTags({0}) +
                   Layer(0, 0, 0, 1) + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + Polygons("FACE", {{0, 1, 2}}) +
                   SurfaceTags({0}) + Layer(5, 0, 0, 2) + Polygons("FACE", {{2, 1, 0}}) + SurfaceTags({0})),
       "polygon 0 of layer 3 names point 2, but the layer's points are none"},
  };
  for (const Case& c : cases) {
    const std::string path = WriteTestFile("past.lwo", c.bytes);
    ModelSnapshot before = LoadCubeModel();
    Ui().Clear();
    EXPECT_EQ(OpenModelFile(path.c_str(), false), 0) << c.what;
    EXPECT_TRUE(TakeModelSnapshot() == before) << c.what;
    ASSERT_EQ(Ui().messages.size(), 1u) << c.what;
    EXPECT_TRUE(Ui().HasMessage("Error", c.told)) << c.what << ": " << Ui().messages[0].text;
    Ui().Clear();
    EXPECT_FALSE(AppendModelFile(path.c_str())) << c.what;
    EXPECT_TRUE(TakeModelSnapshot() == before) << c.what;
    ASSERT_EQ(Ui().messages.size(), 1u) << c.what;
    EXPECT_TRUE(Ui().HasMessage("Error", c.told)) << c.what << " appended";
  }
  // The same file with its corners in range opens through the same road.
  const std::string fine =
      withSurface(Layer(0, 0, 0) + Points(kSquare) + Polygons("FACE", {{0, 1, 2}, {0, 2, 3}}) + SurfaceTags({0, 0}));
  ASSERT_EQ(OpenModelFile(WriteTestFile("fine.lwo", fine).c_str(), false), 1);
  EXPECT_EQ(gTriangleCount, 2);
}

// A LightWave 5 object (LWOB, or LWLO with layers) was refused with Assimp's "Unable to
// build a valid node graph": neither reader builds one, and the refusal says so.
TEST(Lwo, LightWave5ObjectsAreRefusedSayingTheyAreNotRead) {
  // Points, then polygons of LightWave 5: the corner count, the corners, the surface.
  std::string polygons;
  for (unsigned v : {3u, 0u, 1u, 2u, 1u}) AppendUint16(&polygons, v, true);
  const std::string body = Points(kSquare) + IffChunk("SRFS", std::string("Default\0", 8)) + IffChunk("POLS", polygons);
  for (const char* form : {"LWOB", "LWLO"}) {
    const std::string path = WriteTestFile("old.lwo", IffChunk("FORM", form + body));
    const std::string told = std::string("it is a LightWave 5 object (") + form +
                             "), which the program does not read: it reads the LWO2 objects of LightWave 6 and later";
    const ModelSnapshot before = LoadCubeModel();
    Ui().Clear();
    EXPECT_EQ(OpenModelFile(path.c_str(), false), 0) << form;
    EXPECT_TRUE(TakeModelSnapshot() == before) << form;
    ASSERT_EQ(Ui().messages.size(), 1u) << form;
    EXPECT_TRUE(Ui().HasMessage("Error", told)) << form << ": " << Ui().messages[0].text;
    Ui().Clear();
    EXPECT_FALSE(AppendModelFile(path.c_str())) << form;
    EXPECT_TRUE(TakeModelSnapshot() == before) << form;
    ASSERT_EQ(Ui().messages.size(), 1u) << form;
    EXPECT_TRUE(Ui().HasMessage("Error", told)) << form << " appended";
  }
}

// A layer may hold several point lists, each followed by the polygons that name its
// points, counted from 0 at each list. Open showed the library's error box and then opened
// the file through our own reader; it opens once, each polygon on its own list's points.
TEST(Lwo, ALayerOfTwoPointListsPutsEachPolygonOnItsOwnList) {
  const std::vector<Float3> far = {{10, 0, 0}, {11, 0, 0}, {10, 1, 0}};
  const std::string file = Form(IffChunk("TAGS", std::string("A\0", 2)) + Layer(0, 0, 0) + Points(kSquare) +
                                Polygons("FACE", {{0, 1, 2}}) + SurfaceTags({0}) + Points(far) +
                                Polygons("FACE", {{0, 1, 2}}) + SurfaceTags({0}) + Surface("A"));
  const std::string path = WriteTestFile("two-lists.lwo", file);
  for (const bool append : {false, true}) {
    LoadCubeModel();
    const int first = append ? gVertexCount : 0, firstTriangle = append ? gTriangleCount : 0;
    Ui().Clear();
    ASSERT_TRUE(append ? AppendModelFile(path.c_str()) : OpenModelFile(path.c_str(), false) == 1) << append;
    EXPECT_TRUE(Ui().messages.empty()) << append << ": " << Ui().messages[0].text;
    ASSERT_EQ(gTriangleCount - firstTriangle, 2) << append;
    // Each triangle's corners, in the model's frame (z is the file's -Z), as a sorted set.
    std::vector<std::vector<float>> corners;
    for (int t = firstTriangle; t < gTriangleCount; ++t)
      for (int index : {gTriangles[t].v0, gTriangles[t].v1, gTriangles[t].v2}) {
        ASSERT_GE(index, first) << append;
        corners.push_back({gVertices[index].x, gVertices[index].y, gVertices[index].z});
      }
    std::sort(corners.begin(), corners.end());
    const std::vector<std::vector<float>> expected = {{0, 0, 0},  {1, 0, -1}, {1, 0, 0},
                                                      {10, 0, 0}, {10, 1, 0}, {11, 0, 0}};
    EXPECT_EQ(corners, expected) << append;
  }
}

// Polygons of fewer than 3 corners were passed over without a word: a file whose tail was
// zeroed (its size kept), which Assimp refuses ("invalid face record with zero indices") and
// Open then read with our own reader, opened as the polygons before the zeros. Open and
// Append read such a file alike (Append refused it, and a file without a layer, which Assimp
// cannot read either) and tell the polygons left out; a face list zeroed from its middle is no
// list of polygons of no corners but a loss.
TEST(Lwo, PolygonsOfFewerThanThreeCornersAreToldByOpenAndAppend) {
  LoadIntoModel(MakeGrid(30, 30, 0.5f));
  ASSERT_EQ(gTriangleCount, 1682);
  const std::string written = TestTempFile("grid.lwo");
  ASSERT_TRUE(WriteLWO(written.c_str()));
  std::string grid = ReadTestFile(written);
  // The polygons come last, 8 bytes each: zeroed from the record at the middle of the file on.
  const size_t faces = grid.find("POLS") + 12;
  const size_t kept = (grid.size() / 2 - faces) / 8, zeroed = faces + 8 * kept;
  ASSERT_GT(kept, 0u);
  grid.replace(zeroed, grid.size() - zeroed, grid.size() - zeroed, '\0');
  // The zeroed tail was counted as a face every two zero bytes: it is refused saying where the
  // face list holds zeros, by Open and Append alike.
  const std::string zeroedPath = WriteTestFile("zeroed tail.lwo", grid);
  const std::string where = "hold zeros from byte " + std::to_string(zeroed) + " on, where polygon " +
                            std::to_string(kept) + " should give its corners";
  const ModelSnapshot before = LoadCubeModel();
  Ui().Clear();
  EXPECT_EQ(OpenModelFile(zeroedPath.c_str(), false), 0);
  EXPECT_TRUE(Ui().HasMessage("Error", where)) << (Ui().messages.empty() ? "" : Ui().messages[0].text);
  Ui().Clear();
  EXPECT_FALSE(AppendModelFile(zeroedPath.c_str()));
  EXPECT_TRUE(Ui().HasMessage("Error", where));
  EXPECT_TRUE(TakeModelSnapshot() == before);
  struct Case {
    const char* name;
    std::string bytes;
    int triangles;
    std::string told;
  } cases[] = {
      {"no layer.lwo", Form(Points(kSquare) + Polygons("FACE", {{0, 1, 2, 3}, {0, 1}, {2}})), 2,
       "2 faces of the file were left out: they have fewer than 3 corners (the first is face 1)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTestFile(c.name, c.bytes);
    LoadCubeModel();
    Ui().Clear();
    ASSERT_EQ(OpenModelFile(path.c_str(), false), 1);
    EXPECT_EQ(gTriangleCount, c.triangles);
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_TRUE(Ui().HasMessage("Warning", c.told)) << Ui().messages[0].text;
    const ModelSnapshot cube = LoadCubeModel();
    Ui().Clear();
    ASSERT_TRUE(AppendModelFile(path.c_str()));
    EXPECT_EQ(gTriangleCount, cube.triangleCount + c.triangles);
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_TRUE(Ui().HasMessage("Warning", c.told)) << Ui().messages[0].text;
  }
}

TEST(Lwo, WriterLimits) {
  LoadCubeModel();
  const int vertices = gVertexCount;
  gVertexCount = 16777216;  // refused before the arrays are read
  Ui().Clear();
  EXPECT_FALSE(WriteLWO(TestTempFile("huge.lwo").c_str()));
  EXPECT_TRUE(Ui().HasMessage("Error", "File data is too large or incompatible file."));
  gVertexCount = vertices;
  // A file that cannot be made: the command that called the writer says so, with the reason.
  Ui().Clear();
  EXPECT_FALSE(WriteLWO(TestTempFile("no-folder/x.lwo").c_str()));
  EXPECT_TRUE(Ui().messages.empty());
  FreeModelArrays();
  gVertexCount = gTriangleCount = 0;
  EXPECT_FALSE(WriteLWO(TestTempFile("empty.lwo").c_str()));
}

// An LWO the library cannot read (it does not pass the pad byte of a chunk of odd length, which IFF
// asks for) went on to our own reader without a word, which moved each layer by its pivot: the
// hierarchy of the library's samples with such a chunk opened as a box from x -4.55 to 2.6 where
// the library shows -2.05 to 2.25. Open and Append place the layers as the library does, and say
// that our own reader read the file and what it leaves out.
TEST(Lwo, AFileTheLibraryCannotReadOpensAsTheLibraryPlacesItWithAWord) {
  const std::vector<Float3> far = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::string layers =
      Form(IffChunk("TAGS", std::string("A\0", 2)) + Layer(0, 0, 0, 0) + Points(kSquare) +
           UvMap("VMAP", {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 0, 1}}, false) + Polygons("FACE", {{0, 1, 2, 3}}) +
           SurfaceTags({0}) + Layer(-2.75f, 0, -0.85f, 1) + Points(far) + Polygons("FACE", {{0, 1, 2}}) +
           SurfaceTags({0}) + Surface("A"));
  const std::string leavesOut = ". The program's own LightWave reader read it, which takes points and polygons alone: "
                                "it left out its surface's colour and its texture coordinates, and its 2 layers make "
                                "one object.";
  const std::string reason = "(Assimp: LWO2: Chunk length points behind the file)";
  // The surface tags of the first polygon, one byte short (the tag's low byte lost).
  const size_t tags = layers.find("PTAG");
  std::string shortTags = layers.substr(0, tags) + IffChunk("PTAG", layers.substr(tags + 8, 7)) +
                          layers.substr(tags + 8 + 8);
  shortTags = IffChunk("FORM", shortTags.substr(8));
  struct Case {
    const char* name;
    std::string plain, read;
    std::string told;
  } cases[] = {
      {"odd chunk.lwo", layers, WithChunkAfterFirst(layers, IffChunk("ZZZZ", "odd")), reason + leavesOut},
      {"short tags.lwo", layers, shortTags, reason + leavesOut},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  const std::string hierarchy = ReadTestFile("/usr/share/assimp/models/LWO/LWO2/hierarchy.lwo");
  if (!hierarchy.empty())
    all.push_back({"hierarchy.lwo", hierarchy, WithChunkAfterFirst(hierarchy, IffChunk("ZZZZ", "odd")),
                   reason + ". The program's own LightWave reader read it, which takes points and polygons alone: "
                            "it left out the colours of its 3 surfaces, and its 4 layers make one object."});
  for (const Case& c : all) {
    SCOPED_TRACE(c.name);
    LoadCubeModel();
    ASSERT_EQ(OpenModelFile(WriteTestFile("plain.lwo", c.plain).c_str(), false), 1);
    const std::vector<float> placed = Extent(0);
    const int triangles = gTriangleCount;
    const std::string path = WriteTestFile(c.name, c.read);
    for (bool append : {false, true}) {
      SCOPED_TRACE(append ? "appended" : "opened");
      LoadCubeModel();
      const int first = append ? gVertexCount : 0, firstTriangle = append ? gTriangleCount : 0;
      Ui().Clear();
      ASSERT_TRUE(append ? AppendModelFile(path.c_str()) : OpenModelFile(path.c_str(), false) == 1);
      EXPECT_EQ(gTriangleCount - firstTriangle, triangles);
      EXPECT_EQ(Extent(first), placed);
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_TRUE(Ui().HasMessage("Warning", "The library could not read this LightWave object " + c.told))
          << Ui().messages[0].text;
    }
  }
}

// One byte after a whole form (a line end a transfer added, a writer that ends a file on an even
// size) refused the file as "written twice ... its chunks cannot be told apart", though the library
// reads the form and passes the byte over. Bytes too few for a chunk open as the form, with a warning
// that names them; enough for a chunk are refused saying what is known. A chunk name of a byte that
// is no printable character (a bit changed) is damage, refused saying where.
TEST(Lwo, BytesAfterAWholeFormAndChunkNamesThatAreNoNames) {
  LoadIntoModel(MakeIcosphere(1, 1.0f));
  const ModelSnapshot ball = TakeModelSnapshot();
  const std::string written = TestTempFile("ball.lwo");
  ASSERT_TRUE(WriteLWO(written.c_str()));
  const std::string whole = ReadTestFile(written);
  const std::string end = std::to_string(whole.size());
  auto renamed = [&](const char* chunk, size_t letter, char byte) {
    std::string bytes = whole;
    bytes[bytes.find(chunk) + letter] = byte;
    return bytes;
  };
  const size_t points = whole.find("PNTS");
  struct Case {
    const char* name;
    std::string bytes;
    const char* caption;  // Warning: opens as the whole form
    std::string told;
  } cases[] = {
      {"a line end after.lwo", whole + "\n", "Warning",
       "The file goes on for 1 byte (0A) after the end of its whole form (byte " + end +
           "), too few for a chunk, which its FORM header does not count: it was passed over."},
      {"seven bytes after.lwo", whole + "abc\r\n\x01\xFF", "Warning",
       "The file goes on for 7 bytes (61 62 63 0D 0A 01 FF) after the end of its whole form"},
      {"eight bytes after.lwo", whole + "abcdefgh", "Error",
       "it goes on for 8 bytes past the end of its whole form (byte " + end +
           "), which its FORM header does not count (they begin 61 62 63 64 65 66 67 68): the program cannot tell "
           "whether they are part of the object"},
      {"a chunk after.lwo", whole + whole.substr(points, 20), "Error",
       "it goes on for 20 bytes past the end of its whole form (byte " + end + ")"},
      {"a control byte in a name.lwo", renamed("TEXT", 1, '\x05'), "Error",
       "at byte 12 stands no chunk (its name would be \"T\\x05XT\")"},
      {"a high bit in a name.lwo", renamed("PNTS", 2, '\xCE'), "Error",
       "at byte " + std::to_string(points) + " stands no chunk (its name would be \"PN\\xCES\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTestFile(c.name, c.bytes);
    const bool opens = std::string(c.caption) == "Warning";
    for (bool append : {false, true}) {
      SCOPED_TRACE(append ? "appended" : "opened");
      const ModelSnapshot cube = LoadCubeModel();
      Ui().Clear();
      EXPECT_EQ(append ? AppendModelFile(path.c_str()) : OpenModelFile(path.c_str(), false) == 1, opens);
      if (opens) {
        EXPECT_EQ(gTriangleCount, (append ? cube.triangleCount : 0) + ball.triangleCount);
      } else {
        EXPECT_TRUE(TakeModelSnapshot() == cube);
      }
      ASSERT_EQ(Ui().messages.size(), 1u);
      EXPECT_TRUE(Ui().HasMessage(c.caption, c.told)) << Ui().messages[0].text;
    }
  }
}
