/*
 * Runs square-root-of-3 subdivision on the polygons of a poly data and carries point and cell data
 * along. RequestData first builds a working mesh of the polygons alone, with cell data realigned
 * so that each cell id equals its polygon index, then calls Subdivide once per step. Each step
 * gathers the polygons, groups their sides into an edge table that lists the cells on every edge,
 * and relaxes every old vertex under its own id. It then walks the triangles to add face points
 * and the triangles around each edge. Old vertices keep their input ids, so face points always
 * follow them.
 */
#include "vtkSQ3SubdivisionFilter.h"

#include "vtkCellArray.h"
#include "vtkCellArrayIterator.h"
#include "vtkCellData.h"
#include "vtkIdList.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkNew.h"
#include "vtkObjectFactory.h"
#include "vtkPointData.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkSmartPointer.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

vtkStandardNewMacro(vtkSQ3SubdivisionFilter);

namespace
{
// Every polygon of a step's mesh, by cell id; cells of fewer than three points
// keep their id but take no part in the topology.
struct PolygonList
{
  std::vector<vtkIdType> start{ 0 };
  std::vector<vtkIdType> corners;
  vtkIdType Count() const { return static_cast<vtkIdType>(start.size()) - 1; }
  // Corner count of polygon c; this is zero, one or two for cells that BuildEdges and the triangle
  // walk skip.
  vtkIdType Size(vtkIdType c) const { return start[c + 1] - start[c]; }
};

PolygonList GatherPolygons(vtkCellArray* polys)
{
  PolygonList list;
  auto iter = vtk::TakeSmartPointer(polys->NewIterator());
  for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell())
  {
    vtkIdType n;
    const vtkIdType* ids;
    iter->GetCurrentCell(n, ids);
    list.corners.insert(list.corners.end(), ids, ids + n);
    list.start.push_back(static_cast<vtkIdType>(list.corners.size()));
  }
  return list;
}

struct Side
{
  // lo and hi are the edge's ends in ascending order, and cell and corner record where the side
  // came from. Corners are packed in cell order, so sorting on corner also orders the sides of one
  // edge by cell id.
  vtkIdType lo, hi, cell, corner;
  bool operator<(const Side& o) const
  {
    if (lo != o.lo)
      return lo < o.lo;
    if (hi != o.hi)
      return hi < o.hi;
    return corner < o.corner;
  }
};

// Edges of the polygons: edgeOfCorner[c] is the edge from corner c to the next
// corner of its polygon; the cells of edge e are cells[first[e] .. first[e + 1]),
// in ascending id order.
struct EdgeTable
{
  std::vector<vtkIdType> edgeOfCorner;
  std::vector<vtkIdType> lo, hi;
  // Holds offsets into cells, starting at 0 and closed after the last edge, so Uses(e) is the
  // number of polygon sides on edge e.
  std::vector<vtkIdType> first{ 0 };
  std::vector<vtkIdType> cells;
  vtkIdType Count() const { return static_cast<vtkIdType>(lo.size()); }
  vtkIdType Uses(vtkIdType e) const { return first[e + 1] - first[e]; }
};

EdgeTable BuildEdges(const PolygonList& polygons)
{
  std::vector<Side> sides;
  sides.reserve(polygons.corners.size());
  for (vtkIdType c = 0; c < polygons.Count(); ++c)
  {
    const vtkIdType n = polygons.Size(c), s = polygons.start[c];
    if (n < 3)
    {
      continue;
    }
    for (vtkIdType i = 0; i < n; ++i)
    {
      const vtkIdType a = polygons.corners[s + i], b = polygons.corners[s + (i + 1) % n];
      sides.push_back({ std::min(a, b), std::max(a, b), c, s + i });
    }
  }
  std::sort(sides.begin(), sides.end());

  EdgeTable edges;
  // Corners of cells under three points stay -1 because they contribute no side.
  edges.edgeOfCorner.assign(polygons.corners.size(), -1);
  edges.cells.reserve(sides.size());
  for (size_t s = 0; s < sides.size(); ++s)
  {
    if (s == 0 || sides[s].lo != sides[s - 1].lo || sides[s].hi != sides[s - 1].hi)
    {
      // Closes the previous edge's run of cells before the new edge begins.
      if (s > 0)
      {
        edges.first.push_back(static_cast<vtkIdType>(edges.cells.size()));
      }
      edges.lo.push_back(sides[s].lo);
      edges.hi.push_back(sides[s].hi);
    }
    edges.edgeOfCorner[sides[s].corner] = edges.Count() - 1;
    edges.cells.push_back(sides[s].cell);
  }
  // With no sides, first keeps only its 0, so Count() and the offsets agree at zero edges.
  if (!sides.empty())
  {
    edges.first.push_back(static_cast<vtkIdType>(edges.cells.size()));
  }
  return edges;
}

