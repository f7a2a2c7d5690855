// The vertex lists as VTK's point-to-cell links give them; the reference the table builder is
// checked and measured against.
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include "app/model/Adjacency.h"

void GetVertexNeighbours(int vertex, vtkPolyData* triangulated, vtkIdList* neighbours, vtkIdList* incident) {
  if (!triangulated || !neighbours || !incident) return;
  vtkNew<vtkIdList> cells;
  triangulated->GetPointCells(vertex, cells);  // builds the links on first use
  for (vtkIdType i = 0; i < cells->GetNumberOfIds(); ++i) incident->InsertNextId(cells->GetId(i));
  vtkNew<vtkIdList> found;
  for (vtkIdType i = 0; i < cells->GetNumberOfIds(); ++i) {
    vtkIdType count = 0;
    const vtkIdType* points = nullptr;
    triangulated->GetCellPoints(cells->GetId(i), count, points);
    for (vtkIdType k = 0; k < count; ++k) {
      const vtkIdType a = points[k], b = points[(k + 1) % count];
      if (a == vertex && b != vertex) found->InsertNextId(b);
      else if (b == vertex && a != vertex) found->InsertNextId(a);
    }
  }
  // Repeated ids go; the first occurrence keeps its place.
  for (vtkIdType i = 0; i < found->GetNumberOfIds(); ++i) neighbours->InsertUniqueId(found->GetId(i));
}
