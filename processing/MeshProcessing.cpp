/*
 * Runs whole-model mesh operations on the program's global model arrays through VTK pipelines:
 * decimation, hole filling, smoothing, subdivision, merging through an implicit distance field,
 * and voxelizing. Each entry point checks that a mesh exists and turns the arrays into a
 * vtkPolyData, in some cases reading the model's own arrays. It then runs a chain of filters,
 * refuses a result with no surface, and either writes the result in place or rebuilds the model
 * from it. Most failures shown in a message box also end the progress bar, and caught exceptions
 * go to ReportProcessingFailure. Three global flags, always set together, choose the decimation
 * method.
 */
#include "processing/MeshProcessing.h"

#include <vtkButterflySubdivisionFilter.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkDecimatePro.h>
#include <vtkFillHolesFilter.h>
#include <vtkGeometryFilter.h>
#include <vtkImageData.h>
#include <vtkLinearSubdivisionFilter.h>
#include <vtkLoopSubdivisionFilter.h>
#include <vtkMarchingCubes.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkQuadricClustering.h>
#include <vtkQuadricDecimation.h>
#include <vtkSmoothPolyDataFilter.h>
#include <vtkVoxelModeller.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "Mesh_Subdivisions/vtkCatmullClarkFilter.h"
#include "Mesh_Subdivisions/vtkSQ3SubdivisionFilter.h"
#include "VTK/vtkModifiedContourFilter.h"
#include "VTK/vtkModifiedImplicitModeller.h"
#include "app/model/Model.h"
#include "app/model/Normals.h"
#include "app/model/RenderFlags.h"
#include "app/model/VtkConversions.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "editing/DuplicateRemoval.h"
#include "editing/FiniteResult.h"
#include "processing/ProcessingFrame.h"
#include "scan/ScanState.h"

// Shown by DecimateModel when the model had colours before the write and has none after it.
const char* const kDecimationColorsDroppedText =
    "The decimated model has no colors: this method does not keep them. Pro Decimation keeps them.";

// Decimation method flags, set all at once by SelectDecimationMethodByText so that at most one is
// 1. Quadric decimation is the default.
int gDecimationUsePro = 0;
int gDecimationUseClustering = 0;
int gDecimationUseQuadric = 1;

namespace {

// Stricter than the zero checks in DecimateModel and FillModelHolesWorker: it needs at least two
// vertices and one triangle.
bool HasMesh() { return gVertices && gTriangles && gVertexCount > 1 && gTriangleCount > 0; }

// Wraps the global arrays as poly data. Colours are included only when asked for. The share flags
// are set only by callers whose pipeline merely reads the input (see their comments). Returns null
// when conversion fails.
vtkSmartPointer<vtkPolyData> ModelPolyData(bool withColors, bool shareVertices = false,
                                           bool shareTriangles = false) {
  vtkSmartPointer<vtkPolyData> data;
  if (!ConvertArraysToPolyData(gVertices, gTriangles, withColors ? gVertexColors : nullptr, gVertexCount,
                               gTriangleCount, data, shareVertices, shareTriangles))
    return nullptr;
  return data;
}

// A new poly data sharing the arrays of data (a shallow copy), so the held result is an object of
// its own rather than a filter's output.
vtkSmartPointer<vtkPolyData> Copy(vtkPolyData* data) {
  auto copy = vtkSmartPointer<vtkPolyData>::New();
  copy->ShallowCopy(data);
  return copy;
}

}  // namespace

// ---- decimation ---------------------------------------------------------------------------------

bool SelectDecimationMethodByText(const char* text) {
  // Null text leaves the current choice unchanged and reports failure.
  if (!text) {
    std::printf("NULL\n");
    return false;
  }
  // The flags are written only after a known name matched, so an unknown name also leaves the
  // previous method in force.
  int pro = 0, clustering = 0, quadric = 0;
  if (std::strcmp(text, "Pro Decimation") == 0)
    pro = 1;
  else if (std::strcmp(text, "Quadric Clustering") == 0)
    clustering = 1;
  else if (std::strcmp(text, "Quadric Decimation") == 0)
    quadric = 1;
  else
    return false;
  gDecimationUsePro = pro;
  gDecimationUseClustering = clustering;
  gDecimationUseQuadric = quadric;
  return true;
}

