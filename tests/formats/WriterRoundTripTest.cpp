// Every export row written and read back: positions to the last bit of a float (or
// the last few for Assimp's own number parser), no vertex merged or lost, the model's
// orientation and winding kept, and the colours and texture coordinates the writer
// carries. Formats nobody here reads are checked on their text.
#include <gtest/gtest.h>

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/model/Model.h"
#include "formats/ExportDialog.h"
#include "formats/ExportOnlyWriters.h"
#include "formats/ImportHelper.h"
#include "formats/ImportedObjects.h"
#include "formats/LoadedModel.h"
#include "formats/Readers.h"
#include "formats/VrmlFiles.h"
#include "formats/Writers.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

// A 10 x 10 grid with uneven steps and a ridge, so x, y and z have different extents
// and every coordinate needs all its digits.
MeshData SpacedGrid(float spacing) {
  MeshData mesh;
  const int n = 10;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const float x = static_cast<float>(i), y = static_cast<float>(j);
      mesh.vertices.push_back(Float3{0.25f + spacing * 1.37f * x, -0.5f + spacing * (2.11f * y + 0.013f * x),
                                     spacing * 0.71f * static_cast<float>((i * j) % 5)});
    }
  // Shifted well away from the origin only at the coarse spacing; at the fine one the
  // numbers themselves are small.
  if (spacing < 1e-3f)
    for (Float3& v : mesh.vertices) v = Float3{v.x - 0.25f, v.y + 0.5f, v.z};
  for (int j = 0; j + 1 < n; ++j)
    for (int i = 0; i + 1 < n; ++i) {
      const int a = j * n + i;
      mesh.triangles.push_back(Int3{a, a + 1, a + n + 1});
      mesh.triangles.push_back(Int3{a, a + n + 1, a + n});
    }
  return mesh;
}

struct Model {
  std::vector<Float3> vertices;
  std::vector<Int3> triangles;
  std::vector<ColorRGBA> colours;
  std::vector<Float2> texCoords;
};

Model CurrentModel() {
  Model m;
  m.vertices.assign(gVertices, gVertices + gVertexCount);
  if (gTriangles) m.triangles.assign(gTriangles, gTriangles + gTriangleCount);
  if (gVertexColors) m.colours.assign(gVertexColors, gVertexColors + gVertexCount);
  if (gTexCoords) m.texCoords.assign(gTexCoords, gTexCoords + gVertexCount);
  return m;
}

bool Near(float a, float b, float ulps) {
  const float scale = std::max(std::fabs(a), std::fabs(b));
  return std::fabs(a - b) <= ulps * std::numeric_limits<float>::epsilon() * scale;
}

bool NearPoint(const Float3& a, const Float3& b, float ulps) {
  return Near(a.x, b.x, ulps) && Near(a.y, b.y, ulps) && Near(a.z, b.z, ulps);
}

// The index of the read vertex at the written one's place, or -1.
int Match(const std::vector<Float3>& read, const Float3& p, float ulps) {
  for (size_t i = 0; i < read.size(); ++i)
    if (NearPoint(read[i], p, ulps)) return static_cast<int>(i);
  return -1;
}

std::string Text(const Float3& p) {
  char text[96];
  std::snprintf(text, sizeof text, "%.9g %.9g %.9g", p.x, p.y, p.z);
  return text;
}

