#include "processing/VtkImport.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "app/seam/UserInterface.h"
#include "formats/FiniteValues.h"
#include "formats/ImportHelper.h"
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

// The colour of a cloud's points the file does not colour, as the other point readers give them.
constexpr ColorRGBA kVtkCloudGrey{0.9f, 0.9f, 0.9f, 1.0f};

bool HasFace(const ForeignMesh& mesh) {
  // The wire decoder checked every count against the list.
  for (size_t at = 0; at < mesh.polygons.size(); at += 1 + static_cast<size_t>(mesh.polygons[at]))
    if (mesh.polygons[at] >= 3) return true;
  return false;
}

// Points without a face are a point cloud, as a PLY, OFF or OBJ file of vertices alone is: points
// that are not all finite are left out, and told with the cells left out in one message.
bool ImportVtkPoints(const ForeignMesh& mesh, const std::string& leftOut) {
  const long long count = static_cast<long long>(mesh.vertices.size());
  LoadedModel cloud;
  AllocateLoadedModel(&cloud, count, 0, true);
  std::copy(mesh.vertices.begin(), mesh.vertices.end(), cloud.vertices.get());
  if (mesh.colors.empty()) std::fill(cloud.colors.get(), cloud.colors.get() + count, kVtkCloudGrey);
  else std::copy(mesh.colors.begin(), mesh.colors.end(), cloud.colors.get());
  cloud.vertexCount = static_cast<int>(KeepFinitePoints(cloud.vertices.get(), cloud.colors.get(), count, leftOut));
  EndProgressBar();
  if (cloud.vertexCount == 0) return false;
  InstallLoadedPointCloud(&cloud);
  return true;
}

}  // namespace

vtkSmartPointer<vtkPolyData> PolyDataFromForeignScene(const ForeignScene& scene) {
  auto data = vtkSmartPointer<vtkPolyData>::New();
  if (scene.meshes.empty()) return data;
  const ForeignMesh& mesh = scene.meshes.front();
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToFloat();
  points->SetNumberOfPoints(static_cast<vtkIdType>(mesh.vertices.size()));
  for (size_t i = 0; i < mesh.vertices.size(); ++i)
    points->SetPoint(static_cast<vtkIdType>(i), mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z);
  data->SetPoints(points);
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  std::vector<vtkIdType> ids;
  // The wire decoder checked every count and index against the vertices.
  for (size_t at = 0; at < mesh.polygons.size();) {
    const int corners = mesh.polygons[at++];
    ids.assign(mesh.polygons.begin() + static_cast<std::ptrdiff_t>(at),
               mesh.polygons.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(corners)));
    at += static_cast<size_t>(corners);
    polys->InsertNextCell(corners, ids.data());
  }
  data->SetPolys(polys);
  if (!mesh.colors.empty()) {
    auto colors = vtkSmartPointer<vtkFloatArray>::New();
    colors->SetName("Colors");
    colors->SetNumberOfComponents(4);
    colors->SetNumberOfTuples(static_cast<vtkIdType>(mesh.colors.size()));
    for (size_t i = 0; i < mesh.colors.size(); ++i) {
      const ColorRGBA& c = mesh.colors[i];
      colors->SetTuple4(static_cast<vtkIdType>(i), c.r, c.g, c.b, c.a);
    }
    data->GetPointData()->AddArray(colors);
  }
  return data;
}

bool ImportDICOMFolder(const char* path) {
  if (!path) return false;
  std::string answer;
  if (!AskLine("Specify the threshold value for mesh conversion? (Range: 0~10000)", "128.0", &answer)) return false;
  const double threshold = DicomThresholdFromAnswer(answer);
  // VTK's DICOM parser runs in the import helper: a slice that crashes it or asks for
  // gigabytes costs the helper, not the program.
  char thresholdText[64];
  std::snprintf(thresholdText, sizeof thresholdText, "%.17g", threshold);
  ForeignScene scene;
  std::string reason;
  const bool parsed = ParseInHelper(ForeignFormat::Dicom, path, &scene, &reason, thresholdText);
  vtkSmartPointer<vtkPolyData> result;
  try {
    result = PolyDataFromForeignScene(scene);
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
    return false;
  }
  if (!parsed || !HasSurface(result)) {
    std::string text =
        "File data doesn't match or incompatible, or threshold value is too high so that no triangle was generated.";
    if (!parsed && !reason.empty()) text += "\n\n" + reason;
    ShowMessageBox(text.c_str(), "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  return ReplaceModelByRebuild(result, ImportOptions());
}

bool ImportVTKFile(const char* path) {
  if (!path) return false;
  // VTK's reader runs in the import helper: a file that crashes it fails here as any bad file.
  ForeignScene scene;
  std::string reason;
  if (!ParseInHelper(ForeignFormat::Vtk, path, &scene, &reason)) {
    gReaderFailureReason = reason;
    ReportFileDataMismatch();
    EndProgressBar();
    return false;
  }
  vtkSmartPointer<vtkPolyData> data;
  try {
    data = PolyDataFromForeignScene(scene);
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
  if (!HasFace(scene.meshes.front())) return ImportVtkPoints(scene.meshes.front(), reason);
  // Open by extension prepares the model, centring it only when asked to.
  RebuildOptions options = ImportOptions();
  options.callerPrepares = true;
  if (!ReplaceModelByRebuild(data, options)) return false;
  // What the file holds that the model does not (lines, vertex cells).
  if (!reason.empty()) ShowMessageBox(reason, "Warning", MessageIcon::Warning);
  return true;
}
