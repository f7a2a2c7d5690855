// Legacy .vtk and DICOM import: a round trip, quads triangulated, bad input leaves the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>

#include "app/model/Model.h"
#include "formats/ImportHelper.h"
#include "formats/ModelFiles.h"
#include "processing/VtkImport.h"
#include "tests/processing/ProcessingTestMeshes.h"
#include "tests/support/DicomSeries.h"
#include "tests/support/UiRecorder.h"

namespace {

// Files go in the system temp directory under a fixed prefix; tests that build folders also add
// the process id to the name.
std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("orvane_vtkimport_" + name)).string();
}

}  // namespace

TEST(ImportVTKFile, RoundTripWithQuadsAndColours) {
  auto data = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  // The bits of i give the cube's corners: i = 5 (binary 101) is (1, 0, 1).
  for (int i = 0; i < 8; ++i) points->InsertNextPoint(i & 1, (i >> 1) & 1, (i >> 2) & 1);
  auto quads = vtkSmartPointer<vtkCellArray>::New();
  // Six quads, one per face; split into two triangles each, they give the 12 triangles checked
  // after import.
  const vtkIdType faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) quads->InsertNextCell(4, f);
  auto colors = vtkSmartPointer<vtkFloatArray>::New();
  colors->SetName("Colors");
  colors->SetNumberOfComponents(3);
  // Three-component float scalars set as the point scalars; vertex 0 gets (0, 0.5, 0.25).
  for (int i = 0; i < 8; ++i) colors->InsertNextTuple3(i / 8.0, 0.5, 0.25);
  data->SetPoints(points);
  data->SetPolys(quads);
  data->GetPointData()->SetScalars(colors);
  const std::string path = TempPath("cube.vtk");
  auto writer = vtkSmartPointer<vtkPolyDataWriter>::New();
  writer->SetFileName(path.c_str());
  writer->SetInputData(data);
  // Write returns 1 on success; anything else stops the test before it imports.
  ASSERT_EQ(writer->Write(), 1);

  // true centres the model, as the last test shows; the counts and colours checked here do not
  // depend on it.
  ASSERT_NE(OpenModelFile(path.c_str(), true), 0);
  EXPECT_EQ(gVertexCount, 8);
  EXPECT_EQ(gTriangleCount, 12);
  EXPECT_TRUE(ModelIsClosed());  // no (0,0,0) triangles in place of quads
  ASSERT_NE(gVertexColors, nullptr);
  // Green is 0.5 on every vertex, so this check holds even if the import reorders the vertices.
  EXPECT_FLOAT_EQ(gVertexColors[0].g, 0.5f);
  std::remove(path.c_str());
}

TEST(ImportVTKFile, BadFileLeavesTheModel) {
  LoadIntoModel(MakeUnitCube());
  const ModelSnapshot before = ModelSnapshot::Take();
  const std::string path = TempPath("bad.vtk");
  // A text file with no VTK header.
  std::ofstream(path) << "not a vtk file\n";
  EXPECT_FALSE(ImportVTKFile(path.c_str()));
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Error", "File data doesn't match or incompatible."));
  // A path that does not exist must fail in the same way and leave the model as it was.
  EXPECT_FALSE(ImportVTKFile(TempPath("missing.vtk").c_str()));
  EXPECT_TRUE(before.SameAsModel());
  std::remove(path.c_str());
}