Float3 VectorArea(const std::vector<Float3>& v, const std::vector<Int3>& t) {
  double x = 0, y = 0, z = 0;
  for (const Int3& f : t) {
    const Float3 &a = v[f.v0], &b = v[f.v1], &c = v[f.v2];
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, wx = c.x - a.x, wy = c.y - a.y, wz = c.z - a.z;
    x += uy * wz - uz * wy;
    y += uz * wx - ux * wz;
    z += ux * wy - uy * wx;
  }
  return Float3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// Positions (as a set: readers may reorder and split), count of distinct positions,
// and, for meshes, the facing of the surface.
void ExpectSameShape(const Model& written, const Model& read, float ulps, bool mesh, const std::string& what) {
  std::set<std::tuple<float, float, float>> distinct;
  for (const Float3& p : read.vertices) distinct.insert({p.x, p.y, p.z});
  EXPECT_EQ(distinct.size(), written.vertices.size()) << what << ": vertices merged or lost";
  int misplaced = 0;
  std::string example;
  for (const Float3& p : written.vertices)
    if (Match(read.vertices, p, ulps) < 0 && ++misplaced == 1) {
      example = "written (" + Text(p) + ")";
      float best = std::numeric_limits<float>::max();
      for (const Float3& q : read.vertices) {
        const float d = std::fabs(q.x - p.x) + std::fabs(q.y - p.y) + std::fabs(q.z - p.z);
        if (d < best) {
          best = d;
          example += "";
          example = "written (" + Text(p) + "), nearest read (" + Text(q) + ")";
        }
      }
    }
  EXPECT_EQ(misplaced, 0) << what << ": vertices not where they were written, e.g. " << example;
  if (!mesh || misplaced) return;
  ASSERT_EQ(read.triangles.size(), written.triangles.size()) << what;  // a read that dropped faces
  const Float3 a = VectorArea(written.vertices, written.triangles), b = VectorArea(read.vertices, read.triangles);
  const double dot = static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y + static_cast<double>(a.z) * b.z;
  const double la = std::sqrt(static_cast<double>(a.x) * a.x + a.y * a.y + a.z * a.z);
  const double lb = std::sqrt(static_cast<double>(b.x) * b.x + b.y * b.y + b.z * b.z);
  double faces = 0;  // the sum of the faces' own areas
  for (const Int3& t : written.triangles) {
    const Float3 n = VectorArea(written.vertices, {t});
    faces += std::sqrt(static_cast<double>(n.x) * n.x + n.y * n.y + n.z * n.z);
  }
  // A closed surface has no overall facing; its faces are checked one by one elsewhere.
  if (la > 1e-3 * faces) {
    EXPECT_GT(dot, 0.999 * la * lb) << what << ": the surface faces another way";
  }
}

// ---- formats no reader here takes: their numbers straight from the text ----------

std::vector<Float3> Triples(const std::vector<double>& numbers) {
  std::vector<Float3> points;
  for (size_t i = 0; i + 2 < numbers.size(); i += 3)
    points.push_back(Float3{static_cast<float>(numbers[i]), static_cast<float>(numbers[i + 1]),
                            static_cast<float>(numbers[i + 2])});
  return points;
}

// The numbers of every line that starts with prefix (after blanks), the prefix left out.
std::vector<Float3> PointsOnLines(const std::string& text, const std::string& prefix) {
  std::vector<double> numbers;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, prefix.size(), prefix) != 0) continue;
    std::istringstream words(line.substr(start + prefix.size()));
    for (int k = 0; k < 3; ++k) {
      double d = 0;
      words >> d;
      numbers.push_back(d);
    }
  }
  return Triples(numbers);
}

std::vector<Float3> GtsPoints(const std::string& text) {
  std::istringstream in(text);
  int vertices = 0, edges = 0, faces = 0;
  in >> vertices >> edges >> faces;
  std::vector<double> numbers(static_cast<size_t>(3 * vertices));
  for (double& d : numbers) in >> d;
  return Triples(numbers);
}

std::vector<Float3> IdtfPoints(const std::string& text) {
  const size_t from = text.find("MODEL_POSITION_LIST {");
  if (from == std::string::npos) return {};
  std::istringstream in(text.substr(from + 21, text.find('}', from) - from - 21));
  std::vector<double> numbers;
  for (double d; in >> d;) numbers.push_back(d);
  return Triples(numbers);
}

