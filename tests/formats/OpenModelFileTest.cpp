#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/model/Model.h"
#include "app/seam/ViewHooks.h"
#include "cnc/CncState.h"
#include "formats/ExportDialog.h"
#include "formats/ImportCommands.h"
#include "formats/ImportHelper.h"
#include "formats/ModelFiles.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/support/TestPaths.h"
#include "tests/support/UiRecorder.h"

namespace {

const char* kTriangleFile =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 1\nproperty list uchar int vertex_indices\nend_header\n10 0 0\n12 0 0\n10 3 0\n3 0 1 2\n";

std::string FirstReader(const std::string& path) {
  const OpenRow* row = FindOpenRow(path);
  if (!row) return "none";
  std::string readers = row->readers;
  return readers.substr(0, readers.find(','));
}

}  // namespace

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
    EXPECT_EQ(OpenModelFile(r.path.c_str(), true), 0) << r.path;
    ASSERT_EQ(Ui().messages.size(), 1u) << r.path;
    EXPECT_EQ(Ui().messages[0].text, r.says + r.path);
  }
  Ui().Clear();
  EXPECT_EQ(OpenModelFile(nullptr, true), 0);
  EXPECT_TRUE(Ui().messages.empty());
}

TEST(OpenByExtension, ObjWithoutReaderSaysWhyOnce) {
  ModelSnapshot before = LoadCubeModel();
  Ui().Clear();
  EXPECT_EQ(OpenModelFile(WriteTestFile("broken.obj", "v 1 2 3\nf 1 2 9\n").c_str(), true), 0);
  EXPECT_EQ(Ui().messages.size(), 1u);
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
    if (!row.write || row.picture) continue;
    const std::string path = TestTempFile(std::string("written") + row.extension);
    if (FindOpenRow(path)) continue;
    SCOPED_TRACE(row.title);
    const ModelSnapshot before = LoadCubeModel();
    Ui().Clear();
    Ui().defaultYesNo = true;
    ASSERT_TRUE(row.write(path.c_str()));
    Ui().Clear();
    EXPECT_EQ(OpenModelFile(path.c_str(), true), 0);
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].text, kWrittenButNotReadText + std::string(":\n") + path);
    EXPECT_EQ(Ui().messages[0].caption, "Error");
    EXPECT_TRUE(TakeModelSnapshot() == before);
    told.push_back(row.extension);
  }
  Ui().defaultYesNo = false;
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
  const std::string name = "solid W\xC3\xBCrfel " + std::string(80, 'a') + " Gr\xC3\xB6\xC3\x9F" "e\n";
  std::string binary(80, 'h');
  AppendInt32(&binary, 1);
  for (float v : {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, 2.0f, 0.0f}) AppendFloat(&binary, v);
  AppendUint16(&binary, 0);
  std::string wideX3d = "\xFF\xFE";
  for (char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<X3D><Scene><Shape><IndexedFaceSet "
                            "coordIndex=\"0 1 2 -1\"><Coordinate point=\"0 0 0 1 0 0 0 1 0\"/></IndexedFaceSet>"
                            "</Shape></Scene></X3D>\n"))
    wideX3d += std::string(1, c) + '\0';
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;  // what a refusal says; null: the file opens
  } cases[] = {
      {"mark.stl", "\xEF\xBB\xBF" + name + facet + "endsolid\n", nullptr},
      {"blank line.stl", "\n" + name + facet, nullptr},
      {"mark, four vertices.stl",
       "\xEF\xBB\xBF" + name + facet.substr(0, facet.find("endloop")) + "vertex 1 1 0\nendloop\nendfacet\n",
       "facet 1 holds a 4th vertex"},
      {"binary, a byte more.stl", binary + "\n", nullptr},
      {"wide.x3d", wideX3d, "it is UTF-16 text"},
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
    LoadCubeModel();
    gModelChanged = true;
    ASSERT_TRUE(ChangedModelWouldBeLost());
    const std::string ahead = RefusalBeforeAskingToOpen(path.c_str());
    if (!ahead.empty()) DropSceneParsedAhead();
    Ui().Clear();
    const bool opened = OpenModelFile(path.c_str(), false) == 1;
    EXPECT_EQ(opened, c.says == nullptr);
    if (opened) {
      EXPECT_EQ(ahead, "");
      continue;
    }
    ASSERT_FALSE(Ui().messages.empty());
    EXPECT_EQ(ahead, Ui().messages[0].text);
    if (c.says) {
      EXPECT_NE(ahead.find(c.says), std::string::npos) << ahead;
    }
  }
}

TEST(PrepareNewModel, PlacesTheCuttersFromTheBoundingBox) {
  // The last tool mode's flags decide CL1-Z; with neither set it keeps its value.
  struct Case {
    int bit, mill;
    float expectedCl1Z;
  } cases[] = {{0, 0, 7.0f}, {1, 0, -5.0f}, {0, 1, 0.0f}, {1, 1, 0.0f}};
  const CncSimulationState saved = gCncState;
  for (const Case& c : cases) {
    gCncState = CncSimulationState();
    gCncState.usesHorizontalBit = c.bit;
    gCncState.usesVerticalCutter = c.mill;
    gCncState.cutter1Position.z = 7.0f;
    PlaceCuttersForModel(Float3{-30, -10, -2}, Float3{50, 14, 2});
    const CncSimulationState& s = gCncState;
    EXPECT_FLOAT_EQ(s.workpieceLength, 80.0f);
    EXPECT_FLOAT_EQ(s.workpieceDiameter, 24.0f);
    EXPECT_FLOAT_EQ(s.cutter1Position.x, -10.0f);
    EXPECT_FLOAT_EQ(s.cutter1Position.y, 12.0f + 5.0f - 2.0f);
    EXPECT_FLOAT_EQ(s.cutter1Position.z, c.expectedCl1Z);
    EXPECT_FLOAT_EQ(s.bitPosition.y, s.cutter1Position.y);
    EXPECT_FLOAT_EQ(s.bitPosition.z, -5.0f);
    EXPECT_FLOAT_EQ(s.cutter2Position.x, -30.0f);
    EXPECT_FLOAT_EQ(s.cutter2Position.y, 15.0f);
    EXPECT_FLOAT_EQ(s.cutter2Position.z, 0.0f);
  }
  // A box off the origin: the workpiece is as long as the box, not |max| + |min|.
  PlaceCuttersForModel(Float3{2, 1, 0}, Float3{10, 5, 1});
  EXPECT_FLOAT_EQ(gCncState.workpieceLength, 8.0f);
  EXPECT_FLOAT_EQ(gCncState.workpieceDiameter, 4.0f);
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
  for (char c : fltk) lines += c == '\n';
  EXPECT_EQ(lines, 54);
  const std::string& win = ImportWindowsFilter();
  std::vector<std::string> fields;
  for (size_t p = 0; p < win.size();) {
    size_t e = win.find('\0', p);
    if (e == p) break;
    fields.push_back(win.substr(p, e - p));
    p = e + 1;
  }
  ASSERT_EQ(fields.size(), 88u);  // 44 pairs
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
