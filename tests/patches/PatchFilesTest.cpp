#include <gtest/gtest.h>
#include <vtkDataArray.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "app/model/ObjectColors.h"
#include "app/model/ScanPatch.h"
#include "formats/ModelFiles.h"
#include "processing/PatchFiles.h"
#include "processing/PatchTools.h"
#include "tests/patches/PatchFixtures.h"
#include "tests/support/UiRecorder.h"
#include "tests/support/TestPaths.h"

namespace {

using PatchFiles = PatchTest;

bool Exists(const std::string& path) {
  std::ifstream f(path);
  return f.good();
}

// The numbered files a batch export writes, gone: one left by an earlier run in this process
// would be asked about first.
void RemoveBatchFiles(const char* stem, int count, std::initializer_list<const char*> extensions) {
  for (int i = 0; i < count; ++i)
    for (const char* extension : extensions)
      std::remove(TestTempFile(std::string(stem) + "_" + std::to_string(i) + "." + extension).c_str());
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream f(path);
  f << text;
}

TEST_F(PatchFiles, ExportNamesDropTheChosenExtension) {
  EXPECT_EQ(BatchExportFileName("/d/x.pts", 0, "pts"), "/d/x_0.pts");
  EXPECT_EQ(BatchExportFileName("/d/x.PTS", 2, "pts"), "/d/x_2.pts");
  EXPECT_EQ(BatchExportFileName("/d/scan", 1, "ply"), "/d/scan_1.ply");
  EXPECT_EQ(BatchExportFileName("/d/scan.xyz", 1, "ply"), "/d/scan.xyz_1.ply");
}

TEST_F(PatchFiles, PtsRoundTripKeepsPointsAndMatrix) {
  MakePatchList(2);
  for (int i = 0; i < 2; ++i) {
    gScanPatches[i].transform->Translate(1.5, -2.0, 0.25 * i);
    gScanPatches[i].transform->RotateWXYZ(30.0 + 10 * i, 0.2, 1.0, 0.4);
    gScanPatches[i].polyData = CloudOf({{1, 2, 3}, {-1, 0.5f, 2}, {0.25f, 0.125f, -4}, {static_cast<float>(i), 0, 0}});
  }
  const std::string stem = TestTempFile("round.pts");
  RemoveBatchFiles("round", 2, {"pts"});
  ASSERT_EQ(ExportPatchClouds(stem, PatchCloudFormat::Pts), 2);
  const std::string first = TestTempFile("round_0.pts"), second = TestTempFile("round_1.pts");
  ASSERT_TRUE(Exists(first));
  EXPECT_FALSE(Exists(TestTempFile("round.pts_0.pts")));

  vtkSmartPointer<vtkPolyData> originals[2] = {vtkSmartPointer<vtkPolyData>::New(), vtkSmartPointer<vtkPolyData>::New()};
  double matrices[2][16];
  for (int i = 0; i < 2; ++i) {
    originals[i]->DeepCopy(gScanPatches[i].polyData);
    vtkMatrix4x4::DeepCopy(matrices[i], gScanPatches[i].transform->GetMatrix());
  }
  ReleasePatchList();
  gPatchCount = 0;
  ASSERT_TRUE(ImportPointCloudPatches({first, second}));
  ASSERT_EQ(gPatchCount, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_LT(LargestPointDistance(PatchPoints(i), originals[i]), 1e-4) << i;
    vtkMatrix4x4* m = gScanPatches[i].transform->GetMatrix();
    for (int k = 0; k < 16; ++k) EXPECT_NEAR(m->GetElement(k / 4, k % 4), matrices[i][k], 1e-6) << i << " " << k;
  }
  EXPECT_EQ(gVertexCount, 8);
  EXPECT_EQ(gTriangleCount, 0);
}

TEST_F(PatchFiles, ScannedPatchesWriteMeshPointsToPtsButNoXyz) {
  MakePatchList(1);
  SetPatchMeshInput(gScanPatches[0], MakeEllipsoid(8));
  const std::string stem = TestTempFile("scanned");
  RemoveBatchFiles("scanned", 1, {"pts", "xyz"});
  EXPECT_EQ(ExportPatchClouds(stem, PatchCloudFormat::Pts), 1);
  EXPECT_EQ(ExportPatchClouds(stem, PatchCloudFormat::Xyz), 0);
  EXPECT_FALSE(Exists(stem + "_0.xyz"));
  std::ifstream f(stem + "_0.pts");
  std::string line;
  bool counted = false;
  while (std::getline(f, line))
    if (line == "Number of Vertices : " + std::to_string(PatchMesh(0)->GetNumberOfPoints())) counted = true;
  EXPECT_TRUE(counted);
}

TEST_F(PatchFiles, MeshExportPassesOverEmptyPatchesAndKeepsIndices) {
  MakePatchList(3);
  SetPatchMeshInput(gScanPatches[0], MakeEllipsoid(8));
  SetPatchMeshInput(gScanPatches[2], MakeEllipsoid(10));
  const std::string stem = TestTempFile("meshes.ply");
  RemoveBatchFiles("meshes", 3, {"ply", "fcs", "obj"});
  EXPECT_EQ(ExportPatchMeshes(stem, PatchMeshFormat::Ply), 2);
  EXPECT_TRUE(Exists(TestTempFile("meshes_0.ply")));
  EXPECT_FALSE(Exists(TestTempFile("meshes_1.ply")));
  EXPECT_TRUE(Exists(TestTempFile("meshes_2.ply")));
  EXPECT_EQ(ExportPatchMeshes(TestTempFile("meshes"), PatchMeshFormat::Fcs), 2);
  EXPECT_EQ(ExportPatchMeshes(TestTempFile("meshes"), PatchMeshFormat::Obj), 2);
  // Round trip through the mesh import: two patches, one merged model.
  ASSERT_TRUE(ImportMeshPatches({TestTempFile("meshes_0.ply"), TestTempFile("meshes_2.fcs")}));
  EXPECT_EQ(gPatchCount, 2);
  EXPECT_GT(gTriangleCount, 0);
}

ColorRGBA FirstColorOfPatch(int i) {
  vtkPolyData* p = PatchPoints(i);
  ColorRGBA c;
  double rgb[3];
  p->GetPointData()->GetArray("Colors")->GetTuple(0, rgb);
  c.r = static_cast<float>(rgb[0]);
  c.g = static_cast<float>(rgb[1]);
  c.b = static_cast<float>(rgb[2]);
  return c;
}

TEST_F(PatchFiles, BatchImportColoursByFormat) {
  if (!gObjectPalette) gObjectPalette = CreateObjectPalette();
  const std::string xyz = TestTempFile("c.xyz"), asc = TestTempFile("c.asc"), pts = TestTempFile("c.pts"),
                    other = TestTempFile("c.txt");
  WriteText(xyz, "0 0 0 0.25 0.5 0.75 1\n1 0 0 0.25 0.5 0.75 1\n");
  WriteText(asc, "0, 1, 0\n1, 1, 0\n2, 1, 0\n");
  WriteText(pts, "#Version 1.0\nNumber of Vertices : 2\n0 2 0\n1 2 0\n");
  WriteText(other, "0 0 0\n");
  ASSERT_TRUE(ImportPointCloudPatches({xyz, other, asc, pts}));
  ASSERT_EQ(gPatchCount, 3);
  const ColorRGBA fromFile = FirstColorOfPatch(0);
  EXPECT_FLOAT_EQ(fromFile.r, 0.25f);
  EXPECT_FLOAT_EQ(fromFile.b, 0.75f);
  EXPECT_FLOAT_EQ(FirstColorOfPatch(1).r, gObjectPalette[1].r);
  EXPECT_FLOAT_EQ(FirstColorOfPatch(1).g, gObjectPalette[1].g);
  EXPECT_FLOAT_EQ(FirstColorOfPatch(2).g, gObjectPalette[2].g);
  ASSERT_EQ(gVertexCount, 7);
  EXPECT_FLOAT_EQ(gVertexColors[0].g, 0.5f);
  EXPECT_FLOAT_EQ(gVertexColors[2].b, gObjectPalette[1].b);
  EXPECT_EQ(gBaseVertexCount, 7);

  // PLY without colours and STL take the palette entry of their patch.
  MakePatchList(2);
  SetPatchMeshInput(gScanPatches[0], MakeEllipsoid(6));
  SetPatchMeshInput(gScanPatches[1], MakeEllipsoid(7));
  ExportPatchMeshes(TestTempFile("m"), PatchMeshFormat::Fcs);
  ASSERT_TRUE(ImportMeshPatches({TestTempFile("m_0.fcs"), TestTempFile("m_1.fcs")}));
  EXPECT_FLOAT_EQ(FirstColorOfPatch(1).r, gObjectPalette[1].r);
  EXPECT_FLOAT_EQ(FirstColorOfPatch(1).b, gObjectPalette[1].b);
}

TEST_F(PatchFiles, ImportReadingNoFileKeepsTheOldListAndModel) {
  MakePatchList(2);
  gScanPatches[0].polyData = CloudOf(LinePoints(5, 0, 1));
  gScanPatches[1].polyData = CloudOf(LinePoints(6, 0, 1));
  ASSERT_TRUE(MergePatchPointsIntoModel());
  ScanPatch* list = gScanPatches;
  WriteText(TestTempFile("bad.pts"), "#Version 1.0\nno count here\n");
  EXPECT_FALSE(ImportPointCloudPatches({TestTempFile("bad.pts"), TestTempFile("missing.xyz")}));
  EXPECT_FALSE(ImportMeshPatches({TestTempFile("missing.ply")}));
  EXPECT_EQ(gScanPatches, list);
  EXPECT_EQ(gPatchCount, 2);
  EXPECT_EQ(gVertexCount, 11);
}

// "x y z" lines in an ASC file (which wants "x, y, z") are what File > Import refuses with the lines it
// left out; the batch import read none of them and said nothing. Every file it cannot read is told in one
// box, each with the reason File > Import gives for it; the files it did read are imported.
TEST_F(PatchFiles, BatchImportTellsEveryUnreadFileInOneBoxWithTheReasonImportGives) {
  std::string spaced;
  for (int i = 0; i < 20000; ++i) spaced += std::to_string(i % 200) + " " + std::to_string(i / 200) + " 0.5\n";
  const std::string plyHead =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
  const std::string plyWord = plyHead + "0 0 0\n1 zero 0\n0 1 0\n3 0 1 2\n";
  // UTF-16 text, marked so: "0 0 0" and so on.
  std::string wide = "\xFF\xFE";
  for (char c : std::string("0 0 0\n1 0 0\n0 1 0\n")) wide += std::string(1, c) + '\0';
  struct File {
    const char* name;
    std::string text;
    bool exists = true;
  };
  struct Row {
    const char* what;
    bool meshes;
    std::vector<File> unread;
    std::vector<File> read;
  } rows[] = {
      {"two ASC files of space-separated lines", false,
       {{"spaced_a.asc", spaced}, {"spaced_b.asc", spaced}}, {}},
      {"a missing XYZ file and a PTS file without its vertex count", false,
       {{"gone.xyz", "", false}, {"nocount.pts", "#Version 1.0\nno count here\n"}}, {}},
      {"an unreadable ASC file beside a readable XYZ file", false,
       {{"beside.asc", "1 2 3\n4 5 6\n"}}, {{"fine.xyz", "0 0 0\n1 0 0\n0 1 0\n"}}},
      {"a PLY file with a word among its numbers, an STL file cut short and a missing FCS file", true,
       {{"word.ply", plyWord},
        {"short.stl", "solid x\n"},
        {"gone.fcs", "", false}},
       {}},
      // File > Import says these are empty, or UTF-16 text its reader does not read.
      {"an empty XYZ file and an XYZ file of UTF-16 text", false, {{"empty.xyz", ""}, {"wide.xyz", wide}}, {}},
      {"an empty PLY file, a PLY file of UTF-16 text and an empty STL file", true,
       {{"empty.ply", ""}, {"wide.ply", wide}, {"empty.stl", ""}},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::string> paths, reasons;
    for (const std::vector<File>* files : {&row.unread, &row.read})
      for (const File& f : *files) {
        paths.push_back(TestTempFile(f.name));
        std::remove(paths.back().c_str());
        if (f.exists) WriteText(paths.back(), f.text);
      }
    // What File > Import says of each file it cannot read.
    for (size_t i = 0; i < row.unread.size(); ++i) {
      Ui().Clear();
      ASSERT_EQ(OpenModelFile(paths[i].c_str(), true), 0) << paths[i];
      ASSERT_EQ(Ui().messages.size(), 1u) << paths[i];
      reasons.push_back(Ui().messages[0].text);
    }
    Ui().Clear();
    const int patchesBefore = gPatchCount;
    const bool imported = row.meshes ? ImportMeshPatches(paths) : ImportPointCloudPatches(paths);
    EXPECT_EQ(imported, !row.read.empty());
    // With no file read the patches there stay.
    EXPECT_EQ(gPatchCount, row.read.empty() ? patchesBefore : static_cast<int>(row.read.size()));
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].caption, "Error");
    const std::string& told = Ui().messages[0].text;
    for (size_t i = 0; i < row.unread.size(); ++i) {
      EXPECT_NE(told.find(paths[i]), std::string::npos) << told;
      EXPECT_NE(told.find(reasons[i]), std::string::npos) << reasons[i] << "\n---\n" << told;
    }
    for (size_t i = row.unread.size(); i < paths.size(); ++i) EXPECT_EQ(told.find(paths[i]), std::string::npos);
  }
}