// Graphics3D: corners of polygons, numbers with a "*^" exponent (there "1e-06" would
// be a product with E).
std::vector<Float3> MathematicaPoints(const std::string& text) {
  std::vector<double> numbers;
  for (size_t at = 0; (at = text.find("Polygon[", at)) != std::string::npos;) {
    at += 8;
    const size_t end = text.find("]", at);
    std::string body = text.substr(at, end - at);
    if (body.find_first_of("eE") != std::string::npos) return {};
    for (size_t e; (e = body.find("*^")) != std::string::npos;) body.replace(e, 2, "e");
    for (char& c : body)
      if (c == '{' || c == '}' || c == ',') c = ' ';
    std::istringstream in(body);
    for (double d; in >> d;) numbers.push_back(d);
  }
  return Triples(numbers);
}

std::vector<Float3> JsonPoints(const std::string& text) {
  Json::Value root;
  std::istringstream in(text);
  std::string errors;
  if (!Json::parseFromStream(Json::CharReaderBuilder(), in, &root, &errors)) return {};
  std::vector<double> numbers;
  for (const Json::Value& v : root["vertices"][0]["values"]) numbers.push_back(v.asDouble());
  return Triples(numbers);
}

using Reader = std::function<bool(const char*)>;
using TextReader = std::vector<Float3> (*)(const std::string&);

std::vector<Float3> PMeshPoints(const std::string& t) { return PointsOnLines(t, "v "); }
std::vector<Float3> RwxPoints(const std::string& t) { return PointsOnLines(t, "Vertex"); }

struct Row {
  int index;           // the export row
  Reader ours;         // our reader, or null
  bool assimp;         // Assimp's reader takes it too
  TextReader text;     // for the formats read by no one here
  bool pointCloud;
  bool colours;        // the writer carries float colours our reader takes back
  bool texCoords;
};

bool ImportVrml1(const char* p) { return ImportVRMLFile(p, false, true, false); }
bool ImportVrml2(const char* p) { return ImportVRMLFile(p, false, false, true); }
bool ImportInventor(const char* p) { return ImportVRMLFile(p, true, false, false); }
bool ImportXyz(const char* p) { return ImportPointCloudFile(p, true, false, false, false); }
bool ImportAsc(const char* p) { return ImportPointCloudFile(p, false, true, false, false); }
bool ImportPCloud(const char* p) { return ImportPointCloudFile(p, false, false, true, false); }
bool ImportObj(const char* p) { return ImportOBJFile(p) == 1; }
// The legacy VTK parse itself, without the open's centring.
bool ParseVtk(const char* p) {
  ForeignScene scene;
  std::string reason;
  if (!ParseInHelper(ForeignFormat::Vtk, p, &scene, &reason) || scene.meshes.size() != 1) return false;
  const ForeignMesh& m = scene.meshes[0];
  MeshData mesh;
  mesh.vertices = m.vertices;
  for (size_t i = 0; i + 3 < m.polygons.size(); i += 4)
    if (m.polygons[i] == 3) mesh.triangles.push_back(Int3{m.polygons[i + 1], m.polygons[i + 2], m.polygons[i + 3]});
  LoadIntoModel(mesh);
  if (m.colors.size() == m.vertices.size()) {
    gVertexColors = NewModelArray<ColorRGBA>(gVertexCount);
    std::copy(m.colors.begin(), m.colors.end(), gVertexColors);
  }
  return true;
}

