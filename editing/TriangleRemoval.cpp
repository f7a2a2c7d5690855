/*
 * Removes triangles from the model's flat arrays or from a VTK poly data, and finds which
 * triangles to remove. DeleteTriangles does the work: it flags the listed ids and collects the
 * surviving triangles. With cleaning, it also renumbers points by first use, merges bit-identical
 * positions and compacts every per-vertex array through Gather. TrianglesOfVertices builds a
 * per-vertex incidence table by a counting sort and asks the user before returning every triangle.
 * The Select functions return failing ids in index order, and DeleteModelTriangles applies a
 * deletion to the global model, then resets picks, frees both neighbour tables and recomputes
 * normals.
 */
#include "editing/TriangleRemoval.h"

#include <vtkCleanPolyData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "app/model/Model.h"
#include "app/model/Geometry.h"
#include "app/model/Normals.h"
#include "app/model/VtkConversions.h"
#include "app/seam/UserInterface.h"
#include "editing/PickDelete.h"

// Set by the removal commands to the size of the last selected list, even when that list is empty
// and nothing is removed.
int gFilteredTriangleCount = 0;

namespace {

// Exact position key; -0 and +0 are one position, as the point merger compares values.
struct PositionKey {
  // Raw bits as returned by Bits, so equal keys mean bit-identical positions once the sign of zero
  // is folded.
  std::uint32_t x, y, z;
  bool operator==(const PositionKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct PositionHash {
  std::size_t operator()(const PositionKey& k) const {
    // Mixes the three coordinate words into one value; only key equality decides a merge, the hash
    // just spreads keys over buckets.
    std::uint64_t h = k.x * 0x9E3779B97F4A7C15ull;
    h ^= (k.y + 0x7F4A7C15ull + (h << 6) + (h >> 2)) * 0xBF58476D1CE4E5B9ull;
    h ^= (k.z + 0x94D049BB133111EBull + (h << 6) + (h >> 2)) * 0x94D049BB133111EBull;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};

std::uint32_t Bits(float f) {
  f += 0.0f;  // -0 becomes +0
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// False when any coordinate is NaN, because NaN never equals itself; such points never enter the
// position map, so each keeps a point of its own.
bool IsNumber(const Float3& p) { return p.x == p.x && p.y == p.y && p.z == p.z; }

template <class T>
void Gather(T* array, const std::vector<int>& sources, std::vector<unsigned char>& scratch) {
  if (!array) return;
  // Copies array[sources[i]] into slot i by way of scratch. Writing in place could overwrite an
  // entry a later index still reads, because sources is in first-use order, not ascending. The
  // scratch buffer must hold sources.size() records of T; a null array is skipped.
  T* copy = reinterpret_cast<T*>(scratch.data());
  for (std::size_t i = 0; i < sources.size(); ++i) copy[i] = array[sources[i]];
  std::copy(copy, copy + sources.size(), array);
}

bool InRange(const Int3& t, int vertexCount) {
  // A triangle with any negative or too-large corner is dropped in both the cleaning and
  // non-cleaning modes.
  return t.v0 >= 0 && t.v1 >= 0 && t.v2 >= 0 && t.v0 < vertexCount && t.v1 < vertexCount && t.v2 < vertexCount;
}

float Length(const Float3& a, const Float3& b) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

// ---- the deletion -----------------------------------------------------------------------

int DeleteTriangles(int clean, Float3* vertices, Int3* triangles, ColorRGBA* colors, int vertexCount,
                    int triangleCount, int* vertexCountOut, int* triangleCountOut, const int* ids, int idCount,
                    const VertexCarry* carry) {
  if (!ids || idCount <= 0) return 0;
  if (!vertices || !triangles || vertexCount < 0 || triangleCount < 0) return 0;
  // Everything is worked out in arrays of its own before the model's arrays change: memory running
  // out midway would otherwise leave them half rewritten.
  std::vector<unsigned char> removed(static_cast<std::size_t>(triangleCount), 0);
  // Ids outside 0..triangleCount-1 are skipped, and repeats set the same flag again, so the list
  // needs neither sorting nor deduplication.
  for (int i = 0; i < idCount; ++i)
    if (ids[i] >= 0 && ids[i] < triangleCount) removed[ids[i]] = 1;

  // The remaining triangles, in order; a triangle naming a point that does not exist is no cell.
  std::vector<Int3> remaining;
  remaining.reserve(static_cast<std::size_t>(triangleCount));
  for (int t = 0; t < triangleCount; ++t)
    if (!removed[t] && InRange(triangles[t], vertexCount)) remaining.push_back(triangles[t]);
  // The number of surviving triangles before any merge-collapse; the clean path may still lower
  // it.
  const int kept = static_cast<int>(remaining.size());

  // Without cleaning, the vertex arrays stay untouched, including points no triangle uses any
  // more; only the triangle array is compacted.
  if (!clean) {
    std::copy(remaining.begin(), remaining.end(), triangles);
    *vertexCountOut = vertexCount;
    *triangleCountOut = kept;
    return 1;
  }

  // Points in the order the remaining cells first use them, coincident ones merged into the first.
  std::vector<int> newIndex(static_cast<std::size_t>(vertexCount), -1);
  std::vector<int> sources;
  // A kept triangle brings at most 3 new points, and there can never be more than the existing
  // points.
  sources.reserve(static_cast<std::size_t>(std::min(vertexCount, 3 * kept)));
  std::unordered_map<PositionKey, int, PositionHash> byPosition;
  byPosition.reserve(sources.capacity());
  auto mapPoint = [&](int v) {
    // An already mapped vertex returns its index at once, so each old vertex is hashed only once,
    // however many triangles share it.
    if (newIndex[v] >= 0) return newIndex[v];
    const Float3& p = vertices[v];
    int index = static_cast<int>(sources.size());
    if (IsNumber(p)) {
      // The first vertex met at a position stores its future index. A later vertex with the same
      // bits takes that index and adds no source. Example: if vertices 2 and 5 coincide and 2
      // became index 0, vertex 5 also maps to 0.
      auto inserted = byPosition.emplace(PositionKey{Bits(p.x), Bits(p.y), Bits(p.z)}, index);
      if (!inserted.second) return newIndex[v] = inserted.first->second;
    }
    sources.push_back(v);
    return newIndex[v] = index;
  };
  int triangleTotal = 0;
  // Example: triangles (0,1,2) and (2,1,3) with id 0 removed leave (2,1,3), which maps to (0,1,2)
  // with sources {2,1,3}; old vertex 0 goes because no remaining cell uses it. Writing back into
  // remaining is fine since triangleTotal never passes t.
  for (int t = 0; t < kept; ++t) {
    const Int3 c = remaining[t];
    const Int3 n{mapPoint(c.v0), mapPoint(c.v1), mapPoint(c.v2)};
    // A triangle that the merge collapsed becomes a line or a point: no longer a triangle.
    if (n.v0 != n.v1 && n.v1 != n.v2 && n.v2 != n.v0) remaining[triangleTotal++] = n;
  }
  // Room for the largest per-vertex record.
  std::vector<unsigned char> scratch(sources.size() * std::max({sizeof(Float3), sizeof(Float2), sizeof(ColorRGBA)}));

  // Every buffer now exists and nothing below allocates, so the model's arrays are rewritten in
  // one go, all per-vertex arrays in the same sources order.
  std::copy(remaining.begin(), remaining.begin() + triangleTotal, triangles);
  Gather(vertices, sources, scratch);
  Gather(colors, sources, scratch);
  if (carry) {
    Gather(carry->texCoords, sources, scratch);
    Gather(carry->generatedTexCoords, sources, scratch);
    Gather(carry->vertexNormals, sources, scratch);
    Gather(carry->offsetVertices, sources, scratch);
  }
  *vertexCountOut = static_cast<int>(sources.size());
  *triangleCountOut = triangleTotal;
  return 1;
}

int DeletePolyDataCells(vtkPolyData* mesh, const int* ids, int count) {
  if (!mesh || !ids || count <= 0) return 0;
  const vtkIdType cells = mesh->GetNumberOfCells();
  // Cell links must be built before RemoveCellReference and DeleteCell; DeleteCell only marks a
  // cell, and RemoveDeletedCells compacts afterwards.
  mesh->BuildLinks(0);
  for (int i = 0; i < count; ++i) {
    // Ids outside the current cell range are skipped, so repeats and stray ids do nothing.
    if (ids[i] < 0 || ids[i] >= cells) continue;
    mesh->RemoveCellReference(ids[i]);
    mesh->DeleteCell(ids[i]);
  }
  mesh->RemoveDeletedCells();
  auto cleaner = vtkSmartPointer<vtkCleanPolyData>::New();
  cleaner->SetInputData(mesh);
  // Tolerance 0 merges only exactly coincident points. The Convert options keep cells that
  // degenerate by the merge as their lower kind: polys become lines, lines become points and
  // strips become polys.
  cleaner->SetTolerance(0.0);
  cleaner->ConvertLinesToPointsOn();
  cleaner->ConvertPolysToLinesOn();
  cleaner->ConvertStripsToPolysOn();
  cleaner->Update();
  mesh->Squeeze();
  // The cleaned output replaces the mesh's own contents, so the caller's pointer shows the cleaned
  // data.
  mesh->ShallowCopy(cleaner->GetOutput());
  return 1;
}

// ---- triangles of vertices ----------------------------------------------------------------

namespace {

std::vector<int> TrianglesOfVertices(const int* vertexIds, int count, const Int3* triangles, int triangleCount,
                                     int vertexCount) {
  std::vector<int> result;
  if (!vertexIds || count <= 0 || !triangles || triangleCount <= 0 || vertexCount <= 0) return result;
  // Incident triangles per vertex in index order (a counting sort), each triangle once per vertex.
  std::vector<int> offsets(static_cast<std::size_t>(vertexCount) + 1, 0);
  // A repeated corner becomes -1, so a degenerate triangle counts once per distinct vertex:
  // (4,4,7) gives {4,-1,7}.
  auto corners = [&](int t, int c[3]) {
    c[0] = triangles[t].v0;
    c[1] = triangles[t].v1 == c[0] ? -1 : triangles[t].v1;
    c[2] = (triangles[t].v2 == c[0] || triangles[t].v2 == triangles[t].v1) ? -1 : triangles[t].v2;
  };
  // Counts each vertex's incident triangles into offsets[v+1]; the prefix sum below turns
  // offsets[v]..offsets[v+1] into vertex v's slice of incident.
  for (int t = 0; t < triangleCount; ++t) {
    int c[3];
    corners(t, c);
    for (int v : c)
      if (v >= 0 && v < vertexCount) ++offsets[v + 1];
  }
  for (int v = 0; v < vertexCount; ++v) offsets[v + 1] += offsets[v];
  std::vector<int> incident(static_cast<std::size_t>(offsets.back()));
  // next is the write position inside each vertex's slice; filling in ascending t keeps every
  // slice in triangle index order.
  std::vector<int> next(offsets.begin(), offsets.end() - 1);
  for (int t = 0; t < triangleCount; ++t) {
    int c[3];
    corners(t, c);
    for (int v : c)
      if (v >= 0 && v < vertexCount) incident[next[v]++] = t;
  }
  // Keeps each triangle once across all listed vertices, at the place where it is first reached.
  std::vector<unsigned char> listed(static_cast<std::size_t>(triangleCount), 0);
  for (int i = 0; i < count; ++i) {
    const int v = vertexIds[i];
    if (v < 0 || v >= vertexCount) continue;
    for (int j = offsets[v]; j < offsets[v + 1]; ++j) {
      const int t = incident[j];
      if (listed[t]) continue;
      listed[t] = 1;
      result.push_back(t);
    }
  }
  // The result has no repeats, so a size equal to triangleCount means every triangle; answering No
  // empties it and the caller deletes nothing.
  if (!result.empty() && static_cast<int>(result.size()) == triangleCount &&
      !AskYesNo("All mesh triangles will be removed using these parameters. Do you want to continue?", "Warning"))
    result.clear();
  return result;
}

}  // namespace

std::vector<int> FindTrianglesOfVertices(const int* vertexIds, int count) {
  return TrianglesOfVertices(vertexIds, count, gTriangles, gTriangleCount, gVertexCount);
}

std::vector<int> FindPolyDataTrianglesOfVertices(const int* vertexIds, int count, vtkPolyData* mesh) {
  if (!mesh) return {};
  // The count sizes the buffer; written receives how many triangles the conversion stored, and
  // only those are searched.
  const int triangleCount = PolyDataTriangleCount(mesh);
  std::vector<Int3> triangles(static_cast<std::size_t>(std::max(triangleCount, 0)));
  int written = 0;
  if (triangleCount <= 0 || !ConvertPolyDataToArrays(mesh, nullptr, triangles.data(), nullptr, &written)) return {};
  return TrianglesOfVertices(vertexIds, count, triangles.data(), written,
                             static_cast<int>(mesh->GetNumberOfPoints()));
}

// ---- the filter tests ------------------------------------------------------------------------

void CornerCosines(const Float3& p0, const Float3& p1, const Float3& p2, float out[3]) {
  const Float3* p[3] = {&p0, &p1, &p2};
  for (int k = 0; k < 3; ++k) {
    const Float3& a = *p[k];
    const Float3& b = *p[(k + 1) % 3];
    const Float3& c = *p[(k + 2) % 3];
    // Cosine at corner a, from the edges a to b and a to c.
    const float lb = Length(a, b), lc = Length(a, c);
    // The negated test also catches NaN lengths, so a corner with a NaN coordinate gets -1 as
    // well.
    if (!(lb > 0.0f) || !(lc > 0.0f)) {
      out[k] = -1.0f;
      continue;
    }
    const float d = ((b.x - a.x) * (c.x - a.x) + (b.y - a.y) * (c.y - a.y) + (b.z - a.z) * (c.z - a.z)) / (lb * lc);
    // The absolute value makes corners near 180 degrees count like corners near 0. A right angle
    // gives 0, raised to 1e-4; an equilateral triangle gives 0.5 at each corner.
    out[k] = std::clamp(std::fabs(d), 1e-4f, 1.0f);
  }
}

float CosineLimit(double degrees) {
  // Example: 85 degrees gives about 0.087 and 10 degrees about 0.985; any angle of 90 degrees or
  // more gives 0.
  const float c = static_cast<float>(std::cos(degrees * 3.14159265358979323846 / 180.0));
  return c > 0.0f ? c : 0.0f;
}

std::vector<int> SelectTrianglesByArea(const Float3* vertices, const Int3* triangles, int triangleCount, float area) {
  std::vector<int> ids;
  if (!vertices || !triangles) return ids;
  for (int t = 0; t < triangleCount; ++t) {
    const Int3& c = triangles[t];
    // A triangle fails when its area is at least area, so an area equal to the limit fails too.
    if (TriangleArea(vertices[c.v0], vertices[c.v1], vertices[c.v2]) >= area) ids.push_back(t);
  }
  return ids;
}

std::vector<int> SelectTrianglesByEdgeLength(const Float3* vertices, const Int3* triangles, int triangleCount,
                                             float length) {
  std::vector<int> ids;
  if (!vertices || !triangles) return ids;
  for (int t = 0; t < triangleCount; ++t) {
    const Float3 &a = vertices[triangles[t].v0], &b = vertices[triangles[t].v1], &c = vertices[triangles[t].v2];
    // One edge at or above length is enough to fail the triangle.
    if (Length(a, b) >= length || Length(b, c) >= length || Length(c, a) >= length) ids.push_back(t);
  }
  return ids;
}

std::vector<int> SelectTrianglesByOrientation(const Float3* faceNormals, int triangleCount, float cosLimit) {
  std::vector<int> ids;
  if (!faceNormals) return ids;
  for (int t = 0; t < triangleCount; ++t) {
    // With 85 degrees, a triangle fails when |n.z| is at most about 0.087. Because the clamp keeps
    // |n.z| at least 1e-4, a limit of 0 selects nothing.
    const float nz = std::clamp(std::fabs(faceNormals[t].z), 1e-4f, 1.0f);
    if (nz <= cosLimit) ids.push_back(t);
  }
  return ids;
}

std::vector<int> SelectTrianglesByCornerAngle(const Float3* vertices, const Int3* triangles, int triangleCount,
                                              float cosLimit) {
  std::vector<int> ids;
  if (!vertices || !triangles) return ids;
  for (int t = 0; t < triangleCount; ++t) {
    float c[3];
    CornerCosines(vertices[triangles[t].v0], vertices[triangles[t].v1], vertices[triangles[t].v2], c);
    // With 10 degrees the limit is about 0.985, so a corner under 10 or over 170 degrees fails; a
    // -1 corner never reaches any limit, which is at least 0.
    if (c[0] >= cosLimit || c[1] >= cosLimit || c[2] >= cosLimit) ids.push_back(t);
  }
  return ids;
}

// ---- the model ----------------------------------------------------------------------------------

int DeleteModelTriangles(const std::vector<int>& ids) {
  if (ids.empty() || !gVertices || !gTriangles) return 0;
  // Every per-vertex array of the model travels with the positions and stays aligned with the new
  // numbering.
  VertexCarry carry{gTexCoords, gGeneratedTexCoords, gVertexNormals, gOffsetVertices};
  int vertexCount = gVertexCount, triangleCount = gTriangleCount;
  if (!DeleteTriangles(1, gVertices, gTriangles, gVertexColors, gVertexCount, gTriangleCount, &vertexCount,
                       &triangleCount, ids.data(), static_cast<int>(ids.size()), &carry))
    return 0;
  // The globals change only after a successful deletion.
  gVertexCount = vertexCount;
  gTriangleCount = triangleCount;
  // Picks name vertices and triangles of the old numbering.
  gPickedVertexCount = 0;
  gPickedTriangleCount = 0;
  // Clamped so the base counts never exceed the shrunken arrays.
  gBaseVertexCount = std::min(gBaseVertexCount, gVertexCount);
  gBaseTriangleCount = std::min(gBaseTriangleCount, gTriangleCount);
  // Vertex numbering and triangles changed: neighbour tables no longer describe the model.
  FreeVertexAdjacency();
  FreeTriangleNeighbours();
  // Both normal sets are rebuilt for the renumbered mesh; the GL buffers are left to the caller.
  ComputeFaceNormals(gVertices, gTriangles, gTriangleCount, gFaceNormals);
  UpdateVertexNormals();
  return 1;
}