std::string XyzLines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += std::to_string(i % 100) + " " + std::to_string(i / 100) + " 0\n";
  return text;
}

// A point file too large for the memory left is refused, as File > Import refuses it: the batch's box
// tells it in the out-of-memory family's words (it once vanished without a word, then ended the
// program over patches and a model it had not touched), and the program goes on.
TEST_F(PatchFiles, BatchImportThatRunsOutOfMemoryTellsItAndGoesOn) {
  const std::string xyz = TestTempFile("large.xyz");
  WriteText(xyz, XyzLines(30));
  const int patchesBefore = gPatchCount;
  gFailAllocationAfter = 0;
  EXPECT_FALSE(ImportPointCloudPatches({xyz}));
  gFailAllocationAfter = -1;
  ASSERT_EQ(Ui().messages.size(), 1u);
  EXPECT_EQ(Ui().messages[0].icon, MessageIcon::Error);
  EXPECT_NE(Ui().messages[0].text.find(kOutOfMemoryText), std::string::npos) << Ui().messages[0].text;
  EXPECT_NE(Ui().messages[0].text.find(xyz), std::string::npos);
  EXPECT_TRUE(Ui().shutdowns.empty());
  EXPECT_EQ(gPatchCount, patchesBefore);
}

// The camera's capture thread says something while a batch import reads its files: that is no note of
// the file being read; it is shown on its own and the import tells nothing of it.
void CameraSpeaks() {
  std::thread([] { ShowMessageBox("The camera is lost.", "Error", MessageIcon::Error); }).join();
}