const Row kRows[] = {
    {1, ImportPLYFile, true, nullptr, false, false, false},
    {2, Import3DSFile, false, nullptr, false, false, false},
    {3, ImportSTLFile, true, nullptr, false, false, false},
    {4, ImportObj, true, nullptr, false, false, true},
    {5, ImportOFFFile, true, nullptr, false, false, false},
    {6, nullptr, false, PMeshPoints, false, false, false},
    {7, nullptr, false, MathematicaPoints, false, false, false},
    {8, ImportXyz, false, nullptr, true, true, false},
    {9, ImportSceneGraphFile, false, nullptr, false, false, false},
    // VTK's reader keeps colours as bytes.
    {10, ParseVtk, false, nullptr, false, false, false},
    {11, nullptr, false, GtsPoints, false, false, false},
    {12, ImportAsc, false, nullptr, true, false, false},
    {13, ImportPCloud, false, nullptr, true, false, false},
    {14, nullptr, false, JsonPoints, false, false, false},
    {15, nullptr, false, IdtfPoints, false, false, false},
    {16, nullptr, true, nullptr, false, false, false},
    {17, ImportInventor, false, nullptr, false, false, false},
    {18, ImportCOLLADAMesh, true, nullptr, false, false, false},
    {19, ImportCTMFile, false, nullptr, false, false, false},
    {20, ImportLWOFile, true, nullptr, false, false, false},
    {21, nullptr, true, nullptr, false, false, false},
    {22, nullptr, false, RwxPoints, false, false, false},
    {23, nullptr, true, nullptr, false, false, false},
    {24, nullptr, true, nullptr, false, false, false},
    {25, nullptr, true, nullptr, false, false, false},
    {26, ImportVrml1, false, nullptr, false, false, false},
    {27, ImportVrml2, false, nullptr, false, false, false},
    {27, ImportSceneGraphFile, false, nullptr, false, false, false},
    {29, ImportFCSFile, false, nullptr, false, false, false},
};

void LoadSpacedModel(float spacing) {
  LoadIntoModel(SpacedGrid(spacing));
  gVertexColors = NewModelArray<ColorRGBA>(gVertexCount);
  gTexCoords = NewModelArray<Float2>(gVertexCount);
  for (int i = 0; i < gVertexCount; ++i) {
    const float k = static_cast<float>(i);
    gVertexColors[i] = ColorRGBA{0.1234567f + k * 0.0071f, 0.7654321f - k * 0.0033f, 0.333333f + k * 0.0011f, 1.0f};
    gTexCoords[i] = Float2{0.0123457f + k * 0.0091f, 0.9876543f - k * 0.0087f};
  }
}

}  // namespace

TEST(WriterRoundTrip, EveryRowReadsBackWhatWasWritten) {
  // Under a locale whose decimal point is a comma, the files still use points.
  if (!UseCommaDecimalLocale()) std::printf("note: no comma-decimal locale here; written in the C locale only\n");
  int count = 0;
  const ExportRow* rows = ExportRows(&count);
  for (float spacing : {1e-2f, 1e-6f}) {
    for (const Row& row : kRows) [&] {
      const ExportRow& out = rows[row.index - 1];
      const std::string what = std::string(out.title) + " at spacing " + std::to_string(spacing);
      LoadSpacedModel(spacing);
      const Model written = CurrentModel();
      const std::string path = TestTempFile(std::string("round") + out.extension);
      std::remove(path.c_str());
      Ui().Clear();
      Ui().defaultYesNo = true;  // colours, normals and texture coordinates go out too
      ASSERT_TRUE(out.write(path.c_str())) << what;
      if (row.text) {
        Model read;
        read.vertices = row.text(ReadTestFile(path));
        ExpectSameShape(written, read, 1, false, what);
        return;
      }
      if (row.ours) {
        SCOPED_TRACE(what + ", our reader");
        FreeModelArrays();
        gVertexCount = gTriangleCount = 0;
        ASSERT_TRUE(row.ours(path.c_str())) << what;
        const Model read = CurrentModel();
        ExpectSameShape(written, read, 1, !row.pointCloud, what + ", our reader");
        if (row.colours && !read.colours.empty()) {
          int wrong = 0;
          for (size_t i = 0; i < written.vertices.size(); ++i) {
            const int j = Match(read.vertices, written.vertices[i], 1);
            if (j < 0) continue;
            const ColorRGBA &a = written.colours[i], &b = read.colours[static_cast<size_t>(j)];
            if (!Near(a.r, b.r, 1) || !Near(a.g, b.g, 1) || !Near(a.b, b.b, 1)) ++wrong;
          }
          EXPECT_EQ(wrong, 0) << what << ": colours";
        } else if (row.colours) {
          ADD_FAILURE() << what << ": no colours read back";
        }
        if (row.texCoords) {
          ASSERT_EQ(read.texCoords.size(), written.texCoords.size()) << what;
          int wrong = 0;
          for (size_t i = 0; i < written.texCoords.size(); ++i)
            if (!Near(written.texCoords[i].u, read.texCoords[i].u, 1) ||
                !Near(written.texCoords[i].v, read.texCoords[i].v, 1))
              ++wrong;
          EXPECT_EQ(wrong, 0) << what << ": texture coordinates";
        }
      }
      if (row.assimp) {
        FreeModelArrays();
        gVertexCount = gTriangleCount = 0;
        ASSERT_TRUE(ImportWithAssimp(path.c_str())) << what << ": " << gReaderFailureReason;
        // Assimp's own number parser may miss the last bits.
        ExpectSameShape(written, CurrentModel(), 8, true, what + ", Assimp's reader");
      }
    }();
  }
  Ui().defaultYesNo = false;
  RestoreCLocale();
}

