/*
 * Runs the PCL-based commands (smoothing, ICP registration, cleaning filters and surface
 * reconstruction) on the global model arrays and on the scan patches. When patches exist, a
 * command works on each patch's poly data or patch mesh and then joins them. Otherwise it works on
 * gVertices, gTriangles and gVertexColors directly. A result with the same vertex count is written
 * in place through WriteModelPositions. Any other result replaces the model through a rebuild, and
 * ReplaceModelKeepingPatches keeps the patch count across that rebuild. Patch-editing filters take
 * a PatchesBefore snapshot before touching the patches, so a refused rebuild puts the patches
 * back.
 */
#include "processing/PclWorkers.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkCurvatures.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkStaticPointLocator.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/model/Normals.h"
#include "app/model/ScanPatch.h"
#include "app/model/VtkConversions.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "editing/PickDelete.h"
#include "editing/TriangleRemoval.h"
#include "processing/PatchTools.h"
#include "processing/ProcessingFrame.h"
#include "processing/Reconstruction.h"

// These are the dialog defaults for surfel and refine smoothing. ResetPclCommandValues restores
// the first four, and the thread count is left as it is.
float gSurfelSearchRadius = 5.0f;
float gSurfelSmoothingScale = 1.5f;
float gRefineSearchRadius = 5.0f;
int gRefinePreserveFeatures = 0;
unsigned gNormalEstimationThreads = 0;

void ResetPclCommandValues() {
  gSurfelSearchRadius = 5.0f;
  gSurfelSmoothingScale = 1.5f;
  gRefineSearchRadius = 5.0f;
  gRefinePreserveFeatures = 0;
}

namespace {

// A mesh needs both a triangle array and at least one triangle. Anything else is treated as a
// point set.
bool ModelIsMesh() { return gTriangles && gTriangleCount >= 1; }

// New positions for every model vertex (same count): written in place, normals and buffers refreshed.
void WriteModelPositions(const std::vector<Float3>& positions) {
  // A null array or a different count leaves the model untouched. Otherwise the positions
  // overwrite the arrays from the front.
  if (!gVertices || static_cast<long long>(positions.size()) != gVertexCount) return;
  std::copy(positions.begin(), positions.end(), gVertices);
  UpdateModelBoundingBox();
  // Face normals are recomputed from the new positions before the vertex normals, which are
  // derived from them. A point set skips both steps.
  if (ModelIsMesh() && gFaceNormals) {
    ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
    UpdateVertexNormals();
    RefreshView(ViewRefresh::VertexNormals, gVertexCount);
  }
  RefreshView(ViewRefresh::Positions, gVertexCount);
  RequestViewRedraw();
}

// A null data set or one without points gives an empty vector.
std::vector<Float3> PolyDataPoints(vtkPolyData* data) {
  std::vector<Float3> points;
  if (!data || !data->GetPoints()) return points;
  points.resize(static_cast<std::size_t>(data->GetNumberOfPoints()));
  ConvertVtkPointsToArray(data->GetPoints(), points.data());
  return points;
}

std::vector<ColorRGBA> PolyDataColors(vtkPolyData* data) {
  std::vector<ColorRGBA> colors;
  if (!data || !PolyDataHasColors(data)) return colors;
  colors.resize(static_cast<std::size_t>(data->GetNumberOfPoints()));
  ConvertPolyDataToArrays(data, nullptr, nullptr, colors.data());
  return colors;
}

// A point set (one poly data, no cells) with "Colors" when colors is not empty.
vtkSmartPointer<vtkPolyData> PointSet(const std::vector<Float3>& points, const std::vector<ColorRGBA>& colors) {
  // Colours are attached only when they match the point count one for one. With null triangles and
  // a triangle count of 0, no cells are made.
  vtkSmartPointer<vtkPolyData> data;
  ConvertArraysToPolyData(points.data(), nullptr, colors.size() == points.size() ? colors.data() : nullptr,
                          static_cast<int>(points.size()), 0, data);
  return data;
}

// The patch mesh is the output of the patch's normals filter. A patch without that filter has no
// mesh.
vtkPolyData* PatchMesh(ScanPatch& patch) { return patch.normals ? patch.normals->GetOutput() : nullptr; }

// The patch's mesh becomes mesh (its normals filter reads it from now on).
void SetPatchMesh(ScanPatch& patch, vtkPolyData* mesh) {
  // The filter is updated at once, so PatchMesh returns the new mesh with point normals straight
  // away.
  auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
  normals->SetInputData(mesh);
  normals->ComputePointNormalsOn();
  normals->ComputeCellNormalsOff();
  normals->SplittingOff();
  normals->Update();
  patch.normals = normals;
}

// The patches' data and meshes as a command found them, put back when its result is refused, so that
// a refused command leaves the patches as it leaves the model.
class PatchesBefore {
 public:
  // Smart pointers keep the old data alive while a command swaps in new objects, which is what
  // allows Restore.
  PatchesBefore() {
    for (int p = 0; p < gPatchCount; ++p) {
      data_.push_back(gScanPatches[p].polyData);
      normals_.push_back(gScanPatches[p].normals);
    }
  }
  void Restore() const {
    // Only patches that were recorded and still exist are put back.
    for (int p = 0; p < gPatchCount && p < static_cast<int>(data_.size()); ++p) {
      gScanPatches[p].polyData = data_[p];
      gScanPatches[p].normals = normals_[p];
    }
  }

