// Closest-point average smoothing over a VTK point locator.
#include "editing/AverageSmoothing.h"

#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointLocator.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <exception>
#include <new>

#include "app/model/VtkConversions.h"
#include "app/seam/UserInterface.h"
#include "editing/SmoothingMath.h"

using namespace smoothmath;

// Returns false for null arrays or a non-positive vertex count. closestCount is truncated toward
// zero and capped at vertexCount, so 3.7 with 10 vertices asks for the 3 nearest points.
bool ComputeClosestPointAverages(const Float3* vertices, int vertexCount, float closestCount, Float3* averages) {
  if (!vertices || !averages || vertexCount <= 0) return false;
  try {
    // The pass's results are staged and only published once every vertex has its average.
    auto staged = NewWorkArray<Float3>(vertexCount);
    if (!staged) throw std::bad_alloc();
    const int n = std::min(static_cast<int>(closestCount), vertexCount);
    // A count that truncates to zero or below stages each position as its own average, so the
    // later move leaves the mesh where it is.
    if (n <= 0) {
      std::copy(vertices, vertices + vertexCount, staged.get());
    } else {
      vtkSmartPointer<vtkPolyData> cloud;
      // The locator searches a point cloud built from the positions alone, with no triangles, so
      // unconnected points are smoothed too.
      if (!ConvertArraysToPolyData(vertices, nullptr, nullptr, vertexCount, 0, cloud)) return false;
      vtkNew<vtkPointLocator> locator;
      locator->SetDataSet(cloud);
      locator->BuildLocator();
      vtkNew<vtkIdList> closest;
      for (int i = 0; i < vertexCount; ++i) {
        const double query[3] = {vertices[i].x, vertices[i].y, vertices[i].z};
        locator->FindClosestNPoints(n, query, closest);
        const vtkIdType found = closest->GetNumberOfIds();
        // A vertex whose search found no points keeps its own position as its average.
        if (found == 0) {
          staged[i] = vertices[i];
          continue;
        }
        Float3 sum;
        for (vtkIdType j = 0; j < found; ++j) sum += vertices[closest->GetId(j)];
        // The mean of the found points: neighbours at x = 0, 1 and 2 give x = 1.
        staged[i] = sum * (1.0f / static_cast<float>(found));
      }
    }
    std::copy(staged.get(), staged.get() + vertexCount, averages);
    return true;
  } catch (const std::exception& e) {
    ReportAllocFailure11(0, e.what());
    EndProgressBar();  // the bar back to idle
    return false;
  }
}

bool MoveTowardAverages(Float3* vertices, int vertexCount, double weight, const Float3* averages) {
  auto differences = NewWorkArray<Float3>(vertexCount);
  if (!CheckAllocation1(differences.get())) return false;
  for (int i = 0; i < vertexCount; ++i) differences[i] = averages[i] - vertices[i];
  // With weight 0.5, a vertex at x = 0 whose average is at x = 2 moves to x = 1; weight 1 puts it
  // on its average.
  const float w = static_cast<float>(weight);
  for (int i = 0; i < vertexCount; ++i) {
    const Float3 moved = vertices[i] + differences[i] * w;
    // A step that comes out non-finite leaves that vertex where it was, and the other vertices
    // still move.
    if (IsFinite3(moved)) vertices[i] = moved;
  }
  return true;
}

bool ClosestPointOptimisationPass(const SmoothingMesh& m, float closestCount, double weight, bool holdBorder,
                                  Float3* averages) {
  if (!ComputeClosestPointAverages(m.vertices, m.vertexCount, closestCount, averages)) return false;
  // A border-flagged vertex gets its own position as its average, so its difference is zero and
  // the move leaves it in place.
  if (holdBorder)
    for (int i = 0; i < m.vertexCount; ++i)
      if (IsBorderFlagged(m, i)) averages[i] = m.vertices[i];
  return MoveTowardAverages(m.vertices, m.vertexCount, weight, averages);
}
