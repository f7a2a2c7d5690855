/*
 * Tests for opening model files by extension. They cover the table that picks a reader, centring
 * on open, refusals and their messages, the check run before asking about a changed model, the
 * warning for coordinates that floats round, cutter placement, paths from dropped text, and the
 * import file filters. The anonymous helpers build one 4 x 4 tile of points and write it in each
 * format that holds text or doubles. Each open call is given a fresh path and is followed by
 * checks on the messages recorded by Ui(). Ui().Clear() comes before the call being judged, so
 * earlier messages never count.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "app/seam/ViewHooks.h"
#include "cnc/CncState.h"
#include "formats/AppendModel.h"
#include "formats/ExportDialog.h"
#include "formats/ImportCommands.h"
#include "formats/ImportHelper.h"
#include "formats/ModelFiles.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

// Holds the vertices (10,0,0), (12,0,0) and (10,3,0) and one face. The first x stays 10 when
// opened without centring, which lets the centred open be told apart.
const char* kTriangleFile =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 1\nproperty list uchar int vertex_indices\nend_header\n10 0 0\n12 0 0\n10 3 0\n3 0 1 2\n";

// A 4 x 4 grid of points as a file writes their coordinates, and its 18 triangles.
struct Tile {
  // Each coordinate is kept as the text a writer puts in the file, so every format carries the
  // same digits. Binary writers parse it back with strtod.
  std::vector<std::array<std::string, 3>> points;
  // These are indices into points, where point (i, j) sits at 4 * j + i.
  std::vector<Int3> triangles;
};

// far: 30 m at (500000, 4000000, 100), metres to the millimetre, as a scanner writes map coordinates: a float
// holds x in steps of 1/32 and y in steps of 0.25, so the y of 4000010.125, halfway, moves by 0.125, the most.
// Otherwise 1.6 wide at (1000, 2000, 500) to ten decimals. floats: far, of values that floats hold. spacing:
// of the far points.
Tile MakeTile(bool far, bool floats = false, int spacing = 10) {
  Tile t;
  // Rows run over j and columns over i, so the first point is (i, j) = (0, 0) and the last is (3,
  // 3).
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      char x[40], y[40], z[40];
      if (far) {
        // 0.125 is a multiple of 1/32, so a float holds x exactly. With 0.123 it does not, and x
        // is rounded.
        const double fraction = floats ? 0.125 : 0.123;
        std::snprintf(x, sizeof x, "%.3f", 500000 + spacing * i + fraction);
        // With floats, y ends in .25, which a float at about 4000000 holds. Otherwise it ends in
        // .125, halfway between two float steps, so it moves by the full 0.125.
        std::snprintf(y, sizeof y, "%.3f", 4000000 + spacing * j + (floats ? 0.25 : 0.125));
        // The far z spans 0.5 * 3 + 0.25 * 3 = 2.25. The model's size is the box diagonal,
        // sqrt(30² + 30² + 2.25²) ≈ 42.49, which is the figure the warning test expects.
        std::snprintf(z, sizeof z, "%.3f", 100 + 0.5 * i + 0.25 * j + (floats ? 0.0 : 0.1));
      } else {
        std::snprintf(x, sizeof x, "%.10f", 1000 + 0.53 * i + 0.0123456789);
        std::snprintf(y, sizeof y, "%.10f", 2000 + 0.53 * j + 0.0987654321);
        std::snprintf(z, sizeof z, "%.10f", 500 + 0.01 * i + 0.02 * j);
      }
      t.points.push_back({x, y, z});
    }
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) {
      // a is the lower-left corner of cell (i, j). Each of the 9 cells is split into two
      // triangles, giving the 18 triangles. For cell (0, 0) these are (0,1,5) and (0,5,4).
      const int a = 4 * j + i;
      t.triangles.push_back(Int3{a, a + 1, a + 5});
      t.triangles.push_back(Int3{a, a + 5, a + 4});
    }
  return t;
}

// The tile in each format that holds numbers wider than floats; a separator between the three numbers of a
// point, before and after each point.
std::string Points(const Tile& t, const char* between, const char* before = "", const char* after = "\n") {
  std::string text;
  for (const auto& p : t.points) text += before + p[0] + between + p[1] + between + p[2] + after;
  return text;
}

// first is the number the format gives its first vertex: 0 for most formats, 1 for OBJ. Triangle
// (0,1,5) is therefore written as "f 1 2 6" in OBJ. before, between and after frame each triangle.
std::string Faces(const Tile& t, const char* before, int first, const char* between, const char* after) {
  std::string text;
  for (const Int3& f : t.triangles)
    text += before + std::to_string(f.v0 + first) + between + std::to_string(f.v1 + first) + between +
            std::to_string(f.v2 + first) + after;
  return text;
}

// The tile about its first point's whole numbers, which a placement puts back: the coordinates of the points
// as text, and the placement.
std::array<std::string, 3> Placed(Tile* t) {
  // The offset is the floor of the first point's coordinates. For the far tile, (500000.123,
  // 4000000.125, 100.1) gives the offset (500000, 4000000, 100).
  std::array<double, 3> offset;
  std::array<std::string, 3> text;
  for (int k = 0; k < 3; ++k) {
    offset[k] = std::floor(std::strtod(t->points[0][k].c_str(), nullptr));
    text[k] = std::to_string(static_cast<long long>(offset[k]));
  }
  for (auto& p : t->points)
    for (int k = 0; k < 3; ++k) {
      char local[40];
      // Each coordinate is rewritten as its distance from the offset with %.12g. For example,
      // 4000010.125 becomes 10.125, which is small enough for a float to hold.
      std::snprintf(local, sizeof local, "%.12g", std::strtod(p[k].c_str(), nullptr) - offset[k]);
      p[k] = local;
    }
  return text;
}

std::string PlyHeader(const Tile& t, const char* format, const char* type) {
  return std::string("ply\nformat ") + format + " 1.0\nelement vertex " + std::to_string(t.points.size()) +
         "\nproperty " + type + " x\nproperty " + type + " y\nproperty " + type + " z\nelement face " +
         std::to_string(t.triangles.size()) + "\nproperty list uchar int vertex_indices\nend_header\n";
}

// Each face is written as a count byte of 3 followed by three 32-bit indices, matching the list
// type in the header. Doubles are copied as 8 raw bytes of the host's layout, while floats go
// through AppendFloat.
std::string BinaryPly(const Tile& t, bool doubles) {
  std::string bytes = PlyHeader(t, "binary_little_endian", doubles ? "double" : "float");
  for (const auto& p : t.points)
    for (const std::string& v : p) {
      const double value = std::strtod(v.c_str(), nullptr);
      // A file of doubles keeps every digit of the tile. Reading it back can round exactly as the
      // text formats do, so it is marked rounds = true in the table.
      if (doubles) bytes.append(reinterpret_cast<const char*>(&value), 8);
      else AppendFloat(&bytes, static_cast<float>(value));
    }
  for (const Int3& f : t.triangles) {
    AppendByte(&bytes, 3);
    for (int v : {f.v0, f.v1, f.v2}) AppendInt32(&bytes, v);
  }
  return bytes;
}

std::string AsciiStl(const Tile& t) {
  std::string text = "solid tile\n";
  for (const Int3& f : t.triangles) {
    text += "facet normal 0 0 1\nouter loop\n";
    for (int v : {f.v0, f.v1, f.v2}) {
      const auto& p = t.points[static_cast<size_t>(v)];
      text += "vertex " + p[0] + " " + p[1] + " " + p[2] + "\n";
    }
    text += "endloop\nendfacet\n";
  }
  return text + "endsolid tile\n";
}

std::string BinaryStl(const Tile& t) {
  // The file starts with an 80-byte header of spaces and a 32-bit facet count. Each facet then
  // takes 50 bytes: a normal of (0,0,1), three vertices of three floats, and a 2-byte attribute.
  // For 18 facets that is 84 + 18 * 50 = 984 bytes.
  std::string bytes(80, ' ');
  AppendInt32(&bytes, static_cast<int>(t.triangles.size()));
  for (const Int3& f : t.triangles) {
    for (int k = 0; k < 3; ++k) AppendFloat(&bytes, k == 2 ? 1.0f : 0.0f);
    for (int v : {f.v0, f.v1, f.v2})
      for (const std::string& c : t.points[static_cast<size_t>(v)])
        AppendFloat(&bytes, static_cast<float>(std::strtod(c.c_str(), nullptr)));
    AppendUint16(&bytes, 0);
  }
  return bytes;
}

// Each row gives a file name whose extension picks the reader, and a writer from tile to bytes.
struct TileFormat {
  const char* name;
  std::function<std::string(const Tile&)> write;
  // This decides what the tile is appended to: a three-point cloud when set, otherwise the cube
  // model.
  bool points;  // a point-cloud file
  // This decides whether the far tile must bring a warning. Formats that store floats are false
  // because nothing moves when they are read.
  bool rounds;  // its values are wider than floats
};

// Every row writes the same 16 points and 18 triangles, or only the points for cloud formats, so
// one set of expected numbers fits all rows. STL alone repeats vertices per facet.
std::vector<TileFormat> TileFormats() {
  const std::string fcsHeader = "#Version 2.0\nShell type : GENERIC\nProjection Matrix\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
  return {
      {"tile.xyz", [](const Tile& t) { return Points(t, " "); }, true, true},
      {"tile.asc", [](const Tile& t) { return Points(t, ", "); }, true, true},
      {"tile.pts",
       [](const Tile& t) { return "Number of Vertices : " + std::to_string(t.points.size()) + "\n" + Points(t, " "); },
       true, true},
      // Points where the file puts them, moved back through a placement to about the origin.
      {"placed.pts",
       [](const Tile& t) {
         // The copy is made so that Placed can shift the points without changing the tile used for
         // the other formats.
         Tile local = t;
         const std::array<std::string, 3> at = Placed(&local);
         return "Transform Matrix\n1 0 0 0\n0 1 0 0\n0 0 1 0\n" + at[0] + " " + at[1] + " " + at[2] +
                " 1\nNumber of Vertices : " + std::to_string(t.points.size()) + "\n" + Points(t, " ");
       },
       true, true},
      {"tile.ply.pcloud",
       [](const Tile& t) {
         return "pcloud\nformat ascii 1.0\ncomment c\nelement vertex " + std::to_string(t.points.size()) +
                "\nproperty float x\nproperty float y\nproperty float z\nelement face 0\n"
                "property list uchar int vertex\nend_header\n" + Points(t, " ");
       },
       true, true},
      {"tile.off",
       [](const Tile& t) {
         // The count line gives points, faces and a zero edge count, followed by the points and
         // then the faces, each prefixed with its corner count of 3.
         return "OFF\n" + std::to_string(t.points.size()) + " " + std::to_string(t.triangles.size()) + " 0\n" +
                Points(t, " ") + Faces(t, "3 ", 0, " ", "\n");
       },
       false, true},
      {"tile.obj", [](const Tile& t) { return Points(t, " ", "v ") + Faces(t, "f ", 1, " ", "\n"); }, false, true},
      {"tile.ply", [](const Tile& t) { return PlyHeader(t, "ascii", "float") + Points(t, " ") + Faces(t, "3 ", 0, " ", "\n"); },
       false, true},
      {"double.ply", [](const Tile& t) { return BinaryPly(t, true); }, false, true},
      {"float.ply", [](const Tile& t) { return BinaryPly(t, false); }, false, false},
      {"tile.stl", AsciiStl, false, true},
      {"binary.stl", BinaryStl, false, false},
      {"tile.fcs",
       [fcsHeader](const Tile& t) {
         return fcsHeader + "Number of Vertices : " + std::to_string(t.points.size()) + "\nNumber of Faces : " +
                std::to_string(t.triangles.size()) + "\nHas Vertex Color : 0\nHas Face Color : 0\n" + Points(t, " ") +
                Faces(t, "", 0, " ", "\n");
       },
       false, true},
      {"tile.wrl",
       [](const Tile& t) {
         return "#VRML V1.0 ascii\nSeparator {\nCoordinate3 { point [\n" + Points(t, " ", "", ",\n") +
                "] }\nIndexedFaceSet { coordIndex [ " + Faces(t, "", 0, ", ", ", -1,\n") + "] }\n}\n";
       },
       false, true},
      {"tile.iv",
       [](const Tile& t) {
         return "#Inventor V2.1 ascii\nSeparator {\nCoordinate3 { point [\n" + Points(t, " ", "", ",\n") +
                "] }\nIndexedFaceSet { coordIndex [ " + Faces(t, "", 0, ", ", ", -1,\n") + "] }\n}\n";
       },
       false, true},
      // Points about the origin, placed where the tile is.
      {"placed.iv",
       [](const Tile& t) {
         Tile local = t;
         const std::array<std::string, 3> at = Placed(&local);
         return "#Inventor V2.1 ascii\nSeparator {\nTranslation { translation " + at[0] + " " + at[1] + " " + at[2] +
                " }\nCoordinate3 { point [\n" + Points(local, " ", "", ",\n") + "] }\nIndexedFaceSet { coordIndex [ " +
                Faces(t, "", 0, ", ", ", -1,\n") + "] }\n}\n";
       },
       false, true},
      {"placed.x3d",
       [](const Tile& t) {
         Tile local = t;
         const std::array<std::string, 3> at = Placed(&local);
         return "<?xml version=\"1.0\"?>\n<X3D><Scene><Transform translation=\"" + at[0] + " " + at[1] + " " + at[2] +
                "\"><Shape><IndexedFaceSet coordIndex=\"" + Faces(t, "", 0, " ", " -1 ") + "\"><Coordinate point=\"" +
                Points(local, " ", "", ", ") + "\"/></IndexedFaceSet></Shape></Transform></Scene></X3D>\n";
       },
       false, true},
      {"vrml97.wrl",
       [](const Tile& t) {
         return "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [\n" +
                Points(t, " ", "", ",\n") + "] }\ncoordIndex [ " + Faces(t, "", 0, " ", " -1\n") + "] } }\n";
       },
       false, true},
      {"tile.x3d",
       [](const Tile& t) {
         return "<?xml version=\"1.0\"?>\n<X3D><Scene><Shape><IndexedFaceSet coordIndex=\"" +
                Faces(t, "", 0, " ", " -1 ") + "\"><Coordinate point=\"" + Points(t, " ", "", ", ") +
                "\"/></IndexedFaceSet></Shape></Scene></X3D>\n";
       },
       false, true},
      {"tile.vtk",
       [](const Tile& t) {
         // The POLYGONS size counts every integer in the list, which is 4 per triangle, so 18
         // triangles give 72.
         return "# vtk DataFile Version 3.0\ntile\nASCII\nDATASET POLYDATA\nPOINTS " + std::to_string(t.points.size()) +
                " double\n" + Points(t, " ") + "POLYGONS " + std::to_string(t.triangles.size()) + " " +
                std::to_string(4 * t.triangles.size()) + "\n" + Faces(t, "3 ", 0, " ", "\n");
       },
       false, true},
  };
}

// readers is a comma-separated list. Only its first name is returned, or "none" when no row
// matches the path.
std::string FirstReader(const std::string& path) {
  const OpenRow* row = FindOpenRow(path);
  if (!row) return "none";
  std::string readers = row->readers;
  return readers.substr(0, readers.find(','));
}

}  // namespace

// Matching ignores case and uses only the text after the last dot. So "scan.PLY.PCLOUD" goes to
// the point-cloud reader, not the PLY reader, and a name with no dot matches nothing.
TEST(OpenByExtension, TheTableRoutesByTheLastExtensionWithItsDot) {
  struct Case {
    const char* path;
    const char* reader;
  } cases[] = {
      {"/m/MODEL.PLY", "ImportPLYFile"},
      {"/m/model.Ply", "ImportPLYFile"},
      {"/m/model.pLy", "ImportPLYFile"},
      {"/m/scan.PLY.PCLOUD", "ImportPointCloudFile"},
      {"/m/part.coff", "ImportOFFFile"},
      {"/m/part.off", "ImportOFFFile"},
      {"/m/part.mtl", "none"},
      {"/m/scene.x3d", "ImportSceneGraphFile"},
      {"/m/level.b3d", "ImportWithAssimp"},
      {"/m/model.q3d", "ImportWithAssimp"},
      {"/m/model.fbx", "ImportWithAssimp"},
      {"/m/thing.mesh.xml", "ImportWithAssimp"},
      {"/m/model.obj", "ImportOBJFile"},
      {"/m/model.3ds", "Import3DSFile"},
      {"/m/model.lwo", "ImportWithAssimp"},
      {"/m/world.wrl", "ImportVRMLFile"},
      {"/m/shape.iv", "ImportVRMLFile"},
      {"/m/archiv", "none"},      // ends in "iv" but has no ".iv"
      {"/m/fbx", "none"},
      {"/m/photo.JPEG", "OpenImageAsMesh"},
      {"/m/cloud.xyz", "ImportPointCloudFile"},
      {"/m/scan.dae", "ImportWithAssimp"},
      {"/m/data.vtk", "ImportVTKFile"},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstReader(c.path), c.reader) << c.path;
  int count = 0;
  const OpenRow* rows = OpenRows(&count);
  ASSERT_EQ(count, 23);
  EXPECT_STREQ(rows[0].extensions, "ply");
  EXPECT_FALSE(rows[11].preparesItself);  // vtk: centred only when asked, like the others
  EXPECT_TRUE(rows[12].preparesItself);  // dcm
}

TEST(OpenByExtension, OpensCentresAndMarksTheModel) {
  const std::string path = WriteTestFile("tri.ply", kTriangleFile);
  // The second argument is false here, so the model keeps the file's coordinates.
  ASSERT_EQ(OpenModelFile(path.c_str(), false), 1);
  EXPECT_EQ(gPointCloudLoaded, 0);
  EXPECT_FLOAT_EQ(gVertices[0].x, 10.0f);  // not centred
  ASSERT_EQ(OpenModelFile(path.c_str(), true), 1);
  float cx = 0, cy = 0;
  for (int i = 0; i < 3; ++i) {
    cx += gVertices[i].x;
    cy += gVertices[i].y;
  }
  EXPECT_NEAR(cx, 0.0f, 1e-5);
  EXPECT_NEAR(cy, 0.0f, 1e-5);
  // The test expects centring about the average of the vertices rather than the box centre. The
  // mean x is (10 + 12 + 10) / 3 = 32/3, so the minimum becomes 10 - 32/3 = -2/3. The box centre
  // of 11 would have given -1.
  EXPECT_NEAR(gBoundingBoxMin.x, -2.0f / 3.0f, 1e-5);
  // Unknown extensions and missing paths open nothing and say why, once each; a missing file is told as
  // missing whatever its name.
  struct Refused {
    std::string path;
    const char* says;
  } refused[] = {
      {WriteTestFile("notes.txt", "x"), "This file type cannot be opened:\n"},
      {TestTempFile("missing.ply"), "The file does not exist:\n"},
      {TestTempFile("missing"), "The file does not exist:\n"},
      {TestTempFile("no-folder/missing.off"), "The file does not exist:\n"},
  };
  for (const Refused& r : refused) {
    Ui().Clear();
    // Each refusal returns 0 and records exactly one message: the reason followed by the path as
    // given.
    EXPECT_EQ(OpenModelFile(r.path.c_str(), true), 0) << r.path;
    ASSERT_EQ(Ui().messages.size(), 1u) << r.path;
    EXPECT_EQ(Ui().messages[0].text, r.says + r.path);
  }
  Ui().Clear();
  // A null path returns 0 and records nothing.
  EXPECT_EQ(OpenModelFile(nullptr, true), 0);
  EXPECT_TRUE(Ui().messages.empty());
}

TEST(OpenByExtension, ObjWithoutReaderSaysWhyOnce) {
  // The snapshot of the cube lets the test check that a refused file leaves the model exactly as
  // it was.
  ModelSnapshot before = LoadCubeModel();
  Ui().Clear();
  EXPECT_EQ(OpenModelFile(WriteTestFile("broken.obj", "v 1 2 3\nf 1 2 9\n").c_str(), true), 0);
  EXPECT_EQ(Ui().messages.size(), 1u);
  // The file has only one "v" line, so the face's second index, 2, is the first out of range. It
  // is named rather than 9.
  EXPECT_TRUE(Ui().HasMessage("Error", "line 2 names vertex 2 in a face, but the file's vertices are numbered 1 to 1"));
  EXPECT_TRUE(TakeModelSnapshot() == before);
}

// GTS, AMF and the other formats Export writes are not read back here; opening such a file says that
// the program writes it but does not read it, and leaves the model as it was.
TEST(OpenByExtension, AFormatExportWritesButNoReaderTakesIsToldAsSuch) {
  int count = 0;
  const ExportRow* rows = ExportRows(&count);
  std::vector<std::string> told;
  for (int i = 0; i < count; ++i) {
    const ExportRow& row = rows[i];
    // Rows with no writer and rows that write pictures are skipped. So is any extension that
    // FindOpenRow routes, because only formats with no reader are checked here.
    if (!row.write || row.picture) continue;
    const std::string path = TestTempFile(std::string("written") + row.extension);
    if (FindOpenRow(path)) continue;
    SCOPED_TRACE(row.title);
    const ModelSnapshot before = LoadCubeModel();
    Ui().Clear();
    // Any yes/no question the writer asks is answered yes, so the write finishes without input.
    Ui().defaultYesNo = true;
    ASSERT_TRUE(row.write(path.c_str()));
    // The messages from writing are cleared, so the one message counted comes from the open.
    Ui().Clear();
    EXPECT_EQ(OpenModelFile(path.c_str(), true), 0);
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].text, kWrittenButNotReadText + std::string(":\n") + path);
    EXPECT_EQ(Ui().messages[0].caption, "Error");
    EXPECT_TRUE(TakeModelSnapshot() == before);
    told.push_back(row.extension);
  }
  Ui().defaultYesNo = false;
  // Both of these extensions must have been reached by the loop, so the test fails if either gains
  // a reader or loses its writer.
  for (const char* extension : {".gts", ".amf"})
    EXPECT_NE(std::find(told.begin(), told.end(), extension), told.end()) << extension;
}

// Before the question about a changed model, a file is read as far as its reader's first refusal and
// told in the words its open uses, and a file its open reads is not refused ahead: an ASCII STL after a
// byte-order mark or a blank line, named with letters past ASCII, was refused as a binary file cut
// short; a binary one with a byte after its last facet as holding no facet.
TEST(OpenByExtension, ThePreCheckSaysWhatTheOpenSays) {
  const std::string facet =
      "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n";
  // The name is longer than 80 bytes and holds letters past ASCII, which covers the line that used
  // to be taken as a binary header.
  const std::string name = "solid W\xC3\xBCrfel " + std::string(80, 'a') + " Gr\xC3\xB6\xC3\x9F" "e\n";
  // This is one binary facet with a zero normal and vertices (0,0,0), (2,0,0) and (0,2,0), 84 + 50
  // = 134 bytes in all. The case below adds a 135th byte.
  std::string binary(80, 'h');
  AppendInt32(&binary, 1);
  for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f}) AppendFloat(&binary, v);
  AppendUint16(&binary, 0);
  std::string wideX3d = "\xFF\xFE";
  // Each ASCII character is followed by a zero byte, after the two leading bytes.
  for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<X3D><Scene><Shape><IndexedFaceSet "
                            "coordIndex=\"0 1 2 -1\"><Coordinate point=\"0 0 0 1 0 0 0 1 0\"/></IndexedFaceSet>"
                            "</Shape></Scene></X3D>\n"))
    wideX3d += std::string(1, c) + '\0';
  // Every call writes and reads the same temporary file, and it returns the compressed bytes
  // before the next call starts. A nested call therefore compresses the result of the inner one.
  const auto gzipped = [](const std::string& bytes) {
    const std::string path = TestTempFile("packed.gz");
    gzFile out = gzopen(path.c_str(), "wb");
    gzwrite(out, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(out);
    return ReadTestFile(path);
  };
  // This is a small VRML 2 triangle used plain inside gzip, and gzip-compressed twice.
  const std::string wrl = "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [0 0 0, 1 0 0, "
                          "0 1 0] }\ncoordIndex [0 1 2 -1] } }\n";
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;  // what a refusal says; null: the file opens
  } cases[] = {
      {"mark.stl", "\xEF\xBB\xBF" + name + facet + "endsolid\n", nullptr},
      {"packed.wrl", gzipped(wrl), nullptr},
      {"packed twice.wrl", gzipped(gzipped(wrl)), "it is gzip-compressed twice"},
      {"packed binary.x3d", gzipped(binary), "what it unpacks to is binary data, not text"},
      {"blank line.stl", "\n" + name + facet, nullptr},
      {"mark, four vertices.stl",
       "\xEF\xBB\xBF" + name + facet.substr(0, facet.find("endloop")) + "vertex 1 1 0\nendloop\nendfacet\n",
       "facet 1 holds a 4th vertex"},
      {"binary, a byte more.stl", binary + "\n", nullptr},
      {"wide.x3d", wideX3d, nullptr},  // XML in UTF-16
      {"grid.vtk",
       "# vtk DataFile Version 3.0\ntetrahedron\nASCII\nDATASET UNSTRUCTURED_GRID\nPOINTS 4 float\n0 0 0\n1 0 0\n"
       "0 1 0\n0 0 1\nCELLS 1 5\n4 0 1 2 3\nCELL_TYPES 1\n10\n",
       "the file holds an unstructured grid"},
      {"cut.vtk", "# vtk DataFile Version 3.0\ncut\nASCII\nDATASET POLYDATA\nPOINTS 4 float\n0 0 0\n1 0 0\n0 1",
       "The file cannot be used: it ends before the last of its 4 points (POINTS)."},
      {"one point.vtk", "# vtk DataFile Version 3.0\npoint\nASCII\nDATASET POLYDATA\nPOINTS 1 float\n0 0 0\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTestFile(c.name, c.bytes);
    // A changed cube makes ChangedModelWouldBeLost true, which is the state in which the check
    // before asking runs.
    LoadCubeModel();
    gModelChanged = true;
    ASSERT_TRUE(ChangedModelWouldBeLost());
    // An empty string means the check found nothing to refuse. Otherwise it holds the refusal
    // text, which must match the first message the real open shows.
    const std::string ahead = RefusalBeforeAskingToOpen(path.c_str());
    // Only a refusal leads to DropSceneParsedAhead, called before the real open.
    if (!ahead.empty()) DropSceneParsedAhead();
    Ui().Clear();
    const bool opened = OpenModelFile(path.c_str(), false) == 1;
    EXPECT_EQ(opened, c.says == nullptr);
    if (opened) {
      EXPECT_EQ(ahead, "");
      continue;
    }
    ASSERT_FALSE(Ui().messages.empty());
    // The check ahead and the open must word the refusal identically, not merely both refuse.
    EXPECT_EQ(ahead, Ui().messages[0].text);
    if (c.says) {
      EXPECT_NE(ahead.find(c.says), std::string::npos) << ahead;
    }
  }
}

// The model holds floats: a file of map coordinates opens with a warning, shown over the model, of how far its
// points moved, and Append tells it too; files whose values floats hold, or which moved by no more than a
// small part of their size, open without a word.
TEST(OpenByExtension, CoordinatesThatFloatsDoNotHoldAreToldWithTheLargestMove) {
  // farAndWide moves by the same 0.125 but is about sqrt(3000² + 3000²) ≈ 4243 across. 0.125 is
  // about 1/34000 of that, below the 1/10000 limit, so no warning is given.
  const Tile far = MakeTile(true), near = MakeTile(false), farFloats = MakeTile(true, true),
             farAndWide = MakeTile(true, false, 1000);
  for (const TileFormat& format : TileFormats()) {
    struct Case {
      const char* what;
      const Tile& tile;
      bool told;
    } cases[] = {{"far", far, format.rounds},
                 {"near", near, false},
                 {"far, of floats", farFloats, false},
                 // The same moves, less than a 10,000th of its size.
                 {"far, 3 km wide", farAndWide, false}};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(format.name) + ", " + c.what);
      const std::string path = WriteTestFile(format.name, format.write(c.tile));
      Ui().Clear();
      {
        // seen covers only the open, so the model behind a box is recorded for the open and not
        // for the append below.
        BoxesSeen seen;
        ASSERT_EQ(OpenModelFile(path.c_str(), true), 1);
        EXPECT_EQ(Ui().messages.size(), c.told ? 1u : 0u) << (Ui().messages.empty() ? "" : Ui().messages[0].text);
        // STL stores three vertices per facet, giving 3 * 18 = 54. Every other format shares the
        // 16 grid points.
        EXPECT_EQ(gVertexCount, format.name == std::string("tile.stl") || format.name == std::string("binary.stl")
                                    ? 3 * 18 : 16);
        if (c.told && Ui().messages.size() == 1) {
          const RecordedMessage& m = Ui().messages[0];
          EXPECT_EQ(m.caption, "Warning");
          // The largest y is 4000030.125, and floats between 2^21 and 2^22 step by 0.25.
          EXPECT_NE(m.text.find("as far from the origin as this file's points (up to 4000030) keep steps of 0.25"),
                    std::string::npos) << m.text;
          // 0.125 / 42.49 ≈ 1/340, which is where the fraction in the message comes from.
          EXPECT_NE(m.text.find("moved by up to 0.125, 1/340 of the model's size (42.49)"), std::string::npos) << m.text;
          // Over the model read, under the file's name.
          ASSERT_EQ(gSeenBehind.size(), 1u);
          EXPECT_NE(gSeenBehind[0].title.find(format.name), std::string::npos) << gSeenBehind[0].title;
          EXPECT_EQ(gSeenBehind[0].vertices, gVertexCount);
        }
      }
      // Appended behind a cloud or a mesh, as the file's kind takes: told while it is read.
      if (format.points) ASSERT_EQ(OpenModelFile(WriteTestFile("base.xyz", "0 0 0\n1 0 0\n0 1 0\n").c_str(), false), 1);
      else LoadCubeModel();
      const int before = gVertexCount;
      Ui().Clear();
      // The append must give the same warning as opening, once, and must add vertices.
      ASSERT_TRUE(AppendModelFile(path.c_str()));
      EXPECT_GT(gVertexCount, before);
      EXPECT_EQ(Ui().messages.size(), c.told ? 1u : 0u) << (Ui().messages.empty() ? "" : Ui().messages[0].text);
      if (c.told) EXPECT_TRUE(Ui().HasMessage("Warning", "moved by up to 0.125, 1/340 of the model's size (42.49)"));
    }
  }
}

TEST(PrepareNewModel, PlacesTheCuttersFromTheBoundingBox) {
  // The last tool mode's flags decide CL1-Z; with neither set it keeps its value.
  struct Case {
    int bit, mill;
    float expectedCl1Z;
  } cases[] = {{0, 0, 7.0f}, {1, 0, -5.0f}, {0, 1, 0.0f}, {1, 1, 0.0f}};
  // The global state is saved so it can be restored at the end, because every case below
  // overwrites it.
  const CncSimulationState saved = gCncState;
  for (const Case& c : cases) {
    gCncState = CncSimulationState();
    gCncState.usesHorizontalBit = c.bit;
    gCncState.usesVerticalCutter = c.mill;
    gCncState.cutter1Position.z = 7.0f;
    // With min (-30,-10,-2) and max (50,14,2), the length is the x span 50 - (-30) = 80 and the
    // diameter is the y span 14 - (-10) = 24.
    PlaceCuttersForModel(Float3{-30, -10, -2}, Float3{50, 14, 2});
    const CncSimulationState& s = gCncState;
    EXPECT_FLOAT_EQ(s.workpieceLength, 80.0f);
    EXPECT_FLOAT_EQ(s.workpieceDiameter, 24.0f);
    EXPECT_FLOAT_EQ(s.cutter1Position.x, -10.0f);
    EXPECT_FLOAT_EQ(s.cutter1Position.y, 12.0f + 5.0f - 2.0f);
    // A horizontal bit alone puts CL1-Z at -5. A vertical cutter puts it at 0, even with a bit.
    // Neither keeps the 7 set above.
    EXPECT_FLOAT_EQ(s.cutter1Position.z, c.expectedCl1Z);
    EXPECT_FLOAT_EQ(s.bitPosition.y, s.cutter1Position.y);
    EXPECT_FLOAT_EQ(s.bitPosition.z, -5.0f);
    EXPECT_FLOAT_EQ(s.cutter2Position.x, -30.0f);
    EXPECT_FLOAT_EQ(s.cutter2Position.y, 15.0f);
    EXPECT_FLOAT_EQ(s.cutter2Position.z, 0.0f);
  }
  // A box off the origin: the workpiece is as long as the box, not |max| + |min|.
  PlaceCuttersForModel(Float3{2, 1, 0}, Float3{10, 5, 1});
  // The length is 10 - 2 = 8 and the diameter is 5 - 1 = 4. The sums |max| + |min| would have
  // given 12 and 6.
  EXPECT_FLOAT_EQ(gCncState.workpieceLength, 8.0f);
  EXPECT_FLOAT_EQ(gCncState.workpieceDiameter, 4.0f);
  // The saved state is put back so later tests see the state they started with.
  gCncState = saved;
}

TEST(DroppedText, UrisArePercentDecodedAndLinesSplit) {
  struct Case {
    const char* text;
    std::vector<std::string> paths;
  } cases[] = {
      {"file:///home/u/a%20b.ply\r\nfile:///home/u/c%25.stl\r\n", {"/home/u/a b.ply", "/home/u/c%.stl"}},
      {"file://host/x.ply", {"/x.ply"}},
      {"/plain/path.ply\n\n/second.ply\n", {"/plain/path.ply", "", "/second.ply"}},
      {"# comment\nfile:///a.ply", {"/a.ply"}},
      {"\n/later.ply", {"", "/later.ply"}},
      {"file:///bad%zz.ply", {"/bad%zz.ply"}},
  };
  for (const Case& c : cases) EXPECT_EQ(DroppedTextToPaths(c.text), c.paths) << c.text;
}

TEST(ImportFilters, BothFormsListTheirEntries) {
  std::string fltk = kImportFltkFilter;
  int lines = 0;
  // The FLTK filter has one entry per line, so counting newline characters counts its entries.
  for (char c : fltk) lines += c == '\n';
  EXPECT_EQ(lines, 54);
  const std::string& win = ImportWindowsFilter();
  std::vector<std::string> fields;
  // The Windows form is NUL-separated description and pattern strings, ended by an empty string.
  // Splitting stops at the first empty field, so the result holds only the pairs.
  for (size_t p = 0; p < win.size();) {
    size_t e = win.find('\0', p);
    if (e == p) break;
    fields.push_back(win.substr(p, e - p));
    p = e + 1;
  }
  ASSERT_EQ(fields.size(), 88u);  // 44 pairs
  // The first pair is the combined entry listing every pattern, and the last pair is "All files".
  EXPECT_EQ(fields[0], "All Supported Formats ");
  EXPECT_EQ(fields[1].substr(0, 22), "*.ply; *.PLY; *.Ply; *");
  EXPECT_EQ(fields[2], "Stanford Polygon Format (*.ply)");
  EXPECT_EQ(fields[3], "*.ply");
  EXPECT_EQ(fields[8], "Wavefront (*.obj, *.mtl)");
  EXPECT_EQ(fields[9], "*.obj");
  EXPECT_EQ(fields[12], "3D Studio MAX (*.3ds, *.prj)");
  EXPECT_EQ(fields[13], "*.3ds;*.prj");
  EXPECT_EQ(fields[86], "All files");
  EXPECT_EQ(fields[87], "*.*");
  bool asc = false, modo = false;
  for (const std::string& f : fields) {
    asc = asc || f == "ASC ascii Triplets PointCloud (*.asc)";
    modo = modo || f == "Modo Format(*.lxo)";
  }
  EXPECT_TRUE(asc);
  EXPECT_TRUE(modo);
}