// Weight of the vertex itself and of each listed neighbour for one relaxed vertex.
struct VertexRule
{
  // The defaults, self 1 and each 0, leave a vertex where it is.
  double self = 1.0;
  double each = 0.0;
  std::vector<vtkIdType> neighbours;
};

// beta of an interior vertex of n neighbours, rounded as the single-precision
// original did so that results stay comparable.
float InteriorBeta(vtkIdType n)
{
  // Worked values: n = 3 gives 3/16, so self = 1 - 0.5625 = 0.4375; n = 6 gives l = 0.5 and beta =
  // (0.625 - 0.25) / 6 = 0.0625, so self = 0.625.
  if (n <= 3)
  {
    return 0.1875f;
  }
  const float l = static_cast<float>(0.375 + 0.25 * std::cos(6.28318530717958 / static_cast<double>(n)));
  return static_cast<float>((0.625 - static_cast<double>(l) * l) / static_cast<double>(n));
}
}

//------------------------------------------------------------------------------
vtkSQ3SubdivisionFilter::vtkSQ3SubdivisionFilter()
{
  this->NumberOfSubdivisions = 1;
}

//------------------------------------------------------------------------------
int vtkSQ3SubdivisionFilter::RequestData(vtkInformation* vtkNotUsed(request),
  vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkPolyData* input = vtkPolyData::GetData(inputVector[0], 0);
  vtkPolyData* output = vtkPolyData::GetData(outputVector, 0);
  if (!input)
  {
    vtkErrorMacro("Input is NULL");
    return 0;
  }
  // Empty input: the filter reports success and leaves the output untouched.
  if (input->GetNumberOfPoints() == 0 || input->GetNumberOfCells() == 0)
  {
    return 1;
  }
  const int steps = this->NumberOfSubdivisions;
  if (steps <= 0)
  {
    // With no steps the input is shared unchanged, verts and lines included.
    output->ShallowCopy(input);
    return 1;
  }

  // The working mesh holds the polygons only, each with its own cell data: the
  // cell data of a poly data counts vertex and line cells first.
  auto work = vtkSmartPointer<vtkPolyData>::New();
  work->SetPoints(input->GetPoints());
  work->SetPolys(input->GetPolys());
  work->GetPointData()->PassData(input->GetPointData());
  // Cell data is ordered verts, lines, polys, strips, so polygon c is cell polyOffset + c; copying
  // the cells one by one puts polygon c's data at id c.
  const vtkIdType polyOffset = input->GetNumberOfVerts() + input->GetNumberOfLines();
  if (polyOffset == 0)
  {
    work->GetCellData()->PassData(input->GetCellData());
  }
  else
  {
    const vtkIdType numPolys = input->GetNumberOfPolys();
    work->GetCellData()->CopyAllocate(input->GetCellData(), numPolys);
    for (vtkIdType c = 0; c < numPolys; ++c)
    {
      work->GetCellData()->CopyData(input->GetCellData(), polyOffset + c, c);
    }
  }

  for (int step = 0; step < steps && !this->AbortExecute; ++step)
  {
    auto next = vtkSmartPointer<vtkPolyData>::New();
    vtkSQ3SubdivisionFilter::Subdivide(work, next);
    // Squeeze trims the estimated allocations before the step's mesh is kept.
    next->Squeeze();
    work = next;
    this->UpdateProgress(static_cast<double>(step + 1) / steps);
  }

  output->SetPoints(work->GetPoints());
  output->SetPolys(work->GetPolys());
  output->GetPointData()->PassData(work->GetPointData());
  output->GetCellData()->PassData(work->GetCellData());
  return 1;
}