TEST(ImportDICOMFolder, ThresholdAnswersAndFolders) {
  struct Case {
    const char* answer;
    double threshold;
  } cases[] = {{"128.0", 128}, {"20000", 128}, {"10000", 10000}, {"10000.5", 10000.5}, {"abc", 128}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(DicomThresholdFromAnswer(c.answer), c.threshold) << c.answer;
  // The folder keeps its trailing slash, and a bare file name gives an empty folder.
  EXPECT_EQ(FolderOfPath("/data/series/slice1.dcm"), "/data/series/");
  EXPECT_EQ(FolderOfPath("slice1.dcm"), "");
}

TEST(ImportDICOMFolder, CancelAndFoldersWithoutSeriesLeaveTheModel) {
  LoadIntoModel(MakeUnitCube());
  const ModelSnapshot before = ModelSnapshot::Take();
  // Queues a cancel for the threshold prompt; the model must be unchanged although the folder does
  // not exist.
  Ui().lineAnswers.push_back(kCancelAnswer);
  EXPECT_FALSE(ImportDICOMFolder("/tmp/none/slice.dcm"));
  EXPECT_TRUE(before.SameAsModel());

  // An empty folder with threshold 100 has no volume to make a surface from, and the message says
  // the threshold is too high.
  const std::filesystem::path folder = TempPath("empty_series");
  std::filesystem::create_directories(folder);
  Ui().lineAnswers.push_back("100");
  EXPECT_FALSE(ImportDICOMFolder((folder / "x.dcm").string().c_str()));
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Error", "threshold value is too high"));
  std::filesystem::remove_all(folder);
}

TEST(ImportDICOMFolder, ASeriesOfSlicesOpensAsItsSurface) {
  // Any file of the folder opens the whole series; the threshold picks the surface.
  const std::filesystem::path folder = TempPath("sphere_series_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  WriteSphereSeries(folder, 24, 14);
  // A file that is not a slice must not stop the series from opening.
  std::ofstream(folder / "notes.txt") << "not a slice\n";
  LoadIntoModel(MakeUnitCube());
  Ui().lineAnswers.push_back("500");
  // Opened through slice3 rather than the first slice, yet the whole series is read.
  ASSERT_TRUE(ImportDICOMFolder((folder / "slice3.dcm").string().c_str()));
  EXPECT_GT(gTriangleCount, 300);
  EXPECT_TRUE(ModelIsClosed());
  // 8 mm across on every axis: the pixel spacing and the slice spacing are read.
  const float sides[3] = {gBoundingBoxMax.x - gBoundingBoxMin.x, gBoundingBoxMax.y - gBoundingBoxMin.y,
                          gBoundingBoxMax.z - gBoundingBoxMin.z};
  // Each side must be 8 within 0.6.
  for (float side : sides) EXPECT_NEAR(side, 8.0f, 0.6f);

  // A threshold above every value gives no surface: the message, and the model stays.
  const ModelSnapshot before = ModelSnapshot::Take();
  Ui().lineAnswers.push_back("5000");
  EXPECT_FALSE(ImportDICOMFolder((folder / "slice1.dcm").string().c_str()));
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Error", "threshold value is too high"));

  std::filesystem::remove_all(folder);
}

// A slice whose pixels the reader cannot find: it sets its error code and goes on, and the
// surface would be made of a volume missing that slice.
TEST(ImportDICOMFolder, ASliceWithoutPixelsRefusesTheSeriesWithTheReadersWords) {
  const std::filesystem::path folder = TempPath("series_without_pixels_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  WriteSphereSeries(folder, 24, 14);
  // The seventh slice, its pixel data emptied.
  const std::filesystem::path seventh = folder / "slice7.dcm";
  std::string bytes;
  {
    std::ifstream in(seventh, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // rfind finds the last occurrence of the six-byte marker; the file is then rewritten with
  // everything up to and including it, followed by six zero bytes, and whatever followed is
  // dropped.
  const size_t pixels = bytes.rfind(std::string("\xe0\x7f\x10\x00OW", 6));
  ASSERT_NE(pixels, std::string::npos);
  std::ofstream(seventh, std::ios::binary | std::ios::trunc) << bytes.substr(0, pixels + 6) << std::string(6, '\0');
  LoadIntoModel(MakeUnitCube());
  const ModelSnapshot before = ModelSnapshot::Take();
  Ui().lineAnswers.push_back("500");
  // Any slice opens the series, so the damaged seventh slice is read too.
  EXPECT_FALSE(ImportDICOMFolder((folder / "slice3.dcm").string().c_str()));
  EXPECT_TRUE(before.SameAsModel());
  // If the check fails, the first message's text is printed to show what was said instead.
  EXPECT_TRUE(Ui().HasMessage("Error", "VTK: There was a problem retrieving data from")) << (Ui().messages.empty() ? "" : Ui().messages[0].text);
  std::filesystem::remove_all(folder);
}

// Files found by fuzzing that break VTK's own parsers: they are read in the import helper,
// so they fail as any bad file and the model stays.
TEST(ImportVTKFile, AFileThatCrashesTheReaderFailsAndKeepsTheModel) {
  // A second DATASET after a cut-short TRIANGLE_STRIPS list: VTK's reading of polygon data read
  // through a null pointer. The helper stops at the list it cannot read and refuses the file.
  const std::string path = TempPath("known_crash.vtk");
  // The strip list declares 1 strip of 5 values but holds only "4 I", which the expected message
  // names.
  std::ofstream(path, std::ios::binary) << "# vtk DataFile Version 2.0\nstrip\nASCII\nDATASET POLYDATA\n"
                                           "POINTS 4 float\n0 0 0 1 0 0 0 1 0 1 1 0\nTRIANGLE_STRIPS 1 5\n4 I\n"
                                           "DATASET POLYDATA\nPOINTS 40 1 2 3\n";
  LoadIntoModel(MakeUnitCube());
  const ModelSnapshot before = ModelSnapshot::Take();
  EXPECT_FALSE(ImportVTKFile(path.c_str()));
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Error", "The file cannot be used: the list of its 1 triangle strip (TRIANGLE_STRIPS) "
                                       "holds \"I\", which is not a number."));
  // A helper the library crashes fails the open the same way.
  const std::string helper = gImportHelperPath;
  gImportHelperPath = TempPath("crashing-helper.sh");
  std::ofstream(gImportHelperPath) << "#!/bin/sh\nkill -SEGV $$\n";
  // owner_all gives the owner read, write and execute rights, so the script can run.
  std::filesystem::permissions(gImportHelperPath, std::filesystem::perms::owner_all);
  // Clears the earlier messages so that the checks below see only this open's.
  Ui().Clear();
  EXPECT_FALSE(ImportVTKFile(path.c_str()));
  // Restored right after the one call that needed it and before any check, so later tests use the
  // real helper.
  gImportHelperPath = helper;
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Error", "File data doesn't match or incompatible."));
  EXPECT_TRUE(Ui().HasMessage("Error", "The reader crashed on this file"));
  std::remove(path.c_str());
}

TEST(ImportDICOMFolder, ASliceThatAsksForGigabytesFailsWithinTheHelpersLimit) {
  // An element length far beyond the file: VTK's DICOM parser allocates gigabytes for it.
  static const char kSlice[] =
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x44\x49\x43\x4d\x02\x00\x00\x00\x55\x4c\x04\x00\x1c\x00\x00\x00\x02\x00\x10\x00\x55\x49\x14\x00\x31\x2e\x32\x2e\x38\x34\x30\x2e"
    "\x31\x30\x30\x30\x38\x2e\x31\x2e\x32\x2e\x31\x00\x08\x00\x60\x00\x43\x53\x02\x00\x43\x54\x20\x00\x13\x00\x4f\x4e\x4f\x43\x48\x52"
    "\x4f\x4d\x45\x32\x20\x28\x00\x10\x00\x55\x53\x02\x00\x08\x00\x28\x00\x11\x00\x55\x53\x02\x00\x08\x00\x28\x00\x30\x00\x44\x53\x04"
    "\x00\x31\x5c\x31\x20\x28\x00\x00\x01\x55\x53\x02\x00\x10\x00\x28\x00\x01\x01\x55\x53\x02\x00\x10\x00\x28\x00\x02\x01\x55\x53\x02"
    "\x00\x0f\x00\x28\x00\x03\x01\x55\x53\x02\x00\x00\x00\xe0\x7f\x10\x00\x4f\x57\x08\x00\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xc8\x00\xc8"
    "\x00\xc8\x00\xc8\x00\xc8\x00\x00\x00\x00\x00\x00\x00\xc8\x00\xc8\x00\xc8\x00\xc8\x00\xc8\x00\x00\x00\x00\x00\x00\x00\xc8\x00\xc8"
    "\x00\xc8\x00\xc8\x00\xc8\x00\x00\x00\x00\x00\x00\x00\xc8\x00\xc8\x00\xc8\x00\xc8\x00\xc8\x00\x00\x00\x00\x00\x00\x00\xc8\x00\xc8"
    "\x00\xc8\x00\x00\x00\x00\x00\x00\x00\xc8\x00\xc8\x00\xc8\x00\xc8\x00\xc8\x00\x00\x00\x00\x00\x00\x00\xc8\x00\xc8\x00\xc8\x00\xc8"
    "\x00\xc8\x00\x00\x00\x00\x00\x00\x00\xc8\x00\xc8\x00\xc8\x00\xc8\x00\xc8\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00";
  const std::filesystem::path folder = TempPath("huge_slice_" + std::to_string(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // A std::string with an explicit length keeps the embedded zero bytes, which a C-string write
  // would stop at; sizeof counts the trailing NUL, hence the − 1.
  std::ofstream(folder / "slice.dcm", std::ios::binary) << std::string(kSlice, sizeof kSlice - 1);
  // The table must be exactly 453 bytes long.
  ASSERT_EQ(sizeof kSlice - 1, 453u);
  // Saved here and restored after the call, so the tighter limits apply to this test only.
  const ImportHelperLimits saved = gImportHelperLimits;
  // 256LL << 20 is 256 × 1,048,576 = 268,435,456 bytes, the 256 MB named in the expected message.
  gImportHelperLimits.memoryBytes = 256LL << 20;
  gImportHelperLimits.seconds = 20;
  LoadIntoModel(MakeUnitCube());
  const ModelSnapshot before = ModelSnapshot::Take();
  Ui().lineAnswers.push_back("100");
  EXPECT_FALSE(ImportDICOMFolder((folder / "slice.dcm").string().c_str()));
  gImportHelperLimits = saved;
  EXPECT_TRUE(before.SameAsModel());
  // Both messages are expected: the general threshold one and the helper's memory-limit one.
  EXPECT_TRUE(Ui().HasMessage("Error", "threshold value is too high"));
  EXPECT_TRUE(Ui().HasMessage("Error", "The reader needed more than the 256 MB it may use."));
  std::filesystem::remove_all(folder);
}

// Open by extension centres a VTK model only when asked to, as it does every other mesh.
TEST(ImportVTKFile, CentredOnlyWhenAsked) {
  const std::string path = TempPath("offset.vtk");
  // Three points whose mean is x = 17/3 ≈ 5.67, y = 2/3, well away from the origin.
  std::ofstream(path) << "# vtk DataFile Version 2.0\ntri\nASCII\nDATASET POLYDATA\nPOINTS 3 float\n"
                         "5 0 0 7 0 0 5 2 0\nPOLYGONS 1 4\n3 0 1 2\n";
  // false keeps the coordinates as written: 5, 7 and 5 on x.
  ASSERT_EQ(OpenModelFile(path.c_str(), false), 1);
  ASSERT_EQ(gVertexCount, 3);
  EXPECT_FLOAT_EQ(gVertices[0].x, 5.0f);
  EXPECT_FLOAT_EQ(gVertices[1].x, 7.0f);
  EXPECT_FLOAT_EQ(gVertices[2].y, 2.0f);
  // true: the mean of the three vertices on x and on y must then be zero within 1e-5.
  ASSERT_EQ(OpenModelFile(path.c_str(), true), 1);
  float x = 0.0f, y = 0.0f;
  for (int i = 0; i < 3; ++i) {
    x += gVertices[i].x;
    y += gVertices[i].y;
  }
  EXPECT_NEAR(x / 3.0f, 0.0f, 1e-5f);
  EXPECT_NEAR(y / 3.0f, 0.0f, 1e-5f);
  std::remove(path.c_str());
}