TEST_F(PatchFiles, ABoxOfTheCameraThreadIsNoReasonOfTheFileBeingRead) {
  const std::string xyz = TestTempFile("many.xyz"), gone = TestTempFile("gone.xyz");
  WriteText(xyz, XyzLines(9000));  // long enough for the reader to let events through
  std::remove(gone.c_str());
  UserInterfaceHooks hooks = InstalledUserInterface();
  const UserInterfaceHooks recorder = hooks;
  hooks.processEvents = CameraSpeaks;
  InstallUserInterface(hooks);
  const bool imported = ImportPointCloudPatches({xyz, gone});
  InstallUserInterface(recorder);
  ASSERT_TRUE(imported);
  EXPECT_EQ(gPatchCount, 1);
  // The camera's boxes on their own, and the batch's one box naming the missing file and nothing else.
  std::vector<std::string> batch;
  int camera = 0;
  for (const RecordedMessage& m : Ui().messages) {
    if (m.text == "The camera is lost.")
      ++camera;
    else
      batch.push_back(m.text);
  }
  EXPECT_GT(camera, 0);
  ASSERT_EQ(batch.size(), 1u);
  EXPECT_NE(batch[0].find(gone), std::string::npos) << batch[0];
  EXPECT_EQ(batch[0].find(xyz + "\n"), std::string::npos) << batch[0];
  EXPECT_EQ(batch[0].find("camera"), std::string::npos) << batch[0];
}