 private:
  std::vector<vtkSmartPointer<vtkPolyData>> data_;
  std::vector<vtkSmartPointer<vtkPolyDataNormals>> normals_;
};

vtkSmartPointer<vtkPolyData> JoinPatchMeshes() {
  auto append = vtkSmartPointer<vtkAppendPolyData>::New();
  for (int p = 0; p < gPatchCount; ++p)
    if (vtkPolyData* mesh = PatchMesh(gScanPatches[p])) append->AddInputData(mesh);
  // When no patch has a mesh, an empty poly data is returned and the append is never updated.
  if (append->GetNumberOfInputConnections(0) == 0) return vtkSmartPointer<vtkPolyData>::New();
  append->Update();
  vtkSmartPointer<vtkPolyData> out = append->GetOutput();
  return out;
}

// Replaces the model by result and keeps the patch list that the rebuild's reset would end.
bool ReplaceModelKeepingPatches(vtkPolyData* result, const RebuildOptions& options) {
  // Only the count is saved and restored. With three patches, gPatchCount is 3 again after the
  // rebuild, whatever the rebuild set it to.
  const int patches = gPatchCount;
  const bool replaced = ReplaceModelByRebuild(result, options);
  gPatchCount = patches;
  return replaced;
}

// Every polygon's corner order reversed.
void ReverseWinding(vtkPolyData* data) {
  vtkCellArray* polys = data->GetPolys();
  if (!polys) return;
  auto reversed = vtkSmartPointer<vtkCellArray>::New();
  vtkIdType n;
  const vtkIdType* ids;
  std::vector<vtkIdType> corners;
  // Each cell is copied with its corners reversed, so (a, b, c) becomes (c, b, a). This works for
  // any corner count, and the points and point data stay as they are.
  for (polys->InitTraversal(); polys->GetNextCell(n, ids);) {
    corners.assign(ids, ids + n);
    std::reverse(corners.begin(), corners.end());
    reversed->InsertNextCell(n, corners.data());
  }
  data->SetPolys(reversed);
}

// The clean step; mergeTolerance is relative to the bounding box's diagonal.
vtkSmartPointer<vtkPolyData> CleanStep(vtkPolyData* data, double mergeTolerance) {
  auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
  ConfigureCleanStep(clean);
  // The tolerance is set after ConfigureCleanStep, so this value is the one used.
  clean->SetTolerance(mergeTolerance);
  clean->SetInputData(data);
  clean->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->ShallowCopy(clean->GetOutput());
  return out;
}

// The end of Poisson and Hoppe: clean, reversed winding, nearest colours, replace on success only.
bool ReplaceByReconstruction(vtkPolyData* reconstruction, double mergeTolerance) {
  vtkSmartPointer<vtkPolyData> cleaned = CleanStep(reconstruction, mergeTolerance);
  // An empty or failed reconstruction returns false before the model is touched.
  if (!HasSurface(cleaned)) return false;
  ReverseWinding(cleaned);
  const bool colors = gVertexColors != nullptr;
  // Colours come from the old vertices, which must happen before the rebuild replaces gVertices.
  if (colors) ColorByNearestPoint(cleaned, gVertices, gVertexColors, gVertexCount);
  RebuildOptions options;
  options.colors = colors ? RebuildColors::FromResult : RebuildColors::None;
  options.pointsToggleOff = true;
  return ReplaceModelByRebuild(cleaned, options);
}

vtkSmartPointer<vtkPolyData> ModelPointsOnly(bool withColors) {
  vtkSmartPointer<vtkPolyData> input;
  ConvertArraysToPolyData(gVertices, nullptr, withColors ? gVertexColors : nullptr, gVertexCount, 0, input);
  return input;
}

// Removes the listed patches (indices in any order) by moving the later records down.
void RemovePatches(std::vector<int> drop) {
  // Sorting and removing duplicates lets next walk the list in step with read. For example,
  // dropping {3, 1, 3} from 5 patches leaves records 0, 2 and 4 in slots 0 to 2 and sets the count
  // to 3.
  std::sort(drop.begin(), drop.end());
  drop.erase(std::unique(drop.begin(), drop.end()), drop.end());
  int write = 0;
  std::size_t next = 0;
  for (int read = 0; read < gPatchCount; ++read) {
    if (next < drop.size() && drop[next] == read) {
      ++next;
      continue;
    }
    // Records are swapped rather than overwritten, so the dropped ones end up in slots beyond the
    // new count.
    if (write != read) SwapPatchRecords(gScanPatches[write], gScanPatches[read]);
    ++write;
  }
  gPatchCount = write;
}

}  // namespace