// The method flags are checked in priority order: Pro wins over clustering, which wins over
// quadric. All zero returns false before any decimator runs.
bool DecimateModel(int usePro, int useClustering, int useQuadric, const DecimationParameters& parameters) {
  if (!gTriangles || !gVertices || gVertexCount == 0 || gTriangleCount == 0) return false;
  try {
    vtkSmartPointer<vtkPolyData> input = ModelPolyData(true);
    if (!input) return false;
    vtkSmartPointer<vtkPolyData> source = input;
    // Only models under 500000 triangles go through the clean step; larger ones reach the
    // decimator unmerged.
    if (gTriangleCount < 500000) {
      auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
      ConfigureCleanStep(clean);
      clean->SetInputData(input);
      clean->Update();
      source = Copy(clean->GetOutput());
    }
    vtkSmartPointer<vtkPolyDataAlgorithm> decimator;
    if (usePro) {
      auto pro = vtkSmartPointer<vtkDecimatePro>::New();
      // A percentage becomes a fraction: for example, 75 gives a target reduction of 0.75.
      pro->SetTargetReduction(parameters.reductionPercent / 100.0);
      pro->PreserveTopologyOn();
      pro->AccumulateErrorOn();
      pro->SetFeatureAngle(parameters.featureAngle);
      decimator = pro;
    } else if (useClustering) {
      auto clustering = vtkSmartPointer<vtkQuadricClustering>::New();
      // With auto adjust off, the clustering grid uses exactly the division counts given.
      clustering->SetAutoAdjustNumberOfDivisions(0);
      clustering->SetNumberOfXDivisions(parameters.xDivisions);
      clustering->SetNumberOfYDivisions(parameters.yDivisions);
      clustering->SetNumberOfZDivisions(parameters.zDivisions);
      decimator = clustering;
    } else if (useQuadric) {
      auto quadric = vtkSmartPointer<vtkQuadricDecimation>::New();
      quadric->SetTargetReduction(parameters.reductionPercent / 100.0);
      decimator = quadric;
    } else {
      return false;
    }
    decimator->SetInputData(source);
    decimator->ReleaseDataFlagOn();
    decimator->Update();
    vtkSmartPointer<vtkPolyData> result = Copy(decimator->GetOutput());
    // Recorded before the write so that losing colours in WriteModelInPlace can be reported
    // afterwards.
    const bool hadColors = gVertexColors != nullptr;
    // An empty result or a failed write leaves a message and ends the progress bar.
    if (!HasSurface(result) || !WriteModelInPlace(result, true)) {
      ShowMessageBox("Something went wrong and nothing was decimated.", "Information", MessageIcon::Information);
      EndProgressBar();
      return false;
    }
    if (hadColors && !gVertexColors)
      ShowMessageBox(kDecimationColorsDroppedText, "Information", MessageIcon::Information);
    return true;
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
  }
  return false;
}

// ---- hole filling -------------------------------------------------------------------------------

bool FillModelHolesWorker(double holeSize) {
  if (!gTriangles || !gVertices || gVertexCount == 0 || gTriangleCount == 0) return false;
  try {
    // Only the clean step reads the model's arrays; it makes new ones.
    vtkSmartPointer<vtkPolyData> input = ModelPolyData(true, true, true);
    if (!input) return false;
    auto fill = vtkSmartPointer<vtkFillHolesFilter>::New();
    // The clean step's output feeds the fill filter directly; the shared input is only read by it.
    fill->SetInputData(RunCleanStep(input));
    // In vtkFillHolesFilter, the hole size is the largest hole that gets closed.
    fill->SetHoleSize(holeSize);
    fill->ReleaseDataFlagOn();
    fill->Update();
    vtkSmartPointer<vtkPolyData> result = Copy(fill->GetOutput());
    // The filter leaving no surface counts as a failure; the model stays as it was.
    if (!HasSurface(result)) {
      ShowMessageBox("ORVANE SCANNER v2.1 could not fill any hole.", "Error", MessageIcon::Error);
      EndProgressBar();
      return false;
    }
    RebuildOptions options;
    // Colours are taken from the result only when the model had them.
    options.colors = gVertexColors ? RebuildColors::FromResult : RebuildColors::None;
    return ReplaceModelByRebuild(result, options);
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
  }
  return false;
}