// Formats whose own axes differ from the model's (z-up, left-handed): a tetrahedron with
// different extents along x, y and z comes back unturned, unmirrored and facing out,
// through our reader where there is one and through Assimp's.
TEST(WriterRoundTrip, TurnedAndMirroredFormatsKeepTheModelsOrientation) {
  MeshData tetra;
  tetra.vertices = {{1, 1, 1}, {2, 1, 1}, {1, 3, 1}, {1, 1, 4}};
  tetra.triangles = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  struct Case {
    const char* name;
    bool (*write)(const char*);
    bool (*ours)(const char*);
  } cases[] = {
      {"tetra.dxf", WriteDXF, nullptr},
      {"tetra.lwo", WriteLWO, ImportLWOFile},
      {"tetra.x", WriteDirectX, nullptr},
  };
  for (const Case& c : cases) {
    LoadIntoModel(tetra);
    const Model written = CurrentModel();
    const Float3 area = VectorArea(written.vertices, {written.triangles[3]});
    ASSERT_GT(area.x + area.y + area.z, 0.0f);  // the slanted face looks away from the origin corner
    const std::string path = TestTempFile(c.name);
    ASSERT_TRUE(c.write(path.c_str())) << c.name;
    for (int reader = 0; reader < 2; ++reader) {
      FreeModelArrays();
      gVertexCount = gTriangleCount = 0;
      if (reader == 0 && !c.ours) continue;
      const bool read = reader == 0 ? c.ours(path.c_str()) : ImportWithAssimp(path.c_str());
      const std::string what = std::string(c.name) + (reader == 0 ? ", our reader" : ", Assimp's reader");
      ASSERT_TRUE(read) << what;
      const Model back = CurrentModel();
      ExpectSameShape(written, back, 8, true, what);
      // Every face keeps its own outward normal.
      for (const Int3& t : back.triangles) {
        const Float3 n = VectorArea(back.vertices, {t});
        const Float3 centre{(back.vertices[t.v0].x + back.vertices[t.v1].x + back.vertices[t.v2].x) / 3 - 1.25f,
                            (back.vertices[t.v0].y + back.vertices[t.v1].y + back.vertices[t.v2].y) / 3 - 1.5f,
                            (back.vertices[t.v0].z + back.vertices[t.v1].z + back.vertices[t.v2].z) / 3 - 1.75f};
        EXPECT_GT(n.x * centre.x + n.y * centre.y + n.z * centre.z, 0.0f) << what << ": a face turned inward";
      }
    }
  }
}