// Each result point takes the RGB colour of the nearest of count given points, and alpha is
// dropped. A locator answer out of range gives grey. The array becomes the active scalars and
// replaces any that were there.
void ColorByNearestPoint(vtkPolyData* result, const Float3* points, const ColorRGBA* colors, int count) {
  if (!result || !points || !colors || count <= 0) return;
  vtkSmartPointer<vtkPolyData> input;
  // If the lookup set cannot be built, the result keeps its old scalars.
  if (!ConvertArraysToPolyData(points, nullptr, nullptr, count, 0, input)) return;
  auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
  locator->SetDataSet(input);
  locator->BuildLocator();
  const vtkIdType n = result->GetNumberOfPoints();
  auto array = vtkSmartPointer<vtkFloatArray>::New();
  array->SetName("Colors");
  array->SetNumberOfComponents(3);
  array->SetNumberOfTuples(n);
  double p[3];
  for (vtkIdType i = 0; i < n; ++i) {
    result->GetPoint(i, p);
    const vtkIdType nearest = locator->FindClosestPoint(p);
    const ColorRGBA c = (nearest >= 0 && nearest < count) ? colors[nearest] : ColorRGBA{0.6f, 0.6f, 0.6f, 1.0f};
    const float rgb[3] = {c.r, c.g, c.b};
    array->SetTypedTuple(i, rgb);
  }
  result->GetPointData()->SetScalars(array);
}

bool RunPclCommand(int* busyFlag, const std::function<bool()>& work) {
  // The lambda holds work by reference, which is valid because the lambda runs within this call.
  // Any exception is reported and turned into false.
  auto guarded = [&work]() -> bool {
    try {
      return RunWithRoomToUnwind(work);
    } catch (const std::exception& e) {
      ReportProcessingFailure(e.what());
    } catch (...) {
      ReportProcessingFailure(nullptr);
    }
    return false;
  };
  // Without a busy flag the work runs directly, without the frame.
  if (busyFlag) return RunBusyFrame(*busyFlag, guarded);
  return guarded();
}

// ---- smoothing ---------------------------------------------------------------------------------------

bool SurfelSmoothModel(float searchRadius, float scale) {
  if (!gVertices || gVertexCount < 1) return false;
  std::vector<Float3> smoothed;
  SurfelSmoothPoints(gVertices, gVertexCount, searchRadius, scale, gNormalEstimationThreads, &smoothed);
  // An empty result means the smoothing gave up, and the model is left as it was. Points that
  // could not be smoothed keep their old positions, and the call still succeeds.
  if (smoothed.empty()) return false;
  WriteModelPositions(smoothed);
  return true;
}

// The feature setting comes from gTriangulate2DPreserveFeatures. The result is copied straight
// into gVertices without the normal or view refresh that WriteModelPositions performs.
int RefineVerticesMovingLeastSquares(double searchRadius) {
  if (!gVertices || gVertexCount < 3) return 0;
  std::vector<Float3> smoothed;
  const int fitted =
      MlsSmoothPoints(gVertices, gVertexCount, searchRadius, gTriangulate2DPreserveFeatures != 0, &smoothed,
                      gNormalEstimationThreads);
  // Fewer than 3 fitted points leaves the model unchanged and returns 0.
  if (fitted < 3 || static_cast<long long>(smoothed.size()) != gVertexCount) return 0;
  std::copy(smoothed.begin(), smoothed.end(), gVertices);
  return 1;
}