// ---- smoothing ----------------------------------------------------------------------------------

bool SmoothModelVTK(int laplacian, const VtkSmoothingParameters& parameters) {
  // Smoothing is refused while surface scanning runs.
  if (gSurfaceScanning) {
    ShowMessageBox(kStopScanningFirstText, "Warning", MessageIcon::Information);
    return false;
  }
  if (!HasMesh()) return false;
  try {
    // The filters make new points; the input lives only in this function, so it reads the model's
    // points, and the windowed sinc filter the model's triangles too.
    vtkSmartPointer<vtkPolyData> input = ModelPolyData(false, true, !laplacian);
    if (!input) return false;
    vtkSmartPointer<vtkPolyDataAlgorithm> filter;
    // The Laplacian filter takes smoothingFactor as its relaxation factor; the windowed sinc
    // filter takes the same value as its pass band.
    if (laplacian) {
      auto smooth = vtkSmartPointer<vtkSmoothPolyDataFilter>::New();
      smooth->SetNumberOfIterations(parameters.iterations);
      smooth->SetFeatureAngle(parameters.featureAngle);
      smooth->SetEdgeAngle(parameters.edgeAngle);
      smooth->SetRelaxationFactor(parameters.smoothingFactor);
      smooth->SetFeatureEdgeSmoothing(parameters.smoothEdge);
      // excludeBorder is inverted here: excluding the border turns boundary smoothing off.
      smooth->SetBoundarySmoothing(!parameters.excludeBorder);
      filter = smooth;
    } else {
      auto sinc = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
      sinc->SetNumberOfIterations(parameters.iterations);
      sinc->SetFeatureAngle(parameters.featureAngle);
      sinc->SetEdgeAngle(parameters.edgeAngle);
      sinc->SetPassBand(parameters.smoothingFactor);
      sinc->NonManifoldSmoothingOn();
      sinc->NormalizeCoordinatesOn();
      sinc->SetFeatureEdgeSmoothing(parameters.smoothEdge);
      sinc->SetBoundarySmoothing(!parameters.excludeBorder);
      filter = sinc;
    }
    filter->SetInputData(input);
    filter->ReleaseDataFlagOn();
    filter->Update();
    vtkPolyData* out = filter->GetOutput();
    // The moved points are copied back onto the existing vertex array index by index. A filter
    // that added or dropped points would misalign them with the triangles, so such a result is
    // refused.
    if (out->GetNumberOfPoints() != gVertexCount) return false;
    // Smoothing moves points only: the triangles and colours stay. Large factors can carry the
    // points past any float; such a result is refused and the model kept.
    std::vector<Float3> moved(static_cast<size_t>(gVertexCount));
    ConvertVtkPointsToArray(out->GetPoints(), moved.data());
    // A non-finite result is refused only when the original points were all finite; a model that
    // already held non-finite points accepts it.
    if (!PointsAreFinite(moved.data(), gVertexCount) && PointsAreFinite(gVertices, gVertexCount)) {
      ShowNonFiniteResultMessage();
      return false;
    }
    // The order matters: positions first, then the bounding box, then face normals from the new
    // positions, then vertex normals built on them, and the view last.
    std::copy(moved.begin(), moved.end(), gVertices);
    UpdateModelBoundingBox();
    ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
    UpdateVertexNormals();
    RefreshView(ViewRefresh::Model);
    RequestViewRedraw();
    return true;
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
  }
  return false;
}

// ---- subdivision --------------------------------------------------------------------------------

