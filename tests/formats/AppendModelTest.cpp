#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/model/Backup.h"
#include "app/model/Model.h"
#include "editing/ToolDialogs.h"
#include "formats/AppendModel.h"
#include "formats/ImportHelper.h"
#include "formats/ImportedObjects.h"
#include "formats/LoadedModel.h"
#include "formats/ModelFiles.h"
#include "formats/ObjFiles.h"
#include "formats/Readers.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/formats/ThreeDsFixtures.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

std::string CubeObj() {
  LoadCubeModel();
  const std::string path = TestTempFile("cube.obj");
  WriteOBJ(path.c_str(), gVertexCount, gTriangleCount, gVertices, nullptr, gTriangles, nullptr);
  return path;
}

std::string ColouredPly() {
  return WriteTestFile("coloured.ply",
                       "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                       "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 1\n"
                       "property list uchar int vertex_indices\nend_header\n"
                       "0 0 0 255 0 0\n1 0 0 255 0 0\n0 1 0 255 0 0\n3 0 1 2\n");
}

std::string BinaryStl(int facets) {
  std::string b(80, ' ');
  AppendInt32(&b, facets);
  std::string facet(50, '\0');
  // Corners (1, 0, 0) and (0, 1, 0) after the normal and the first corner.
  std::string corners;
  AppendFloat(&corners, 1.0f);
  AppendFloat(&corners, 0.0f);
  AppendFloat(&corners, 0.0f);
  AppendFloat(&corners, 0.0f);
  AppendFloat(&corners, 1.0f);
  AppendFloat(&corners, 0.0f);
  facet.replace(24, 24, corners);
  b.reserve(b.size() + 50ull * facets);
  for (int i = 0; i < facets; ++i) b += facet;
  return b;
}

// An OpenCTM file of the RAW method.
std::string RawCtm(const std::vector<float>& xyz, const std::vector<unsigned>& indices) {
  std::string b = "OCTM";
  AppendInt32(&b, 5);
  b += std::string("RAW\0", 4);
  AppendInt32(&b, static_cast<int>(xyz.size() / 3));
  AppendInt32(&b, static_cast<int>(indices.size() / 3));
  AppendInt32(&b, 0);
  AppendInt32(&b, 0);
  AppendInt32(&b, 0);
  AppendInt32(&b, 0);  // empty comment
  b += "INDX";
  for (unsigned i : indices) AppendInt32(&b, static_cast<int>(i));
  b += "VERT";
  for (float v : xyz) AppendFloat(&b, v);
  return b;
}

void OpenPoints(const std::string& name, const std::string& text) {
  ASSERT_TRUE(OpenModelFile(WriteTestFile(name, text).c_str(), false));
  ASSERT_EQ(gPointCloudLoaded, 1);
}

}  // namespace

TEST(Append, CubeBehindCube) {
  const std::string cube = CubeObj();
  ASSERT_TRUE(OpenModelFile(cube.c_str(), false));
  ASSERT_TRUE(AppendModelFile(cube.c_str()));
  ASSERT_EQ(gVertexCount, 16);
  ASSERT_EQ(gTriangleCount, 24);
  EXPECT_EQ(gBaseVertexCount, 8);
  for (int t = 12; t < 24; ++t) {
    for (int v : {gTriangles[t].v0, gTriangles[t].v1, gTriangles[t].v2}) {
      EXPECT_GE(v, 8);
      EXPECT_LT(v, 16);
    }
    EXPECT_EQ(gTriangles[t].v0, gTriangles[t - 12].v0 + 8);
  }
  EXPECT_EQ(gVertices[9].x, gVertices[1].x);
}

