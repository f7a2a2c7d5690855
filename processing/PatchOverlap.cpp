/*
 * Removes or averages the overlap between two point sets. Every entry point copies its points into
 * LabelledPoints and hands them to ResolveLabelled, which builds a point locator on B, keeps the
 * points of A with no B point within radius and, when averaging, turns single-neighbour pairs into
 * midpoints appended to B. RemoveOverlappingPoints and MergeOverlappingPoints wrap it for raw
 * arrays, ResolveOverlapBetweenParts runs it on the model's base and appended vertices and
 * rewrites the model's globals, and ResolveOverlapBetweenClouds runs it on two vtkPolyData clouds.
 * MergePatchClouds folds the patches in one by one, carrying patch labels so the installed model
 * can be coloured per patch.
 */
#include "processing/PatchOverlap.h"

#include <vtkIdList.h>
#include <vtkPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

#include "app/model/Backup.h"
#include "app/model/ScanPatch.h"
#include "app/model/VtkConversions.h"
#include "app/seam/UserInterface.h"
#include "app/seam/ViewHooks.h"
#include "app/model/RenderFlags.h"
#include "processing/PatchTools.h"
#include "processing/ProcessingFrame.h"

namespace {

// A point set with a label per point (the patch it came from); labels may be left empty.
struct LabelledPoints {
  std::vector<Float3> points;
  // Either empty or one entry per point at the same index; ResolveLabelled carries labels through
  // only when A has them and B has one per point.
  std::vector<int> labels;
};

// Builds a point locator over a float copy of B's countB points; holder receives the vtkPolyData
// the locator searches, and ResolveLabelled keeps it alive while it uses the locator.
vtkSmartPointer<vtkPointLocator> LocatorOn(const Float3* B, int countB, vtkSmartPointer<vtkPolyData>* holder) {
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToFloat();
  points->SetNumberOfPoints(countB);
  for (int i = 0; i < countB; ++i) points->SetPoint(i, B[i].x, B[i].y, B[i].z);
  *holder = vtkSmartPointer<vtkPolyData>::New();
  (*holder)->SetPoints(points);
  auto locator = vtkSmartPointer<vtkPointLocator>::New();
  locator->SetDataSet(*holder);
  locator->BuildLocator();
  return locator;
}

// The ids of B within radius of a (distance at most radius).
void Neighbours(vtkPointLocator* locator, int countB, double radius, const Float3& a, vtkIdList* ids) {
  // Reset first, so an empty B returns an empty list and every point of A then counts as having no
  // neighbour.
  ids->Reset();
  if (countB <= 0) return;
  const double x[3] = {a.x, a.y, a.z};
  locator->FindPointsWithinRadius(radius, x, ids);
}

// The worker on labelled sets: A keeps its points without neighbours; with average, pairs
// of one neighbour become midpoints at the end of B (with the partner's label).
void ResolveLabelled(double radius, bool average, const LabelledPoints& A, LabelledPoints* B, LabelledPoints* keptA) {
  const int countA = static_cast<int>(A.points.size());
  const int countB = static_cast<int>(B->points.size());
  // Without labels on both sides, keptA and the midpoints get no labels at all.
  const bool labelled = !A.labels.empty() && B->labels.size() == B->points.size();
  vtkSmartPointer<vtkPolyData> holder;
  auto locator = LocatorOn(B->points.data(), countB, &holder);
  auto ids = vtkSmartPointer<vtkIdList>::New();
  std::vector<int> partners;
  std::vector<Float3> midpoints;
  std::vector<int> midpointLabels;
  keptA->points.clear();
  keptA->labels.clear();
  // Each point of A falls into one case: no neighbour, kept; exactly one neighbour with average
  // on, replaced by a midpoint; anything else (one neighbour without average, or two or more),
  // dropped.
  for (int i = 0; i < countA; ++i) {
    Neighbours(locator, countB, radius, A.points[i], ids);
    const vtkIdType found = ids->GetNumberOfIds();
    if (found == 0) {
      keptA->points.push_back(A.points[i]);
      if (labelled) keptA->labels.push_back(A.labels[i]);
    } else if (found == 1 && average) {
      // The midpoint takes B's label, so among merged patches it counts as part of the partner's
      // patch.
      const int m = static_cast<int>(ids->GetId(0));
      partners.push_back(m);
      const Float3& a = A.points[i];
      const Float3& b = B->points[m];
      midpoints.push_back(Float3{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2});
      if (labelled) midpointLabels.push_back(B->labels[m]);
    }
  }
  // With no midpoints B is left exactly as it was.
  if (midpoints.empty()) return;
  // Several A points can share one partner: its id is removed once, but each of their midpoints is
  // appended. Example: A points 3 and 7 both have only B point 5 as neighbour; B loses point 5
  // once and gains two midpoints.
  std::sort(partners.begin(), partners.end());
  partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
  // Erasing from the highest id down keeps the ids still to be erased valid.
  for (auto it = partners.rbegin(); it != partners.rend(); ++it) {
    B->points.erase(B->points.begin() + *it);
    if (labelled) B->labels.erase(B->labels.begin() + *it);
  }
  B->points.insert(B->points.end(), midpoints.begin(), midpoints.end());
  if (labelled) B->labels.insert(B->labels.end(), midpointLabels.begin(), midpointLabels.end());
}

LabelledPoints ReadCloud(vtkPolyData* data, int label) {
  LabelledPoints cloud;
  // A null data gives an empty cloud.
  const vtkIdType n = data ? data->GetNumberOfPoints() : 0;
  cloud.points.resize(n);
  if (n > 0) ConvertVtkPointsToArray(data->GetPoints(), cloud.points.data());
  // A negative label leaves labels empty, so the cloud counts as unlabelled.
  if (label >= 0) cloud.labels.assign(n, label);
  return cloud;
}

vtkSmartPointer<vtkPolyData> CloudPolyData(const std::vector<Float3>& points) {
  vtkSmartPointer<vtkPolyData> data;
  // If the conversion leaves data null, an empty vtkPolyData is returned instead, so callers
  // always get an object.
  ConvertArraysToPolyData(points.data(), nullptr, nullptr, static_cast<int>(points.size()), 0, data);
  if (!data) data = vtkSmartPointer<vtkPolyData>::New();
  return data;
}

}  // namespace