namespace {

// The clean step on the model with colours; null when it leaves no surface (the model then stays). The
// step makes new arrays, so it reads the model's positions and triangles where they are.
vtkSmartPointer<vtkPolyData> CleanedModel() {
  vtkSmartPointer<vtkPolyData> input = ModelPolyData(true, true, true);
  if (!input) return nullptr;
  vtkSmartPointer<vtkPolyData> result = RunCleanStep(input);
  return HasSurface(result) ? result : nullptr;
}

// The stock Loop and butterfly filters keep the neighbours of a vertex in a fixed buffer of 256 and
// overrun it (the program dies) for a vertex used by more cells than that.
constexpr int kMaximumStencilCells = 256;

// Counts how often each point id appears in the connectivity, ignoring ids outside [0,
// pointCount). It stops at the first point whose count passes the limit: with limit 256, a point's
// 257th appearance returns true.
template <class Value>
bool AnyPointUsedMoreThan(const Value* connectivity, vtkIdType count, vtkIdType pointCount, int limit) {
  std::vector<int> uses(static_cast<std::size_t>(pointCount), 0);
  for (vtkIdType i = 0; i < count; ++i) {
    const Value id = connectivity[i];
    if (id >= 0 && id < pointCount && ++uses[static_cast<std::size_t>(id)] > limit) return true;
  }
  return false;
}

// The connectivity array is 32- or 64-bit depending on the cell array's storage, so both element
// types are read.
bool HasPointUsedByTooManyCells(vtkPolyData* data) {
  vtkCellArray* polys = data->GetPolys();
  if (!polys || polys->GetNumberOfCells() == 0) return false;
  // n counts ids over all polygons: 100 triangles give 300.
  const vtkIdType n = polys->GetNumberOfConnectivityIds(), points = data->GetNumberOfPoints();
  if (polys->IsStorage64Bit())
    return AnyPointUsedMoreThan(polys->GetConnectivityArray64()->GetPointer(0), n, points, kMaximumStencilCells);
  return AnyPointUsedMoreThan(polys->GetConnectivityArray32()->GetPointer(0), n, points, kMaximumStencilCells);
}

}  // namespace

// Needs at least three vertices and one triangle; otherwise the model and gRemovedVertexCount are
// left untouched.
void RemoveUnusedPointsFromModel() {
  if (!gVertices || !gTriangles || gVertexCount < 3 || gTriangleCount < 1) return;
  // Holds the count before, and the count after is subtracted, leaving the number removed. A null
  // result or a thrown exception leaves the model unchanged, giving 0.
  gRemovedVertexCount = gVertexCount;
  try {
    vtkSmartPointer<vtkPolyData> result = CleanedModel();
    if (result) WriteModelInPlace(result, false);
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
  }
  gRemovedVertexCount -= gVertexCount;
}