TEST(Append, ColoursOfEitherPartAndThreeFloatTextureCoordinates) {
  // An uncoloured part behind a coloured model is grey; the old colours stay.
  ASSERT_TRUE(OpenModelFile(ColouredPly().c_str(), false));
  ASSERT_NE(gVertexColors, nullptr);
  ASSERT_TRUE(AppendModelFile(WriteTestFile("one.stl", BinaryStl(1)).c_str()));
  ASSERT_EQ(gVertexCount, 6);
  EXPECT_FLOAT_EQ(gVertexColors[0].r, 1.0f);
  EXPECT_FLOAT_EQ(gVertexColors[0].g, 0.0f);
  EXPECT_FLOAT_EQ(gVertexColors[4].r, 0.6f);
  EXPECT_FLOAT_EQ(gVertexColors[4].b, 0.6f);

  // A coloured part behind an uncoloured model: the old part turns grey first.
  const std::string cube = CubeObj();
  ASSERT_TRUE(OpenModelFile(cube.c_str(), false));
  ASSERT_EQ(gVertexColors, nullptr);
  AllocateGeneratedTexCoords();
  for (int i = 0; i < gVertexCount; ++i) gGeneratedTexCoords[i] = Float3{0.1f, 0.2f, 0.3f};
  ASSERT_TRUE(AppendModelFile(ColouredPly().c_str()));
  ASSERT_NE(gVertexColors, nullptr);
  EXPECT_FLOAT_EQ(gVertexColors[0].g, 0.6f);
  EXPECT_FLOAT_EQ(gVertexColors[8].r, 1.0f);
  EXPECT_FLOAT_EQ(gGeneratedTexCoords[7].z, 0.3f);
  EXPECT_FLOAT_EQ(gGeneratedTexCoords[10].z, 0.0f);
}

TEST(Append, PointCloudRules) {
  const std::string xyz = WriteTestFile("a.xyz", "0 0 0 1 0 0 1\n1 0 0 0 1 0 1\n");
  const std::string asc = WriteTestFile("a.asc", "0, 0, 5\n1, 0, 5\n2, 0, 5\n");
  // A mesh file behind a point cloud is refused silently (the file written before the cloud opens).
  const std::string cubeObj = CubeObj();
  OpenPoints("model.xyz", "0 0 0 0 0 1 1\n1 1 1 0 0 1 1\n2 2 2 0 0 1 1\n");
  const ModelSnapshot cloud = TakeModelSnapshot();
  Ui().Clear();
  EXPECT_FALSE(AppendModelFile(cubeObj.c_str()));
  OpenPoints("model.xyz", "0 0 0 0 0 1 1\n1 1 1 0 0 1 1\n2 2 2 0 0 1 1\n");
  EXPECT_FALSE(AppendModelFile(ColouredPly().c_str()));
  EXPECT_TRUE(Ui().messages.empty());
  EXPECT_TRUE(TakeModelSnapshot() == cloud);

  // XYZ points keep their colours; the base count becomes the old count.
  gVertexNormals = NewModelArray<Float3>(gVertexCount);
  gOffsetVertices = NewModelArray<Float3>(gVertexCount);
  gTexCoords = NewModelArray<Float2>(gVertexCount);
  gOffsetVertices[2] = Float3{7, 7, 7};
  ASSERT_TRUE(AppendModelFile(xyz.c_str()));
  ASSERT_EQ(gVertexCount, 5);
  EXPECT_EQ(gBaseVertexCount, 3);
  EXPECT_FLOAT_EQ(gVertexColors[2].b, 1.0f);
  EXPECT_FLOAT_EQ(gVertexColors[3].r, 1.0f);
  EXPECT_FLOAT_EQ(gVertexColors[4].g, 1.0f);
  // Every per-vertex array covers the new points (sanitizer runs catch a short one).
  EXPECT_FLOAT_EQ(gOffsetVertices[2].x, 7.0f);
  EXPECT_FLOAT_EQ(gOffsetVertices[4].x, 0.0f);
  EXPECT_FLOAT_EQ(gVertexNormals[4].z, 0.0f);
  EXPECT_FLOAT_EQ(gTexCoords[4].u, 0.0f);

  // ASC points share one random colour.
  ASSERT_TRUE(AppendModelFile(asc.c_str()));
  ASSERT_EQ(gVertexCount, 8);
  EXPECT_EQ(gBaseVertexCount, 5);
  EXPECT_FLOAT_EQ(gVertexColors[5].r, gVertexColors[7].r);
  EXPECT_FLOAT_EQ(gVertexColors[6].g, gVertexColors[5].g);
  EXPECT_FLOAT_EQ(gVertices[7].z, 5.0f);

  // A point-cloud file behind a mesh matches no row.
  const std::string cube = CubeObj();
  ASSERT_TRUE(OpenModelFile(cube.c_str(), false));
  const ModelSnapshot mesh = TakeModelSnapshot();
  EXPECT_FALSE(AppendModelFile(xyz.c_str()));
  EXPECT_EQ(FindAppendRow(xyz), nullptr);
  EXPECT_TRUE(TakeModelSnapshot() == mesh);
}