bool RemoveOverlappingPoints(double radius, const Float3* A, const Float3* B, int countA, int countB, Float3* out,
                             int* outCount) {
  try {
    LabelledPoints a, b, kept;
    // Negative counts are treated as zero. The inputs are copied before any result is written,
    // which is what lets out be A.
    a.points.assign(A, A + std::max(countA, 0));
    b.points.assign(B, B + std::max(countB, 0));
    ResolveLabelled(radius, false, a, &b, &kept);
    *outCount = static_cast<int>(kept.points.size());
    // With nothing kept, out is not touched.
    if (*outCount > 0) std::copy(kept.points.begin(), kept.points.end(), out);
    return true;
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
  }
  return false;
}

bool MergeOverlappingPoints(double radius, const Float3* A, Float3* B, int countA, int countB, Float3* out,
                            int* outCountA, int* outCountB) {
  try {
    LabelledPoints a, b, kept;
    a.points.assign(A, A + std::max(countA, 0));
    b.points.assign(B, B + std::max(countB, 0));
    ResolveLabelled(radius, true, a, &b, &kept);
    *outCountB = static_cast<int>(b.points.size());
    // B is rewritten in place with its survivors followed by the midpoints; its count can grow by
    // up to countA.
    std::copy(b.points.begin(), b.points.end(), B);
    *outCountA = static_cast<int>(kept.points.size());
    if (*outCountA > 0) std::copy(kept.points.begin(), kept.points.end(), out);
    return true;
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
  }
  return false;
}

bool ResolveOverlapBetweenParts(double radius, bool average) {
  // Without vertices the result is false and no message is shown.
  if (!gVertices || gVertexCount <= 0) return false;
  if (gTriangles || gTriangleCount > 0) {
    // Triangles would go on indexing vertices that the command removes.
    ShowMessageBox("Overlap removal works on point clouds only; this model has triangles.", "Information",
                   MessageIcon::Information);
    return false;
  }
  // The base count is clamped into 0..gVertexCount, so the appended part is never negative.
  const int base = std::clamp(gBaseVertexCount, 0, gVertexCount);
  const int appended = gVertexCount - base;
  // Each buffer has room for the whole model, which gives B the countA + countB room that
  // MergeOverlappingPoints needs.
  std::unique_ptr<Float3[]> first(NewModelArray<Float3>(gVertexCount));
  std::unique_ptr<Float3[]> second(NewModelArray<Float3>(gVertexCount));
  if (!first || !second) {
    ReportOutOfMemory(0, true);
    return false;
  }
  SplitOriginalAndAppendedVertices(first.get(), second.get());
  Float3* A = first.get();
  Float3* B = second.get();
  int countA = base, countB = appended;
  // The smaller part becomes A, the one that loses points. Example: 1000 base and 400 appended
  // vertices make the appended part A; its kept points go first in the join and become the new
  // base.
  if (appended < base) {
    std::swap(A, B);
    std::swap(countA, countB);
  }
  int keptA = 0, newB = countB;
  // The results overwrite A's buffer (out is A) and, when averaging, B's.
  const bool done = average ? MergeOverlappingPoints(radius, A, B, countA, countB, A, &keptA, &newB)
                            : RemoveOverlappingPoints(radius, A, B, countA, countB, A, &keptA);
  if (!done) return false;
  // Drawing is switched off while the vertex arrays and counts are rewritten and back on once the
  // view has been refreshed.
  gRenderFlags.drawModel = 0;
  JoinOriginalAndAppendedVertices(A, B, keptA, newB);
  // The kept points of A now form the base part, B's points with any midpoints the appended part.
  gBaseVertexCount = keptA;
  gVertexCount = keptA + newB;
  if (gVertices) RefreshView(ViewRefresh::Positions, gVertexCount);
  RefreshView(ViewRefresh::Colors, gVertexCount);
  gRenderFlags.drawModel = 1;
  RequestViewRedraw();
  return true;
}