bool SubdivideModelVTK(int type) {
  if (!HasMesh()) return false;
  // Unused and identical points go first. The cleaned mesh feeds the filter directly; it is written
  // into the model only when the subdivision fails, since a result replaces the model anyway.
  vtkSmartPointer<vtkPolyData> cleaned;
  // Models below three vertices skip the clean step, so cleaned stays null and the raw model is
  // subdivided. gRemovedVertexCount is then not touched.
  if (gVertexCount >= 3) {
    try {
      cleaned = CleanedModel();
    } catch (const std::exception& e) {
      // Told once, and the model's own copy is not tried next with what little memory is left.
      ReportProcessingFailure(e.what());
      return false;
    }
    // 0 when the clean step left no surface, because the model is then used as it is.
    gRemovedVertexCount = cleaned ? gVertexCount - static_cast<int>(cleaned->GetNumberOfPoints()) : 0;
  }
  // Recorded before any write, since the cleaned mesh may replace the model on a failure path.
  const bool hadColors = gVertexColors != nullptr;
  vtkSmartPointer<vtkPolyData> input;
  if (cleaned) {
    // The model keeps only the triangles of the clean output (cells it reduced to lines or points go),
    // and all of its points.
    input = vtkSmartPointer<vtkPolyData>::New();
    input->SetPoints(cleaned->GetPoints());
    input->SetPolys(cleaned->GetPolys());
    input->GetPointData()->ShallowCopy(cleaned->GetPointData());
  } else {
    // Without a cleaned mesh, the model itself with colours is the input.
    input = ModelPolyData(true);
  }
  if (!input) return false;
  // Called on every failure path so the clean already done is kept in the model; it does nothing
  // when there was no clean.
  const auto keepCleaned = [&] {
    if (cleaned) WriteModelInPlace(input, false);
  };
  // Only Loop and butterfly are checked, since their stock filters overrun on a point used by more
  // than 256 cells.
  if ((type == kSubdivideLoop || type == kSubdivideButterfly) && HasPointUsedByTooManyCells(input)) {
    keepCleaned();
    ShowMessageBox("Couldn't subdivide the mesh.", "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  vtkSmartPointer<vtkPolyData> result;
  // On an exception, the cleaned mesh is written first and the exception is rethrown. Nothing in
  // this function catches it, so it reaches the caller.
  auto run = [&](vtkPolyDataAlgorithm* filter) {
    try {
      filter->SetInputData(input);
      filter->ReleaseDataFlagOn();
      filter->Update();
      result = Copy(filter->GetOutput());
    } catch (...) {
      keepCleaned();
      throw;
    }
  };
  switch (type) {
    case kSubdivideLinear: {
      auto f = vtkSmartPointer<vtkLinearSubdivisionFilter>::New();
      // One subdivision level per call for every method.
      f->SetNumberOfSubdivisions(1);
      run(f);
      break;
    }
    case kSubdivideLoop: {
      auto f = vtkSmartPointer<vtkLoopSubdivisionFilter>::New();
      f->SetNumberOfSubdivisions(1);
      run(f);
      break;
    }
    case kSubdivideButterfly: {
      auto f = vtkSmartPointer<vtkButterflySubdivisionFilter>::New();
      f->SetNumberOfSubdivisions(1);
      run(f);
      break;
    }
    case kSubdivideSqrt3: {
      auto f = vtkSmartPointer<vtkSQ3SubdivisionFilter>::New();
      f->SetNumberOfSubdivisions(1);
      run(f);
      break;
    }
    case kSubdivideCatmullClark: {
      auto f = vtkSmartPointer<vtkCatmullClarkFilter>::New();
      f->SetNumberOfSubdivisions(1);
      run(f);
      // Quads split along a proper diagonal (no quad may vanish), then uniform grey.
      result = TriangulatePolygons(result);
      AddUniformColorsToPolyData(0.6f, 0.6f, 0.6f, result);
      break;
    }
    // An unknown type keeps the clean and returns false without a message.
    default:
      keepCleaned();
      return false;
  }
  // A filter that leaves no surface fails like the stencil check: the clean is kept, a message is
  // shown and the progress bar ends.
  if (!HasSurface(result)) {
    keepCleaned();
    ShowMessageBox("Couldn't subdivide the mesh.", "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  RebuildOptions options;
  // As with hole filling, the rebuild takes colours from the result only when the model had them.
  options.colors = hadColors ? RebuildColors::FromResult : RebuildColors::None;
  return ReplaceModelByRebuild(result, options);
}

// ---- merge meshes -------------------------------------------------------------------------------

void MergeGridDimensions(const double bounds[6], double voxelSize, int dimensions[3]) {
  // Samples per axis are the extent over the voxel size, rounded: an extent of 10 with size 0.5
  // gives 20. A size that is not positive gives 0, and values at or past the int range are clamped
  // to 2147483647.
  for (int a = 0; a < 3; ++a) {
    const double n = voxelSize > 0.0 ? std::fabs(bounds[2 * a + 1] - bounds[2 * a]) / voxelSize : 0.0;
    dimensions[a] = n < 2147483647.0 ? static_cast<int>(std::round(n)) : 2147483647;
  }
}

std::string MergeCoarseGridText(const double bounds[6], double voxelSize, double* finerRatio) {
  // Reset first so callers read 0 whenever no finer ratio is proposed.
  if (finerRatio) *finerRatio = 0.0;
  double sides[3], largest = 0.0;
  for (int a = 0; a < 3; ++a) largest = std::max(largest, sides[a] = std::fabs(bounds[2 * a + 1] - bounds[2 * a]));
  // Returns an empty string when the grid is fine enough, or when the largest side or the voxel
  // size is not positive. NaN also fails these tests.
  if (!(largest > 0.0) || !(voxelSize > 0.0) || largest / voxelSize >= kMergeMinimumSamplesAcross) return "";
  int d[3];
  MergeGridDimensions(bounds, voxelSize, d);
  char text[512];
  // The written length is the offset for the second sentence appended to the same buffer.
  const int written = std::snprintf(text, sizeof text,
                                    "Voxels Ratio %g is too coarse for this model's size (%g x %g x %g): it gives only "
                                    "%d x %d x %d samples. ",
                                    voxelSize, sides[0], sides[1], sides[2], d[0], d[1], d[2]);
  // The dialog's ratio goes down to 0.05 in steps of 0.01.
  const double fine = std::floor(largest / kMergeMinimumSamplesAcross * 100.0 + 1e-6) / 100.0;
  // The epsilon keeps a quotient such as 12.9999999 from flooring to 0.12 instead of 0.13.
  if (fine >= 0.05 && finerRatio) *finerRatio = fine;
  // Below the dialog's minimum of 0.05, the advice is a scale factor instead: the factor that
  // brings 0.05 to the required samples, rounded up to a tenth (2.34 becomes 2.4).
  if (fine >= 0.05)
    std::snprintf(text + written, sizeof text - written,
                  "Use a Voxels Ratio of %g or less (at least %d samples across the model).", fine,
                  kMergeMinimumSamplesAcross);
  else
    std::snprintf(text + written, sizeof text - written,
                  "Even the smallest Voxels Ratio, 0.05, gives fewer than %d samples across the model: scale the "
                  "model up by %g or more first.",
                  kMergeMinimumSamplesAcross, std::ceil(0.05 * kMergeMinimumSamplesAcross / largest * 10.0) / 10.0);
  return text;
}

namespace {

// The product is taken in long long so that grids such as 2000 x 2000 x 2000 (8e9) do not
// overflow. This check shows its message but does not end the progress bar.
bool VoxelTotalAllowed(const int d[3]) {
  const long long total = static_cast<long long>(d[0]) * d[1] * d[2];
  if (total > kMaximumVoxelCount) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "The voxel grid (%d x %d x %d) is too large to process. Please choose a larger voxel size.",
                  d[0], d[1], d[2]);
    ShowMessageBox(text, "Error", MessageIcon::Error);
    return false;
  }
  return true;
}

}  // namespace

// Pipeline: an exact clean, a distance field on a grid from the cleaned bounds, a contour at
// distance 0, the largest connected region, and a final clean.
bool MergeMeshesVTK(double voxelSize, double maximumDistance, vtkSmartPointer<vtkPolyData> input,
                    vtkSmartPointer<vtkPolyData>* output) {
  if (!input || !output) return false;
  try {
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    // Tolerance 0 merges only points at identical coordinates.
    clean->SetTolerance(0.0);
    clean->SetInputData(input);
    clean->ReleaseDataFlagOn();
    clean->Update();
    double bounds[6];
    clean->GetOutput()->GetBounds(bounds);
    int dimensions[3];
    MergeGridDimensions(bounds, voxelSize, dimensions);
    if (!VoxelTotalAllowed(dimensions)) return false;
    const double diagonal = std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) +
                                      (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]) +
                                      (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
    auto modeller = vtkSmartPointer<vtkModifiedImplicitModeller>::New();
    modeller->SetSampleDimensions(dimensions);
    // The distance is passed divided by the bounding-box diagonal: 5 on a diagonal of 100 gives
    // 0.05. Degenerate bounds with a zero diagonal pass 1.0.
    modeller->SetMaximumDistance(diagonal > 0.0 ? maximumDistance / diagonal : 1.0);
    modeller->SetNumberOfThreads(1);
    modeller->SetProcessMode(0);
    modeller->SetScaleToMaximumDistance(0);
    modeller->SetAdjustBounds(0);
    modeller->SetCapping(0);
    modeller->SetInputConnection(clean->GetOutputPort());
    modeller->Update();
    auto contour = vtkSmartPointer<vtkModifiedContourFilter>::New();
    contour->SetInputConnection(modeller->GetOutputPort());
    contour->UseScalarTreeOn();
    contour->SetValue(0, 0.0);
    contour->ReleaseDataFlagOn();
    contour->Update();
    auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
    connectivity->SetInputConnection(contour->GetOutputPort());
    // Only the largest connected piece of the contour is kept; smaller separate pieces are
    // dropped.
    connectivity->SetExtractionMode(VTK_EXTRACT_LARGEST_REGION);
    connectivity->ReleaseDataFlagOn();
    connectivity->Update();
    auto last = vtkSmartPointer<vtkCleanPolyData>::New();
    ConfigureCleanStep(last);
    last->SetInputConnection(connectivity->GetOutputPort());
    last->Update();
    *output = Copy(last->GetOutput());
    return true;
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
  }
  return false;
}

bool MergeModelMeshes(double voxelSize, double maximumDistance) {
  if (!HasMesh()) return false;
  // Merging works without colours, and the rebuild uses default options.
  vtkSmartPointer<vtkPolyData> input = ModelPolyData(false);
  vtkSmartPointer<vtkPolyData> result;
  if (!input || !MergeMeshesVTK(voxelSize, maximumDistance, input, &result)) return false;
  if (!HasSurface(result)) {
    // A grid of a few samples across misses the surface: name the value to change rather than a bare failure.
    double bounds[6];
    // The bounds of the uncleaned input are used for the advice, not the bounds that sized the
    // grid.
    input->GetBounds(bounds);
    double finer = 0.0;
    std::string coarse = MergeCoarseGridText(bounds, voxelSize, &finer);
    // Only propose a ratio that gives a surface (a model filling its bounding box gives none at any).
    vtkSmartPointer<vtkPolyData> probe;
    // The probe reruns the whole merge at the proposed ratio, so a failing proposal costs a second
    // full pass before the message.
    if (finer > 0.0 && !(MergeMeshesVTK(finer, maximumDistance, input, &probe) && HasSurface(probe))) coarse.clear();
    ShowMessageBox(coarse.empty() ? "Something went wrong. ORVANE SCANNER v2.1 could not perform this operation."
                                  : coarse.c_str(),
                   "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  return ReplaceModelByRebuild(result, RebuildOptions());
}

// ---- voxelize -----------------------------------------------------------------------------------

bool VoxelizeMeshVTK(double contourValue, double maximumDistance, int dimX, int dimY, int dimZ,
                     vtkSmartPointer<vtkPolyData> input, vtkSmartPointer<vtkPolyData>* output) {
  if (!input || !output) return false;
  const int dimensions[3] = {dimX, dimY, dimZ};
  // The grid size is checked before any filter runs.
  if (!VoxelTotalAllowed(dimensions)) return false;
  auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
  clean->SetTolerance(0.0);
  clean->SetInputData(input);
  clean->ReleaseDataFlagOn();
  clean->Update();
  double b[6];
  clean->GetOutput()->GetBounds(b);
  // Each axis is padded by 10% of its extent on both sides: 0..10 becomes -1..11. A flat axis with
  // zero extent gets no padding.
  for (int a = 0; a < 3; ++a) {
    const double extent = b[2 * a + 1] - b[2 * a];
    b[2 * a] -= 0.1 * extent;
    b[2 * a + 1] += 0.1 * extent;
  }
  auto voxels = vtkSmartPointer<vtkVoxelModeller>::New();
  voxels->SetSampleDimensions(dimX, dimY, dimZ);
  voxels->SetModelBounds(b);
  voxels->SetScalarType(VTK_FLOAT);
  voxels->SetMaximumDistance(maximumDistance);
  voxels->SetInputConnection(clean->GetOutputPort());
  voxels->Update();
  auto cubes = vtkSmartPointer<vtkMarchingCubes>::New();
  cubes->SetInputConnection(voxels->GetOutputPort());
  // The isosurface is taken at contourValue in the voxel field, whose scalars were set to float.
  cubes->SetValue(0, contourValue);
  cubes->ReleaseDataFlagOn();
  cubes->Update();
  auto geometry = vtkSmartPointer<vtkGeometryFilter>::New();
  geometry->SetInputConnection(cubes->GetOutputPort());
  geometry->Update();
  *output = TriangulatePolygons(geometry->GetOutput());
  return true;
}

// Voxelizing ignores colours; an empty result is reported as a failure and ends the progress bar.
bool VoxelizeModel(double contourValue, double maximumDistance, int dimX, int dimY, int dimZ) {
  if (!HasMesh()) return false;
  vtkSmartPointer<vtkPolyData> input = ModelPolyData(false);
  vtkSmartPointer<vtkPolyData> result;
  if (!input || !VoxelizeMeshVTK(contourValue, maximumDistance, dimX, dimY, dimZ, input, &result)) return false;
  if (!HasSurface(result)) {
    ShowMessageBox("Could not perform voxelization.", "Error", MessageIcon::Error);
    EndProgressBar();
    return false;
  }
  return ReplaceModelByRebuild(result, RebuildOptions());
}