// A model with values that are not finite is never written: every model row refuses it,
// says how many values are at fault, and leaves no file behind.
TEST(WriterRoundTrip, ValuesThatAreNotFiniteAreRefused) {
  int count = 0;
  const ExportRow* rows = ExportRows(&count);
  for (int r = 0; r < count; ++r) {
    const ExportRow& row = rows[r];
    if (row.picture || !row.write) continue;
    LoadSpacedModel(1e-2f);
    gVertices[5].x = std::numeric_limits<float>::quiet_NaN();
    gVertices[7].y = std::numeric_limits<float>::infinity();
    gVertices[7].z = -std::numeric_limits<float>::infinity();
    const std::string chosen = TestTempFile("bad"), path = ExportPathFor(chosen, row);
    std::remove(path.c_str());
    Ui().Clear();
    Ui().defaultYesNo = true;
    ExportWithRow(row, chosen);
    EXPECT_TRUE(Ui().HasMessage("Error", "3 values of the model are not finite numbers (NaN or infinite). The file is "
                                         "not written; remove or repair those vertices first."))
        << row.title;
    EXPECT_TRUE(Ui().HasMessage("Error", "File is not saved.")) << row.title;
    std::FILE* left = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(left, nullptr) << row.title << ": a file was written";
    if (left) std::fclose(left);
  }
  // One value alone is named in the singular.
  LoadSpacedModel(1e-2f);
  gVertices[0].z = std::numeric_limits<float>::quiet_NaN();
  Ui().Clear();
  EXPECT_FALSE(WriteVRML1(TestTempFile("one.wrl").c_str()));
  EXPECT_TRUE(Ui().HasMessage("Error", "1 value of the model is not a finite number (NaN or infinite). The file is not "
                                       "written; remove or repair those vertices first."));
  Ui().defaultYesNo = false;
}

// The object colours that VRML 2.0 and COLLADA carry come back to the last bit.
TEST(WriterRoundTrip, ObjectColoursComeBack) {
  const char* const twoShapes =
      "#VRML V2.0 utf8\nGroup { children [\n"
      "  Shape { appearance Appearance { material Material { diffuseColor 0.123456791 0.987654328 0.333333343 } }\n"
      "    geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1e-6 0 0, 0 1e-6 0 ] }\n"
      "      coordIndex [ 0 1 2 -1 ] } }\n"
      "  Shape { appearance Appearance { material Material { diffuseColor 0.100000001 0.200000003 0.300000012 } }\n"
      "    geometry IndexedFaceSet { coord Coordinate { point [ 0 0 1e-6, 1e-6 0 1e-6, 1e-6 1e-6 1e-6 ] }\n"
      "      coordIndex [ 0 1 2 -1 ] } }\n"
      "] }\n";
  const float expected[2][3] = {{0.123456791f, 0.987654328f, 0.333333343f}, {0.1f, 0.2f, 0.3f}};
  auto check = [&](const float (&got)[2][3], const std::string& what) {
    for (int k = 0; k < 2; ++k)
      for (int c = 0; c < 3; ++c) EXPECT_EQ(got[k][c], expected[k][c]) << what << ", object " << k << ", channel " << c;
  };
  ASSERT_TRUE(ImportVrml2(WriteTestFile("two.wrl", twoShapes).c_str()));
  ASSERT_EQ(gImportedObjectCount, 2);
  const std::string wrl = TestTempFile("objects.wrl"), dae = TestTempFile("objects.dae");
  ASSERT_TRUE(WriteVRML2(wrl.c_str()));
  ASSERT_TRUE(WriteCOLLADA(dae.c_str()));
  // Our VRML reader colours the vertices of each object with its colour.
  ASSERT_TRUE(ImportVrml2(wrl.c_str()));
  ASSERT_NE(gVertexColors, nullptr);
  float got[2][3];
  for (int k = 0; k < 2; ++k) {
    const ColorRGBA& c = gVertexColors[3 * k];
    got[k][0] = c.r, got[k][1] = c.g, got[k][2] = c.b;
  }
  check(got, "VRML 2.0, our reader");
  // COLLADA's materials, as Assimp parses them.
  ForeignScene scene;
  std::string reason;
  ASSERT_TRUE(ParseInHelper(ForeignFormat::Assimp, dae.c_str(), &scene, &reason)) << reason;
  ASSERT_EQ(scene.meshes.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    const ForeignMesh& m = scene.meshes[static_cast<size_t>(k)];
    got[k][0] = m.red, got[k][1] = m.green, got[k][2] = m.blue;
  }
  check(got, "COLLADA, Assimp's reader");
}