//------------------------------------------------------------------------------
void vtkSQ3SubdivisionFilter::Subdivide(vtkPolyData* mesh, vtkPolyData* output)
{
  vtkPoints* points = mesh->GetPoints();
  vtkPointData* inPD = mesh->GetPointData();
  vtkCellData* inCD = mesh->GetCellData();
  const vtkIdType numPoints = points->GetNumberOfPoints();
  const PolygonList polygons = GatherPolygons(mesh->GetPolys());
  const vtkIdType numCells = polygons.Count();
  const EdgeTable edges = BuildEdges(polygons);

  vtkNew<vtkPoints> outPoints;
  // These are size hints only: the step inserts numPoints relaxed vertices plus at most one face
  // point per cell.
  outPoints->Allocate(numPoints + numCells, 1000);
  vtkNew<vtkCellArray> outPolys;
  outPolys->AllocateEstimate(3 * numCells, 3);
  vtkPointData* outPD = output->GetPointData();
  vtkCellData* outCD = output->GetCellData();
  outPD->InterpolateAllocate(inPD, 2 * numPoints, 1000);
  outCD->CopyAllocate(inCD, 3 * numCells, 1000);

  // 1. Vertex rules from the edges around each vertex.
  std::vector<vtkIdType> cellsAtPoint(numPoints, 0);
  // Counts polygon corners at each vertex so the rule below can tell a closed fan from an open or
  // non-manifold one.
  for (vtkIdType c = 0; c < numCells; ++c)
  {
    if (polygons.Size(c) >= 3)
    {
      for (vtkIdType k = polygons.start[c]; k < polygons.start[c + 1]; ++k)
      {
        cellsAtPoint[polygons.corners[k]]++;
      }
    }
  }
  std::vector<std::vector<vtkIdType>> edgesAtPoint(numPoints);
  for (vtkIdType e = 0; e < edges.Count(); ++e)
  {
    // Zero-length edges are left out of every vertex's edge list.
    if (edges.lo[e] != edges.hi[e])
    {
      edgesAtPoint[edges.lo[e]].push_back(e);
      edgesAtPoint[edges.hi[e]].push_back(e);
    }
  }

  // 2. Vertex relaxation: relaxed vertex v keeps id v and its point data.
  VertexRule rule;
  for (vtkIdType v = 0; v < numPoints; ++v)
  {
    rule.neighbours.clear();
    rule.self = 1.0;
    rule.each = 0.0;
    const std::vector<vtkIdType>& around = edgesAtPoint[v];
    vtkIdType borders = 0;
    for (vtkIdType e : around)
    {
      borders += edges.Uses(e) != 2 ? 1 : 0;
    }
    const vtkIdType n = static_cast<vtkIdType>(around.size());
    // A vertex is interior when it lies in at least one polygon, has no border edge, and has as
    // many distinct edges as polygon corners, as in a closed fan of n triangles.
    if (cellsAtPoint[v] > 0 && borders == 0 && n == cellsAtPoint[v])
    {
      const float beta = InteriorBeta(n);
      rule.each = beta;
      rule.self = 1.0 - static_cast<double>(static_cast<float>(n * beta));
      for (vtkIdType e : around)
      {
        rule.neighbours.push_back(edges.lo[e] == v ? edges.hi[e] : edges.lo[e]);
      }
    }
    else if (borders == 2)
    {
      // With exactly two border edges, only the two border neighbours are averaged in, at 1/8
      // each.
      rule.each = 0.125;
      rule.self = 0.75;
      for (vtkIdType e : around)
      {
        if (edges.Uses(e) != 2)
        {
          rule.neighbours.push_back(edges.lo[e] == v ? edges.hi[e] : edges.lo[e]);
        }
      }
    }

    double p[3], q[3];
    points->GetPoint(v, p);
    double relaxed[3] = { rule.self * p[0], rule.self * p[1], rule.self * p[2] };
    for (vtkIdType nb : rule.neighbours)
    {
      points->GetPoint(nb, q);
      for (int a = 0; a < 3; ++a)
      {
        relaxed[a] += rule.each * q[a];
      }
    }
    // Vertices are inserted in the order v = 0, 1, ..., so relaxed v gets id v and face points
    // take ids from numPoints on.
    outPoints->InsertNextPoint(relaxed);
    outPD->CopyData(inPD, v, v);
  }

  // 3. Face points, made when first needed, and the flipped edges.
  std::vector<vtkIdType> facePoint(numCells, -1);
  vtkNew<vtkIdList> corners;
  corners->SetNumberOfIds(3);
  // The weights sum to 1 and serve both the position and the interpolated point data.
  double weights[3] = { 0.33333, 0.33333, 0.33334 };
  auto makeFacePoint = [&](vtkIdType c) {
    // Each cell's face point is made once and shared by every triangle that needs it.
    if (facePoint[c] >= 0)
    {
      return facePoint[c];
    }
    double x[3] = { 0, 0, 0 }, p[3];
    for (int k = 0; k < 3; ++k)
    {
      const vtkIdType id = polygons.corners[polygons.start[c] + k];
      corners->SetId(k, id);
      points->GetPoint(id, p);
      for (int a = 0; a < 3; ++a)
      {
        x[a] += weights[k] * p[a];
      }
    }
    facePoint[c] = outPoints->InsertNextPoint(x);
    outPD->InterpolatePoint(inPD, facePoint[c], corners, weights);
    return facePoint[c];
  };
  auto addTriangle = [&](vtkIdType a, vtkIdType b, vtkIdType c, vtkIdType fromCell) {
    const vtkIdType ids[3] = { a, b, c };
    const vtkIdType id = outPolys->InsertNextCell(3, ids);
    outCD->CopyData(inCD, fromCell, id);
  };

  std::set<std::pair<vtkIdType, vtkIdType>> flipped;
  for (vtkIdType t = 0; t < numCells; ++t)
  {
    if (polygons.Size(t) != 3)
    {
      continue;
    }
    const vtkIdType s = polygons.start[t];
    const vtkIdType f = makeFacePoint(t);
    // The walk starts from the side of corner 2, which fixes the order of the triangles this cell
    // adds.
    for (int side : { 2, 0, 1 })
    {
      const vtkIdType a = polygons.corners[s + side];
      const vtkIdType b = polygons.corners[s + (side + 1) % 3];
      const vtkIdType e = edges.edgeOfCorner[s + side];
      vtkIdType other = -1;
      // Takes the first cell on the edge other than t, in ascending id order; other stays -1 when
      // t is the edge's only cell.
      for (vtkIdType k = edges.first[e]; k < edges.first[e + 1]; ++k)
      {
        if (edges.cells[k] != t)
        {
          other = edges.cells[k];
          break;
        }
      }
      // A border edge gives one triangle a, b, f, wound like t.
      if (other < 0)
      {
        addTriangle(a, b, f, t);
        continue;
      }
      const vtkIdType g = makeFacePoint(other);
      // Each shared edge is flipped once, by whichever of its two cells the walk reaches first,
      // and the pair is stored lowest id first. The triangles a, g, f and f, g, b replace the side
      // a-b with the segment between the two face points.
      if (flipped.insert({ std::min(t, other), std::max(t, other) }).second)
      {
        addTriangle(a, g, f, t);
        addTriangle(f, g, b, t);
      }
    }
  }

  output->SetPoints(outPoints);
  output->SetPolys(outPolys);
}

//------------------------------------------------------------------------------
void vtkSQ3SubdivisionFilter::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Number of subdivisions: " << this->NumberOfSubdivisions << "\n";
}