// STL files File > Import reads: the batch import read them with another reader, which took an
// ASCII file with an accented name for a binary one (a mesh made of the name's bytes) and refused
// one that ends at its last endfacet as a header mismatch.
TEST_F(PatchFiles, BatchImportReadsTheStlFilesImportReads) {
  const std::string facets =
      "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
      "facet normal 0 0 1\nouter loop\nvertex 1 0 0\nvertex 1 1 0\nvertex 0 1 0\nendloop\nendfacet\n";
  std::string accented = "solid ";
  for (int i = 0; i < 60; ++i) accented += "\xC3\xA9";
  const struct {
    const char* name;
    std::string text;
  } files[] = {
      {"accented.stl", accented + "\n" + facets + "endsolid\n"},
      {"noend.stl", "solid square\n" + facets},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const std::string path = TestTempFile(file.name);
    WriteText(path, file.text);
    Ui().Clear();
    ASSERT_NE(OpenModelFile(path.c_str(), true), 0);
    ASSERT_EQ(gTriangleCount, 2);
    Ui().Clear();
    ASSERT_TRUE(ImportMeshPatches({path}));
    EXPECT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
    ASSERT_EQ(gPatchCount, 1);
    vtkPolyData* mesh = PatchMesh(0);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetNumberOfPolys(), 2);
    EXPECT_EQ(mesh->GetNumberOfPoints(), 4);
    double bounds[6];
    mesh->GetBounds(bounds);
    EXPECT_DOUBLE_EQ(bounds[0], 0.0);
    EXPECT_DOUBLE_EQ(bounds[1], 1.0);
    EXPECT_DOUBLE_EQ(bounds[3], 1.0);
    EXPECT_DOUBLE_EQ(bounds[5], 0.0);
    EXPECT_EQ(gTriangleCount, 2);
  }
}

