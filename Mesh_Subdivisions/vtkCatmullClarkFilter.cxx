/*
 * Runs Catmull-Clark subdivision on the polygons of a poly data, one or more times. RequestData
 * chains calls to Subdivide, and each call reads one mesh and writes a new one made of points and
 * quads only. Subdivide works in five passes over flat arrays: it packs the polygons into
 * compressed rows, sorts their sides into shared edges, gathers sums for each vertex, hands out
 * output ids in order of first need, and writes the quads. Polygon, corner, edge and vertex
 * indices are the keys that tie each pass's arrays to the next.
 */
#include "vtkCatmullClarkFilter.h"

#include "vtkCellArray.h"
#include "vtkCellArrayIterator.h"
#include "vtkIdTypeArray.h"
#include "vtkInformation.h"
#include "vtkInformationVector.h"
#include "vtkNew.h"
#include "vtkObjectFactory.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkSmartPointer.h"

#include <algorithm>
#include <vector>

vtkStandardNewMacro(vtkCatmullClarkFilter);

namespace
{
struct Vec3
{
  double x = 0, y = 0, z = 0;
  Vec3& operator+=(const Vec3& o)
  {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
};
Vec3 operator*(double s, const Vec3& v)
{
  return { s * v.x, s * v.y, s * v.z };
}
Vec3 operator+(const Vec3& a, const Vec3& b)
{
  return { a.x + b.x, a.y + b.y, a.z + b.z };
}

// The polygons of a step's input as compressed rows: polygon f owns the
// corners [start[f], start[f + 1]); cells of fewer than three points are left out.
struct PolygonList
{
  // Starts with the single offset 0, so Count() is the number of polygons gathered and start[f +
  // 1] exists for every f below Count().
  std::vector<vtkIdType> start{ 0 };
  std::vector<vtkIdType> corners;
  vtkIdType Count() const { return static_cast<vtkIdType>(start.size()) - 1; }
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
    // Skipping cells of fewer than three points also keeps every face point's divisor at three or
    // more.
    if (n < 3)
    {
      continue;
    }
    list.corners.insert(list.corners.end(), ids, ids + n);
    list.start.push_back(static_cast<vtkIdType>(list.corners.size()));
  }
  return list;
}

// One record per polygon side, sorted so that the sides of one edge lie together.
struct Side
{
  // lo and hi are the edge's end points in ascending order, so both directions of a side compare
  // equal; corner is the packed corner the side starts at and only breaks ties.
  vtkIdType lo, hi, corner;
  bool operator<(const Side& o) const
  {
    if (lo != o.lo)
      return lo < o.lo;
    if (hi != o.hi)
      return hi < o.hi;
    return corner < o.corner;
  }
};
}

//------------------------------------------------------------------------------
vtkCatmullClarkFilter::vtkCatmullClarkFilter()
{
  this->NumberOfSubdivisions = 1;
}

//------------------------------------------------------------------------------
int vtkCatmullClarkFilter::RequestData(vtkInformation* vtkNotUsed(request),
  vtkInformationVector** inputVector, vtkInformationVector* outputVector)
{
  vtkPolyData* input = vtkPolyData::GetData(inputVector[0], 0);
  vtkPolyData* output = vtkPolyData::GetData(outputVector, 0);
  if (!input || !output)
  {
    vtkErrorMacro("Input and output must be poly data.");
    return 0;
  }

  const int steps = this->NumberOfSubdivisions;
  // With no steps, no points or no polygons the filter reports success and leaves the output
  // empty.
  if (steps <= 0 || !input->GetPoints() || input->GetNumberOfPolys() == 0)
  {
    return 1;
  }

  // Each intermediate lives until the step that reads it is done; the input is
  // only read.
  vtkSmartPointer<vtkPolyData> current = input;
  // Assigning next to current drops this function's hold on the previous intermediate.
  for (int step = 0; step < steps && !this->AbortExecute; ++step)
  {
    auto next = vtkSmartPointer<vtkPolyData>::New();
    vtkCatmullClarkFilter::Subdivide(current, next);
    current = next;
    this->UpdateProgress(static_cast<double>(step + 1) / steps);
  }
  // If the loop was aborted before its first step, current is still the input and the output stays
  // empty.
  if (current != input)
  {
    output->SetPoints(current->GetPoints());
    output->SetPolys(current->GetPolys());
  }
  return 1;
}