namespace {

// An Append of the file behind the model open now is refused for this reason, without a box (the
// menu's command tells it), and the model stays as it was.
void ExpectAppendRefusedQuietly(const std::string& path, const std::string& reason) {
  const ModelSnapshot kept = TakeModelSnapshot();
  Ui().Clear();
  EXPECT_FALSE(AppendModelFile(path.c_str()));
  EXPECT_TRUE(TakeModelSnapshot() == kept);
  EXPECT_TRUE(Ui().messages.empty());
  EXPECT_EQ(AppendFailureText(path.c_str()), reason);
}

}  // namespace

// The points of an OFF, OBJ, PLY or legacy VTK file without faces were added behind a mesh as
// vertices that are never drawn, without a word, where an XYZ file is refused there (a VTK one
// behind a cloud was refused with a list of cloud formats that left VTK out). Such a file is a
// point cloud, as Open opens it: refused behind a model with triangles with the XYZ file's
// reason, and appended as a cloud's points behind a cloud; behind a cloud opened from it only
// point-cloud files go.
TEST(Append, FilesOfVerticesWithoutFacesAreAppendedAsPointClouds) {
  const char* const kBehindTriangles =
      "Point-cloud files (XYZ, ASC, PTS, .ply.pcloud, and PLY, OBJ, OFF or VTK files of vertices without faces) are "
      "appended only to a model without triangles.";
  const char* const kBehindCloud =
      "Only point-cloud files (XYZ, ASC, PTS, .ply.pcloud, and PLY, OBJ, OFF or VTK files of vertices without faces) "
      "are appended to a point cloud opened from one.";
  const std::string cube = CubeObj();
  const std::string cloud = WriteTestFile("base.xyz", "0 0 0\n1 1 1\n2 2 2\n");
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"points.ply", "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\nproperty float z\n"
                     "end_header\n0 0 7\n1 0 7\n"},
      {"points.obj", "v 0 0 7\nv 1 0 7\n"},
      {"points with a library.obj", "mtllib a.mtl\nv 0 0 7\nv 1 0 7\n"},
      {"points.off", "OFF\n2 0 0\n0 0 7\n1 0 7\n"},
      {"points.coff", "COFF\n2 0 0\n0 0 7 255 0 0 255\n1 0 7 255 0 0 255\n"},
      {"points.xyz", "0 0 7\n1 0 7\n"},
      {"points.vtk", "# vtk DataFile Version 3.0\npoints\nASCII\nDATASET POLYDATA\nPOINTS 2 float\n0 0 7\n1 0 7\n"},
      {"points marked by vertex cells.vtk",
       "# vtk DataFile Version 3.0\npoints\nASCII\nDATASET POLYDATA\nPOINTS 2 float\n0 0 7\n1 0 7\n"
       "VERTICES 2 4\n1 0\n1 1\n"},
      {"points, binary.ply",
       [] {
         std::string b = "ply\nformat binary_little_endian 1.0\nelement vertex 2\nproperty float x\nproperty float y\n"
                         "property float z\nend_header\n";
         for (float v : {0.0f, 0.0f, 7.0f, 1.0f, 0.0f, 7.0f}) AppendFloat(&b, v);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteTestFile(c.name, c.text);
    ASSERT_TRUE(OpenModelFile(cube.c_str(), false));
    ExpectAppendRefusedQuietly(path, kBehindTriangles);

    ASSERT_TRUE(OpenModelFile(cloud.c_str(), false));
    Ui().Clear();
    ASSERT_TRUE(AppendModelFile(path.c_str()));
    EXPECT_TRUE(Ui().messages.empty());
    ASSERT_EQ(gVertexCount, 5);
    EXPECT_EQ(gTriangleCount, 0);
    EXPECT_EQ(gBaseVertexCount, 3);
    EXPECT_FLOAT_EQ(gVertices[4].x, 1.0f);
    EXPECT_FLOAT_EQ(gVertices[4].z, 7.0f);
    ASSERT_NE(gVertexColors, nullptr);
    EXPECT_FLOAT_EQ(gVertexColors[3].r, gVertexColors[4].r);

    // A cloud opened from such a file takes point-cloud files only.
    ASSERT_TRUE(OpenModelFile(path.c_str(), false));
    ASSERT_EQ(gPointCloudLoaded, 1);
    ExpectAppendRefusedQuietly(cube, kBehindCloud);
    ASSERT_TRUE(AppendModelFile(path.c_str()));
    EXPECT_EQ(gVertexCount, 4);
  }
  // A cloud cut short is refused behind a cloud for what is wrong with it, not for its kind.
  ASSERT_TRUE(OpenModelFile(cloud.c_str(), false));
  const ModelSnapshot before = TakeModelSnapshot();
  Ui().Clear();
  EXPECT_FALSE(AppendModelFile(WriteTestFile("cut.ply", "ply\nformat binary_little_endian 1.0\nelement vertex 2\n"
                                                        "property float x\nproperty float y\nproperty float z\n"
                                                        "end_header\n" + std::string(20, '\0')).c_str()));
  EXPECT_TRUE(TakeModelSnapshot() == before);
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_TRUE(Ui().HasMessage("Error", "it ends after 1 of its 2 vertices")) << Ui().messages[0].text;
}

