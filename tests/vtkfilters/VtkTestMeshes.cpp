/*
 * Builds small vtkPolyData and vtkImageData fixtures and the mesh checks the filter tests assert
 * with. Most checks walk a mesh's polygon cells with a vtkCellArray iterator and reduce them to a
 * number: edge-use counts (which IsClosedManifold turns into a yes or no), a signed volume or a
 * count of points no polygon uses. CountRegions hands the mesh to vtkPolyDataConnectivityFilter
 * instead. A MessageCatcher only gathers texts once CatchMessages has attached it to an object's
 * error and warning events.
 */
#include "tests/vtkfilters/VtkTestMeshes.h"

#include <cmath>
#include <map>
#include <utility>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

// Vertex i becomes point i and triangle indices are copied unchanged, so every index in
// mesh.triangles must lie below mesh.vertices.size().
vtkSmartPointer<vtkPolyData> ToPolyData(const MeshData& mesh)
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  for (const Float3& v : mesh.vertices)
    points->InsertNextPoint(v.x, v.y, v.z);
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  for (const Int3& t : mesh.triangles)
  {
    const vtkIdType ids[3] = { t.v0, t.v1, t.v2 };
    polys->InsertNextCell(3, ids);
  }
  auto poly = vtkSmartPointer<vtkPolyData>::New();
  poly->SetPoints(points);
  poly->SetPolys(polys);
  return poly;
}

// Bit 0 of a point's index picks x, bit 1 y and bit 2 z, so point 6 is (-0.5, 0.5, -0.5) flipped
// in z to (-0.5, 0.5, 0.5). Face {0, 2, 3, 1} is the z = -0.5 face: 0→2 runs along +y and 2→3
// along +x, and (0, 1, 0) × (1, 0, 0) = (0, 0, -1) points out of the cube.
vtkSmartPointer<vtkPolyData> MakeQuadCube()
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  for (int i = 0; i < 8; ++i)
    points->InsertNextPoint((i & 1) ? 0.5 : -0.5, (i & 2) ? 0.5 : -0.5, (i & 4) ? 0.5 : -0.5);
  const vtkIdType faces[6][4] = { { 0, 2, 3, 1 }, { 4, 5, 7, 6 }, { 0, 1, 5, 4 }, { 2, 6, 7, 3 },
    { 0, 4, 6, 2 }, { 1, 3, 7, 5 } };
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  for (const auto& f : faces)
    polys->InsertNextCell(4, f);
  auto poly = vtkSmartPointer<vtkPolyData>::New();
  poly->SetPoints(points);
  poly->SetPolys(polys);
  return poly;
}

// Face {0, 2, 4} has edges (-1, 1, 0) and (-1, 0, 1), whose cross product (1, 1, 1) points
// outward. SignedVolume gives 8 × 1/6 = 4/3 for this mesh.
vtkSmartPointer<vtkPolyData> MakeOctahedron()
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  const double p[6][3] = { { 1, 0, 0 }, { -1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }, { 0, 0, 1 }, { 0, 0, -1 } };
  for (const auto& x : p)
    points->InsertNextPoint(x);
  const vtkIdType faces[8][3] = { { 0, 2, 4 }, { 2, 1, 4 }, { 1, 3, 4 }, { 3, 0, 4 }, { 2, 0, 5 },
    { 1, 2, 5 }, { 3, 1, 5 }, { 0, 3, 5 } };
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  for (const auto& f : faces)
    polys->InsertNextCell(3, f);
  auto poly = vtkSmartPointer<vtkPolyData>::New();
  poly->SetPoints(points);
  poly->SetPolys(polys);
  return poly;
}

vtkSmartPointer<vtkImageData> MakeSphereVolume(int n, double radius)
{
  auto image = vtkSmartPointer<vtkImageData>::New();
  image->SetDimensions(n, n, n);
  image->SetOrigin(-1, -1, -1);
  // n points span [-1, 1], so n must be at least 2. For example, n = 48 gives h = 2/47 ≈ 0.0426.
  const double h = 2.0 / (n - 1);
  image->SetSpacing(h, h, h);
  auto values = vtkSmartPointer<vtkFloatArray>::New();
  values->SetName("field");
  // The array is sized up front and filled by id with i varying fastest, which is the point order
  // of vtkImageData.
  values->SetNumberOfValues(static_cast<vtkIdType>(n) * n * n);
  vtkIdType id = 0;
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i)
      {
        // Off-centre so that no grid point lies exactly on the sphere.
        const double x = -1 + i * h - 0.0123, y = -1 + j * h + 0.0071, z = -1 + k * h - 0.0037;
        values->SetValue(id++, static_cast<float>(radius - std::sqrt(x * x + y * y + z * z)));
      }
  image->GetPointData()->SetScalars(values);
  return image;
}