//------------------------------------------------------------------------------
void vtkCatmullClarkFilter::Subdivide(vtkPolyData* input, vtkPolyData* output)
{
  vtkPoints* inPoints = input->GetPoints();
  const PolygonList polygons = GatherPolygons(input->GetPolys());
  const vtkIdType numFaces = polygons.Count();
  const vtkIdType numCorners = static_cast<vtkIdType>(polygons.corners.size());
  const vtkIdType numInPoints = inPoints->GetNumberOfPoints();

  std::vector<Vec3> position(numInPoints);
  for (vtkIdType i = 0; i < numInPoints; ++i)
  {
    double p[3];
    inPoints->GetPoint(i, p);
    position[i] = { p[0], p[1], p[2] };
  }

  // 1. Face points: the centroid of every polygon.
  std::vector<Vec3> facePoint(numFaces);
  std::vector<vtkIdType> faceOfCorner(numCorners);
  for (vtkIdType f = 0; f < numFaces; ++f)
  {
    const vtkIdType first = polygons.start[f], last = polygons.start[f + 1];
    Vec3 sum;
    for (vtkIdType c = first; c < last; ++c)
    {
      sum += position[polygons.corners[c]];
      faceOfCorner[c] = f;
    }
    // The divisor is the polygon's corner count, at least three; a quad 0,1,2,3 gives the mean of
    // its four positions.
    facePoint[f] = (1.0 / static_cast<double>(last - first)) * sum;
  }

  // 2. Edges: side c of a polygon runs from its corner c to the next corner.
  std::vector<Side> sides(numCorners);
  for (vtkIdType f = 0; f < numFaces; ++f)
  {
    const vtkIdType first = polygons.start[f], n = polygons.start[f + 1] - first;
    for (vtkIdType i = 0; i < n; ++i)
    {
      const vtkIdType a = polygons.corners[first + i];
      const vtkIdType b = polygons.corners[first + (i + 1) % n];
      // For a triangle packed at slots 6, 7, 8 the sides are 6->7, 7->8 and 8->6, the last
      // wrapping through the modulo.
      sides[first + i] = { std::min(a, b), std::max(a, b), first + i };
    }
  }
  std::sort(sides.begin(), sides.end());

  std::vector<vtkIdType> edgeOfCorner(numCorners);
  std::vector<vtkIdType> edgeLo, edgeHi, edgeUses;
  std::vector<Vec3> edgeFaceSum;
  for (size_t s = 0; s < sides.size(); ++s)
  {
    // A new edge starts whenever the (lo, hi) pair changes; the sort puts the sides of one edge
    // next to each other, so each edge gets a single index.
    if (s == 0 || sides[s].lo != sides[s - 1].lo || sides[s].hi != sides[s - 1].hi)
    {
      edgeLo.push_back(sides[s].lo);
      edgeHi.push_back(sides[s].hi);
      edgeUses.push_back(0);
      edgeFaceSum.emplace_back();
    }
    const vtkIdType e = static_cast<vtkIdType>(edgeLo.size()) - 1;
    edgeOfCorner[sides[s].corner] = e;
    edgeUses[e]++;
    // For an edge shared by two polygons this collects both face points for its edge point.
    edgeFaceSum[e] += facePoint[faceOfCorner[sides[s].corner]];
  }
  const vtkIdType numEdges = static_cast<vtkIdType>(edgeLo.size());

  // 3. Vertex sums: neighbours over the edges, face points over the corners,
  // and the neighbours along crease edges (used by one polygon or by three and more).
  std::vector<vtkIdType> valence(numInPoints, 0), creases(numInPoints, 0), faceCount(numInPoints, 0);
  std::vector<Vec3> neighbourSum(numInPoints), creaseSum(numInPoints), faceSum(numInPoints);
  for (vtkIdType e = 0; e < numEdges; ++e)
  {
    const vtkIdType a = edgeLo[e], b = edgeHi[e];
    // A side whose two corners are the same point is a zero-length edge and adds no neighbour.
    if (a == b)
    {
      continue;
    }
    valence[a]++;
    valence[b]++;
    neighbourSum[a] += position[b];
    neighbourSum[b] += position[a];
    // A use count other than 2 marks a crease: either a border side (1) or a non-manifold edge (3
    // or more).
    if (edgeUses[e] != 2)
    {
      creases[a]++;
      creases[b]++;
      creaseSum[a] += position[b];
      creaseSum[b] += position[a];
    }
  }
  for (vtkIdType c = 0; c < numCorners; ++c)
  {
    const vtkIdType v = polygons.corners[c];
    faceSum[v] += facePoint[faceOfCorner[c]];
    faceCount[v]++;
  }

  // 4. Output numbering in order of first need, and the new positions.
  std::vector<vtkIdType> faceId(numFaces), edgeId(numEdges, -1), vertexId(numInPoints, -1);
  vtkIdType next = 0;
  for (vtkIdType f = 0; f < numFaces; ++f)
  {
    faceId[f] = next++;
    for (vtkIdType c = polygons.start[f]; c < polygons.start[f + 1]; ++c)
    {
      if (edgeId[edgeOfCorner[c]] < 0)
      {
        edgeId[edgeOfCorner[c]] = next++;
      }
    }
    for (vtkIdType c = polygons.start[f]; c < polygons.start[f + 1]; ++c)
    {
      if (vertexId[polygons.corners[c]] < 0)
      {
        vertexId[polygons.corners[c]] = next++;
      }
    }
  }

  vtkNew<vtkPoints> outPoints;
  // next counts every id handed out, so every slot is set below; input points in no polygon get no
  // id and are dropped.
  outPoints->SetNumberOfPoints(next);
  auto store = [&outPoints](vtkIdType id, const Vec3& p) { outPoints->SetPoint(id, p.x, p.y, p.z); };
  for (vtkIdType f = 0; f < numFaces; ++f)
  {
    store(faceId[f], facePoint[f]);
  }
  for (vtkIdType e = 0; e < numEdges; ++e)
  {
    const Vec3 ends = position[edgeLo[e]] + position[edgeHi[e]];
    if (edgeUses[e] == 2)
    {
      // A smooth edge point is the mean of the edge's two ends and its two face points.
      store(edgeId[e], 0.25 * (ends + edgeFaceSum[e]));
    }
    else
    {
      store(edgeId[e], 0.5 * ends);
    }
  }
  for (vtkIdType v = 0; v < numInPoints; ++v)
  {
    if (vertexId[v] < 0)
    {
      continue;
    }
    // A vertex that has an id is a corner of some polygon, so faceCount is at least one and both
    // divisors are nonzero. For valence 4 this gives v/2 + (mean face point + mean neighbour)/4.
    if (creases[v] == 0 && valence[v] > 0)
    {
      // ((n - 2) / n) v + (1 / n) (mean face point + mean neighbour); with as
      // many faces as neighbours this is (n - 2) / n v + (S_F + S_E) / n^2.
      const double n = static_cast<double>(valence[v]);
      const Vec3 means = (1.0 / static_cast<double>(faceCount[v])) * faceSum[v] + (1.0 / n) * neighbourSum[v];
      store(vertexId[v], ((n - 2.0) / n) * position[v] + (1.0 / n) * means);
    }
    else if (creases[v] == 2)
    {
      // With exactly two crease edges the vertex slides along the crease: a corner of a lone quad
      // at (0,0,0) with crease neighbours (1,0,0) and (0,1,0) moves to (0.125, 0.125, 0).
      store(vertexId[v], 0.75 * position[v] + 0.125 * creaseSum[v]);
    }
    else
    {
      // A vertex on one crease, on three or more, or with only zero-length edges keeps its
      // position.
      store(vertexId[v], position[v]);
    }
  }

  // 5. One quad per corner, wound like its polygon: the vertex point of corner
  // i + 1, the edge point after it, the face point, the edge point before it.
  vtkNew<vtkIdTypeArray> offsets, connectivity;
  offsets->SetNumberOfValues(numCorners + 1);
  connectivity->SetNumberOfValues(4 * numCorners);
  vtkIdType q = 0;
  for (vtkIdType f = 0; f < numFaces; ++f)
  {
    const vtkIdType first = polygons.start[f], n = polygons.start[f + 1] - first;
    for (vtkIdType i = 0; i < n; ++i)
    {
      const vtkIdType corner = first + (i + 1) % n;
      offsets->SetValue(q, 4 * q);
      connectivity->SetValue(4 * q + 0, vertexId[polygons.corners[corner]]);
      // edgeOfCorner[corner] is the side leaving corner i + 1 and the last entry is the side
      // entering it, so the quad circles that vertex in the polygon's direction.
      connectivity->SetValue(4 * q + 1, edgeId[edgeOfCorner[corner]]);
      connectivity->SetValue(4 * q + 2, faceId[f]);
      connectivity->SetValue(4 * q + 3, edgeId[edgeOfCorner[first + i]]);
      ++q;
    }
  }
  // The closing offset equals the connectivity length, which the offsets form of vtkCellArray
  // needs.
  offsets->SetValue(q, 4 * q);
  vtkNew<vtkCellArray> quads;
  quads->SetData(offsets, connectivity);

  output->SetPoints(outPoints);
  output->SetPolys(quads);
}

//------------------------------------------------------------------------------
void vtkCatmullClarkFilter::PrintSelf(ostream& os, vtkIndent indent)
{
  this->Superclass::PrintSelf(os, indent);
  os << indent << "Number of subdivisions: " << this->NumberOfSubdivisions << "\n";
}