bool RefineSmoothModel(float searchRadius, int preserveFeatures) {
  if (!gVertices || gVertexCount < 3) return false;
  const bool fit = preserveFeatures != 0;
  std::vector<Float3> smoothed;
  // Without patches, the model's own vertices are smoothed as one cloud.
  if (gPatchCount < 1 || !gScanPatches) {
    if (MlsSmoothPoints(gVertices, gVertexCount, searchRadius, fit, &smoothed, gNormalEstimationThreads) < 3)
      return false;
    WriteModelPositions(smoothed);
    return true;
  }

  vtkSmartPointer<vtkPolyData> joined;
  // For a mesh with more than one triangle, each patch mesh is smoothed separately. A patch whose
  // fit fails keeps its old mesh.
  if (gTriangles && gTriangleCount > 1) {
    vtkPolyData* first = PatchMesh(gScanPatches[0]);
    if (!first || first->GetNumberOfPoints() < 1) return false;
    for (int p = 0; p < gPatchCount; ++p) {
      vtkPolyData* mesh = PatchMesh(gScanPatches[p]);
      const std::vector<Float3> points = PolyDataPoints(mesh);
      if (points.empty()) continue;
      if (MlsSmoothPoints(points.data(), static_cast<int>(points.size()), searchRadius, fit, &smoothed,
                          gNormalEstimationThreads) < 1)
        continue;
      auto moved = vtkSmartPointer<vtkPolyData>::New();
      // The mesh is deep-copied so the old mesh object is not changed by the smoothing.
      moved->DeepCopy(mesh);
      SetPolyDataPointsFromArray(smoothed.data(), static_cast<int>(smoothed.size()), moved);
      gScanPatches[p].polyData = moved;
      SetPatchMesh(gScanPatches[p], moved);
    }
    joined = JoinPatchMeshes();
  } else if (gTriangleCount == 0) {
    vtkPolyData* first = gScanPatches[0].polyData;
    if (!first || first->GetNumberOfPoints() < 1) return false;
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    for (int p = 0; p < gPatchCount; ++p) {
      vtkPolyData* data = gScanPatches[p].polyData;
      const std::vector<Float3> points = PolyDataPoints(data);
      if (points.empty()) continue;
      if (MlsSmoothPoints(points.data(), static_cast<int>(points.size()), searchRadius, fit, &smoothed,
                          gNormalEstimationThreads) >= 1)
        SetPolyDataPointsFromArray(smoothed.data(), static_cast<int>(smoothed.size()), data);
      // Every non-empty patch is appended, whether or not its smoothing succeeded.
      append->AddInputData(data);
    }
    if (append->GetNumberOfInputConnections(0) == 0) return false;
    append->Update();
    joined = append->GetOutput();
  } else {
    // A model with exactly one triangle, or a negative count, falls here and changes nothing.
    return false;
  }
  if (!joined || joined->GetNumberOfPoints() < 3) return false;
  // The model holds the joined patches: only the positions move. Otherwise it is rebuilt from them.
  if (joined->GetNumberOfPoints() == gVertexCount) {
    WriteModelPositions(PolyDataPoints(joined));
    return true;
  }
  RebuildOptions options;
  options.colors = RebuildColors::FromResult;
  return ReplaceModelKeepingPatches(joined, options);
}

// ---- registration ------------------------------------------------------------------------------------