EdgeUse CountEdgeUse(vtkPolyData* mesh)
{
  // Keys hold (min, max), so an edge met as a→b in one polygon and b→a in its neighbour is counted
  // once, with a use count of 2.
  std::map<std::pair<vtkIdType, vtkIdType>, int> uses;
  auto iter = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
  for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell())
  {
    vtkIdType n;
    const vtkIdType* ids;
    iter->GetCurrentCell(n, ids);
    for (vtkIdType i = 0; i < n; ++i)
    {
      // (i + 1) % n closes the polygon. For example, triangle (5, 2, 9) gives edges (2, 5), (2, 9)
      // and (5, 9).
      vtkIdType a = ids[i], b = ids[(i + 1) % n];
      uses[{ std::min(a, b), std::max(a, b) }]++;
    }
  }
  EdgeUse result;
  for (const auto& entry : uses)
  {
    if (entry.second == 1)
      result.once++;
    else if (entry.second == 2)
      result.twice++;
    else
      result.more++;
  }
  return result;
}

bool IsClosedManifold(vtkPolyData* mesh)
{
  const EdgeUse use = CountEdgeUse(mesh);
  // Each edge must be shared by exactly two polygons. An empty mesh has twice == 0 and so returns
  // false.
  return use.once == 0 && use.more == 0 && use.twice > 0;
}

int CountRegions(vtkPolyData* mesh)
{
  // All-regions mode makes the count cover every connected piece, not only the largest.
  auto connectivity = vtkSmartPointer<vtkPolyDataConnectivityFilter>::New();
  connectivity->SetInputData(mesh);
  connectivity->SetExtractionModeToAllRegions();
  connectivity->Update();
  return connectivity->GetNumberOfExtractedRegions();
}

double SignedVolume(vtkPolyData* mesh)
{
  // Divergence theorem over fan triangles; positive for outward winding.
  double volume = 0.0;
  auto iter = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
  for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell())
  {
    vtkIdType n;
    const vtkIdType* ids;
    iter->GetCurrentCell(n, ids);
    double a[3], b[3], c[3];
    mesh->GetPoint(ids[0], a);
    // A polygon with n vertices is fanned from vertex 0 into n - 2 triangles. Each triangle adds
    // det[a, b, c] / 6, the signed volume of the tetrahedron it forms with the origin, so the quad
    // cube gives 1.
    for (vtkIdType i = 1; i + 1 < n; ++i)
    {
      mesh->GetPoint(ids[i], b);
      mesh->GetPoint(ids[i + 1], c);
      volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
                  a[2] * (b[0] * c[1] - b[1] * c[0])) /
        6.0;
    }
  }
  return volume;
}

long CountUnusedPoints(vtkPolyData* mesh)
{
  // There is one flag per point, and any point id a cell uses must be below GetNumberOfPoints().
  std::vector<char> used(mesh->GetNumberOfPoints(), 0);
  auto iter = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
  for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell())
  {
    vtkIdType n;
    const vtkIdType* ids;
    iter->GetCurrentCell(n, ids);
    for (vtkIdType i = 0; i < n; ++i)
      used[ids[i]] = 1;
  }
  long unused = 0;
  for (char u : used)
    unused += u ? 0 : 1;
  return unused;
}

bool MessageCatcher::Saw(const std::string& text) const
{
  // This is a substring match, so a caller can look for the part of a message that matters.
  for (const std::string& t : texts)
    if (t.find(text) != std::string::npos)
      return true;
  return false;
}

vtkSmartPointer<MessageCatcher> CatchMessages(vtkObject* object)
{
  auto catcher = vtkSmartPointer<MessageCatcher>::New();
  // Both event kinds feed the same texts vector, in the order the object raised them.
  object->AddObserver(vtkCommand::ErrorEvent, catcher);
  object->AddObserver(vtkCommand::WarningEvent, catcher);
  return catcher;
}
