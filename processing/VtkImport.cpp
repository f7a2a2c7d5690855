#include "processing/VtkImport.h"

#include <vtkDICOMImageReader.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkPolyDataReader.h>

#include <cstdlib>
#include <exception>

#include "VTK/vtkModifiedContourFilter.h"
#include "app/seam/UserInterface.h"
#include "formats/LoadedModel.h"
#include "formats/Readers.h"
#include "processing/ProcessingFrame.h"

double DicomThresholdFromAnswer(const std::string& answer) {
  if (!ValidatePositiveNumber(answer.c_str())) return 128.0;
  const double t = std::strtod(answer.c_str(), nullptr);
  return t >= 0.0 && t < 10001.0 ? t : 128.0;
}

std::string FolderOfPath(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

RebuildOptions ImportOptions() {
  RebuildOptions options;
  options.colors = RebuildColors::FromResult;
  options.resetView = true;
  return options;
}

}  // namespace

bool ImportDICOMFolder(const char* path) {
  if (!path) return false;
  std::string answer;
  if (!AskLine("Specify the threshold value for mesh conversion? (Range: 0~10000)", "128.0", &answer)) return false;
  const double threshold = DicomThresholdFromAnswer(answer);
  vtkSmartPointer<vtkPolyData> result;
  try {
    // The reader reports an unreadable folder through VTK's error output and gives no image.
    auto reader = vtkSmartPointer<vtkDICOMImageReader>::New();
    std::string folder = FolderOfPath(path);
    reader->SetDirectoryName(folder.empty() ? "." : folder.c_str());
    reader->Update();
    auto contour = vtkSmartPointer<vtkModifiedContourFilter>::New();
    contour->SetInputConnection(reader->GetOutputPort());
    contour->UseScalarTreeOn();
    contour->SetValue(0, threshold);
    contour->ReleaseDataFlagOn();
    contour->Update();
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputConnection(contour->GetOutputPort());
    connectivity->SetExtractionMode(VTK_EXTRACT_LARGEST_REGION);
    connectivity->Update();
    result = vtkSmartPointer<vtkPolyData>::New();
    result->ShallowCopy(connectivity->GetOutput());
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
    return false;
  }
  if (!HasSurface(result)) {
    ShowMessageBox("File data doesn't match or incompatible, or threshold value is too high so that no triangle "
                   "was generated.",
                   "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  return ReplaceModelByRebuild(result, ImportOptions());
}

bool ImportVTKFile(const char* path) {
  if (!path) return false;
  vtkSmartPointer<vtkPolyData> data;
  try {
    auto reader = vtkSmartPointer<vtkPolyDataReader>::New();
    reader->SetFileName(path);
    reader->Update();
    data = vtkSmartPointer<vtkPolyData>::New();
    data->ShallowCopy(reader->GetOutput());
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
    return false;
  }
  // A point set without cells is a point cloud model; anything less is not a model.
  if (data->GetNumberOfPoints() <= 1) {
    ReportFileDataMismatch();
    EndProgressBar();
    return false;
  }
  return ReplaceModelByRebuild(data, ImportOptions());
}