namespace {

// A registration that rests on fewer than this share of the cloud's points (two clouds further apart
// than "Corresponding Dist", touching in a few places) converges where it started.
constexpr int kFewPairsShare = 10;  // one in ten

// The registration's report on one cloud (patch is 0-based, told 1-based); empty when there is nothing
// to say.
std::string RegistrationReport(int patch, int patchCount, int points, const IcpResult& result,
                               const IcpSettings& settings) {
  const char* const raise = "Raise Corresponding Dist to about the distance between the clouds.";
  // snprintf cuts any message longer than the buffer. Each message ends in a newline so the
  // reports can be joined.
  char text[600];
  if (result.outcome == IcpOutcome::NoCorrespondences)
    std::snprintf(text, sizeof text,
                  "Point cloud %d of %d was not moved: fewer than 3 of its points lie within the Corresponding Dist "
                  "(%g) of the points it is registered to. %s\n",
                  patch + 1, patchCount, settings.maxCorrespondenceDistance, raise);
  else if (result.outcome == IcpOutcome::NotConverged)
    std::snprintf(text, sizeof text,
                  "Point cloud %d of %d was not moved: the registration did not converge within %d iterations.\n",
                  patch + 1, patchCount, settings.maxIterations);
  else if (static_cast<long long>(result.pairedPoints) * kFewPairsShare < points)
    std::snprintf(text, sizeof text,
                  "Point cloud %d of %d may not be aligned: only %d of its %d points lie within the Corresponding "
                  "Dist (%g) of the points it is registered to, and the registration rests on them. %s\n",
                  patch + 1, patchCount, result.pairedPoints, points, settings.maxCorrespondenceDistance, raise);
  else
    return std::string();
  return text;
}

// The registered points of all patches into the model: a mesh keeps its triangles, a point set its
// colours; fewer than 3 points change nothing.
void PutRegisteredPointsInModel(const std::vector<Float3>& accumulated) {
  // The upper bound keeps the count within int, since n is an int.
  if (accumulated.size() < 3 || accumulated.size() > 0x7fffffffu) return;
  const int n = static_cast<int>(accumulated.size());

  if (gTriangleCount > 0) {
    // The old triangles over the aligned points; a triangle naming a point beyond them is dropped.
    std::vector<Int3> triangles;
    if (gTriangles)
      for (int t = 0; t < gTriangleCount; ++t) {
        const Int3& tri = gTriangles[t];
        // For example, with n = 100 the triangle (5, 99, 100) is dropped, because index 100 lies
        // beyond the aligned points.
        if (tri.v0 >= 0 && tri.v1 >= 0 && tri.v2 >= 0 && tri.v0 < n && tri.v1 < n && tri.v2 < n)
          triangles.push_back(tri);
      }
    vtkSmartPointer<vtkPolyData> mesh;
    if (!ConvertArraysToPolyData(accumulated.data(), triangles.data(), nullptr, n,
                                 static_cast<int>(triangles.size()), mesh))
      return;
    // The points toggle is switched on only after a successful replacement.
    if (ReplaceModelKeepingPatches(mesh, RebuildOptions{})) SetViewToggle(kTogglePoints, true);
    return;
  }

  if (n <= gVertexCount && gVertices) {
    // The usual case: the model is the patches' point set; the colours stay with their points.
    std::copy(accumulated.begin(), accumulated.end(), gVertices);
    // The count may shrink, and gBaseVertexCount is clamped so it never exceeds it.
    gVertexCount = n;
    gBaseVertexCount = std::min(gBaseVertexCount, gVertexCount);
    UpdateModelBoundingBox();
    RefreshView(ViewRefresh::Positions, gVertexCount);
    RequestViewRedraw();
    return;
  }
  // More points than the model's arrays hold: a new point set, old colours on the first points.
  std::vector<ColorRGBA> colors;
  if (gVertexColors) {
    colors.assign(accumulated.size(), ColorRGBA{0.6f, 0.6f, 0.6f, 1.0f});
    // Only the first min(old count, n) points take the old colours, and the rest stay grey.
    std::copy(gVertexColors, gVertexColors + std::min(gVertexCount, n), colors.begin());
  }
  RebuildOptions options;
  options.colors = RebuildColors::FromResult;
  ReplaceModelKeepingPatches(PointSet(accumulated, colors), options);
}

}  // namespace

// Patch 0 is the fixed reference. Each later patch is aligned either to the aligned points of the
// patch before it (incremental) or to every point gathered so far. With three incremental patches,
// patch 1 aligns to patch 0 and patch 2 to the aligned patch 1. The count of converged patches is
// returned.
int RegisterPointCloudsICP(int incremental, const IcpSettings& settings) {
  if (gPatchCount < 2 || !gScanPatches) return 0;
  std::vector<Float3> accumulated = PolyDataPoints(gScanPatches[0].polyData);
  std::vector<Float3> previous = accumulated;
  std::vector<Float3> aligned;
  float matrix[16];
  int count = 0;
  std::string report;
  for (int i = 1; i < gPatchCount; ++i) {
    vtkPolyData* data = gScanPatches[i].polyData;
    const std::vector<Float3> source = PolyDataPoints(data);
    // An empty patch is skipped entirely. It adds no points and does not become previous.
    if (source.empty()) continue;
    const IcpResult result =
        AlignPointsICP(source, incremental ? previous : accumulated, settings, matrix, &aligned);
    if (result.outcome == IcpOutcome::Converged) {
      SetPolyDataPointsFromArray(aligned.data(), static_cast<int>(aligned.size()), data);
      ++count;
    } else {
      // A registration that stopped short is no alignment: the cloud stays where it was.
      aligned = source;
    }
    report += RegistrationReport(i, gPatchCount, static_cast<int>(source.size()), result, settings);
    // Unmoved clouds are gathered too, so the model receives the points of every non-empty patch
    // in patch order.
    accumulated.insert(accumulated.end(), aligned.begin(), aligned.end());
    previous = aligned;
  }
  // The model is rewritten even when no patch converged.
  PutRegisteredPointsInModel(accumulated);
  if (!report.empty()) {
    // The trailing newline of the last report is dropped before the message is shown.
    report.pop_back();
    ShowMessageBox(report, "Warning", MessageIcon::Warning);
  }
  return count;
}