TEST(Append, TheUnifyQuestionAboveTwoHundredThousandFacets) {
  for (int facets : {200000, 200001}) {
    const std::string path = WriteTestFile("many.stl", BinaryStl(facets));
    LoadCubeModel();
    gPointCloudLoaded = 0;
    Ui().Clear();
    ASSERT_TRUE(AppendModelFile(path.c_str()));
    EXPECT_EQ(gTriangleCount, 12 + facets);
    EXPECT_EQ(Ui().questions.size(), facets > 200000 ? 1u : 0u) << facets;
  }
}

TEST(Append, OpenCtmFilesAreChecked) {
  LoadCubeModel();
  gPointCloudLoaded = 0;
  const ModelSnapshot cube = TakeModelSnapshot();
  const std::string single = WriteTestFile("single.ctm", RawCtm({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0}));
  Ui().Clear();
  EXPECT_FALSE(AppendModelFile(single.c_str()));
  EXPECT_TRUE(Ui().HasMessage("Error", "File data doesn't match or incompatible."));
  const std::string outside = WriteTestFile("outside.ctm", RawCtm({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 7}));
  EXPECT_FALSE(AppendModelFile(outside.c_str()));
  EXPECT_TRUE(TakeModelSnapshot() == cube);
  const std::string good = WriteTestFile("good.ctm", RawCtm({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
  ASSERT_TRUE(AppendModelFile(good.c_str()));
  EXPECT_EQ(gTriangles[12].v2, 10);
}

TEST(Append, ObjectRecordsAndCountAcrossAppendAndRevert) {
  // Corners apart from each other: the internal backup merges equal vertices.
  auto corners = [](float x) { return std::vector<Float3>{{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}}; };
  const std::string two = WriteTestFile(
      "two.3ds", ThreeDsFile({{"a", corners(0), {{0, 1, 2}}, {}, ""}, {"b", corners(2), {{0, 1, 2}}, {}, ""}}, {}));
  const std::string three = WriteTestFile(
      "three.3ds", ThreeDsFile({{"c", corners(4), {{0, 1, 2}}, {}, "Red"},
                                {"d", corners(6), {{0, 1, 2}}, {{0.5f, 0.25f}}, ""},
                                {"e", corners(8), {{0, 1, 2}}, {}, ""}},
                               {{"Red", 1, 0, 0}}));
  ASSERT_TRUE(OpenModelFile(two.c_str(), false));
  ASSERT_EQ(gImportedObjectCount, 2);
  CreateInternalBackup();
  ASSERT_TRUE(AppendModelFile(three.c_str()));
  EXPECT_EQ(gVertexCount, 15);
  EXPECT_EQ(gTriangleCount, 5);
  EXPECT_EQ(gImportedObjectCount, 5);
  EXPECT_EQ(gImportedObjectRecordCount, 5);
  EXPECT_FLOAT_EQ(gImportedObjects[2].red, 1.0f);
  EXPECT_FLOAT_EQ(gVertexColors[6].r, 1.0f);
  ASSERT_NE(gTexCoords, nullptr);
  EXPECT_FLOAT_EQ(gTexCoords[9].u, 0.5f);
  for (int i = 0; i < gImportedObjectRecordCount; ++i) EXPECT_EQ(gImportedObjects[i].vertices, nullptr);

  RevertToBackup();
  EXPECT_EQ(gVertexCount, 6);
  EXPECT_EQ(gImportedObjectCount, 2);
  EXPECT_EQ(gImportedObjectRecordCount, 2);

  // A truncated or hostile object file leaves the model and its records as they were.
  const ModelSnapshot before = TakeModelSnapshot();
  const std::string good = ReadTestFile(three);
  for (const HostileThreeDs& c : HostileThreeDsFiles(good)) {
    Ui().Clear();
    EXPECT_FALSE(AppendModelFile(WriteTestFile("bad.3ds", c.bytes).c_str())) << c.what;
    EXPECT_TRUE(TakeModelSnapshot() == before) << c.what;
    EXPECT_EQ(gImportedObjectCount, 2) << c.what;
    EXPECT_EQ(gImportedObjectRecordCount, 2) << c.what;
    // Told as Open tells it (a malformed file was appended without a word).
    ASSERT_EQ(Ui().messages.size(), 1u) << c.what;
    EXPECT_TRUE(Ui().HasMessage("Error", c.said)) << c.what << ": " << Ui().messages[0].text;
  }
}

TEST(Append, RowsAndFailuresThatChangeNothing) {
  int count = 0;
  const AppendRow* rows = AppendRows(&count);
  ASSERT_EQ(count, 17);
  EXPECT_STREQ(rows[7].extensions, "3ds");
  const std::string cube = CubeObj();
  ASSERT_TRUE(OpenModelFile(cube.c_str(), false));
  const ModelSnapshot before = TakeModelSnapshot();
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"scan.dcm", "DICM"},
      {"picture.png", "\x89PNG"},
      {"short.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                    "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n"},
      {"bad.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"},
      {"bad.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 5\n"},
      {"cut.stl", BinaryStl(3).substr(0, 150)},
      {"huge.fcs", "#Version 2.0\nNumber of Vertices : 900000000\nNumber of Faces : 900000000\n"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(AppendModelFile(WriteTestFile(c.name, c.bytes).c_str())) << c.name;
    EXPECT_TRUE(TakeModelSnapshot() == before) << c.name;
  }
}

// The chooser of File > Append offers .coff and .q3d files, which Open reads; Append took them
// for an unknown file type.
TEST(Append, ReadsTheGeomviewAndQuick3DNamesOpenReads) {
  const std::string cube = CubeObj();
  struct Case {
    std::string path;
    int vertices;
  };
  std::vector<Case> cases = {
      {WriteTestFile("part.coff", "COFF\n3 1 0\n0 0 0 255 0 0 255\n1 0 0 255 0 0 255\n0 1 0 255 0 0 255\n3 0 1 2\n"),
       3}};
  const std::string q3o = "/usr/share/assimp/models/Q3D/earth.q3o";
  std::ifstream in(q3o, std::ios::binary);
  if (in) {
    std::ofstream(TestTempFile("earth.q3d"), std::ios::binary) << in.rdbuf();
    cases.push_back({TestTempFile("earth.q3d"), 0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_NE(OpenModelFile(c.path.c_str(), false), 0);
    const int opened = gVertexCount;
    ASSERT_NE(OpenModelFile(cube.c_str(), false), 0);
    const int before = gVertexCount;
    Ui().Clear();
    ASSERT_NE(FindAppendRow(c.path), nullptr);
    EXPECT_TRUE(AppendModelFile(c.path.c_str()));
    EXPECT_TRUE(Ui().messages.empty());
    EXPECT_EQ(gVertexCount, before + opened);
    if (c.vertices > 0) EXPECT_EQ(opened, c.vertices);
  }
}

// OpenCTM and VTK files are parsed in the import helper, as Import parses them: a file
// that crashes the library fails with a message, and the open model stays.
TEST(Append, OpenCtmAndVtkFilesGoThroughTheImportHelper) {
  const std::string ctm = WriteTestFile("good.ctm", RawCtm({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}));
  const std::string vtk = WriteTestFile("tri.vtk",
                                        "# vtk DataFile Version 2.0\ntri\nASCII\nDATASET POLYDATA\nPOINTS 3 float\n"
                                        "5 0 0 7 0 0 5 2 0\nPOLYGONS 1 4\n3 0 1 2\n");
  // A second DATASET after a cut-short TRIANGLE_STRIPS list: VTK's reader read through a null
  // pointer; the list is refused where it cannot be read now.
  const std::string cut = WriteTestFile("crash.vtk",
                                          "# vtk DataFile Version 2.0\nstrip\nASCII\nDATASET POLYDATA\n"
                                          "POINTS 4 float\n0 0 0 1 0 0 0 1 0 1 1 0\nTRIANGLE_STRIPS 1 5\n4 I\n"
                                          "DATASET POLYDATA\nPOINTS 40 1 2 3\n");
  LoadCubeModel();
  gPointCloudLoaded = 0;
  ASSERT_TRUE(AppendModelFile(ctm.c_str()));
  ASSERT_TRUE(AppendModelFile(vtk.c_str()));
  ASSERT_EQ(gVertexCount, 8 + 3 + 3);
  ASSERT_EQ(gTriangleCount, 12 + 1 + 1);
  EXPECT_FLOAT_EQ(gVertices[11].x, 5.0f);
  EXPECT_FLOAT_EQ(gVertices[12].x, 7.0f);
  EXPECT_EQ(gTriangles[13].v2, 13);

  const ModelSnapshot before = TakeModelSnapshot();
  Ui().Clear();
  EXPECT_FALSE(AppendModelFile(cut.c_str()));
  EXPECT_TRUE(TakeModelSnapshot() == before);
  EXPECT_TRUE(Ui().HasMessage("Error", "the list of its 1 triangle strip (TRIANGLE_STRIPS) holds \"I\""));
  EXPECT_FALSE(AppendModelFile(WriteTestFile("garbage.ctm", "OCTM garbage that is not a mesh").c_str()));
  EXPECT_TRUE(TakeModelSnapshot() == before);

  // A helper that crashes on the file, as a library may make it.
  const std::string helper = gImportHelperPath;
  gImportHelperPath = WriteTestFile("crashing-helper.sh", "#!/bin/sh\nkill -SEGV $$\n");
  chmod(gImportHelperPath.c_str(), 0700);
  Ui().Clear();
  EXPECT_FALSE(AppendModelFile(vtk.c_str()));
  EXPECT_TRUE(TakeModelSnapshot() == before);
  EXPECT_TRUE(Ui().HasMessage("Error", "The reader crashed on this file"));

  // Without the helper neither format is read at all.
  gImportHelperPath = TestTempFile("no-such-helper");
  EXPECT_FALSE(AppendModelFile(ctm.c_str()));
  EXPECT_FALSE(AppendModelFile(vtk.c_str()));
  gImportHelperPath = helper;
  EXPECT_TRUE(TakeModelSnapshot() == before);
}

// A file of a format Assimp reads, which Assimp could not read, appended silently: the
// command then said "Unknown file type or not supported in this module." of it. Append
// tells it as Open does, with the library's reason; the model stays.
TEST(Append, AFileAssimpCannotReadIsToldAsOpenTellsIt) {
  // The library's reason is kept for a later message: put back as it was.
  struct ReasonKept {
    std::string kept = gReaderFailureReason;
    ~ReasonKept() { gReaderFailureReason = kept; }
  } reasonKept;
  for (const char* name : {"broken.x", "broken.lwo"}) {
    const std::string path =
        WriteTestFile(name, std::string(name) == "broken.x" ? "xof 0303txt 0032\nMesh {\n3;\n0;0;0;,\n" : "FORM\0\0\0\x10LWO2");
    const ModelSnapshot before = LoadCubeModel();
    Ui().Clear();
    EXPECT_EQ(OpenModelFile(path.c_str(), false), 0) << name;
    ASSERT_EQ(Ui().messages.size(), 1u) << name;
    const std::string opened = Ui().messages[0].text;
    EXPECT_NE(opened.find("File data doesn't match or incompatible."), std::string::npos) << opened;
    Ui().Clear();
    EXPECT_FALSE(AppendModelFile(path.c_str())) << name;
    EXPECT_TRUE(TakeModelSnapshot() == before) << name;
    ASSERT_EQ(Ui().messages.size(), 1u) << name;
    EXPECT_EQ(Ui().messages[0].text, opened) << name;
  }
}
