// Legacy .vtk and DICOM import: a round trip, quads triangulated, bad input leaves the model.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataWriter.h>

#include "app/model/Model.h"
#include "formats/ModelFiles.h"
#include "processing/VtkImport.h"
#include "tests/processing/ProcessingTestMeshes.h"
#include "tests/support/UiRecorder.h"

namespace {

std::string TempPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("orvane_vtkimport_" + name)).string();
}

}  // namespace

TEST(ImportVTKFile, RoundTripWithQuadsAndColours) {
  auto data = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  for (int i = 0; i < 8; ++i) points->InsertNextPoint(i & 1, (i >> 1) & 1, (i >> 2) & 1);
  auto quads = vtkSmartPointer<vtkCellArray>::New();
  const vtkIdType faces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& f : faces) quads->InsertNextCell(4, f);
  auto colors = vtkSmartPointer<vtkFloatArray>::New();
  colors->SetName("Colors");
  colors->SetNumberOfComponents(3);
  for (int i = 0; i < 8; ++i) colors->InsertNextTuple3(i / 8.0, 0.5, 0.25);
  data->SetPoints(points);
  data->SetPolys(quads);
  data->GetPointData()->SetScalars(colors);
  const std::string path = TempPath("cube.vtk");
  auto writer = vtkSmartPointer<vtkPolyDataWriter>::New();
  writer->SetFileName(path.c_str());
  writer->SetInputData(data);
  ASSERT_EQ(writer->Write(), 1);

  ASSERT_NE(OpenModelFile(path.c_str(), true), 0);
  EXPECT_EQ(gVertexCount, 8);
  EXPECT_EQ(gTriangleCount, 12);
  EXPECT_TRUE(ModelIsClosed());  // no (0,0,0) triangles in place of quads
  ASSERT_NE(gVertexColors, nullptr);
  EXPECT_FLOAT_EQ(gVertexColors[0].g, 0.5f);
  std::remove(path.c_str());
}

TEST(ImportVTKFile, BadFileLeavesTheModel) {
  LoadIntoModel(MakeUnitCube());
  const ModelSnapshot before = ModelSnapshot::Take();
  const std::string path = TempPath("bad.vtk");
  std::ofstream(path) << "not a vtk file\n";
  EXPECT_FALSE(ImportVTKFile(path.c_str()));
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Error", "File data doesn't match or incompatible."));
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
  EXPECT_EQ(FolderOfPath("/data/series/slice1.dcm"), "/data/series/");
  EXPECT_EQ(FolderOfPath("slice1.dcm"), "");
}

TEST(ImportDICOMFolder, CancelAndFoldersWithoutSeriesLeaveTheModel) {
  LoadIntoModel(MakeUnitCube());
  const ModelSnapshot before = ModelSnapshot::Take();
  Ui().lineAnswers.push_back(kCancelAnswer);
  EXPECT_FALSE(ImportDICOMFolder("/tmp/none/slice.dcm"));
  EXPECT_TRUE(before.SameAsModel());

  const std::filesystem::path folder = TempPath("empty_series");
  std::filesystem::create_directories(folder);
  Ui().lineAnswers.push_back("100");
  EXPECT_FALSE(ImportDICOMFolder((folder / "x.dcm").string().c_str()));
  EXPECT_TRUE(before.SameAsModel());
  EXPECT_TRUE(Ui().HasMessage("Error", "threshold value is too high"));
  std::filesystem::remove_all(folder);
}