// ---- cleaning filters --------------------------------------------------------------------------------

namespace {

CleaningOutcome FilterModelMesh(const CleaningFilterSettings& settings) {
  // Filtered vertices are removed through the triangles that use them. When no triangle uses them,
  // the model is left alone and the outcome is Declined.
  const std::vector<int> removed = FindFilteredOutVertices(gVertices, gVertexCount, settings);
  if (removed.empty()) return CleaningOutcome::Nothing;
  gPickedTriangleCount = 0;
  const std::vector<int> triangles = FindTrianglesOfVertices(removed.data(), static_cast<int>(removed.size()));
  if (triangles.empty()) return CleaningOutcome::Declined;
  // A failed deletion counts as Nothing, not as a change.
  if (!DeleteModelTriangles(triangles)) return CleaningOutcome::Nothing;
  gFilteredTriangleCount = static_cast<int>(triangles.size());
  RefreshView(ViewRefresh::ModelRebuilt);
  if (gVertexColors) RefreshView(ViewRefresh::ColorsRebuilt, gVertexCount);
  RequestViewRedraw();
  return CleaningOutcome::Changed;
}

CleaningOutcome FilterModelPoints(const CleaningFilterSettings& settings) {
  std::vector<Float3> points;
  std::vector<ColorRGBA> colors;
  const int kept = FilterColoredPoints(gVertices, gVertexColors, gVertexCount, settings, &points, &colors);
  // No survivors leaves the model untouched.
  if (kept <= 0) return CleaningOutcome::EmptyResultKept;
  // More points than the arrays hold cannot be written in place, so a new point set replaces the
  // model.
  if (kept > gVertexCount) {
    RebuildOptions options;
    options.colors = RebuildColors::FromResult;
    return ReplaceModelKeepingPatches(PointSet(points, colors), options) ? CleaningOutcome::Changed
                                                                          : CleaningOutcome::Nothing;
  }
  // The survivors overwrite the arrays from the front; the count only shrinks.
  std::copy(points.begin(), points.end(), gVertices);
  if (gVertexColors && colors.size() == points.size()) std::copy(colors.begin(), colors.end(), gVertexColors);
  gVertexCount = kept;
  gBaseVertexCount = std::min(gBaseVertexCount, gVertexCount);
  // Writing in place reorders the vertices, so the adjacency is marked stale.
  gVertexAdjacencyStale = 1;
  UpdateModelBoundingBox();
  RefreshView(ViewRefresh::Positions, gVertexCount);
  if (gVertexColors) RefreshView(ViewRefresh::Colors, gVertexCount);
  RequestViewRedraw();
  return CleaningOutcome::Changed;
}

CleaningOutcome FilterPatchMeshes(const CleaningFilterSettings& settings) {
  vtkPolyData* first = PatchMesh(gScanPatches[0]);
  // The first patch must have a mesh with polygons, or no patch is filtered.
  if (!first || first->GetNumberOfPoints() < 1 || first->GetNumberOfPolys() < 1) return CleaningOutcome::Nothing;
  gPickedTriangleCount = 0;
  const PatchesBefore before;
  int total = 0;
  for (int p = 0; p < gPatchCount; ++p) {
    vtkPolyData* mesh = PatchMesh(gScanPatches[p]);
    const std::vector<Float3> points = PolyDataPoints(mesh);
    const std::vector<int> removed = FindFilteredOutVertices(points.data(), static_cast<int>(points.size()), settings);
    if (removed.empty()) continue;
    const std::vector<int> triangles =
        FindPolyDataTrianglesOfVertices(removed.data(), static_cast<int>(removed.size()), mesh);
    if (triangles.empty()) continue;
    auto edited = vtkSmartPointer<vtkPolyData>::New();
    // Cells are deleted from a copy, so the snapshot taken above still holds the untouched mesh.
    edited->DeepCopy(mesh);
    DeletePolyDataCells(edited, triangles.data(), static_cast<int>(triangles.size()));
    gScanPatches[p].polyData = edited;
    SetPatchMesh(gScanPatches[p], edited);
    total += static_cast<int>(triangles.size());
  }
  if (total == 0) return CleaningOutcome::Nothing;
  vtkSmartPointer<vtkPolyData> joined = JoinPatchMeshes();
  // If every triangle was deleted, the patches are put back and the model is kept.
  if (!HasSurface(joined)) {
    before.Restore();
    return CleaningOutcome::EmptyResultKept;
  }
  RebuildOptions options;
  options.colors = gVertexColors ? RebuildColors::FromResult : RebuildColors::None;
  if (!ReplaceModelKeepingPatches(joined, options)) {
    before.Restore();
    return CleaningOutcome::Nothing;
  }
  gFilteredTriangleCount = total;
  return CleaningOutcome::Changed;
}

// A patch keeps its place only with more than 9 survivors. One with 9 or fewer survivors is
// removed after a successful rebuild. A patch with 2 or fewer points is skipped and never removed.
CleaningOutcome FilterPatchPoints(const CleaningFilterSettings& settings) {
  // Every patch's result first: nothing changes unless some points survive.
  struct Result {
    int patch;
    std::vector<Float3> points;
    std::vector<ColorRGBA> colors;
    bool hadColors;
  };
  std::vector<Result> results;
  std::vector<int> drop;
  long long survivors = 0;
  for (int p = 0; p < gPatchCount; ++p) {
    vtkPolyData* data = gScanPatches[p].polyData;
    if (!data || data->GetNumberOfPoints() <= 2) continue;
    const std::vector<Float3> points = PolyDataPoints(data);
    const std::vector<ColorRGBA> colors = PolyDataColors(data);
    Result r{p, {}, {}, !colors.empty()};
    FilterColoredPoints(points.data(), colors.empty() ? nullptr : colors.data(), static_cast<int>(points.size()),
                        settings, &r.points, r.hadColors ? &r.colors : nullptr);
    if (r.points.size() > 9)
      survivors += static_cast<long long>(r.points.size());
    else
      drop.push_back(p);
    results.push_back(std::move(r));
  }
  // Nothing means no patch was examined. EmptyResultKept means patches were examined but none kept
  // any points.
  if (survivors == 0) return results.empty() ? CleaningOutcome::Nothing : CleaningOutcome::EmptyResultKept;

  bool anyColors = false;
  for (const Result& r : results) anyColors = anyColors || r.hadColors;
  std::vector<Float3> points;
  std::vector<ColorRGBA> colors;
  // The snapshot is taken before the first patch is rewritten, so Restore undoes every rewrite
  // below.
  const PatchesBefore before;
  for (Result& r : results) {
    vtkSmartPointer<vtkPolyData> updated = PointSet(r.points, r.colors);
    // Every examined patch gets its filtered points, including those about to be dropped, but only
    // the larger ones feed the model.
    gScanPatches[r.patch].polyData = updated;
    if (r.points.size() <= 9) continue;
    points.insert(points.end(), r.points.begin(), r.points.end());
    // Patches without colours are padded with grey once any patch has colours, keeping one colour
    // per point.
    if (anyColors) {
      if (r.hadColors)
        colors.insert(colors.end(), r.colors.begin(), r.colors.end());
      else
        colors.insert(colors.end(), r.points.size(), ColorRGBA{0.6f, 0.6f, 0.6f, 1.0f});
    }
  }
  RebuildOptions options;
  options.colors = RebuildColors::FromResult;
  if (!ReplaceModelKeepingPatches(PointSet(points, colors), options)) {
    before.Restore();
    return CleaningOutcome::Nothing;
  }
  // Patches are removed only after the model has accepted the result, so a refusal restores a
  // complete patch list.
  RemovePatches(drop);
  return CleaningOutcome::Changed;
}

}  // namespace

