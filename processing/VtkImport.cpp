#include "processing/VtkImport.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "app/model/PolygonCut.h"
#include "app/seam/UserInterface.h"
#include "formats/CoordinateRounding.h"
#include "formats/FiniteValues.h"
#include "formats/ImportHelper.h"
#include "formats/LoadedModel.h"
#include "formats/ModelFiles.h"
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

}  // namespace

std::string VtkFailureText(const std::string& reason) {
  // The helper refuses a damaged file in the words of RefusalText; VTK's own reasons go under the mismatch text.
  const std::string refusal = RefusalText("");
  if (reason.compare(0, refusal.size() - 1, refusal, 0, refusal.size() - 1) == 0) return reason;
  if (IsReaderShortOfMemory(reason)) return reason;
  return reason.empty() ? std::string(kFileDataMismatchText) : std::string(kFileDataMismatchText) + "\n\n" + reason;
}

bool ParseLegacyVtk(const char* path, ForeignScene* scene, std::string* leftOut) {
  std::string reason;
  if (ParseInHelper(ForeignFormat::Vtk, path, scene, &reason) && scene->meshes.size() == 1) {
    *leftOut = reason;
    NoteRoundedCoordinates(scene->meshes[0].moved);
    return true;
  }
  ShowMessageBox(VtkFailureText(reason), "Error", MessageIcon::Error);
  return false;
}

bool VtkMeshHasFace(const ForeignMesh& mesh) {
  // The wire decoder checked every count against the list.
  for (size_t at = 0; at < mesh.polygons.size(); at += 1 + static_cast<size_t>(mesh.polygons[at]))
    if (mesh.polygons[at] >= 3) return true;
  return false;
}

bool VtkMeshToModel(const ForeignMesh& mesh, LoadedModel* model) {
  const std::vector<int>& cells = mesh.polygons;
  long long triangles = 0;
  for (size_t at = 0; at < cells.size(); at += 1 + static_cast<size_t>(cells[at]))
    if (cells[at] >= 3) triangles += cells[at] - 2;
  const long long vertices = static_cast<long long>(mesh.vertices.size());
  if (vertices > 2147483647LL || triangles > 2147483647LL) {
    RefuseFile("it holds more points or triangles than the program can hold");
    return false;
  }
  // The helper names a value that is not finite as the file gives it; this holds the model to it anyway.
  for (long long i = 0; i < vertices; ++i) {
    const Float3& p = mesh.vertices[static_cast<size_t>(i)];
    if (NonFiniteValues(&p, 1) == 0) continue;
    RefuseNonFiniteFileValue(!std::isfinite(p.x) ? p.x : !std::isfinite(p.y) ? p.y : p.z, "point " + std::to_string(i));
    return false;
  }
  AllocateLoadedModel(model, vertices, triangles, !mesh.colors.empty());
  std::copy(mesh.vertices.begin(), mesh.vertices.end(), model->vertices.get());
  if (!mesh.colors.empty()) std::copy(mesh.colors.begin(), mesh.colors.end(), model->colors.get());
  // Polygons cut as TriangulatePolygons cuts them (cells of fewer than 3 corners make none).
  Int3* out = model->triangles.get();
  const Float3* xyz = mesh.vertices.data();
  std::vector<double> corners;
  std::vector<int> cut;
  long long crossing = 0;
  for (size_t at = 0; at < cells.size();) {
    const int n = cells[at];
    const int* ids = cells.data() + at + 1;
    at += 1 + static_cast<size_t>(n);
    if (n == 3) {
      *out++ = Int3{ids[0], ids[1], ids[2]};
    } else if (n >= 4) {
      corners.resize(3 * static_cast<size_t>(n));
      for (int k = 0; k < n; ++k) {
        corners[3 * k] = xyz[ids[k]].x;
        corners[3 * k + 1] = xyz[ids[k]].y;
        corners[3 * k + 2] = xyz[ids[k]].z;
      }
      if (CutPolygon(corners.data(), n, &cut, ConvexQuad::ShorterDiagonal) == PolygonCut::Crossing) ++crossing;
      for (size_t k = 0; k + 2 < cut.size(); k += 3) *out++ = Int3{ids[cut[k]], ids[cut[k + 1]], ids[cut[k + 2]]};
    }
  }
  WarnOfCrossingFaces(crossing);
  model->vertexCount = static_cast<int>(vertices);
  model->triangleCount = static_cast<int>(out - model->triangles.get());
  return true;
}

bool VtkPointsToCloud(const ForeignMesh& mesh, const std::string& leftOut, LoadedModel* cloud, std::string* told) {
  const long long count = static_cast<long long>(mesh.vertices.size());
  if (count == 0 || count > 2147483647LL) {
    RefuseFile(count == 0 ? "it holds no point" : "it holds more points than the program can hold");
    return false;
  }
  AllocateLoadedModel(cloud, count, 0, true);
  std::copy(mesh.vertices.begin(), mesh.vertices.end(), cloud->vertices.get());
  if (mesh.colors.empty()) std::fill(cloud->colors.get(), cloud->colors.get() + count, kVtkCloudGrey);
  else std::copy(mesh.colors.begin(), mesh.colors.end(), cloud->colors.get());
  // Points that are not all finite are left out, told with the cells left out in one message, which
  // the caller shows once the cloud is drawn.
  {
    HeldMessages held;
    cloud->vertexCount = static_cast<int>(KeepFinitePoints(cloud->vertices.get(), cloud->colors.get(), count, leftOut));
    *told = held.Take();
  }
  if (cloud->vertexCount > 0) return true;
  ShowMessageBox(*told, "Error", MessageIcon::Error);
  return false;
}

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
    // Memory that ran out is told alone: neither the files nor the threshold are to blame.
    if (!parsed && IsReaderShortOfMemory(reason)) text = reason;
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
  std::string leftOut, told;
  LoadedModel model;
  if (!ParseLegacyVtk(path, &scene, &leftOut)) {
    EndProgressBar();
    return false;
  }
  const ForeignMesh& mesh = scene.meshes.front();
  // Points without a face are a point cloud, as a PLY, OFF or OBJ file of vertices alone is.
  const bool cloud = !VtkMeshHasFace(mesh);
  const bool read = cloud ? VtkPointsToCloud(mesh, leftOut, &model, &told) : VtkMeshToModel(mesh, &model);
  EndProgressBar();
  if (!read) return false;
  if (cloud) {
    InstallLoadedPointCloud(&model);
  } else {
    InstallLoadedModel(&model);
    told = leftOut;
  }
  // What the file holds that the model does not (lines, cells that make no face), over the model.
  if (!told.empty()) WarnOnceOpened(told);
  return true;
}