// What File > Import tells over the model it read (a face that crosses itself, fanned; coordinates a
// float does not hold) the batch import tells of the file too: it was dropped there without a word.
TEST_F(PatchFiles, BatchImportTellsWhatImportTellsOfAFileItRead) {
  std::string tile;
  for (int i = 0; i < 400; ++i)
    tile += std::to_string(500000.0 + 0.0731 * i) + " " + std::to_string(4000000.0 + 0.0517 * (i % 37)) + " " +
            std::to_string(100.0 + 0.013 * (i % 11)) + "\n";
  const std::string crossing =
      "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
      "0 0 0\n1 1 0\n1 0 0\n0 1 0\n4 0 1 2 3\n3 0 2 1\n";
  const struct {
    const char* name;
    std::string text;
    bool meshes;
  } files[] = {
      {"tile.xyz", tile, false},
      {"crossing.ply", crossing, true},
  };
  for (const auto& file : files) {
    SCOPED_TRACE(file.name);
    const std::string path = TestTempFile(file.name);
    WriteText(path, file.text);
    Ui().Clear();
    ASSERT_NE(OpenModelFile(path.c_str(), true), 0);
    ASSERT_EQ(Ui().messages.size(), 1u);
    ASSERT_EQ(Ui().messages[0].caption, "Warning");
    const std::string warning = Ui().messages[0].text;
    Ui().Clear();
    ASSERT_TRUE(file.meshes ? ImportMeshPatches({path}) : ImportPointCloudPatches({path}));
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].caption, "Warning");
    EXPECT_NE(Ui().messages[0].text.find(path + "\n" + warning), std::string::npos) << Ui().messages[0].text;
    // Told once: the next open says nothing of it.
    const std::string plain = TestTempFile("plain.xyz");
    WriteText(plain, "0 0 0\n1 0 0\n0 1 0\n");
    Ui().Clear();
    ASSERT_NE(OpenModelFile(plain.c_str(), true), 0);
    EXPECT_TRUE(Ui().messages.empty()) << Ui().messages[0].text;
  }
}

}  // namespace