CleaningOutcome ApplyCleaningFilters(const CleaningFilterSettings& settings) {
  // Without patches, the model's own arrays are filtered: as a mesh when it has triangles,
  // otherwise as points.
  if (gPatchCount < 1 || !gScanPatches) {
    if (!gVertices || gVertexCount < 3) return CleaningOutcome::Nothing;
    if (ModelIsMesh()) return FilterModelMesh(settings);
    return FilterModelPoints(settings);
  }
  if (!gScanPatches[0].polyData || !gScanPatches[0].polyData->GetPoints()) return CleaningOutcome::Nothing;
  // With patches, the model's triangle count decides between filtering the patch meshes and
  // filtering the patch points.
  if (gTriangleCount > 0) return FilterPatchMeshes(settings);
  return FilterPatchPoints(settings);
}

// ---- reconstruction ----------------------------------------------------------------------------------

bool GreedyTriangulateModel(const GreedySettings& settings) {
  if (gPatchCount >= 1 && gScanPatches) {
    if (!gScanPatches[0].polyData || !gScanPatches[0].polyData->GetPoints()) return false;
    for (int p = 0; p < gPatchCount; ++p) {
      ScanPatch& patch = gScanPatches[p];
      if (!patch.polyData || patch.polyData->GetNumberOfPoints() < 3) continue;
      // Triangulated in the patch's own frame, then mapped back.
      auto inverse = vtkSmartPointer<vtkTransform>::New();
      // Without a patch transform, the inverse stays the identity.
      if (patch.transform) inverse->SetInput(patch.transform);
      inverse->Inverse();
      inverse->Update();
      auto toPatch = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
      toPatch->SetInputData(patch.polyData);
      toPatch->SetTransform(inverse);
      toPatch->Update();
      vtkSmartPointer<vtkPolyData> mesh;
      // A patch whose triangulation fails keeps its previous mesh, and the loop moves on.
      if (!TriangulateGreedyProjection(toPatch->GetOutput(), settings, &mesh, gNormalEstimationThreads))
        continue;
      auto toModel = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
      toModel->SetInputData(mesh);
      // Mapping back uses the patch transform itself, or the identity when the patch has none.
      toModel->SetTransform(patch.transform ? patch.transform.Get() : inverse->GetLinearInverse());
      toModel->Update();
      auto mapped = vtkSmartPointer<vtkPolyData>::New();
      mapped->ShallowCopy(toModel->GetOutput());
      // Only the patch mesh changes, and the patch's poly data keeps the points.
      SetPatchMesh(patch, mapped);
    }
    vtkSmartPointer<vtkPolyData> joined = JoinPatchMeshes();
    if (!HasSurface(joined)) return false;
    RebuildOptions options;
    options.colors = RebuildColors::FromResult;
    options.pointsToggleOff = true;
    return ReplaceModelKeepingPatches(joined, options);
  }
  // Two vertices pass here, but the triangulation itself refuses fewer than 3.
  if (!gVertices || gVertexCount < 2) return false;
  const bool colors = gVertexColors != nullptr;
  vtkSmartPointer<vtkPolyData> input = ModelPointsOnly(colors);
  vtkSmartPointer<vtkPolyData> mesh;
  if (!input || !TriangulateGreedyProjection(input, settings, &mesh, gNormalEstimationThreads)) return false;
  RebuildOptions options;
  options.colors = colors ? RebuildColors::FromResult : RebuildColors::None;
  options.pointsToggleOff = true;
  // With no patches, the model is rebuilt directly, since there is no patch count to keep.
  return ReplaceModelByRebuild(mesh, options);
}