bool ResolveOverlapBetweenClouds(double radius, bool average, vtkSmartPointer<vtkPolyData> P,
                                 vtkSmartPointer<vtkPolyData> Q, vtkSmartPointer<vtkPolyData>* reducedA,
                                 vtkSmartPointer<vtkPolyData>* leftB, vtkSmartPointer<vtkPolyData>* unionOut) {
  // -1 leaves both clouds unlabelled; the three outputs are always set and the result is always
  // true.
  LabelledPoints p = ReadCloud(P, -1), q = ReadCloud(Q, -1), kept;
  const bool pIsA = p.points.size() <= q.points.size();
  LabelledPoints& A = pIsA ? p : q;
  LabelledPoints& B = pIsA ? q : p;
  ResolveLabelled(radius, average, A, &B, &kept);
  std::vector<Float3> all(kept.points);
  all.insert(all.end(), B.points.begin(), B.points.end());
  *reducedA = CloudPolyData(kept.points);
  *leftB = CloudPolyData(B.points);
  *unionOut = CloudPolyData(all);
  return true;
}

bool MergePatchClouds(double radius, bool average) {
  if (gPatchCount < 2 || !PatchRecordsExist(gPatchCount)) return false;
  LabelledPoints merged;
  try {
    // The first pass resolves patches 0 and 1; each later pass resolves patch i against the union
    // of all before it, always reducing the smaller set as A.
    for (int i = 1; i < gPatchCount; ++i) {
      LabelledPoints A, B, keptA;
      if (i == 1) {
        const bool zeroSmaller = PatchPointCount(0) <= PatchPointCount(1);
        const int a = zeroSmaller ? 0 : 1, b = zeroSmaller ? 1 : 0;
        A = ReadCloud(PatchPoints(a), a);
        B = ReadCloud(PatchPoints(b), b);
        ResolveLabelled(radius, average, A, &B, &keptA);
        // Each patch's own polyData is replaced by what is left of it in this pass.
        gScanPatches[a].polyData = CloudPolyData(keptA.points);
        gScanPatches[b].polyData = CloudPolyData(B.points);
      } else {
        LabelledPoints patch = ReadCloud(PatchPoints(i), i);
        // When the union is smaller it is reduced and the patch keeps its points plus any
        // midpoints; otherwise, equal sizes included, the patch is reduced.
        if (merged.points.size() < patch.points.size()) {
          A = merged;
          B = patch;
          ResolveLabelled(radius, average, A, &B, &keptA);
          gScanPatches[i].polyData = CloudPolyData(B.points);
        } else {
          A = patch;
          B = merged;
          ResolveLabelled(radius, average, A, &B, &keptA);
          gScanPatches[i].polyData = CloudPolyData(keptA.points);
        }
      }
      // The union carries each point's patch with it, so the colours follow the points.
      merged.points = keptA.points;
      merged.labels = keptA.labels;
      merged.points.insert(merged.points.end(), B.points.begin(), B.points.end());
      merged.labels.insert(merged.labels.end(), B.labels.begin(), B.labels.end());
    }
  } catch (const std::exception& e) {
    ReportProcessingFailure(e.what());
    return false;
  }
  // At most one merged point counts as failure and nothing is installed.
  if (merged.points.size() <= 1) return false;

  // One colour per patch, fixed before the small patches are dropped.
  std::vector<ColorRGBA> patchColors(gPatchCount);
  for (int j = 0; j < gPatchCount; ++j) patchColors[j] = PatchColor(j);
  std::vector<ColorRGBA> colors(merged.points.size());
  for (size_t k = 0; k < colors.size(); ++k) {
    // A point without a label takes patch 0's colour; labels out of range are clamped to the first
    // or last patch.
    const int label = k < merged.labels.size() ? merged.labels[k] : 0;
    colors[k] = patchColors[std::clamp(label, 0, gPatchCount - 1)];
  }
  bool small = false;
  for (int j = 0; j < gPatchCount; ++j)
    if (PatchPointCount(j) < 3) small = true;
  if (small) DropSmallPatches();
  // The merged cloud with its per-point colours becomes the new model; the result is
  // InstallPatchCloudModel's.
  return InstallPatchCloudModel(merged.points.data(), colors.data(), static_cast<int>(merged.points.size()), false);
}