bool PoissonReconstructModel(int kSearch, float depth, float solverDivide, float isoDivide) {
  if (!gVertices || gVertexCount <= 1) return false;
  // The reconstruction gets no colours. ReplaceByReconstruction gives them back from the nearest
  // model vertex.
  vtkSmartPointer<vtkPolyData> input = ModelPointsOnly(false);
  if (!input) return false;
  vtkSmartPointer<vtkPolyData> out;
  ReconstructPoisson(input, kSearch, depth, solverDivide, isoDivide, &out, gNormalEstimationThreads);
  // A tolerance of 0 makes the clean step merge only exactly coincident points.
  return ReplaceByReconstruction(out, 0.0);
}

bool MarchingCubesReconstructModel(int gridResolution) {
  if (!gVertices || gVertexCount <= 1) return false;
  vtkSmartPointer<vtkPolyData> input = ModelPointsOnly(false);
  if (!input) return false;
  vtkSmartPointer<vtkPolyData> out;
  ReconstructMarchingCubesHoppe(input, gridResolution, &out, gNormalEstimationThreads);
  // Each cube computes the corners it shares with its neighbours on its own, a few units in the last
  // place apart: merged exactly, every triangle would stay loose. A cell is at least 1/1000 of the box.
  return ReplaceByReconstruction(out, 1e-6);
}
